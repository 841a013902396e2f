// Shared helpers of the file functions. The task runner places this script
// before the function's own script, so everything here is global to it.

function action_parameters(args) {
  return (args && args.action && args.action.parameters) || {};
}

function error_text(error) {
  if (error && typeof error === 'object' && 'message' in error) return String(error.message);
  return String(error);
}

// A message in the interface's language: `key` is the English text, found
// whole in the language pack; "{0}", "{1}" ... are filled from `values`.
function tr(task, key, values) {
  const list = values || [];
  const text = task && task.methods && task.methods.translate ? task.methods.translate(key, list) : '';
  if (typeof text === 'string' && text !== '') return text;
  return String(key).replace(/\{(\d+)\}/g, (whole, i) => (Number(i) < list.length ? String(list[Number(i)]) : whole));
}

// An error whose message is already in the interface's language.
function failure(task, key, values) {
  return new Error(tr(task, key, values));
}

// Runs a back-end command and treats an answer with status "error" as a failure.
async function invoke_ok(task, command, params) {
  const answer = await task.methods.invoke(command, params || {});
  if (!answer || answer.status === 'error') {
    throw new Error((answer && answer.message) || command + ' failed');
  }
  return answer;
}

// One row of the task's result, counted by its status as a file's or, with
// `is_dir`, as a folder's.
function add_path_result(task, status, src_path, dest_paths, output, message, is_dir) {
  task.result.path_results.push({
    status: status,
    src_path: src_path,
    dest_paths: dest_paths || [],
    output: output === undefined ? null : output,
    message: message || '',
  });
  const counter = task.result.counter;
  if (status === 'ok') counter[is_dir ? 'dir_ok' : 'file_ok'] += 1;
  else if (status === 'error') counter[is_dir ? 'dir_error' : 'file_error'] += 1;
  else counter.file_ignored += 1;
}

function base_name(path) {
  const trimmed = String(path).replace(/\/+$/, '');
  return trimmed.slice(trimmed.lastIndexOf('/') + 1);
}

function parent_dir(path) {
  const trimmed = String(path).replace(/\/+$/, '');
  const cut = trimmed.lastIndexOf('/');
  if (cut < 0) return '.';
  return cut === 0 ? '/' : trimmed.slice(0, cut);
}

function join_path(folder, name) {
  return String(folder).replace(/\/+$/, '') + '/' + name;
}

// "photo.tar.gz" -> stem "photo.tar", ext "gz"; ".bashrc" and "README" have no ext.
function split_name(name) {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return { stem: name, ext: '' };
  return { stem: name.slice(0, dot), ext: name.slice(dot + 1) };
}

// The kinds of picture the back end's image commands open.
const PICTURE_EXTS = ['png', 'jpg', 'jpeg', 'webp', 'bmp', 'gif', 'tif', 'tiff'];

function lower_ext(path) {
  return split_name(base_name(path)).ext.toLowerCase();
}

// "name.ext", then "name-1.ext", "name-2.ext" ...: the same numbering as the
// back end's path.make_unused_path.
function numbered_name(name, n) {
  if (n === 0) return name;
  const parts = split_name(name);
  return parts.ext ? parts.stem + '-' + n + '.' + parts.ext : parts.stem + '-' + n;
}

// The first free path for `wanted`: not on disk and not in `reserved` (the
// paths this run has already promised to other files). The answer is added
// to `reserved`, so a preview and the real run choose the same names.
async function free_path(task, wanted, reserved) {
  const folder = parent_dir(wanted);
  const name = base_name(wanted);
  for (let n = 0; ; n += 1) {
    const candidate = join_path(folder, numbered_name(name, n));
    if (reserved && reserved.has(candidate)) continue;
    const exists = await invoke_ok(task, 'path.exists', { path: candidate });
    if (exists.content === true) continue;
    if (reserved) reserved.add(candidate);
    return candidate;
  }
}

// The folder chosen on the form when the function offers the choice between
// "beside the file" and "into a folder" (variable `save_place`), else "".
function chosen_folder(params) {
  return params.save_place === 'folder' && params.output_dir ? String(params.output_dir) : '';
}

// Where a result for `src_path` goes: into `folder` when given, else beside
// the source; with the extension `ext` when given. Never an existing path.
async function output_path_for(task, folder, src_path, ext, reserved) {
  const name = base_name(src_path);
  const wanted_name = ext ? split_name(name).stem + '.' + ext : name;
  return free_path(task, join_path(folder || parent_dir(src_path), wanted_name), reserved);
}

// The progress text while files are worked on: how many are done of how many
// are known so far, and the file being worked on. The count comes first, so a
// short line still shows it when the name is cut.
function progress_text(task, done, total, path) {
  return tr(task, '{0} of {1} done: {2}', [done, total, base_name(path)]);
}

function report_files(task, done, path) {
  const total = Math.max(task.counter.walk.path_total, done + 1);
  return task.methods.progress(Math.min(99, Math.round((done * 100) / total)), progress_text(task, done, total, path));
}

