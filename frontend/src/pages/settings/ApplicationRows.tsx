import { Button, Link, Select, SelectItem, Switch, Tooltip } from "@heroui/react";
import { useEffect, useState } from "react";
import toast from "react-hot-toast";
import { BsArrowUpRight, BsGlobe } from "react-icons/bs";
import { call_action, error_text } from "../../core/backend";
import { open_link } from "../../core/commands";
import { get_lang, set_lang } from "../../core/i18n";
import { check_app_updates } from "../../core/settings";
import { SOURCE_REPOSITORY, TRANSLATIONS_REPOSITORY } from "../../core/sites";
import { getVersion } from "../../shell/app";
import { relaunch } from "../../shell/process";
import type { StateProps } from "../../state/StateContext";
import FailureText, { failure_toast } from "../../components/FailureText";
import SettingRow from "./SettingRow";
import { download_page, language_choice, release_notes, update_state } from "./settings_rules";

type Props = { props: StateProps };

// A link that opens its address through the shell, never by navigating.
export function OutLink({ url, children }: { url: string; children: React.ReactNode }) {
  return (
    <Link
      href="#"
      size="sm"
      className="cursor-pointer"
      onClick={(event) => event.preventDefault()}
      onPress={() => open_link(url)}
    >
      {children}
      <BsArrowUpRight className="ml-1" size={12} />
    </Link>
  );
}

function UpdateLine({ props }: Props) {
  const { T, appVersion, uiConfig } = props;
  const [notes, setNotes] = useState("");
  useEffect(
    () => setNotes(release_notes(appVersion.newVerInfo, uiConfig.lang)),
    [appVersion.newVerInfo, uiConfig.lang],
  );
  switch (update_state(appVersion)) {
    case "checking":
      return <span>{T("app.settings.version.checking")}</span>;
    case "has-new":
      return (
        <span>
          {T("app.settings.version.has-new")}{" "}
          <Tooltip content={notes} placement="bottom" showArrow className="text-foreground">
            <span className="underline underline-offset-2">v{appVersion.latest}</span>
          </Tooltip>
        </span>
      );
    case "failed":
      return (
        <span className="text-danger opacity-100">
          <FailureText error={appVersion.checkError} lead={T("app.settings.version.check-failed")} />
        </span>
      );
    case "up-to-date":
      return (
        <span>
          {T("app.title")} {T("app.settings.version.is-up-to-date")}
        </span>
      );
    default:
      return <span> </span>;
  }
}

export function VersionRow({ props }: Props) {
  const { T, appVersion, uiConfig, updateAppVersion } = props;
  useEffect(() => {
    getVersion()
      .then((version) => updateAppVersion("current", version))
      .catch((error) => console.error("Failed to get app version:", error));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <SettingRow
      label="VersionRow"
      title={
        <>
          <span>{T("app.settings.version.current")}</span>
          {appVersion.current !== "" && <span>v{appVersion.current}</span>}
        </>
      }
      summary=""
      more={
        <span className="inline-flex flex-row flex-wrap items-center gap-2">
          <UpdateLine props={props} />
          <OutLink url={download_page(uiConfig.lang)}>{T("app.settings.version.open-download-page")}</OutLink>
        </span>
      }
    >
      <Button
        size="sm"
        onPress={() => void check_app_updates({ interval_hours: 0, manual_check: true, stateProps: props })}
      >
        {T("app.settings.version.to-check")}
      </Button>
    </SettingRow>
  );
}

export function AutoUpdateRow({ props }: Props) {
  const { T, appVersion, uiConfig, updateUiConfigItems } = props;
  const install_now = () =>
    call_action("url.open", { url: appVersion.installerPath }).catch((error) =>
      failure_toast(error, { duration: 2000 }),
    );
  const restart = () =>
    relaunch()
      .then((answer) => console.log("relaunch:", answer))
      .catch((error) => console.error("relaunch error:", error));
  return (
    <SettingRow
      label="AutoUpdateRow"
      title={T("app.settings.update.auto-update")}
      summary={T("app.settings.update.auto-update-summary")}
      more={
        <>
          {!appVersion.updating && appVersion.newAppReady && (
            <div className="flex flex-row items-center gap-2">
              <span>{T("app.settings.version.new-ver-ready")}</span>
              <Button size="sm" color="primary" onPress={() => void restart()}>
                {T("app.settings.version.restart")}
              </Button>
            </div>
          )}
          {!appVersion.updating && appVersion.newAppDownloaded && (
            <div className="flex flex-row items-center gap-2">
              <span>
                {T("app.settings.version.new-ver-downloaded")} v{appVersion.latest}
              </span>
              <Button size="sm" onPress={() => void install_now()}>
                {T("app.settings.version.install-now")}
              </Button>
            </div>
          )}
        </>
      }
    >
      <Switch
        size="sm"
        aria-label="auto-update"
        isSelected={uiConfig.switchAutoUpdate === true}
        onValueChange={(on) => {
          updateUiConfigItems({ switchAutoUpdate: on });
          if (on) void check_app_updates({ interval_hours: 0, manual_check: false, stateProps: props });
        }}
      />
    </SettingRow>
  );
}

// Loads the chosen language ("en" for an empty choice); only a loaded one
// replaces the translation, sets the page's language and is stored.
export async function change_language(
  code: string,
  props: Pick<StateProps, "T" | "updateUiConfigItems">,
): Promise<void> {
  try {
    const answer = await call_action("i18n.load.translation", { lang_code: code || "en" });
    window.app.translation = answer.content;
    set_lang(code);
    props.updateUiConfigItems({ lang: code });
  } catch (error) {
    console.error("load translation error:", error);
    toast.error(props.T("app.error.failed-to-load-translation", [error_text(error)]));
  }
}

export function LanguageRow({ props }: Props) {
  const { T } = props;
  const [chosen, setChosen] = useState(() => get_lang() || "en");
  const languages = Array.isArray(window.app.languages) ? window.app.languages : [];
  const choose = (keys: "all" | Set<React.Key>) => {
    const code = language_choice(keys, chosen);
    if (code === null) return;
    setChosen(code);
    void change_language(code, props);
  };
  return (
    <SettingRow
      label="LanguageRow"
      title={T("app.settings.language.title")}
      summary={T("app.settings.language.summary")}
      more={<OutLink url={TRANSLATIONS_REPOSITORY}>{T("Open Languages Repository")}</OutLink>}
    >
      <Select
        aria-label="Language selection"
        className="w-48"
        size="sm"
        variant="flat"
        isRequired
        disallowEmptySelection
        selectionMode="single"
        startContent={<BsGlobe size={14} />}
        placeholder={T("app.settings.language.placeholder")}
        selectedKeys={chosen ? [chosen] : []}
        onSelectionChange={choose}
      >
        {languages.map((language) => (
          <SelectItem key={language.code}>{language.name}</SelectItem>
        ))}
      </Select>
    </SettingRow>
  );
}

export function SourceCodeRow({ props }: Props) {
  const { T } = props;
  return (
    <SettingRow label="SourceCodeRow" title={T("Source Code")} summary={T("app.settings.source-code.summary")}>
      <Button size="sm" onPress={() => open_link(SOURCE_REPOSITORY)}>
        {T("Open Repository")}
      </Button>
    </SettingRow>
  );
}
