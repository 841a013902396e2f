import { ReactNode } from "react";
import { Divider } from "@heroui/react";
import LeftNavigation from "./LeftNavigation";
import NewVersionPopover from "./NewVersionPopover";

export default function MainLayout({ children }: { children?: ReactNode }) {
  return (
    <div aria-label="Main Layout" className="flex flex-row w-full max-w-full h-svh max-h-svh overflow-hidden scrollbar-hide">
      <LeftNavigation />
      <Divider orientation="vertical" />
      <main className="flex flex-col w-full max-w-full h-svh max-h-svh overflow-scroll">{children}</main>
      <NewVersionPopover />
    </div>
  );
}
