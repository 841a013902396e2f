import { lazy } from "react";
import type { RouteObject } from "react-router";
import { on_first_paint } from "./core/first_paint";
import ErrorPage from "./layout/ErrorPage";
import LoadingSpinner from "./layout/LoadingSpinner";
import RootLayout from "./layout/RootLayout";
import { load_tasks_page } from "./pages/tasks/load_tasks_page";

// The first screen comes with the entry, so nothing waits for another fetch
// before the first paint; every other screen is its own module, fetched the
// first time its path is shown.
import ViewerPage from "./pages/viewer/ViewerPage";
const load_processor_page = () => import("./pages/processor/ProcessorPage");
const ProcessorPage = lazy(load_processor_page);
// Files dropped on any other screen lead to the Processor: its module is
// fetched once the first screen has painted, so a first drop does not wait
// for it (about a quarter of a second) before the selection shows.
on_first_paint(() => void load_processor_page().catch(() => {}));
const CleanerPage = lazy(() => import("./pages/cleaner/CleanerPage"));
const SettingsPage = lazy(() => import("./pages/settings/SettingsPage"));
const ToolsPage = lazy(() => import("./pages/tools/ToolsPage"));
const TasksPage = lazy(load_tasks_page);
const NotFoundPage = lazy(() => import("./pages/not-found/NotFoundPage"));

export const routes: RouteObject[] = [
  {
    path: "/",
    element: <RootLayout />,
    errorElement: <ErrorPage />,
    HydrateFallback: LoadingSpinner,
    children: [
      { index: true, element: <ViewerPage /> },
      { path: "processor", element: <ProcessorPage /> },
      { path: "cleaner", element: <CleanerPage /> },
      { path: "settings", element: <SettingsPage /> },
      { path: "tools", element: <ToolsPage /> },
      { path: "tasks", element: <TasksPage /> },
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];
