// One "<folder>.txt" per selected folder, listing its names one per line.
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  await for_each_path(args, 1, async (path) => {
    const read = await invoke_ok(task, 'path.read', { path: path });
    if (!read.content || !read.content.is_dir) {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Not a folder'));
      return;
    }
    task.result.counter.dir += 1;
    const listing = await invoke_ok(task, 'dir.list', { input_dir: path, ignore_dir: params.ignore_dir === true });
    const names = (listing.content || []).slice().sort();
    const output = await free_path(task, String(path).replace(/\/+$/, '') + '.txt', null);
    await invoke_ok(task, 'file.write', { output_file: output, content: names.join('\n') + '\n', format: 'text' });
    add_path_result(task, 'ok', path, [output], names.length, tr(task, 'Names: {0}', [names.length]), true);
  });
}
