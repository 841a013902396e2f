// Shared helpers of the tool scripts. The task runner places this script
// before the tool's own script, so everything here is global to it.

// Runs the tool through its own command id and reads the first dotted version
// number of what it prints. A tool that is missing or fails reports "".
async function read_tool_version(task, tool_id, args) {
  try {
    const answer = await task.methods.invoke(tool_id, { arguments: args });
    const found = String(answer && answer.content ? answer.content : '').match(/(\d+(?:\.\d+)+)/);
    return found ? found[1] : '';
  } catch (error) {
    return '';
  }
}

// A model tool is in place when its file is. The file is looked for where the
// definition puts it, not through the tool's own command: that command
// answers a missing file as a failure, which would log errors at every check.
async function read_model_presence(task, tool_id, version) {
  try {
    const place = await task.methods.invoke('tool_data.get_bin_path', { tool_name: tool_id });
    if (!place || place.status !== 'ok' || !place.content) return '';
    const found = await task.methods.invoke('path.exists', { input_path: place.content });
    return found && found.content === true ? version : '';
  } catch (error) {
    return '';
  }
}

// A message in the interface's language: `key` is the English text, found
// whole in the language pack; "{0}", "{1}" ... are filled from `values`.
function tool_text(task, key, values) {
  const list = values || [];
  const text = task && task.methods && task.methods.translate ? task.methods.translate(key, list) : '';
  if (typeof text === 'string' && text !== '') return text;
  return String(key).replace(/\{(\d+)\}/g, (whole, i) => (Number(i) < list.length ? String(list[Number(i)]) : whole));
}

function manual_install_only(name, task) {
  return Promise.reject(new Error(tool_text(task, '{0} is installed by hand; see the links on the Tools screen.', [name])));
}

function wait(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// "3.1 MB", or as the task's language writes it ("3,1 MB" in German).
function megabytes(bytes, task) {
  const value = Math.round(bytes / 1e5) / 10;
  const lang = task && task.methods && task.methods.get_language ? task.methods.get_language() : '';
  try {
    if (lang) {
      const format = new Intl.NumberFormat(lang, { minimumFractionDigits: 1, maximumFractionDigits: 1, useGrouping: false });
      return format.format(value) + ' MB';
    }
  } catch (error) {
    // an unknown language code: the plain form below
  }
  return value.toFixed(1) + ' MB';
}

async function file_size(task, path) {
  try {
    const answer = await task.methods.invoke('file.info.basic', { input_file: path });
    return Number((answer && answer.content && answer.content.FileSize) || 0);
  } catch (error) {
    return 0;
  }
}

// Downloads a model tool's file to the place its definition names. The bytes
// go to "<place>.part" first, resumed where an earlier try stopped, and the
// file is renamed into place only when the download is complete, so a
// half-downloaded model never counts as installed. Progress is reported
// every half second: a share of `expected_bytes` when known, else the bytes.
async function install_model_file(task, tool_id, url, expected_bytes) {
  const place = await task.methods.invoke('tool_data.get_bin_path', { tool_name: tool_id });
  if (!place || place.status !== 'ok' || !place.content) throw new Error((place && place.message) || 'No place for ' + tool_id);
  const target = place.content;
  const part = target + '.part';
  let finished = false;
  const download = task.methods.invoke('http.download_file', { url: url, output_file: part, resume: true });
  download.then(
    () => (finished = true),
    () => (finished = true),
  );
  await task.methods.progress(0, tool_text(task, 'Downloading'));
  while (!finished) {
    await wait(500);
    if (finished) break;
    const bytes = await file_size(task, part);
    const share = expected_bytes ? Math.min(99, Math.floor((bytes * 100) / expected_bytes)) : 0;
    await task.methods.progress(share, tool_text(task, 'Downloading {0}', [megabytes(bytes, task)]));
  }
  await download;
  await task.methods.invoke('file.rename', { input_file: part, output_file: target });
  await task.methods.progress(100, '');
}
