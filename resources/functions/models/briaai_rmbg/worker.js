async function main(args) {
  const task = args.task;
  if (args.action.name === 'get_version') {
    task.result.output = { version: await read_model_presence(task, 'tool.model.briaai_rmbg', '1.4.0') };
    return;
  }
  return manual_install_only('The background removal model');
}
