// Each archive extracted into a new folder "<name>" (numbered when taken),
// so nothing already there is overwritten.
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const folder = chosen_folder(params);
  const reserved = new Set();
  await for_each_path(args, 1, async (path) => {
    task.result.counter.file += 1;
    if (lower_ext(path) !== 'zip') {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Not a ZIP archive'));
      return;
    }
    const stem = split_name(base_name(path)).stem;
    const output_dir = await free_path(task, join_path(folder || parent_dir(path), stem), reserved);
    await invoke_ok(task, 'zip.unzip_file', { input_file: path, output_dir: output_dir });
    add_path_result(task, 'ok', path, [output_dir], null, '');
  });
}
