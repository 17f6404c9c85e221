// A real Secret Service for the end-to-end suites: gnome-keyring-daemon on a
// private session bus (which can activate nothing else), started unlocked
// with a throw-away keyring folder and stopped by its process id. The user's
// own keyring is never reached.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { PrivateSessionBus } from "./session-bus.mjs";
import { waitFor } from "./webdriver.mjs";

export class TestKeyring {
  constructor(bus, daemon, folder) {
    this.bus = bus;
    this.daemon = daemon;
    this.folder = folder;
  }

  /** The bus address to give the program (DBUS_SESSION_BUS_ADDRESS). */
  get address() {
    return this.bus.address;
  }

  static async start() {
    const bus = await PrivateSessionBus.start();
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "kolve-keyring-"));
    fs.mkdirSync(path.join(folder, "runtime"), { mode: 0o700 });
    const env = {
      ...process.env,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      HOME: folder,
      XDG_DATA_HOME: path.join(folder, "data"),
      XDG_CONFIG_HOME: path.join(folder, "config"),
      XDG_RUNTIME_DIR: path.join(folder, "runtime"),
    };
    const daemon = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], { env, stdio: ["pipe", "ignore", "ignore"] });
    daemon.stdin.end("pw");
    const keyring = new TestKeyring(bus, daemon, folder);
    try {
      await waitFor(
        () => {
          const r = spawnSync(
            "dbus-send",
            ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
            { env, encoding: "utf8" },
          );
          return r.status === 0 && r.stdout.includes("boolean true");
        },
        { what: "gnome-keyring-daemon on the private bus" },
      );
    } catch (e) {
      await keyring.stop();
      throw e;
    }
    return keyring;
  }

  async stop() {
    if (this.daemon.exitCode === null && this.daemon.signalCode === null) {
      const exited = new Promise((r) => this.daemon.once("exit", r));
      this.daemon.kill("SIGTERM");
      const timer = setTimeout(() => this.daemon.kill("SIGKILL"), 3000);
      await exited;
      clearTimeout(timer);
    }
    await this.bus.stop();
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}
