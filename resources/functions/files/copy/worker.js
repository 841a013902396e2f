// Copies every file into the chosen folder under a name that is still free.
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  if (!params.output_dir) throw new Error('Choose a folder to copy to');
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    const output = await output_path_for(task, params, path, '');
    await invoke_ok(task, 'file.copy', { input_file: path, output_file: output });
    add_path_result(task, 'ok', path, [output], null, '');
  });
}
