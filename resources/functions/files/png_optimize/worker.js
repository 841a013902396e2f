// Each PNG recompressed losslessly, as a copy or in place; the row tells the
// bytes saved.
async function size_of(task, path) {
  const answer = await invoke_ok(task, 'file.info.basic', { input_file: path });
  return Number((answer.content && answer.content.FileSize) || 0);
}

async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const in_place = params.write_mode === 'in_place';
  const reserved = new Set();
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    if (lower_ext(path) !== 'png') {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Not a PNG file'));
      return;
    }
    const before = await size_of(task, path);
    const output = in_place ? path : await output_path_for(task, '', path, '', reserved);
    await invoke_ok(task, 'file.image.png_optimize', { input_file: path, output_file: output });
    const after = await size_of(task, output);
    const saved = before - after;
    const message =
      saved > 0
        ? tr(task, 'Saved {0} ({1} bytes, {2}%)', [format_bytes(saved, task), saved, before ? Math.round((saved * 1000) / before) / 10 : 0])
        : tr(task, 'Already as small as it gets');
    add_path_result(task, 'ok', path, [output], { before: before, after: after, saved: saved }, message);
  });
}
