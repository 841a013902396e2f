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

// A model tool answers "is_exists" when its file is in place.
async function read_model_presence(task, tool_id, version) {
  try {
    const answer = await task.methods.invoke(tool_id, { arguments: ['--version'] });
    return answer && answer.content === 'is_exists' ? version : '';
  } catch (error) {
    return '';
  }
}

function manual_install_only(name) {
  return Promise.reject(new Error(name + ' is installed by hand; see the links on the Tools screen.'));
}
