import { ReactElement, ReactNode, useEffect, useRef } from "react";
import { Badge } from "@heroui/react";
import { useLocation, useNavigate } from "react-router";
import { BsCheckLg, BsExclamationCircle, BsFiles, BsGear, BsInfoSquare } from "react-icons/bs";
import { LuListChecks } from "react-icons/lu";
import { PiBroom, PiToolbox } from "react-icons/pi";
import PlainButton from "../components/PlainButton";
import PlainTooltip from "../components/PlainTooltip";
import { useStateProps } from "../state/StateContext";
import { task_badge, task_flags } from "./nav_flags";

interface Entry {
  path: string;
  label: string;
  tooltip?: string;
  name: string;
  icon: ReactNode;
}

const ICON = 20;
const UPPER: Entry[] = [
  {
    path: "/",
    label: "app.nav.view",
    tooltip: "View file metadata",
    name: "Navigate to Viewer page",
    icon: <BsInfoSquare size={ICON} />,
  },
  {
    path: "/processor",
    label: "app.nav.process",
    tooltip: "File rename, format conversion, parsing, synthesis and other processing",
    name: "Navigate to Processor page",
    icon: <BsFiles size={ICON} />,
  },
  {
    path: "/cleaner",
    label: "app.nav.clean",
    tooltip: "Clean up junk files",
    name: "Navigate to Cleaner page",
    icon: <PiBroom size={ICON} />,
  },
];
const TASKS: Entry = {
  path: "/tasks",
  label: "app.tasks.title",
  tooltip: "Task records for file processing",
  name: "Navigate to Tasks",
  icon: <LuListChecks size={ICON} />,
};
const LOWER: Entry[] = [
  { path: "/tools", label: "app.tools.title", name: "Navigate to Tools", icon: <PiToolbox size={ICON} /> },
  { path: "/settings", label: "app.settings.title", name: "Navigate to Settings", icon: <BsGear size={ICON} /> },
];

// The label sits under its icon in small text, so the column is as wide as
// the longest word and not the icon, the gap and the word side by side: with
// German labels that took a third of a small window.
const ENTRY = "w-full h-auto min-w-0 px-2 py-3 flex-col gap-1 justify-center items-center text-tiny";
const ACTIVE = `${ENTRY} bg-default-200/80 opacity-100`;
const INACTIVE = `${ENTRY} hover:bg-default-100/80 bg-transparent opacity-65`;

// Keeps the navigation's right edge in a variable of the page's root, for the
// toasts to stay clear of it; the width follows the language's labels.
function useEdgeVariable() {
  const ref = useRef<HTMLElement>(null);
  useEffect(() => {
    const nav = ref.current;
    if (!nav || typeof ResizeObserver === "undefined") return;
    const root = document.documentElement.style;
    const note = () => root.setProperty("--navigation-edge", `${Math.ceil(nav.getBoundingClientRect().right)}px`);
    const watcher = new ResizeObserver(note);
    watcher.observe(nav);
    note();
    return () => watcher.disconnect();
  }, []);
  return ref;
}

export default function LeftNavigation() {
  const { T } = useStateProps();
  const edge = useEdgeVariable();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  // Read at every drawing: a task that starts or ends asks for one
  // (notify_app_changed), so the running dot clears when the last task ends.
  const flags = task_flags(window.fileTaskManager?.tasks);
  const badge = task_badge(flags, pathname);

  const button = (entry: Entry) => (
    <PlainButton
      key={entry.path}
      aria-label={entry.name}
      radius="none"
      size="lg"
      className={pathname === entry.path ? ACTIVE : INACTIVE}
      startContent={entry.icon}
      onPress={() => navigate(entry.path)}
    >
      {T(entry.label)}
    </PlainButton>
  );
  const withTooltip = (entry: Entry, child: ReactElement<{ "aria-describedby"?: string }>) => (
    <PlainTooltip
      key={entry.path}
      content={T(entry.tooltip ?? "")}
      delay={800}
      closeDelay={50}
      color="success"
      showArrow
      placement="right"
    >
      {child}
    </PlainTooltip>
  );

  const badgeContent =
    badge === "failure" ? <BsExclamationCircle size={12} /> : badge === "success" ? <BsCheckLg size={12} /> : "";
  const tasks = (
    <div key={TASKS.path} aria-label="Navigate to Tasks Page" className="w-full">
      <Badge
        aria-label="Tasks Badge"
        content={badgeContent}
        isDot={badge === "dot"}
        isInvisible={badge === "none"}
        color="success"
        size="sm"
        shape="circle"
        placement="top-right"
        className="shadow"
        classNames={{ base: "w-full" }}
      >
        {withTooltip(TASKS, button(TASKS))}
      </Badge>
    </div>
  );

  return (
    <nav ref={edge} aria-label="Left Navigation" className="w-fit flex flex-col justify-between">
      <div className="flex flex-col">{UPPER.map((entry) => withTooltip(entry, button(entry)))}</div>
      <div className="flex-1" />
      <div className="flex flex-col">
        {flags.exist && tasks}
        {LOWER.map(button)}
      </div>
    </nav>
  );
}
