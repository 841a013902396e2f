import { Button } from "@heroui/react";
import { useEffect } from "react";
import { call_action } from "../../core/backend";
import MainLayout from "../../layout/MainLayout";
import { useStateProps } from "../../state/StateContext";
import { AutoUpdateRow, LanguageRow, SourceCodeRow, VersionRow } from "./ApplicationRows";
import { ChineseGroupRow, DataFolderRow, DiscussionRow, FeedbackEmailRow } from "./ContactRows";
import { SettingsSectionHeading } from "./SettingRow";

const HIGHLIGHT = "rgb(2, 132, 199)";

// "/settings#section-contact" (from the Tools screen) scrolls that heading
// into view and flashes it for a second.
export function scroll_to_fragment(hash: string): void {
  const id = hash.startsWith("#") ? hash.slice(1) : hash;
  if (!id) return;
  const element = document.getElementById(id);
  if (!element) return;
  element.scrollIntoView?.({ behavior: "smooth" });
  element.style.backgroundColor = HIGHLIGHT;
  setTimeout(() => (element.style.backgroundColor = ""), 1000);
}

export default function SettingsPage() {
  const props = useStateProps();
  const { T, uiConfig, isDebug } = props;
  useEffect(() => scroll_to_fragment(window.location.hash), []);
  return (
    <MainLayout>
      <div aria-label="SettingsPage" className="flex flex-col w-full gap-12 px-6 py-4">
        <section className="flex flex-col gap-1">
          <SettingsSectionHeading>{T("Application")}</SettingsSectionHeading>
          <VersionRow props={props} />
          <AutoUpdateRow props={props} />
          <LanguageRow props={props} />
          <SourceCodeRow props={props} />
        </section>
        <section className="flex flex-col gap-1">
          <SettingsSectionHeading id="section-contact">{T("app.settings.feedback.title")}</SettingsSectionHeading>
          <DiscussionRow props={props} />
          {uiConfig.lang === "zh" ? <ChineseGroupRow /> : <FeedbackEmailRow props={props} />}
        </section>
        <section className="flex flex-col gap-1">
          <SettingsSectionHeading>{T("app.settings.dirs.title")}</SettingsSectionHeading>
          <DataFolderRow props={props} />
        </section>
        {isDebug === true && (
          <Button
            size="sm"
            className="self-start"
            onPress={() =>
              call_action("open.dev_tools", {}).catch((error) => console.error("Failed to open dev tools:", error))
            }
          >
            dev tools
          </Button>
        )}
      </div>
    </MainLayout>
  );
}
