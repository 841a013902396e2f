import { useEffect } from "react";
import { useBlocker } from "react-router";

// Back and forward moves in the page's history would leave a screen without the
// user asking (a mouse's back button); pushes and replaces pass.
export default function HistoryPopBlocker() {
  const blocker = useBlocker(({ historyAction }) => historyAction === "POP");
  useEffect(() => {
    if (blocker.state === "blocked") blocker.reset();
  }, [blocker]);
  return null;
}
