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
  // scroll position is always the top here (the screens scroll inside).
  const painted = useFirstPaint();
  return (
    <HeroUIProvider>
      <Suspense fallback={<LoadingSpinner />}>
        <Outlet />
      </Suspense>
      {painted && <ScrollRestoration />}
      <AppToaster />
      <HistoryPopBlocker />
      {/* Worker frames of running tasks live here, so they survive screen changes. */}
      <div id="function-worker-container" className="hidden" />
    </HeroUIProvider>
  );
}
