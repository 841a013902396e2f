import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter, RouterProvider } from "react-router";
import toast from "react-hot-toast";
import { LuFile } from "react-icons/lu";
import "./index.css";
import { init_globals } from "./core/globals";
import { set_selection_notice } from "./core/selection";
import { load_start_settings } from "./core/startup";
import { routes } from "./routes";
import StateProvider from "./state/StateProvider";

init_globals();
set_selection_notice((text) => toast(text, { icon: <LuFile />, duration: 2000 }));
void load_start_settings();

const router = createBrowserRouter(routes);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <StateProvider>
      <RouterProvider router={router} />
    </StateProvider>
  </StrictMode>,
);
