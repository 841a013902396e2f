import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { open, save } from "./dialog";
import { check } from "./updater";
import { getVersion } from "./app";
import { set_bridge } from "../testing/fake_bridge";

// Records what the page sends and answers from a per-command table.
let answers: Record<string, unknown> = {};
const sent: { cmd: string; args: Record<string, unknown> }[] = [];

let remove: () => void;

beforeEach(() => {
  sent.length = 0;
  answers = {};
  remove = set_bridge(({ cmd, args }) => {
    sent.push({ cmd, args });
    return JSON.stringify(cmd in answers ? answers[cmd] : null);
  });
});
afterEach(() => remove());

describe("shell modules", () => {
  it("dialogs pass their options under `options` and answer null when cancelled", async () => {
    answers["plugin:dialog|open"] = ["/a", "/b"];
    expect(await open({ multiple: true, directory: false })).toEqual(["/a", "/b"]);
    expect(sent[0]).toEqual({ cmd: "plugin:dialog|open", args: { options: { multiple: true, directory: false } } });
    expect(await save()).toBeNull();
    expect(sent[1]).toEqual({ cmd: "plugin:dialog|save", args: { options: {} } });
  });

  it("the update check answers null without an update, else an Update bound to its rid", async () => {
    expect(await check()).toBeNull();
    answers["plugin:updater|check"] = {
      rid: 4,
      available: true,
      version: "0.8.0",
      currentVersion: "0.7.3",
      date: null,
      body: "notes",
    };
    const update = await check();
    expect(update?.version).toBe("0.8.0");
    answers["plugin:updater|download_and_install"] = "/data/updates/pkg";
    expect(await update!.downloadAndInstall()).toBe("/data/updates/pkg");
    expect(sent.at(-1)).toEqual({ cmd: "plugin:updater|download_and_install", args: { rid: 4 } });
  });

  it("the version comes from the shell", async () => {
    answers["plugin:app|version"] = "0.7.3";
    expect(await getVersion()).toBe("0.7.3");
  });
});
