import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import CopyField from "./CopyField";

afterEach(() => cleanup());

describe("CopyField", () => {
  it("a digest may break only in its middle, and reads as the whole value", () => {
    const digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    render(<CopyField value={digest} label="sha256" />);
    const code = screen.getByLabelText("sha256");
    expect(code.textContent).toBe(digest);
    const breaks = code.querySelectorAll("wbr");
    expect(breaks).toHaveLength(1);
    expect(breaks[0].previousSibling?.textContent).toBe(digest.slice(0, 32));
  });

  it("short or spaced values are left as they are", () => {
    render(<CopyField value="a@b.org" label="mail" />);
    expect(screen.getByLabelText("mail").querySelectorAll("wbr")).toHaveLength(0);
  });
});
