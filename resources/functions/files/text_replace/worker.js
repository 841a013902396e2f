// Replaces every occurrence of `find` and writes the result to a new file.
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const find = String(params.find || '');
  const replace = String(params.replace || '');
  if (!find) throw new Error('Nothing to find');
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    const read = await invoke_ok(task, 'file.read', { input_file: path, format: 'text' });
    const text = String(read.content);
    const count = text.split(find).length - 1;
    if (count === 0) {
      add_path_result(task, 'ignored', path, [], 0, 'No match');
      return;
    }
    const output = await output_path_for(task, params, path, '');
    await invoke_ok(task, 'file.write', { output_file: output, content: text.split(find).join(replace), format: 'text' });
    add_path_result(task, 'ok', path, [output], count, '');
  });
}
