// Deletes the files under each selected folder whose names match, or unless
// deleting is switched on only lists and counts them. The back end's pattern engine
// decides in both cases, so the count tells what a real run deletes.
async function name_matches(task, name, pattern) {
  const answer = await invoke_ok(task, 'text.regex.match', { text: name, pattern: pattern });
  return answer.content === true;
}

async function total_files(task, root) {
  try {
    const answer = await invoke_ok(task, 'file.count_files', { input_paths: [root] });
    return Number(answer.content.total.file_quantity) || 0;
  } catch (error) {
    return null;
  }
}

async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const pattern = String(params.clear_pattern || '');
  if (!pattern) throw failure(task, 'Enter the pattern of the file names');
  try {
    await invoke_ok(task, 'text.regex.match', { text: '', pattern: pattern });
  } catch (error) {
    throw failure(task, 'The pattern is not a valid regular expression: {0}', [error_text(error)]);
  }
  const dry_run = params.clear_delete !== true;
  if (dry_run) task.result.dry_run = true;
  const roots = params.input_paths || [];
  for (let r = 0; r < roots.length; r += 1) {
    const root = String(roots[r]);
    let files;
    try {
      files = await list_files(task, root);
    } catch (error) {
      add_path_result(task, 'error', root, [], null, error_text(error), true);
      continue;
    }
    const total = dry_run ? await total_files(task, root) : null;
    let hits = 0;
    for (let i = 0; i < files.length; i += 1) {
      const path = files[i];
      await task.methods.progress(Math.round(((r + i / files.length) * 100) / roots.length), base_name(path));
      try {
        if (!(await name_matches(task, base_name(path), pattern))) continue;
        task.result.counter.file += 1;
        if (dry_run) {
          hits += 1;
          add_path_result(task, 'ok', path, [], null, tr(task, 'Would be deleted'));
          continue;
        }
        const answer = await invoke_ok(task, 'files.clear', { input_paths: [path], includes: { name_patterns: [pattern] } });
        if (Number(answer.content) > 0) {
          hits += 1;
          add_path_result(task, 'ok', path, [], null, tr(task, 'Deleted'));
        }
      } catch (error) {
        add_path_result(task, 'error', path, [], null, error_text(error));
      }
    }
    task.result.counter.dir += 1;
    const summary = dry_run
      ? total === null
        ? tr(task, 'Matching files: {0}', [hits])
        : tr(task, 'Matching files: {0} of {1}', [hits, total])
      : tr(task, 'Deleted files: {0}', [hits]);
    add_path_result(task, 'ok', root, [], hits, summary, true);
  }
  await task.methods.progress(100, '');
}
