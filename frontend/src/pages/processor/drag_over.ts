// Whether files are being held over the window, from the shell's drag events,
// for as long as the calling screen is shown.
import { useEffect, useState } from "react";
import { DRAG_ENTER, DRAG_LEAVE, listen, type UnlistenFn } from "../../shell/event";

export function useDragOver(): boolean {
  const [over, setOver] = useState(false);
  useEffect(() => {
    const subscriptions: Promise<UnlistenFn | null>[] = [
      listen(DRAG_ENTER, () => setOver(true)),
      // A drop leaves first.
      listen(DRAG_LEAVE, () => setOver(false)),
    ].map((subscribed) =>
      subscribed.catch((error) => {
        console.error("listen drag error:", error);
        return null;
      }),
    );
    return () => {
      for (const subscribed of subscriptions) void subscribed.then((stop) => stop?.());
    };
  }, []);
  return over;
}
