// What the real program tells at start without being asked: a project whose
// in-place save was killed part-way is mended and the user told so; a file
// named on the command line that opens nothing is named with the reason.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { Driver, ready, waitFor } from "./webdriver.mjs";
import { scratch, wrapper } from "./rig.mjs";

let driver;
let session;

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

/** The 64-bit FNV-1a digest of the bytes, as 16 hex digits (the journal's content check). */
function digest(bytes) {
  let h = 0xcbf29ce484222325n;
  for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
  return h.toString(16).padStart(16, "0");
}

/** Leaves `target` as a save of `next` over `old` killed after `cut` bytes, with its journal. */
function killedSave(target, old, next, cut) {
  fs.writeFileSync(target, Buffer.concat([next.subarray(0, cut), old.subarray(cut)]));
  const st = fs.statSync(target, { bigint: true });
  const journals = path.join(process.env.XDG_CACHE_HOME, "kolve", "saves");
  fs.mkdirSync(journals, { recursive: true, mode: 0o700 });
  fs.chmodSync(journals, 0o700);
  // dev and ino as JSON numbers of any size.
  const header = `{"path":${JSON.stringify(target)},"dev":${st.dev},"ino":${st.ino},"uid":${st.uid},"oldSize":${old.length},"newSize":${next.length},"newDigest":"${digest(next)}"}`;
  fs.writeFileSync(path.join(journals, "00000000000000e2.journal"), Buffer.concat([Buffer.from(header + "\n"), old, next]), {
    mode: 0o600,
  });
}

test("a save killed part-way is mended at start and the user is told, with the file that opened nothing", async () => {
  assert.ok(process.env.XDG_CACHE_HOME, "run under e2e/host/with-display (it gives the cache folder)");
  const dir = fs.mkdtempSync(path.join(scratch, "notices-"));
  const target = path.join(dir, "泵站.kol");
  const old = Buffer.from(JSON.stringify({ version: 1, meta: { name: "old" }, pad: "o".repeat(50000) }));
  const next = Buffer.from(JSON.stringify({ version: 1, meta: { name: "new" }, pad: "n".repeat(70000) }));
  killedSave(target, old, next, 30000);
  const missing = path.join(dir, "不在了.kol");

  driver = await Driver.start();
  session = await driver.session([missing], wrapper);
  await ready(session);
  const r = await waitFor(
    async () => {
      const seen = await session.execute(() => document.querySelector("[role=status]")?.textContent ?? "");
      return seen.ok && seen.v.includes("已从中断的保存中恢复") && seen.v.includes("未打开") ? seen.v : null;
    },
    { timeout: 20000, what: "the start-up notice" },
  );
  assert.ok(r.includes(`已从中断的保存中恢复 ${target}`), r);
  assert.ok(r.includes(`未打开 ${missing}：文件不存在`), r);
  assert.deepEqual(fs.readFileSync(target), old, "the file has its content from before the save");
  assert.deepEqual(fs.readdirSync(path.join(process.env.XDG_CACHE_HOME, "kolve", "saves")), []);
});
