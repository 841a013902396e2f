// Each picture traced into "<name>.svg".
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const in_colour = params.trace_colours !== 'black_white';
  const folder = chosen_folder(params);
  const reserved = new Set();
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    if (PICTURE_EXTS.indexOf(lower_ext(path)) < 0) {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Not a picture'));
      return;
    }
    const output = await output_path_for(task, folder, path, 'svg', reserved);
    const answer = await invoke_ok(task, 'file.image_to_svg', { input_file: path, output_file: output, color_colorful: in_colour });
    add_path_result(task, 'ok', path, [answer.content || output], null, '');
  });
}
