import { useEffect, useState } from "react";
import { Card, CardBody, CardHeader } from "@heroui/react";
import { invoke } from "./shell/invoke";
import { getVersion } from "./shell/app";

// A plain page that shows the bridge answering: the version from the shell
// and the platform from the back end. The real screens replace it.
export default function BridgeCheck() {
  const [version, setVersion] = useState("");
  const [platform, setPlatform] = useState("");
  const [error, setError] = useState("");

  useEffect(() => {
    getVersion().then(setVersion, (e) => setError(String(e)));
    invoke<string>("action_call", { action: "env.platform", params: "{}" })
      .then((text) => setPlatform(JSON.stringify(JSON.parse(text).content)))
      .catch((e) => setError(String(e)));
  }, []);

  return (
    <main className="p-8 flex flex-col gap-4" aria-label="Bridge Check">
      <Card className="max-w-md">
        <CardHeader className="text-lg font-semibold">Brambleway</CardHeader>
        <CardBody className="flex flex-col gap-1 select-text">
          <div>
            version: <span id="bw-version">{version}</span>
          </div>
          <div>
            platform: <span id="bw-platform">{platform}</span>
          </div>
          {error && <div className="text-danger">{error}</div>}
        </CardBody>
      </Card>
    </main>
  );
}
