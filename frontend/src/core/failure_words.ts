// A failure as the person reads it: a short sentence in the interface's
// language, chosen by the back end's text, with that text kept as the detail.
// The back end's texts stay as they are for scripts and the log.

// Pieces of known back-end texts, looked for anywhere in the text (scripts and
// the task runner put their own words in front), first match wins.
const KNOWN: [RegExp, string][] = [
  [
    /couldn't connect to server|failed to connect|could not resolve host|couldn't resolve host|connection refused|timeout was reached|network is unreachable/i,
    "app.error.no-connection",
  ],
  [/request failed: http \d+/i, "app.error.server-refused"],
  [/invalid png signature|not a png file|invalid header detected; not a png/i, "app.error.not-png"],
  [/central directory|not a zip archive/i, "app.error.not-zip"],
  [/failed to create pixmapmut|svg has an invalid size/i, "app.error.picture-size"],
  [/the image file is too large|not enough memory/i, "app.error.too-large"],
  [/file is truncated|missing data in the file/i, "app.error.truncated"],
  [/could not show .* in a file manager/i, "app.error.no-file-manager"],
  [/no application|failed to find default application|no default applications/i, "app.error.no-handler"],
  [/permission denied|operation not permitted/i, "app.error.no-permission"],
  [/no space left on device/i, "app.error.disk-full"],
  [/no such file or directory|file not found|path not exist|path does not exist/i, "app.error.not-found"],
  [/update refused|signature verification failed|invalid signature/i, "app.error.not-signed"],
];

export const GENERAL_FAILURE = "app.error.general";

export interface FailureWords {
  key: string; // the translation key of the sentence
  detail: string; // the technical text, shown smaller below it
}

export function failure_words(error: unknown): FailureWords {
  const detail = failure_detail(error);
  const known = KNOWN.find(([pattern]) => pattern.test(detail));
  return { key: known ? known[1] : GENERAL_FAILURE, detail };
}

export function failure_detail(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error === undefined || error === null) return "";
  return String(error);
}

// Every key the table can answer, for the check that each language has them.
export const FAILURE_KEYS = [...new Set([...KNOWN.map(([, key]) => key), GENERAL_FAILURE])];
