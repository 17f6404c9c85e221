// A private D-Bus session bus that can start no service: a program on it finds
// no Secret Service (nor anything else it would activate), so it never reaches
// a real keyring. Stopped by its process id.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

export class PrivateSessionBus {
  constructor(child, address, folder) {
    this.child = child;
    this.address = address;
    this.folder = folder;
  }

  static async start({ timeout = 10000 } = {}) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "kolve-bus-"));
    const config = path.join(folder, "session.conf");
    // No <servicedir> and no standard service folders: nothing can be activated.
    fs.writeFileSync(
      config,
      `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${path.join(folder, "bus")}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
    );
    const child = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    const address = await new Promise((resolve, reject) => {
      const lines = readline.createInterface({ input: child.stdout });
      const timer = setTimeout(() => reject(new Error("dbus-daemon did not start in time")), timeout);
      lines.once("line", (text) => {
        clearTimeout(timer);
        lines.close();
        resolve(text.trim());
      });
      child.once("error", (e) => {
        clearTimeout(timer);
        reject(e);
      });
      child.once("exit", (code) => {
        clearTimeout(timer);
        reject(new Error(`dbus-daemon ended with ${code} before it printed its address`));
      });
    });
    return new PrivateSessionBus(child, address, folder);
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = new Promise((r) => this.child.once("exit", r));
      this.child.kill("SIGTERM");
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 3000);
      await exited;
      clearTimeout(timer);
    }
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}
