import { Button } from "@heroui/react";
import { LuX } from "react-icons/lu";
import { failure_toast } from "../components/FailureText";
import { call_action } from "../core/backend";
import { useStateProps } from "../state/StateContext";
import "./NewVersionPopover.css";

// Announces an installer that has been downloaded and offers to open it.
export default function NewVersionPopover() {
  const { T, appVersion, isNoticeInstallNewApp, setIsNoticeInstallNewApp } = useStateProps();
  if (!isNoticeInstallNewApp) return null;

  const install = async () => {
    try {
      await call_action("url.open", { url: appVersion.installerPath });
    } catch (error) {
      failure_toast(error, { duration: 2000 });
    }
    setIsNoticeInstallNewApp(false);
  };

  return (
    <div id="app-popover" className="bg-default-100">
      <div className="opacity-50">{T("app.version.new-ver-downloaded")}</div>
      <div>{`Brambleway v${appVersion.latest}`}</div>
      <Button color="primary" size="md" onPress={install}>
        {T("app.version.install-now")}
      </Button>
      <Button
        isIconOnly
        radius="full"
        size="sm"
        aria-label="Close"
        className="absolute -top-4 -right-4"
        onPress={() => setIsNoticeInstallNewApp(false)}
      >
        <LuX />
      </Button>
    </div>
  );
}
