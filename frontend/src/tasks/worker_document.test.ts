import { describe, expect, it } from "vitest";
import { make_task_id, worker_document } from "./worker_document";

describe("worker_document", () => {
  it("is the thirteen lines the scripts are written against", () => {
    expect(worker_document("UTILS", "CODE").split("\n")).toEqual([
      "",
      "<!DOCTYPE html>",
      "<html>",
      "<head></head>",
      "<body>",
      "<script>",
      "UTILS",
      "CODE",
      "window.task_function_main=main;",
      "</script>",
      "</body>",
      "</html>",
      "",
    ]);
  });
});

describe("make_task_id", () => {
  it("is the milliseconds followed by the hexadecimal digits of the random fraction", () => {
    expect(make_task_id(1700000000000, 0.5)).toBe("17000000000008");
    expect(make_task_id(1700000000000, 0.75)).toBe("1700000000000c");
  });
  it("differs within one millisecond through the random part", () => {
    expect(make_task_id(5, Math.random())).not.toBe(make_task_id(5, Math.random()));
  });
});
