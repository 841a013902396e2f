// Strips the metadata of each file with ExifTool, keeping the two tags that
// change how a picture looks: its orientation and its colour profile.
const WRITABLE = ['jpg', 'jpeg', 'png', 'tif', 'tiff', 'webp', 'heic', 'heif', 'avif', 'gif', 'jxl', 'dng', 'cr2', 'cr3', 'nef', 'arw', 'orf', 'rw2', 'psd', 'pdf', 'mp4', 'mov', 'm4v', 'm4a', '3gp'];
const KEEP = ['-tagsfromfile', '@', '-icc_profile', '-exif:orientation'];

// A path the tool cannot take for an option.
function as_argument(path) {
  return String(path).charAt(0) === '-' ? './' + path : String(path);
}

async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const in_place = params.write_mode === 'in_place';
  await require_tool(task, 'tool.exe.exiftool', ['-ver'], 'ExifTool is not installed. Install it as the Tools screen shows.');
  const reserved = new Set();
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    if (WRITABLE.indexOf(lower_ext(path)) < 0) {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'ExifTool cannot write this kind of file'));
      return;
    }
    let output = path;
    let tool_args;
    if (in_place) {
      tool_args = ['-all='].concat(KEEP, ['-overwrite_original', as_argument(path)]);
    } else {
      output = await output_path_for(task, '', path, '', reserved);
      tool_args = ['-all='].concat(KEEP, ['-o', as_argument(output), as_argument(path)]);
    }
    try {
      await invoke_ok(task, 'tool.exe.exiftool', { arguments: tool_args });
    } catch (error) {
      throw failure(task, 'ExifTool could not clear the metadata: {0}', [error_text(error)]);
    }
    add_path_result(task, 'ok', path, [output], null, in_place ? tr(task, 'Metadata cleared') : tr(task, 'Metadata cleared in a copy'));
  });
}
