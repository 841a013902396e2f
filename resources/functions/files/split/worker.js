// Each file cut into "<name>.001", "<name>.002" ... of the chosen size.
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const megabytes = Math.floor(Number(params.part_size));
  if (!Number.isFinite(megabytes) || megabytes < 1) throw failure(task, 'The part size must be at least 1 MB');
  const folder = chosen_folder(params);
  await for_each_path(args, 1, async (path) => {
    task.result.counter.file += 1;
    const output_dir = folder || parent_dir(path);
    const first = join_path(output_dir, base_name(path) + '.001');
    const taken = await invoke_ok(task, 'path.exists', { path: first });
    if (taken.content === true) throw failure(task, 'Parts of this file already exist: {0}', [first]);
    const answer = await invoke_ok(task, 'file.binary.split', { input_file: path, chunk_size: megabytes * 1000000, output_dir: output_dir });
    const parts = answer.output_paths || [];
    add_path_result(task, 'ok', path, parts, parts.length, tr(task, 'Parts: {0}', [parts.length]));
  });
}
