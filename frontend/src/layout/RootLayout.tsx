import { Suspense } from "react";
import { HeroUIProvider } from "@heroui/react";
import { Outlet, ScrollRestoration } from "react-router";
import AppToaster from "./AppToaster";
import HistoryPopBlocker from "./HistoryPopBlocker";
import LoadingSpinner from "./LoadingSpinner";

export default function RootLayout() {
  return (
    <HeroUIProvider>
      <Suspense fallback={<LoadingSpinner />}>
        <Outlet />
      </Suspense>
      <ScrollRestoration />
      <AppToaster />
      <HistoryPopBlocker />
      {/* Worker frames of running tasks live here, so they survive screen changes. */}
      <div id="function-worker-container" className="hidden" />
    </HeroUIProvider>
  );
}
