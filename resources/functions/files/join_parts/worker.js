// Each first part "<name>.001" joined with the parts after it into "<name>".
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const folder = chosen_folder(params);
  const reserved = new Set();
  await for_each_path(args, 1, async (path) => {
    task.result.counter.file += 1;
    const name = base_name(path);
    if (!/\.001$/.test(name) || name.length <= 4) {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Not a first part (.001)'));
      return;
    }
    const joined_name = name.slice(0, -4);
    const output = await free_path(task, join_path(folder || parent_dir(path), joined_name), reserved);
    const answer = await invoke_ok(task, 'file.binary.join', { input_file: path, output_file: output });
    add_path_result(task, 'ok', path, answer.output_paths && answer.output_paths.length ? answer.output_paths : [output], null, '');
  });
}
