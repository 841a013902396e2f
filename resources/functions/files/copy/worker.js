// Copies every file into the chosen folder under a name that is still free.
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  if (!params.output_dir) throw failure(task, 'Choose a folder to copy to');
  const reserved = new Set();
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    const output = await output_path_for(task, String(params.output_dir), path, '', reserved);
    await invoke_ok(task, 'file.copy', { input_file: path, output_file: output });
    add_path_result(task, 'ok', path, [output], null, '');
  });
}
