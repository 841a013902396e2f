async function main(args) {
  const task = args.task;
  if (args.action.name === 'get_version') {
    task.result.output = { version: await read_tool_version(task, 'tool.exe.exiftool', ['-ver']) };
    return;
  }
  return manual_install_only('ExifTool', task);
}
