// Shared helpers of the file functions. The task runner places this script
// before the function's own script, so everything here is global to it.

function action_parameters(args) {
  return (args && args.action && args.action.parameters) || {};
}

function error_text(error) {
  if (error && typeof error === 'object' && 'message' in error) return String(error.message);
  return String(error);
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

// Where a result for `src_path` goes: into the chosen folder, onto the chosen
// file (single input only), else beside the source. Never an existing path.
async function output_path_for(task, params, src_path, ext) {
  let wanted = src_path;
  if (params.output_file && (params.input_paths || []).length === 1) {
    wanted = params.output_file;
  } else if (params.output_dir) {
    const joined = await invoke_ok(task, 'path.join', { parts: [params.output_dir, base_name(src_path)] });
    wanted = joined.content;
  }
  const request = { input_file: wanted };
  if (ext) request.ext = ext;
  const unused = await invoke_ok(task, 'path.make_unused_path', request);
  return unused.content;
}

// Calls `handle(path)` for each file (depth -1: inside folders too; 1: the
// selected paths as they are), one row per path, progress after each.
async function for_each_path(args, depth, handle) {
  const task = args.task;
  const params = action_parameters(args);
  let done = 0;
  await task.methods.walk_path(task.task_id, params.input_paths || [], depth, async (path) => {
    try {
      await handle(path);
    } catch (error) {
      add_path_result(task, 'error', path, [], null, error_text(error));
    }
    done += 1;
    const total = Math.max(task.counter.walk.path_total, done);
    await task.methods.progress(Math.round((done * 100) / total), base_name(path));
  });
  await task.methods.progress(100, '');
}
