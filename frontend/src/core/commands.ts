// Small command helpers that several screens share.
import { failure_toast } from "../components/FailureText";
import { call_action, log_frontend_error } from "./backend";
import { CODE_SITE, PRODUCT_SITE } from "./sites";

export function make_unused_file_path({
  path,
  ext,
  callback,
}: {
  path: string;
  ext?: string;
  callback?: (free_path: string) => void;
}): void {
  call_action("path.make_unused_path", { input_file: path, ext })
    .then((answer) => callback?.(answer.content))
    .catch((error) => {
      console.error("make_unused_file_path error:", error);
      log_frontend_error({ "make_unused_file_path error": error });
    });
}

export function locate_paths(paths: string[]): void {
  call_action("path.locate", { input_paths: paths }).catch((error) => {
    console.error("path.locate error:", error);
    failure_toast(error, { duration: 3000 });
  });
}

function with_query(url: string, pair: string): string {
  return url + (url.includes("?") ? "&" : "?") + pair;
}

export function link_with_referrer(url: string): string {
  if (url.startsWith("mailto:")) return url;
  if (url.startsWith(CODE_SITE)) return url;
  if (url.startsWith(PRODUCT_SITE)) return with_query(url, "referrer=app");
  return with_query(url, `referrer=${PRODUCT_SITE}/?app`);
}

export function open_link(url: string): void {
  call_action("url.open", { url: link_with_referrer(url) }).catch((error) => {
    console.error("open.link error:", error);
    failure_toast(error, { duration: 3000 });
  });
}
