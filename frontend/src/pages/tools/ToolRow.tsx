import { Button, CircularProgress, Link } from "@heroui/react";
import { useEffect, useReducer } from "react";
import { BsArrowUpRight, BsCheckCircle, BsCircle } from "react-icons/bs";
import FailureText from "../../components/FailureText";
import { open_link } from "../../core/commands";
import { localized_text } from "../../core/display";
import { get_lang } from "../../core/i18n";
import type { StateProps } from "../../state/StateContext";
import { check_tool_version, install_tool, update_tool } from "./tool_actions";
import { availability, manual_links, type ToolEntry } from "./tool_rules";

type Translate = StateProps["T"];

function tool_entry(id: string): ToolEntry | undefined {
  const items = (window.app.tools as { items?: Record<string, ToolEntry> } | null)?.items;
  return items && Object.hasOwn(items, id) ? items[id] : undefined;
}

function ManualNote({ entry, T }: { entry: ToolEntry; T: Translate }) {
  const links = manual_links(entry, get_lang());
  return (
    <span className="inline-flex flex-row flex-wrap items-center gap-1 rounded-full bg-warning/20 text-warning px-3 py-0.5 text-small">
      <span>{T("Please install it manually.")}</span>
      {links.length > 0 && <span>{T("You can refer to")}</span>}
      {links.map((link, i) => (
        <Link
          key={i}
          size="sm"
          className="cursor-pointer"
          isExternal
          showAnchorIcon
          onPress={() => open_link(link.url)}
        >
          {link.text}
        </Link>
      ))}
    </span>
  );
}

function Working({ entry, T }: { entry: ToolEntry; T: Translate }) {
  if (entry.checking) {
    return (
      <span className="inline-flex flex-row items-center gap-1 text-small opacity-70">
        <CircularProgress aria-label="Progress Circle - Checking" size="sm" />
        {T("app.tools.checking")}
      </span>
    );
  }
  if (!entry.installing) return null;
  const progress = entry.installProgress;
  const value = progress?.value ?? 0;
  return (
    <span className="inline-flex flex-row items-center gap-1 text-small opacity-70">
      <CircularProgress
        aria-label="Progress Circle - Installing"
        size="sm"
        showValueLabel={value !== 0}
        {...(value !== 0 ? { value, minValue: 0, maxValue: 100 } : {})}
      />
      {T(progress?.message ? progress.message : "app.tools.auto-installing")}
    </span>
  );
}

export default function ToolRow({ id, T }: { id: string; T: Translate }) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const entry = tool_entry(id);

  useEffect(() => {
    if (!entry) return;
    entry.update_tool_states = () => redraw();
    if (entry.checking || entry.installing || entry.checked) return;
    check_tool_version(entry)
      .then(() => update_tool(id, { checked: true }))
      .catch((error) =>
        update_tool(id, { checking: false, error: "Failed to get tool version: " + String(error?.message ?? error) }),
      );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id]);

  // The availability follows the reported version.
  const version = entry?.version;
  useEffect(() => {
    if (!entry) return;
    const decided = availability(entry);
    if (decided) update_tool(id, decided);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, version, entry?.checking, entry?.installing]);

  if (!entry) return null;
  const title = localized_text(entry.profile?.title);
  const summary = localized_text(entry.profile?.summary);
  const website = entry.profile?.website;
  const auto = entry.installation?.auto !== false;
  const show_error = Boolean(entry.error) && entry.available !== false;

  return (
    <div aria-label={`ToolRow ${id}`} className="flex flex-col gap-1 rounded-medium px-4 py-2 hover:bg-default-50">
      <div className="flex flex-row flex-wrap items-center gap-2">
        {entry.available === true ? (
          <BsCheckCircle aria-label="tool-available" className="text-success shrink-0" size={16} />
        ) : (
          <BsCircle aria-label="tool-not-available" className="opacity-50 shrink-0" size={16} />
        )}
        <span className="font-bold">{title}</span>
        {entry.func_type === "tool.exe" && entry.version ? (
          <span className="text-tiny opacity-50">v{entry.version}</span>
        ) : null}
        {entry.available === false && auto && !entry.installing && (
          <span aria-label="tool-buttons">
            <Button
              aria-label={`install-button-${id}`}
              size="sm"
              radius="full"
              color="primary"
              onPress={() => void install_tool(entry)}
            >
              {T("app.tools.install")}
            </Button>
          </span>
        )}
        {entry.available === false && !auto && <ManualNote entry={entry} T={T} />}
        <Working entry={entry} T={T} />
        <span className="flex-grow" />
        {website ? (
          <Link aria-label="Tool Website Link" size="sm" className="cursor-pointer" onPress={() => open_link(website)}>
            {T("app.tools.website")}
            <BsArrowUpRight className="ml-1" size={12} />
          </Link>
        ) : null}
      </div>
      {entry.installError && !entry.installing && entry.available !== true ? (
        <span aria-label="install-error" className="text-small text-danger">
          <FailureText error={T(String(entry.installError), [], false)} lead={T("Failed to install {0}.", [title])} />
        </span>
      ) : show_error ? (
        <span className="text-small text-danger select-text">{T(String(entry.error), [], false)}</span>
      ) : (
        <span className="text-small opacity-50">{summary}</span>
      )}
    </div>
  );
}