// Calls `handle(path)` for each file (depth -1: inside folders too; 1: the
// selected paths as they are), one row per path. Before each file the
// progress names it and counts the files done; a failing file adds an error
// row and the others go on.
//
// A handler that takes a second argument, `handle(path, task)`, is one whose
// files are independent of each other: up to FILES_IN_FLIGHT of them run at
// once. It writes its rows through the `task` it is given (add_path_result),
// and those rows join the result in the order of the paths, as one file at a
// time would have left them; the counters are the task's own.
async function for_each_path(args, depth, handle) {
  if (handle.length >= 2) return for_each_path_at_once(args, depth, handle);
  const task = args.task;
  const params = action_parameters(args);
  let done = 0;
  await task.methods.walk_path(task.task_id, params.input_paths || [], depth, async (path) => {
    await report_files(task, done, path);
    try {
      await handle(path);
    } catch (error) {
      add_path_result(task, 'error', path, [], null, error_text(error));
    }
    done += 1;
  });
  await task.methods.progress(100, '');
}

const FILES_IN_FLIGHT = 8;
// Finished files whose rows wait for an earlier, slower one: at most this many.
const FILES_WAITING = 256;

async function for_each_path_at_once(args, depth, handle) {
  const task = args.task;
  const params = action_parameters(args);
  const result = task.result;
  // One entry per file (or per row the walk itself added), in path order:
  // {path, rows, finished}. Finished entries at the front move into the result.
  const queue = [];
  let placed = result.path_results.length;
  let running = 0;
  let done = 0;
  let wake = null;

  // The walk adds rows of its own (a path that does not exist): they take
  // their place behind the files before them.
  const take_walk_rows = () => {
    if (result.path_results.length === placed) return;
    queue.push({ path: '', rows: result.path_results.splice(placed), finished: true });
  };
  const place_finished = () => {
    take_walk_rows();
    while (queue.length > 0 && queue[0].finished) {
      for (const row of queue.shift().rows) result.path_results.push(row);
    }
    placed = result.path_results.length;
  };
  const until_changed = () => new Promise((resolve) => (wake = resolve));
  const changed = () => {
    const resume = wake;
    wake = null;
    if (resume) resume();
  };
  const earliest_running = () => queue.find((entry) => !entry.finished);
  const own_task = (entry) => {
    const view = Object.create(task);
    view.result = Object.create(result);
    view.result.path_results = entry.rows;
    return view;
  };

  const start = async (path) => {
    place_finished();
    while (running >= FILES_IN_FLIGHT || queue.length >= FILES_WAITING) await until_changed();
    const entry = { path: path, rows: [], finished: false };
    const view = own_task(entry);
    queue.push(entry);
    running += 1;
    await report_files(task, done, earliest_running().path);
    Promise.resolve()
      .then(() => handle(path, view))
      .catch((error) => add_path_result(view, 'error', path, [], null, error_text(error)))
      .then(() => {
        entry.finished = true;
        running -= 1;
        done += 1;
        place_finished();
        // The count moves on as each file ends; the name is the earliest
        // file still being worked on.
        const waiting = earliest_running();
        if (waiting) report_files(task, done, waiting.path);
        changed();
      });
  };

  let walk_error = null;
  try {
    await task.methods.walk_path(task.task_id, params.input_paths || [], depth, start);
  } catch (error) {
    walk_error = error;
  }
  while (running > 0) await until_changed();
  place_finished();
  if (walk_error !== null) throw walk_error;
  await task.methods.progress(100, '');
}

// Makes "<name>.<ext>" from each picture of the selection, folders included,
// with `convert(path, output)`, which answers the back end's answer; the
// output goes into the chosen folder or beside the picture, numbered when
// taken. Files that are not pictures are marked "Not a picture".
async function for_each_picture(args, ext, convert) {
  const task = args.task;
  const folder = chosen_folder(action_parameters(args));
  const reserved = new Set();
  await for_each_path(args, -1, async (path) => {
    task.result.counter.file += 1;
    if (PICTURE_EXTS.indexOf(lower_ext(path)) < 0) {
      add_path_result(task, 'ignored', path, [], null, tr(task, 'Not a picture'));
      return;
    }
    const output = await output_path_for(task, folder, path, ext, reserved);
    const answer = await convert(path, output);
    add_path_result(task, 'ok', path, [answer.content || output], null, '');
  });
}

// The files under `root` (or `root` itself when it is a file), depth first.
// Links to folders are not entered, so nothing outside the named folder is
// reached. Answers the list of file paths.
async function list_files(task, root) {
  const files = [];
  const stack = [root];
  while (stack.length > 0) {
    const path = stack.pop();
    const read = await invoke_ok(task, 'path.read', { path: path, list_sub_paths: true });
    const info = read.content || {};
    if (info.is_file) {
      files.push(path);
      continue;
    }
    if (!info.is_dir) continue;
    if (path !== root) {
      const basic = await invoke_ok(task, 'file.info.basic', { input_file: path });
      if (basic.content && basic.content.PathType === 'SYMLINK') continue;
    }
    const subs = Array.isArray(info.sub_paths) ? info.sub_paths.slice().sort() : [];
    for (let i = subs.length - 1; i >= 0; i -= 1) stack.push(String(subs[i]));
  }
  return files;
}

