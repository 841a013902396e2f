import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createBrowserRouter, RouterProvider } from "react-router";
import { MotionGlobalConfig } from "framer-motion";
import toast from "react-hot-toast";
import { init_globals } from "../../core/globals";
import { routes } from "../../routes";
import { DRAG_DROP, EVENT_EVENT } from "../../shell/event";
import StateProvider from "../../state/StateProvider";
import { Handler, install_bridge, ok } from "../../testing/fake_bridge";
import { read_language_pack } from "../../testing/language_pack";

const english = read_language_pack("en");

MotionGlobalConfig.skipAnimations = true;

const FILES: Record<string, object> = {
  "/d/photo.JPG": {
    PathName: "photo.JPG",
    PathType: "FILE",
    FileSize: "1500",
    FileModifyDate: "2026-01-02 03:04:05 +01:00",
  },
  "/d": { PathName: "d", PathType: "DIR", FileSize: "4096" },
  "/d/b.txt": { PathName: "b.txt", PathType: "FILE", FileSize: "2" },
  "/d/c.txt": { PathName: "c.txt", PathType: "FILE", FileSize: "3" },
  "/d/own.jpg": { PathName: "own.jpg", PathType: "FILE", FileSize: "900" },
};
// What the back end reads itself when the metadata program cannot be used.
const OWN_METADATA = {
  File: { FileType: "JPEG", FileTypeExtension: "jpg", MIMEType: "image/jpeg", ImageWidth: 640, ImageHeight: 480 },
  EXIF: { DateTimeOriginal: "2016:05:04 03:02:01" },
};
const METADATA = {
  SourceFile: "/d/photo.JPG",
  File: { FileName: "photo.JPG", FileTypeExtension: "jpg", MIMEType: "image/jpeg" },
  EXIF: { Make: "<b>Cam</b>" },
};
const COUNTS = {
  "~/d": { dir_quantity: 1, file_quantity: 2, file_size_sum: 2000 },
  total: {
    dir_quantity: 1,
    file_quantity: 2,
    file_size_sum: 2000,
    file_type_quantity: 1,
    file_quantity_of_types: { txt: 2 },
    file_size_of_types: { txt: 2000 },
  },
};

let bridge: ReturnType<typeof install_bridge>;
let dialogAnswers: unknown[];
let actions: Record<string, Handler>;

beforeEach(() => {
  init_globals();
  window.app.translation = english;
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  dialogAnswers = [];
  actions = {
    "env.is_debug": () => ok(false),
    "env.platform": () => ok("linux"),
    "file.info.basic": (p) => {
      if (!(p.input_file in FILES)) throw "File not found";
      return ok(FILES[p.input_file]);
    },
    "file.info.metadata": (p) =>
      ok(p.input_file === "/d/photo.JPG" ? METADATA : p.input_file === "/d/own.jpg" ? OWN_METADATA : {}),
    "file.hash": (p) => ok(`${p.hash_type}:${p.input_file}`),
    "file.count_files": () => ok(COUNTS),
    "path.parse_for_task": () => ok({ paths: [], supported_functions: {} }),
  };
  bridge = install_bridge({
    actions: new Proxy({} as Record<string, Handler>, { get: (_t, name: string) => actions[name] }),
    shell: {
      "plugin:dialog|open": () => dialogAnswers.shift() ?? null,
      "plugin:event|listen": () => 1,
    },
  });
  // Dates show in the computer's zone: one with an offset of its own.
  vi.stubEnv("TZ", "America/New_York");
});
afterEach(() => {
  vi.unstubAllEnvs();
  cleanup();
  act(() => toast.remove());
  bridge.remove();
  vi.restoreAllMocks();
});

// The browser router, as in the program: the drop listener reads the window's location.
function show(path = "/") {
  window.history.replaceState(null, "", path);
  const router = createBrowserRouter(routes);
  render(
    <StateProvider>
      <RouterProvider router={router} />
    </StateProvider>,
  );
  return router;
}

const sent = (action: string) => bridge.sent.filter((s) => s.cmd === "action_call" && s.args.action === action);
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

async function choose(answer: unknown, button = "button-file-landing") {
  dialogAnswers.push(answer);
  press(await screen.findByRole("button", { name: button }).then((b) => b.getAttribute("aria-label")!));
}

