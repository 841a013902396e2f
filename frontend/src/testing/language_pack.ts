// A shipped language's texts as the back end answers them: the pack's three
// files under their stems.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

const PACKS = resolve(__dirname, "../../../resources/i18n");

export function read_language_pack(code: string): Record<string, any> {
  return Object.fromEntries(
    ["app", "file-info", "raw"].map((stem) => [
      stem,
      JSON.parse(readFileSync(`${PACKS}/${code}/${stem}.json`, "utf8")),
    ]),
  );
}
