#!/usr/bin/env python3
# What a frame costs the web view itself, with no page of ours: a plain
# WebKitGTK view (compositing off, as the program runs it) in a window of the
# given size shows a page of a few lines of text, and its background is
# changed once a frame so that every frame repaints the whole window. Prints
# the time from each animation frame to the next task (style, layout and the
# paint of the window), in ms. Figures only, not a test:
#   e2e/host/with-display /usr/bin/python3 bench/host/webkit_repaint_floor.py [WIDTH HEIGHT [REPAINTS]]
# (KOLVE_E2E_SCREEN=1920x1080x24 for a full-HD window.)
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

width, height = (int(sys.argv[1]), int(sys.argv[2])) if len(sys.argv) > 2 else (1100, 720)
repaints = int(sys.argv[3]) if len(sys.argv) > 3 else 200

PAGE = """<!doctype html><html><body style="margin:0;font:13px sans-serif">
<script>
for (let i = 0; i < 40; i++) {
  const line = document.createElement("div");
  line.textContent = "事故树分析 basic event " + i;
  document.body.append(line);
}
const frame = () => new Promise((r) => requestAnimationFrame(r));
const task = () => new Promise((r) => setTimeout(r, 0));
(async () => {
  await new Promise((r) => setTimeout(r, 1500));
  const out = [];
  for (let i = 0; i < REPAINTS; i++) {
    const colour = i % 2 ? "#fdfdfe" : "#fdfdfd";
    document.documentElement.style.background = colour;
    document.body.style.background = colour;
    const t = await frame();
    await task();
    out.push(performance.now() - t);
  }
  out.sort((a, b) => a - b);
  const q = (p) => Math.round(out[Math.min(out.length - 1, Math.floor(out.length * p))]);
  document.title = "R" + JSON.stringify({ repaints: out.length, median: q(0.5), p90: q(0.9), p99: q(0.99), max: Math.round(out.at(-1)), over34: out.filter((x) => x > 34).length, over50: out.filter((x) => x > 50).length });
})();
</script></body></html>""".replace("REPAINTS", str(repaints))

window = Gtk.Window()
window.set_default_size(width, height)
view = WebKit2.WebView()
view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
window.add(view)
window.show_all()
result = {}


def on_title(*_):
    title = view.get_title() or ""
    if title.startswith("R"):
        result.update(json.loads(title[1:]))
        Gtk.main_quit()


view.connect("notify::title", on_title)
view.load_html(PAGE, "http://localhost/")
GLib.timeout_add_seconds(120, Gtk.main_quit)
Gtk.main()
if not result:
    sys.exit("webkit_repaint_floor: the page gave no figures")
print(json.dumps({"window": f"{width}x{height}", **result}))
