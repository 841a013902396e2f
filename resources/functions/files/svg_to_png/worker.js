// Each SVG rendered into "<name>.png" at the chosen size.
function side(value) {
  const number = Math.floor(Number(value));
  return Number.isFinite(number) && number > 0 ? number : 0;
}

// With one side given, the other keeps the graphic's proportions: the
// graphic's own size is what the renderer makes of it without a size.
async function canvas_size(task, path, width, height) {
  if ((width === 0) === (height === 0)) return { width: width, height: height };
  const svg = await invoke_ok(task, 'file.read', { input_file: path, format: 'text' });
  const natural = (await invoke_ok(task, 'image.svg_to_png', { svg: String(svg.content) })).content;
  if (!natural || !natural.width || !natural.height) return { width: width, height: height };
  if (width) return { width: width, height: Math.max(1, Math.round((width * natural.height) / natural.width)) };
  return { width: Math.max(1, Math.round((height * natural.width) / natural.height)), height: height };
}

async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const width = side(params.png_width);
  const height = side(params.png_height);
  const folder = chosen_folder(params);
  const reserved = new Set();
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    if (lower_ext(path) !== 'svg') {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Not an SVG file'));
      return;
    }
    const output = await output_path_for(task, folder, path, 'png', reserved);
    const size = await canvas_size(task, path, width, height);
    await invoke_ok(task, 'file.svg_to_png', { input_file: path, output_file: output, width: size.width, height: size.height });
    add_path_result(task, 'ok', path, [output], null, '');
  });
}
