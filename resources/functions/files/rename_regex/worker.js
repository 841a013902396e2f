// Renames each file whose name matches the pattern. The preview plans the
// same names the real run takes, without renaming anything.
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const source = String(params.rename_pattern || '');
  if (!source) throw failure(task, 'Enter the pattern to find');
  let pattern;
  try {
    pattern = new RegExp(source, 'g');
  } catch (error) {
    throw failure(task, 'The pattern is not a valid regular expression: {0}', [error_text(error)]);
  }
  const replacement = String(params.rename_to === undefined || params.rename_to === null ? '' : params.rename_to);
  const preview = params.rename_apply !== true;
  if (preview) {
    task.result.dry_run = true;
    task.result.message = tr(task, 'To rename the files, run this function again with "Rename the files" turned on.');
  }
  const reserved = new Set();
  let matched = 0;
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    const name = base_name(path);
    pattern.lastIndex = 0;
    if (!pattern.test(name)) {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'No match'));
      return;
    }
    matched += 1;
    pattern.lastIndex = 0;
    const new_name = name.replace(pattern, replacement);
    if (new_name === name) {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Name unchanged'));
      return;
    }
    if (!is_plain_name(new_name)) throw failure(task, 'The new name "{0}" is not a valid file name', [new_name]);
    const target = await free_path(task, join_path(parent_dir(path), new_name), reserved);
    if (preview) {
      add_path_result(task, 'ok', path, [target], null, tr(task, 'Will be renamed to {0}', [base_name(target)]));
      return;
    }
    await invoke_ok(task, 'file.rename', { input_file: path, output_file: target });
    add_path_result(task, 'ok', path, [target], null, tr(task, 'Renamed to {0}', [base_name(target)]));
  });
  if (matched === 0) throw failure(task, 'No file name matches the pattern');
}
