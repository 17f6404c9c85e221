// The all-sets dialog's text laid out once ahead, hidden: the first layout of
// text in a face and size not used yet costs milliseconds each (finding the
// face, a fallback face for the arrows and the cross, shaping), and the
// dialog's first frame and its first rows would pay for all of them at once:
// its search field and buttons (in the controls' face), its column heads, the
// rows at 12.5 px with their subscripts, the figures and the footer.
import { MONO_FONT } from "../../drawing/theme";

let warmed = false;

const html = (mono: string) => `
<span style="font-weight:700;font-size:14px">全部割集路集</span>
<input placeholder="含事件… 如 X1" value="" style="height:28px;width:180px;padding:0 8px;font-size:12.5px">
<button type="button" style="height:28px;padding:0 10px;font-size:12px">复制全表</button>
<button type="button" style="width:26px;height:26px;font-size:14px">✕</button>
<span style="font-size:11.5px;font-weight:600"># 最小割集路集 阶 ↑ ↓ 概率</span>
<span style="font-size:12.5px">1234567890 X<sub>0123456789</sub> · 正在整理…</span>
<span style="font-size:12.5px;font-family:${mono}">0123456789 .×10⁻¹²³⁴⁵⁶⁷⁸⁹—</span>
<span style="font-size:12px">共 100,000 个 搜索「x1」→ 命中 · 正在整理…</span>`;

/** Lays the dialog's text out once per run, hidden; the box is gone at once. */
export function warmSetsDialog(): void {
  if (warmed || typeof document === "undefined" || !document.body) return;
  warmed = true;
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  box.style.cssText = "position:fixed;left:0;top:0;visibility:hidden;white-space:nowrap;contain:layout style;pointer-events:none";
  box.innerHTML = html(MONO_FONT.replace(/"/g, "'"));
  document.body.appendChild(box);
  void box.offsetWidth;
  box.remove();
}
