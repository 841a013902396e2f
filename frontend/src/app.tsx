// The interface itself: libraries, router and first screen. main.tsx loads it
// once the start-up requests are on their way and mounts it.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter, RouterProvider } from "react-router";
import toast from "react-hot-toast";
import { LuFile } from "react-icons/lu";
import { set_selection_notice } from "./core/selection";
import { routes } from "./routes";
import StateProvider from "./state/StateProvider";

export function mount_interface(): void {
  set_selection_notice((text) => toast(text, { icon: <LuFile />, duration: 2000 }));
  const router = createBrowserRouter(routes);
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <StateProvider>
        <RouterProvider router={router} />
      </StateProvider>
    </StrictMode>,
  );
}
