// The document of a worker frame. The shared script and the function script
// run as one script element; the last line only runs when both parsed.
export function worker_document(utils_code: string, code: string): string {
  return [
    "",
    "<!DOCTYPE html>",
    "<html>",
    "<head></head>",
    "<body>",
    "<script>",
    utils_code,
    code,
    "window.task_function_main=main;",
    "</script>",
    "</body>",
    "</html>",
    "",
  ].join("\n");
}

export function make_task_id(now: number = Date.now(), random: number = Math.random()): string {
  const fraction = random.toString(16);
  const digits = fraction.includes(".") ? fraction.slice(fraction.indexOf(".") + 1) : "";
  return String(now) + digits;
}
