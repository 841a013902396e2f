// Writes a copy of each text file with the replacements made: the text to
// find, or every row of a replacement table, in one pass.
async function replacement_pairs(task, params) {
  const pairs = [];
  if (params.replace_source === 'table') {
    if (!params.replace_table) throw failure(task, 'Enter a text to find or choose a table of replacements');
    const read = await invoke_ok(task, 'file.read', { input_file: String(params.replace_table), format: 'text' });
    const table = parse_replacement_table(String(read.content));
    if (table.error_line) throw failure(task, 'Line {0} of the replacement table has no text to find and replacement', [table.error_line]);
    pairs.push.apply(pairs, table.pairs);
    return pairs;
  }
  const find = String(params.find || '');
  if (find) pairs.push([find, String(params.replace === undefined || params.replace === null ? '' : params.replace)]);
  if (pairs.length === 0) throw failure(task, 'Enter a text to find or choose a table of replacements');
  return pairs;
}

// The save-to place: the chosen file for a single input, else the chosen
// folder, else beside the source.
async function target_for(task, params, path, reserved) {
  if (params.output_file && (params.input_paths || []).length === 1) return String(params.output_file);
  return output_path_for(task, params.output_dir ? String(params.output_dir) : '', path, '', reserved);
}

async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const pairs = await replacement_pairs(task, params);
  const reserved = new Set();
  await for_each_path(args, 1, async (path) => {
    task.result.counter.file += 1;
    let text;
    try {
      text = String((await invoke_ok(task, 'file.read', { input_file: path, format: 'text' })).content);
    } catch (error) {
      throw failure(task, 'Not a text file: {0}', [error_text(error)]);
    }
    const replaced = replace_pairs(text, pairs);
    if (replaced.count === 0) {
      add_path_result(task, 'ignored', path, [], 0, tr(task, 'No match'));
      return;
    }
    const output = await target_for(task, params, path, reserved);
    await invoke_ok(task, 'file.write', { output_file: output, content: replaced.text, format: 'text' });
    add_path_result(task, 'ok', path, [output], replaced.count, tr(task, 'Replacements: {0}', [replaced.count]));
  });
}
