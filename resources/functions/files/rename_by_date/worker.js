// Renames each photo to the date and time it was taken (EXIF DateTimeOriginal).
const PHOTO_EXTS = ['jpg', 'jpeg', 'tif', 'tiff', 'png', 'webp', 'heic', 'heif', 'dng', 'cr2', 'nef', 'arw', 'orf', 'rw2'];

async function date_taken(task, path) {
  let answer;
  try {
    answer = await invoke_ok(task, 'file.exif.get', { input_file: path, tags: ['DateTimeOriginal'] });
  } catch (error) {
    throw failure(task, 'No date taken in its EXIF data ({0})', [error_text(error)]);
  }
  const parts = await invoke_ok(task, 'text.datetime.split', { datetime: String(answer.content.DateTimeOriginal) });
  return date_stem(parts.content);
}

async function main(args) {
  const task = args.task;
  const reserved = new Set();
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    const name = base_name(path);
    const ext = split_name(name).ext;
    if (PHOTO_EXTS.indexOf(ext.toLowerCase()) < 0) {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Not a photo'));
      return;
    }
    const wanted = join_path(parent_dir(path), (await date_taken(task, path)) + '.' + ext);
    if (wanted === path) {
      reserved.add(path);
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Already named by its date'));
      return;
    }
    const target = await free_path(task, wanted, reserved);
    await invoke_ok(task, 'file.rename', { input_file: path, output_file: target });
    add_path_result(task, 'ok', path, [target], null, tr(task, 'Renamed to {0}', [base_name(target)]));
  });
}
