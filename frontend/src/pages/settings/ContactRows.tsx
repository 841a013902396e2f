import { Button, Image, Popover, PopoverContent, PopoverTrigger } from "@heroui/react";
import CopyField from "../../components/CopyField";
import { failure_toast } from "../../components/FailureText";
import { call_action } from "../../core/backend";
import { open_link } from "../../core/commands";
import { CHINESE_CHAT_GROUP, DISCUSSION_FORUM, FEEDBACK_EMAIL, RELEASE_SERVER } from "../../core/sites";
import type { StateProps } from "../../state/StateContext";
import SettingRow from "./SettingRow";
import { feedback_mail_link } from "./settings_rules";

type Props = { props: StateProps };

export function DiscussionRow({ props }: Props) {
  const { T } = props;
  return (
    <SettingRow
      label="DiscussionRow"
      title={T("Discuss on Github")}
      summary={T("app.settings.feedback.discuss-on-github-summary")}
    >
      <Button size="sm" onPress={() => open_link(DISCUSSION_FORUM)}>
        {T("Open Webpage")}
      </Button>
    </SettingRow>
  );
}

export function FeedbackEmailRow({ props }: Props) {
  const { T } = props;
  return (
    <SettingRow
      label="FeedbackEmailRow"
      title={T("app.settings.feedback.email")}
      summary=""
      more={<CopyField value={FEEDBACK_EMAIL} label="feedback-email" />}
    >
      <Button size="sm" onPress={() => open_link(feedback_mail_link(window.app.version.current))}>
        {T("app.settings.feedback.open-email")}
      </Button>
    </SettingRow>
  );
}

function ContactPicture({ word, path, opacity }: { word: string; path: string; opacity: string }) {
  return (
    <Popover placement="bottom" showArrow>
      <PopoverTrigger>
        <span className="underline underline-offset-4 cursor-pointer">{word}</span>
      </PopoverTrigger>
      <PopoverContent className="pl-2">
        <Image
          src={RELEASE_SERVER + path}
          width={128}
          height={128}
          radius="md"
          className={opacity}
          draggable={false}
          onContextMenu={(event) => event.preventDefault()}
        />
      </PopoverContent>
    </Popover>
  );
}

// Shown in place of the mail row for the Chinese interface; its texts are fixed.
export function ChineseGroupRow() {
  return (
    <SettingRow label="ChineseGroupRow" title="中文交流群" summary="加入中文用户群，即时交流与互助">
      <ContactPicture word="微信" path="/contact/wechat-hz.webp" opacity="opacity-80" />
      <ContactPicture word="QQ群" path="/contact/qq-group.webp" opacity="opacity-90" />
      <CopyField value={CHINESE_CHAT_GROUP} label="chat-group" />
    </SettingRow>
  );
}

export function DataFolderRow({ props }: Props) {
  const { T } = props;
  return (
    <SettingRow
      label="DataFolderRow"
      title={T("app.settings.dirs.app-data-dir")}
      summary={T("app.settings.dirs.app-data-dir-summary")}
    >
      <Button
        size="sm"
        className="min-w-fit"
        onPress={() =>
          call_action("path.locate.app_data_dir", {}).catch((error) => {
            console.error("Failed to locate app data directory:", error);
            // Nothing else would show that the press found no file manager.
            failure_toast(error, { duration: 4000 });
          })
        }
      >
        {T("Open Folder")}
      </Button>
    </SettingRow>
  );
}
