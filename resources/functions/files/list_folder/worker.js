// One "<folder>.txt" per selected folder, listing its names one per line.
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  await for_each_path(args, 1, async (path) => {
    task.result.counter.dir += 1;
    const listing = await invoke_ok(task, 'dir.list', { input_dir: path, ignore_dir: params.ignore_dir === true });
    const names = (listing.content || []).slice().sort();
    const output = await output_path_for(task, {}, path.replace(/\/+$/, '') + '.txt', '');
    await invoke_ok(task, 'file.write', { output_file: output, content: names.join('\n') + '\n', format: 'text' });
    add_path_result(task, 'ok', path, [output], names.length, '', true);
  });
}
