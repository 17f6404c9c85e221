// The first layout of text in the faces a first result is drawn in (the results
// panel's overview and the compute card): a line of each laid out in a program
// opened 3 s before (its warm-up done), with the time of that layout and to the
// next frame, then the first face once more (a face already made).
//   e2e/host/with-display node bench/results/result-faces-probe.mjs     # KOLVE_APP=<binary> runs another build
import fs from "node:fs";
import path from "node:path";
import { Driver, ready, waitFor } from "../../e2e/host/webdriver.mjs";
import { scratch, wrapper } from "../../e2e/host/rig.mjs";
import { araliaFixture, araliaProject } from "../../e2e/ui/aralia-project.mjs";
const dir = fs.mkdtempSync(path.join(scratch, "probe-"));
const file = path.join(dir, "das9201.kol");
fs.writeFileSync(file, JSON.stringify(araliaProject(araliaFixture("das9201"), "das9201")));
const driver = await Driver.start();
const session = await driver.session([file], wrapper);
const page = async (fn, ...args) => { const r = await session.execute(fn, ...args); if (!r.ok) throw new Error(JSON.stringify(r.v)); return r.v; };
try {
  await ready(session);
  await waitFor(() => page(() => !!document.querySelector('[role="tab"]')), { timeout: 30000, what: "tab" });
  await new Promise((r) => setTimeout(r, 3000));
  const r = await page(async () => {
    const M = "ui-monospace, Menlo, Consolas, monospace", S = '-apple-system, "PingFang SC", "Microsoft YaHei", sans-serif';
    const raf = () => new Promise((r) => requestAnimationFrame(r));
    const task = () => new Promise((r) => setTimeout(r, 0));
    const faces = [[`700 24px ${M}`, "1.234567×10⁻⁵"], [`700 18px ${M}`, "≈ 1.234×10⁵"], [`700 12.5px ${S}`, "100000 18051"], [`700 12.5px ${M}`, "1.2345×10⁻⁵"], [`400 12.5px ${S}`, "最小割集数（1 阶 ×2，2 阶 ×3）最小径集数查看完整分析"], [`400 11.5px ${S}`, "顶事件概率平均故障前时间"], [`700 24px ${M}`, "9.876543×10⁻⁸"]];
    const out = [];
    for (const [font, text] of faces) {
      await raf(); await task();
      const box = document.createElement("div");
      box.style.cssText = "position:fixed;left:0;top:0;z-index:-1;white-space:nowrap";
      box.style.font = font; box.textContent = text;
      const t = performance.now();
      document.body.append(box);
      void box.offsetWidth;
      const l = performance.now() - t;
      await raf(); await task();
      out.push(`${font.split(" ").slice(0, 2).join(" ")} ${font.includes("mono") ? "mono" : "sans"}: layout ${l.toFixed(1)} frame ${(performance.now() - t).toFixed(0)}`);
      box.remove();
    }
    return out;
  });
  console.log(r.join("\n"));
} finally { await session.close(); await driver.stop(); }