// A number with at most one decimal, as the task's language writes it ("1,5" in
// German); without a task, or in a language the engine does not know, "1.5".
function format_decimal(value, task) {
  const lang = task && task.methods && task.methods.get_language ? task.methods.get_language() : '';
  try {
    if (lang) return new Intl.NumberFormat(lang, { maximumFractionDigits: 1, useGrouping: false }).format(value);
  } catch (error) {
    // an unknown language code: the plain form below
  }
  return String(Math.round(value * 10) / 10);
}

// Sizes in the interface's style: 1500 -> "1.5 KB" ("1,5 KB" in German).
function format_bytes(count, task) {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let value = Math.abs(Number(count) || 0);
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  const sign = Number(count) < 0 ? '-' : '';
  return sign + format_decimal(Math.round(value * 10) / 10, task) + ' ' + units[unit];
}

// Every key of `pairs` ([find, replace] in table order) replaced in one pass
// over `text`: at each place the longest key found there wins, and replaced
// text is never searched again, so a table can swap two words.
function replace_pairs(text, pairs) {
  const keys = pairs.filter((pair) => pair[0] !== '');
  let out = '';
  let count = 0;
  let at = 0;
  while (at < text.length) {
    let next = -1;
    let chosen = null;
    for (const pair of keys) {
      const found = text.indexOf(pair[0], at);
      if (found < 0) continue;
      if (next < 0 || found < next || (found === next && pair[0].length > chosen[0].length)) {
        next = found;
        chosen = pair;
      }
    }
    if (next < 0) break;
    out += text.slice(at, next) + chosen[1];
    at = next + chosen[0].length;
    count += 1;
  }
  return { text: out + text.slice(at), count: count };
}

// One CSV field list of a line: fields separated by commas, a field in
// double quotes may hold commas and doubled quotes.
function csv_fields(line) {
  const fields = [];
  let at = 0;
  for (;;) {
    let field = '';
    if (line[at] === '"') {
      at += 1;
      for (;;) {
        const quote = line.indexOf('"', at);
        if (quote < 0) return null;
        field += line.slice(at, quote);
        at = quote + 1;
        if (line[at] === '"') {
          field += '"';
          at += 1;
          continue;
        }
        break;
      }
      if (at < line.length && line[at] !== ',') return null;
    } else {
      const comma = line.indexOf(',', at);
      field = comma < 0 ? line.slice(at) : line.slice(at, comma);
      at = comma < 0 ? line.length : comma;
    }
    fields.push(field);
    if (at >= line.length) return fields;
    at += 1;
  }
}

// A replacement table: one replacement a line, the text to find and its
// replacement separated by a tab, or as the two fields of a CSV line.
// Empty lines are skipped. Answers {pairs} or {error_line} (1-based).
function parse_replacement_table(text) {
  const pairs = [];
  const lines = String(text).replace(/^\uFEFF/, '').split('\n');
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i].replace(/\r$/, '');
    if (line === '') continue;
    let fields;
    if (line.indexOf('\t') >= 0) {
      const tab = line.indexOf('\t');
      fields = [line.slice(0, tab), line.slice(tab + 1)];
    } else {
      fields = csv_fields(line);
    }
    if (!fields || fields.length !== 2 || fields[0] === '') return { error_line: i + 1 };
    pairs.push([fields[0], fields[1]]);
  }
  return { pairs: pairs };
}

// One line of a checksum file as sha256sum writes it: "<hex>  <name>"; a
// name holding a backslash or a line break is escaped and the line starts
// with a backslash.
function checksum_line(hex, name) {
  if (name.indexOf('\\') < 0 && name.indexOf('\n') < 0 && name.indexOf('\r') < 0) return hex + '  ' + name;
  const escaped = name.replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\r/g, '\\r');
  return '\\' + hex + '  ' + escaped;
}

// The parts of text.datetime.split as a file stem: "2024-03-07_09-05-03".
function date_stem(parts) {
  const two = (value) => String(value).padStart(2, '0');
  return (
    String(parts['{year}']) + '-' + two(parts['{month}']) + '-' + two(parts['{day}']) + '_' +
    two(parts['{hour}']) + '-' + two(parts['{minute}']) + '-' + two(parts['{second}'])
  );
}

// A file name a rename may produce: not empty, no folder separator, not "." or "..".
function is_plain_name(name) {
  return typeof name === 'string' && name !== '' && name !== '.' && name !== '..' && name.indexOf('/') < 0 && name.indexOf('\0') < 0;
}

// Fails the task at once, with one message, when a tool the function needs
// is not installed: better than the same failure for every file.
async function require_tool(task, tool_id, probe_args, missing_key) {
  let answer = null;
  try {
    answer = await task.methods.invoke(tool_id, { arguments: probe_args });
  } catch (error) {
    answer = null;
  }
  if (!answer || answer.status === 'error') throw failure(task, missing_key);
}
