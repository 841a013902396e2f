import { Suspense } from "react";
import { HeroUIProvider } from "@heroui/react";
import { Outlet, ScrollRestoration } from "react-router";
import { useFirstPaint } from "../core/ready_report";
import AppToaster from "./AppToaster";
import HistoryPopBlocker from "./HistoryPopBlocker";
import LoadingSpinner from "./LoadingSpinner";

export default function RootLayout() {
  // The scroll restoration joins once the first screen is up: its first read
  // of the session storage is a synchronous round trip, and the window's own
  // scroll position is always the top here (the screens scroll inside). So
  // does the toaster: drawing its full-window fixed container made the first
  // frame 15-25 ms longer (with or without the container's filter and
  // opacity); a toast raised before it joins is shown when it does, with the
  // time it has left.
  const painted = useFirstPaint();
  return (
    <HeroUIProvider>
      <Suspense fallback={<LoadingSpinner />}>
        <Outlet />
      </Suspense>
      {painted && <ScrollRestoration />}
      {painted && <AppToaster />}
      <HistoryPopBlocker />
      {/* Worker frames of running tasks live here, so they survive screen changes. */}
      <div id="function-worker-container" className="hidden" />
    </HeroUIProvider>
  );
}
