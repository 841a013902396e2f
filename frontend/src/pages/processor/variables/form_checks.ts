// The form's questions to the back end: whether a pattern compiles, whether a
// tool runs, and how many files a deletion would take.
import { call_action, error_text } from "../../../core/backend";

type Answer = { ok: true; content: unknown } | { ok: false; message: string };

// The answer's content, or the text of its failure.
async function ask(command: string, params: object): Promise<Answer> {
  try {
    const answer = await call_action(command, params);
    if (!answer || answer.status === "error") return { ok: false, message: String(answer?.message ?? command) };
    return { ok: true, content: answer.content };
  } catch (error) {
    return { ok: false, message: error_text(error) };
  }
}

// Why the pattern does not compile in the engine that will run it, or null
// when it does. "re2" asks the back end, whose engine the deleting and
// matching commands use; "js" is the function script's own.
export async function regex_error(engine: string, pattern: string): Promise<string | null> {
  if (engine === "js") {
    try {
      new RegExp(pattern);
      return null;
    } catch (error) {
      return error_text(error);
    }
  }
  const answer = await ask("text.regex.match", { text: "", pattern });
  return answer.ok ? null : answer.message;
}

// Whether the tool answers its probe, as the function's script asks it first.
export async function tool_runs(tool: string, probe: string[]): Promise<boolean> {
  return (await ask(tool, { arguments: probe })).ok;
}

// How many files below the paths a deletion by the pattern would take, by the
// same walk that deletes them.
export async function count_matching(paths: string[], pattern: string): Promise<number> {
  const answer = await ask("files.clear", {
    input_paths: paths,
    includes: { name_patterns: [pattern] },
    dry_run: true,
  });
  if (!answer.ok) throw new Error(answer.message);
  return Number(answer.content) || 0;
}
