// Each picture's subject on a transparent background, as "<name>.png".
async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  await require_tool(task, 'tool.model.briaai_rmbg', ['--version'], 'The background removal model is not installed. Install it on the Tools screen.');
  const folder = chosen_folder(params);
  const reserved = new Set();
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    if (PICTURE_EXTS.indexOf(lower_ext(path)) < 0) {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Not a picture'));
      return;
    }
    const output = await output_path_for(task, folder, path, 'png', reserved);
    const answer = await invoke_ok(task, 'file.image.remove_background', { input_file: path, output_file: output });
    add_path_result(task, 'ok', path, [answer.content || output], null, '');
  });
}
