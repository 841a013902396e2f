import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { init_globals } from "../core/globals";
import { read_language_pack } from "../testing/language_pack";
import FailureText, { FailureLines } from "./FailureText";

beforeEach(() => {
  init_globals();
  window.app.translation = read_language_pack("de");
});
afterEach(cleanup);

const lines = (element: HTMLElement) => [...element.querySelectorAll("span span")].map((span) => span.textContent);

describe("FailureText", () => {
  it.each([
    ["Invalid PNG signature", undefined, ["Diese Datei ist kein gültiges PNG-Bild.", "Invalid PNG signature"]],
    [
      "Request failed: Couldn't connect to server",
      "ExifTool konnte nicht installiert werden. ",
      [
        "ExifTool konnte nicht installiert werden. Der Server ist nicht erreichbar. Prüfen Sie die Internetverbindung.",
        "Request failed: Couldn't connect to server",
      ],
    ],
    // The lead already says it failed: the general sentence is not added.
    [
      "exit code 3",
      "ExifTool konnte nicht installiert werden.",
      ["ExifTool konnte nicht installiert werden.", "exit code 3"],
    ],
    ["exit code 3", undefined, ["Der Vorgang ist fehlgeschlagen.", "exit code 3"]],
  ])("%j with the lead %j reads %j", (error, lead, want) => {
    const { container } = render(<FailureText error={error} lead={lead} />);
    expect(lines(container)).toEqual(want);
  });
});

describe("FailureLines", () => {
  it("a known failure shows its sentence over the text; a script's own message stays alone", () => {
    const known = render(<FailureLines text="not a zip archive: no end of central directory record" />);
    expect(lines(known.container)).toEqual([
      "Diese Datei ist kein gültiges ZIP-Archiv.",
      "not a zip archive: no end of central directory record",
    ]);
    cleanup();
    const own = render(<FailureLines text="Kein Foto" />);
    expect(own.container.textContent).toBe("Kein Foto");
    expect(own.container.querySelector('[aria-label="Failure"]')).toBeNull();
  });
});
