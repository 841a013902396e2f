// Each picture's subject on a transparent background, as "<name>.png".
async function main(args) {
  const task = args.task;
  await require_tool(task, 'tool.model.briaai_rmbg', ['--version'], 'The background removal model is not installed. Install it on the Tools screen.');
  await for_each_picture(args, 'png', (path, output) =>
    invoke_ok(task, 'file.image.remove_background', { input_file: path, output_file: output }));
}
