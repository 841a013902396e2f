// An HTTPS release server on 127.0.0.1 for update checks: certificate and
// minisign key are made at test time.
import crypto from "node:crypto";
import https from "node:https";
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import path from "node:path";

export function makeMinisignKey() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync("ed25519");
  const pk = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const keyId = crypto.randomBytes(8);
  const line = Buffer.concat([Buffer.from("Ed"), keyId, pk]).toString("base64");
  const file = `untrusted comment: minisign public key: E2E\n${line}\n`;
  return {
    pubkeyBase64: Buffer.from(file).toString("base64"),
    // Base64 of the .minisig text for `data` ("ED": BLAKE2b-512 prehash).
    sign(data) {
      const digest = crypto.createHash("blake2b512").update(data).digest();
      const sig = crypto.sign(null, digest, privateKey);
      const trusted = "timestamp:0\tfile:brambleway-0.8.0.tar.gz";
      const global = crypto.sign(null, Buffer.concat([sig, Buffer.from(trusted)]), privateKey);
      const text =
        "untrusted comment: signature from e2e key\n" +
        Buffer.concat([Buffer.from("ED"), keyId, sig]).toString("base64") +
        `\ntrusted comment: ${trusted}\n` +
        global.toString("base64") +
        "\n";
      return Buffer.from(text).toString("base64");
    },
  };
}

// A key and a certificate for 127.0.0.1, made for one test run.
export function makeTestCertificate(dir) {
  const keyFile = path.join(dir, "server-key.pem");
  const certFile = path.join(dir, "server-cert.pem");
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keyFile, "-out", certFile,
  ], { stdio: "ignore" });
  return { keyFile, certFile };
}

export async function startReleaseServer(dir, { version, packageBytes, servedBytes, key }) {
  const { keyFile, certFile } = makeTestCertificate(dir);
  const state = { manifest: "", served: servedBytes ?? packageBytes };
  const server = https.createServer({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) }, (req, res) => {
    if (req.url === "/latest/app.json") {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(state.manifest);
    } else if (req.url === "/pkg/brambleway-0.8.0.tar.gz") {
      res.writeHead(200, { "content-type": "application/octet-stream" });
      res.end(state.served);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const base = `https://127.0.0.1:${server.address().port}`;
  state.manifest = JSON.stringify({
    version,
    notes: "Faster folders",
    pub_date: "2026-12-01T00:00:00Z",
    platforms: {
      "linux-x86_64": { url: `${base}/pkg/brambleway-0.8.0.tar.gz`, signature: key.sign(packageBytes) },
    },
  });
  return {
    env: { BW_UPDATER_ENDPOINT: `${base}/latest/app.json`, BW_UPDATER_PUBKEY: key.pubkeyBase64, BW_UPDATER_CA_FILE: certFile },
    serve(bytes) {
      state.served = bytes;
    },
    close: () => {
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}
