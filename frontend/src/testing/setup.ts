// Screens are lazily loaded modules; under a full parallel run their first
// import can take longer than the testing library's one-second wait.
import { configure } from "@testing-library/react";
import { afterAll } from "vitest";

configure({ asyncUtilTimeout: 5000 });

// HeroUI's modals, popovers and toasts load their animation features with a
// dynamic import and set state once it arrives. On a busy machine that import
// can outlive a short test file, and the late update would then run after the
// page environment is gone. Let it settle while the page still exists.
afterAll(async () => {
  await import("@heroui/dom-animation");
  await new Promise((resolve) => setTimeout(resolve, 0));
});
