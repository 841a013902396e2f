// The Tasks screen's module. A run's form fetches it while it is open, so the
// press on Run does not wait for it: the screen shows the new task at once.
export const load_tasks_page = () => import("./TasksPage");
