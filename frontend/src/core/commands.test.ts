import { describe, expect, it } from "vitest";
import { link_with_referrer } from "./commands";
import { CODE_SITE, PRODUCT_SITE } from "./sites";

describe("link_with_referrer", () => {
  it.each([
    ["mailto:team@example.org?subject=Hi", "mailto:team@example.org?subject=Hi"],
    [`${CODE_SITE}/brambleway/issues`, `${CODE_SITE}/brambleway/issues`],
    [`${PRODUCT_SITE}/download`, `${PRODUCT_SITE}/download?referrer=app`],
    [`${PRODUCT_SITE}/download?os=linux`, `${PRODUCT_SITE}/download?os=linux&referrer=app`],
    ["https://example.com/page", `https://example.com/page?referrer=${PRODUCT_SITE}/?app`],
    ["https://example.com/?q=1", `https://example.com/?q=1&referrer=${PRODUCT_SITE}/?app`],
  ])("%s", (url, want) => {
    expect(link_with_referrer(url)).toBe(want);
  });
});
