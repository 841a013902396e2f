// The segmentation model is downloaded from its publisher's model hub into
// the place the definition names (models/briaai_rmbg/model.onnx in the data
// folder). A stopped download resumes at the next install.
const MODEL_URL = 'https://huggingface.co/briaai/RMBG-1.4/resolve/main/onnx/model.onnx';

async function main(args) {
  const task = args.task;
  if (args.action.name === 'get_version') {
    task.result.output = { version: await read_model_presence(task, 'tool.model.briaai_rmbg', '1.4.0') };
    return;
  }
  await install_model_file(task, 'tool.model.briaai_rmbg', MODEL_URL, 0);
}
