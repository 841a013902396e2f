// Digest of each selected file; the digest is the row's output.
async function main(args) {
  const task = args.task;
  const hash_type = action_parameters(args).hash_type || 'sha256';
  await for_each_path(args, 1, async (path) => {
    task.result.counter.file += 1;
    const answer = await invoke_ok(task, 'file.hash', { input_file: path, hash_type: hash_type });
    add_path_result(task, 'ok', path, [], answer.content, '');
  });
}
