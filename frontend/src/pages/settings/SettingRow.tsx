import type { ReactNode } from "react";

// One row of the Settings screen: title, summary and a further line on the
// left, the actions at the right edge.
export default function SettingRow({
  label,
  title,
  summary,
  more,
  children,
}: {
  label: string;
  title: ReactNode;
  summary?: ReactNode;
  more?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div
      aria-label={label}
      className="setting-row flex flex-row items-center gap-4 rounded-md px-4 py-2 transition-colors duration-1000 hover:bg-default-50"
    >
      <div className="flex flex-col min-w-0">
        <div className="setting-row-title flex flex-row items-center gap-2 font-bold whitespace-nowrap">{title}</div>
        {summary !== undefined && <div className="setting-row-summary text-small opacity-60">{summary}</div>}
        {more !== undefined && <div className="setting-row-more text-small opacity-60">{more}</div>}
      </div>
      <div className="flex-grow" />
      <div className="setting-row-action ml-auto flex flex-row flex-wrap items-center justify-end gap-1">
        {children}
      </div>
    </div>
  );
}

export function SettingsSectionHeading({ id, children }: { id?: string; children: ReactNode }) {
  return (
    <h2 id={id} className="rounded-sm px-4 py-2 text-lg font-bold opacity-50 transition-colors duration-1000">
      {children}
    </h2>
  );
}
