import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_bridge, ok, settle } from "../testing/fake_bridge";
import { call_action, call_config, call_file_command, log_frontend_error } from "./backend";

let bridge: ReturnType<typeof install_bridge>;
let error: ReturnType<typeof vi.spyOn>;
let logFails = false;

beforeEach(() => {
  logFails = false;
  error = vi.spyOn(console, "error").mockImplementation(() => {});
  bridge = install_bridge({
    actions: {
      "file.hash": () => ok("abc"),
      "log.error": () => {
        if (logFails) throw "log is down";
        return {};
      },
    },
    files: {
      "path.read": () => ({ ...ok(null), status: "error", message: "no" }),
      "file.fail": () => {
        throw "File not found: '/x'";
      },
    },
    config: ({ action }) => {
      if (action === "set") throw "Failed to set config: disk full";
      return { lang: "en" };
    },
  });
});
afterEach(() => {
  bridge.remove();
  vi.restoreAllMocks();
});

describe("call wrappers", () => {
  it("send the parameters as JSON text and answer the parsed result", async () => {
    expect((await call_action("file.hash", { input_file: "/a" })).content).toBe("abc");
    expect(bridge.sent[0].args).toEqual({ action: "file.hash", params: '{"input_file":"/a"}' });
    // A status "error" is still an answer.
    expect((await call_file_command("path.read")).status).toBe("error");
    expect(bridge.sent[1].args).toEqual({ command: "path.read", params: "{}" });
    expect(await call_config({ scope: "ui", action: "get_all" })).toEqual({ lang: "en" });
    expect(bridge.sent[2].args).toEqual({ scope: "ui", action: "get_all", params: "{}" });
  });

  it("call_action passes a rejection on unchanged", async () => {
    await expect(call_action("no.such", {})).rejects.toBe("Unknown command: no.such");
  });

  it("call_config writes the failure, hands it to the callback and rejects", async () => {
    const error_callback = vi.fn();
    const ok_callback = vi.fn();
    await expect(call_config({ scope: "ui", action: "set", params: { a: 1 }, ok_callback, error_callback })).rejects.toBe(
      "Failed to set config: disk full",
    );
    expect(error).toHaveBeenCalledWith("config set error:", "Failed to set config: disk full");
    expect(error_callback).toHaveBeenCalledWith("Failed to set config: disk full");
    expect(ok_callback).not.toHaveBeenCalled();
  });

  it("call_file_command reports a failure with the sent arguments", async () => {
    await expect(call_file_command("file.fail", { input_file: "/x" })).rejects.toBe("File not found: '/x'");
    await settle();
    const report = bridge.sent.find((s) => s.args.action === "log.error");
    expect(report?.params.msg).toBe(
      `[FRONTEND] "File not found: '/x'. Args: {\\"command\\":\\"file.fail\\",\\"params\\":\\"{\\\\\\"input_file\\\\\\":\\\\\\"/x\\\\\\"}\\"}"`,
    );
  });
});

describe("log_frontend_error", () => {
  it("sends one report and keeps Error objects readable", async () => {
    log_frontend_error({ "get_config_all error": new Error("boom") });
    await settle();
    expect(bridge.sent.map((s) => s.params)).toEqual([{ msg: '[FRONTEND] {"get_config_all error":"boom"}' }]);
  });

  it("a failing report goes to the console only", async () => {
    logFails = true;
    log_frontend_error({ x: "y" });
    await settle();
    expect(bridge.sent).toHaveLength(1);
    expect(error).toHaveBeenCalledWith("Failed to call log error:", "log is down");
  });
});
