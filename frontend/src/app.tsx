// The interface itself: libraries, router and first screen. main.tsx loads it
// once the start-up requests are on their way, prepares it and mounts it.
import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { createBrowserRouter, RouterProvider } from "react-router";
import toast from "react-hot-toast";
import { LuFile } from "react-icons/lu";
import { set_selection_notice } from "./core/selection";
import { routes } from "./routes";
import StateProvider from "./state/StateProvider";

// Everything the first render needs apart from the start settings (router,
// root, the notice hook), done while those are still on their way; the
// returned function draws the interface. It draws it in one go: a scheduled
// render starts in a task of its own and runs its effects in another, each a
// chance for other work to come before the first frame.
export function prepare_interface(): () => void {
  set_selection_notice((text) => toast(text, { icon: <LuFile />, duration: 2000 }));
  const router = createBrowserRouter(routes);
  const root = createRoot(document.getElementById("root")!);
  return () =>
    flushSync(() =>
      root.render(
        <StrictMode>
          <StateProvider>
            <RouterProvider router={router} />
          </StateProvider>
        </StrictMode>,
      ),
    );
}