describe("View screen", () => {
  it("views a chosen file: header, facts, digests on request, metadata as text", async () => {
    show();
    await choose("/d/photo.JPG");
    const header = await screen.findByRole("button", { name: "file-header" });
    expect(header.textContent).toBe("photo.JPG");
    expect(header.querySelector("[data-kind]")?.getAttribute("data-kind")).toBe("image");
    expect(bridge.sent.find((s) => s.cmd === "plugin:dialog|open")?.args).toEqual({
      options: { multiple: false, directory: false },
    });

    const facts = screen.getByLabelText("file-facts").textContent;
    expect(facts).toContain("File1.5 KB ( 1500 bytes )");
    expect(facts).toContain("Modified:Jan 1, 2026, 9:04:05 PM");

    press("calculate-sha256");
    expect((await screen.findByLabelText("digest-sha256")).textContent).toBe("sha256:/d/photo.JPG");
    expect(screen.getByRole("button", { name: "calculate-md5" })).toBeTruthy();
    expect(sent("file.hash")).toHaveLength(1);

    const metadata = screen.getByLabelText("file-metadata");
    expect(within(metadata).getByText("More metadata")).toBeTruthy();
    expect(metadata.textContent).toContain("MIME type:image/jpeg");
    expect(metadata.textContent).not.toContain("FileName");
    expect(within(metadata).getByText("<b>Cam</b>")).toBeTruthy();
    expect(metadata.querySelector("b")).toBeNull();

    // The selection model analyses the selection; the clearing function fits it.
    const append = vi.fn(async () => {
      window.fileProcessor.paths.parsed = { file_functions: { names: ["file.hash", "file.strip_metadata"] } } as never;
    });
    window.fileProcessor.pathMethods.append = append;
    press("to-clear-metadata");
    expect(append).toHaveBeenCalledWith(["/d/photo.JPG"]);
    await waitFor(() => expect(window.location.pathname).toBe("/processor"));
    await waitFor(() => expect(window.fileTaskManager.prepared.file_function_name).toBe("file.strip_metadata"));
  });

  it("offers no clearing for a file without metadata to clear", async () => {
    show();
    await choose("/d/b.txt");
    await screen.findByRole("button", { name: "file-header" });
    expect(screen.getByLabelText("file-metadata")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "to-clear-metadata" })).toBeNull();
  });

  it("without the metadata program shows what the back end read and the way to install the program", async () => {
    show();
    await choose("/d/own.jpg");
    const header = await screen.findByRole("button", { name: "file-header" });
    expect(header.querySelector("[data-kind]")?.getAttribute("data-kind")).toBe("image");
    const metadata = screen.getByLabelText("file-metadata");
    for (const row of ["File type:JPEG", "Image width:640", "Image height:480"]) {
      expect(metadata.textContent).toContain(row);
    }
    // Dates are written in the interface's form.
    expect(metadata.textContent).toMatch(/Date taken:May 4, 2016, 3:02:01\sAM/);
    const hint = within(metadata).getByLabelText("metadata-tool-hint");
    expect(hint.textContent).toBe("(Installing ExifTool shows much more metadata. Install it on the Tools page)");
    // Clearing needs the program: no button for the date it would clear.
    expect(screen.queryByRole("button", { name: "to-clear-metadata" })).toBeNull();
    fireEvent.click(within(hint).getByLabelText("go-to-tools"));
    await waitFor(() => expect(window.location.pathname).toBe("/tools"));
  });

  it("views a folder from the folder button and counts it on request", async () => {
    show();
    await choose("/d", "button-folder-add");
    await screen.findByRole("button", { name: "file-header" });
    expect(bridge.sent.find((s) => s.cmd === "plugin:dialog|open")?.args.options).toEqual({
      multiple: false,
      directory: true,
    });
    expect(screen.queryByLabelText("file-digests")).toBeNull();
    expect(screen.queryByLabelText("file-metadata")).toBeNull();
    expect(screen.queryByRole("button", { name: "to-clear-metadata" })).toBeNull();
    expect(screen.getByLabelText("file-facts").textContent).toBe("Folder");

    press("count-files");
    const total = await screen.findByLabelText("Count Files - Total");
    expect(total.textContent).toContain("2 KB (2000 bytes)");
    expect(screen.getByLabelText("Count Files File Types").textContent).toContain("txt");
    expect(sent("file.count_files")[0].params).toEqual({ input_paths: ["/d"] });
  });

  it("a failed count shows the message and offers the button again", async () => {
    actions["file.count_files"] = () => {
      throw "Permission denied";
    };
    show();
    await choose("/d", "button-folder-add");
    await screen.findByRole("button", { name: "file-header" });
    press("count-files");
    expect(await screen.findByText("Permission denied")).toBeTruthy();
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "count-files" }).hasAttribute("disabled")).toBe(false),
    );
  });

  it("a vanished path toasts its message, and asks the back end again on a second choice", async () => {
    show();
    await choose("/gone");
    expect(await screen.findByText("File not found")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "file-header" })).toBeNull();
    expect(screen.getByRole("button", { name: "close-file-view" })).toBeTruthy();
    act(() => toast.remove());
    press("close-file-view");
    await choose("/gone");
    expect(await screen.findByText("File not found")).toBeTruthy();
    expect(sent("file.info.basic")).toHaveLength(2);
  });

  it("keeps the newer choice when an older load answers late", async () => {
    let release!: () => void;
    const basic = actions["file.info.basic"];
    actions["file.info.basic"] = (p) =>
      p.input_file === "/d/b.txt" ? new Promise((r) => (release = () => r(basic(p, {})))) : basic(p, {});
    show();
    await choose("/d/b.txt");
    await waitFor(() => expect(release).toBeTypeOf("function"));
    fireEvent.click(screen.getByRole("button", { name: "close-file-view" }));
    await choose("/d/c.txt");
    await waitFor(() => expect(screen.getByRole("button", { name: "file-header" }).textContent).toBe("c.txt"));
    release();
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByRole("button", { name: "file-header" }).textContent).toBe("c.txt");
  });

  it("the file drop views the first path here and adds every path elsewhere, telling how many are new", async () => {
    const router = show();
    await screen.findByRole("button", { name: "button-file-landing" });
    await waitFor(() => expect(bridge.sent.some((s) => s.cmd === "plugin:event|listen")).toBe(true));
    const drop = (paths: string[]) =>
      act(() => {
        document.dispatchEvent(
          new CustomEvent(EVENT_EVENT, { detail: JSON.stringify({ event: DRAG_DROP, payload: { paths } }) }),
        );
      });
    drop(["/d/b.txt", "/d/c.txt"]);
    expect((await screen.findByRole("button", { name: "file-header" })).textContent).toBe("b.txt");
    expect(sent("file.info.basic").map((s) => s.params.input_file)).toEqual(["/d/b.txt"]);

    await act(() => router.navigate("/tasks"));
    let added!: () => void;
    const append = vi.fn(() => new Promise<void>((resolve) => (added = resolve)));
    window.fileProcessor.pathMethods.append = append;
    window.fileProcessor.paths.selected = ["/d"];
    drop(["/d/b.txt", "/d/c.txt", "/d"]);
    // Said at once, before the selection takes the paths in.
    expect(await screen.findByText("Adding to the selection: 2…")).toBeTruthy();
    await waitFor(() => expect(append).toHaveBeenCalledWith(["/d/b.txt", "/d/c.txt", "/d"]));
    await waitFor(() => expect(router.state.location.pathname).toBe("/processor"));
    await act(async () => added());
    expect(await screen.findByText("Added to the selection: 2")).toBeTruthy();
    const drop_listens = bridge.sent.filter((s) => s.cmd === "plugin:event|listen" && s.args.event === DRAG_DROP);
    expect(drop_listens).toHaveLength(1);
  });

  it("the metadata program hint shows only after its check found nothing", async () => {
    window.app.tools = { items: { "tool.exe.exiftool": { available: false } } };
    show();
    const hint = await screen.findByLabelText("metadata-tool-hint");
    expect(hint.textContent).toBe("(Installing ExifTool shows much more metadata. Install it on the Tools page)");
    fireEvent.click(within(hint).getByLabelText("go-to-tools"));
    await waitFor(() => expect(window.location.pathname).toBe("/tools"));
  });

  it("shows the language list failure on entering", async () => {
    window.app.languages.error = "Failed to load languages";
    show();
    expect(await screen.findByText("Failed to load languages")).toBeTruthy();
  });
});
