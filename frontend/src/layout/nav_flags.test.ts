import { describe, expect, it } from "vitest";
import { task_badge, task_flags } from "./nav_flags";

const running = { status: { running: true, result_read: false } };
const unreadOk = { status: { running: false, result_read: false }, result: { status: "ok" } };
const unreadError = { status: { running: false, result_read: false }, result: { status: "error" } };
const readError = { status: { running: false, result_read: true }, result: { status: "error" } };

describe("task badge", () => {
  it.each([
    ["no tasks", {}, "/", "none", false],
    ["read results only", { a: readError }, "/", "none", true],
    ["running wins over unread results", { a: unreadError, b: running, c: unreadOk }, "/", "dot", true],
    ["unread failure wins over unread success", { a: unreadOk, b: unreadError }, "/tools", "failure", true],
    ["unread success", { a: unreadOk, b: readError }, "/settings", "success", true],
    ["hidden on the Tasks screen", { a: running }, "/tasks", "none", true],
  ])("%s", (_name, tasks, path, badge, exist) => {
    const flags = task_flags(tasks);
    expect(flags.exist).toBe(exist);
    expect(task_badge(flags, path)).toBe(badge);
  });
});
