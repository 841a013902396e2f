// The page's entry, kept small: it sets up the globals and sends the start-up
// requests at once, so the back end answers while the interface's libraries
// (app.tsx, preloaded from index.html) are still being fetched and evaluated.
import "./index.css";
import { init_globals } from "./core/globals";
import { load_start_settings } from "./core/startup";

// The first render waits for the start settings (the texts above all), so the
// first frame already shows them instead of placeholders replaced a frame
// later; a back end that does not answer holds it up for a moment at most.
const SETTINGS_WAIT_MS = 1000;

init_globals();
const settings = load_start_settings();
const settled = Promise.race([settings, new Promise((resolve) => setTimeout(resolve, SETTINGS_WAIT_MS))]);
import("./app")
  .then(async ({ prepare_interface }) => {
    // A settings answer that arrived while the interface loaded runs first:
    // the requests it sends are then answered while the interface prepares.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const mount_interface = prepare_interface();
    await settled;
    mount_interface();
  })
  .catch((error) => console.error("The interface did not load:", error));
