// The digest of each selected file, shown in its row; optionally one checksum
// file per folder ("checksums.sha256" and so on, in sha256sum's format).
const DIGESTS = { md5: 'MD5', sha1: 'SHA-1', sha256: 'SHA-256', sha512: 'SHA-512' };

async function main(args) {
  const task = args.task;
  const params = action_parameters(args);
  const hash_type = Object.prototype.hasOwnProperty.call(DIGESTS, params.hash_type) ? params.hash_type : 'sha256';
  // Files are hashed several at a time; their rows keep the selection's order.
  await for_each_path(args, 1, async (path, file_task) => {
    file_task.result.counter.file += 1;
    const answer = await invoke_ok(file_task, 'file.hash', { input_file: path, hash_type: hash_type });
    const hex = String(answer.content);
    add_path_result(file_task, 'ok', path, [], hex, DIGESTS[hash_type] + ': ' + hex);
  });
  if (params.checksum_file !== true) return;
  const by_folder = new Map();
  for (const row of task.result.path_results) {
    if (row.status !== 'ok') continue;
    const folder = parent_dir(row.src_path);
    if (!by_folder.has(folder)) by_folder.set(folder, []);
    by_folder.get(folder).push(checksum_line(row.output, base_name(row.src_path)));
  }
  for (const [folder, lines] of by_folder) {
    try {
      const output = await free_path(task, join_path(folder, 'checksums.' + hash_type), null);
      await invoke_ok(task, 'file.write', { output_file: output, content: lines.join('\n') + '\n', format: 'text' });
      add_path_result(task, 'ok', folder, [output], lines.length, tr(task, 'Digests saved: {0}', [lines.length]), true);
    } catch (error) {
      add_path_result(task, 'error', folder, [], null, error_text(error), true);
    }
  }
}
