// Each picture traced into "<name>.svg".
async function main(args) {
  const task = args.task;
  const in_colour = action_parameters(args).trace_colours !== 'black_white';
  await for_each_picture(args, 'svg', (path, output) =>
    invoke_ok(task, 'file.image_to_svg', { input_file: path, output_file: output, color_colorful: in_colour }));
}
