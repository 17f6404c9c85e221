// Where an event-table step's frame goes, in the real program (WebKitGTK under
// Xvfb) on the generated project of 3,000 nodes: per step the script (the
// step and React's commit), the style and layout forced right after it, the
// rest up to the next animation frame (paint and the frame's own work), and
// what the step changed in the DOM (a MutationObserver's records, by the
// nearest marked ancestor). KOLVE_HIDE lists parts to take out of the page
// (display: none) while measuring, to see what each one costs:
//   e2e/host/with-display node bench/results/event-table-probe.mjs
//   KOLVE_HIDE=canvas,status e2e/host/with-display node bench/results/event-table-probe.mjs
// Parts: canvas, status, toolbar, tabs, ai, props, panel. KOLVE_CSS adds a style sheet
// before measuring (to try a change of style), KOLVE_RUNS repeats each step (default 3),
// KOLVE_TASKS=1 lists the tasks each step queued, KOLVE_SHOW=1 prints the changed elements.
// "tasks" is when a message posted right after the forced layout ran: the page's main
// thread was busy until then (queued script, or WebKit's own rendering of the frame).
// Beside the table's steps: a commit split into typing (focused) and leaving, a plain
// field of no component typed into, real keys through WebDriver, and the dirty marks
// (toolbar's undo button, the tab's dot), a new button's colour and a small fixed box, changed on the DOM directly.
// Figures only, not a test.
import { Driver, sleep, pageOf } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";
import { openGeneratedProject } from "../../e2e/ui/generated-tree.mjs";
import { addPageStyle } from "../../e2e/ui/page-style.mjs";

const SIZE = Number(process.env.KOLVE_SIZE ?? 3000);
const RUNS = Number(process.env.KOLVE_RUNS ?? 3);
const HIDE = (process.env.KOLVE_HIDE ?? "").split(",").filter(Boolean);

const driver = await Driver.start();
const session = await driver.session([], wrapper);
const page = pageOf(session);

const probe = (step) =>
  page(async (step) => {
    const next = () => new Promise((res) => requestAnimationFrame(res));
    const table = () => document.querySelector("[data-node-table]");
    const head = (text) => [...table().querySelectorAll("th")].find((h) => h.textContent.startsWith(text));
    const button = (text) => [...table().querySelectorAll("button")].find((b) => b.textContent === text);
    const scroller = () => table()?.closest('[data-results-panel] [style*="overflow"]') ?? table()?.parentElement;
    const commit = (input, text) => {
      input.focus();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      input.blur();
    };
    const lastShown = (selector) => {
      const view = scroller().getBoundingClientRect();
      const fields = [...table().querySelectorAll(selector)];
      const shown = fields.filter((f) => {
        const r = f.getBoundingClientRect();
        return r.top >= view.top && r.bottom <= view.bottom;
      });
      return shown.at(-1) ?? fields.at(-1);
    };
    const edit = () => (window.__kolveTableEdits = (window.__kolveTableEdits ?? 0) + 1);
    const steps = {
      idle: () => {},
      open: () => [...document.querySelectorAll('[data-results-panel] [role="tab"]')].find((t) => t.textContent === "事件清单").click(),
      edit: () => commit(lastShown('input[aria-label^="值 "]'), String(0.001 + 0.0001 * edit())),
      rename: () => commit(lastShown('input[aria-label^="名称 "]'), "改名" + edit()),
      bulkRate: () => button("全部失效率 λ").click(),
      bulkFixed: () => button("全部概率").click(),
      sortData: () => head("数据").click(),
      sortLabel: () => head("名称").click(),
      sortId: () => head("编号").click(),
      // focus and blur of a field, no value changed
      focusOnly: () => {
        const input = lastShown('input[aria-label^="值 "]');
        input.focus();
        input.blur();
      },
      // a value of a row in view, through the store: the row changes without a focus
      storeShown: () => {
        const id = lastShown('input[aria-label^="值 "]').getAttribute("aria-label").slice(2);
        __kolveStores.useDocumentStore.getState().setProb(id, 0.001 + 0.0001 * edit());
      },
      // the commit's events without the focus moving: input, then focusout (what React reads as blur)
      commitUnfocused: () => {
        const input = lastShown('input[aria-label^="值 "]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, String(0.001 + 0.0001 * edit()));
        input.dispatchEvent(new Event("input", { bubbles: true }));
        input.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
      },
      // focus and blur, then the same row's value through the store
      focusThenStore: () => {
        const input = lastShown('input[aria-label^="值 "]');
        input.focus();
        input.blur();
        __kolveStores.useDocumentStore.getState().setProb(input.getAttribute("aria-label").slice(2), 0.001 + 0.0001 * edit());
      },
      // focus, a new value, blur: no input event
      commitNoInput: () => {
        const input = lastShown('input[aria-label^="值 "]');
        input.focus();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, String(0.001 + 0.0001 * edit()));
        input.blur();
      },
      // the value set before the focus, then the input event and the blur
      commitValueFirst: () => {
        const input = lastShown('input[aria-label^="值 "]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, String(0.001 + 0.0001 * edit()));
        input.focus();
        input.dispatchEvent(new Event("input", { bubbles: true }));
        input.blur();
      },
      // a commit in two steps: the field focused and typed in, then (a step later) left
      typeOnly: () => {
        const input = lastShown('input[aria-label^="值 "]');
        input.focus();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, String(0.001 + 0.0001 * edit()));
        input.dispatchEvent(new Event("input", { bubbles: true }));
      },
      focusStay: () => lastShown('input[aria-label^="值 "]').focus(),
      // a plain field of the page's own (fixed, outside the app's tree), focused and typed in
      plainType: () => {
        let input = document.getElementById("kolve-probe-field");
        if (!input) {
          input = document.createElement("input");
          input.id = "kolve-probe-field";
          input.style.cssText = "position:fixed;left:4px;top:4px;width:80px;z-index:99";
          document.body.appendChild(input);
        }
        input.focus();
        input.value = String(edit());
      },
      blurOnly: () => document.activeElement.blur(),
      // the document made clean again with no undo step (as after a save and a fresh start), so that the
      // next edit draws the dirty marks again, with the edit's code already run once
      markClean: () => {
        const st = __kolveStores.useDocumentStore.getState();
        st.patchDoc(st.activeId, { dirty: false, past: [], future: [] });
      },
      // the dirty marks' changes one by one, made on the DOM directly (toggled each time)
      undoDisabled: () => {
        const b = document.querySelector('[role="toolbar"] button[aria-label^="撤销"]');
        b.disabled = !b.disabled;
      },
      undoClass: () => document.querySelector('[role="toolbar"] button[aria-label^="撤销"]').classList.toggle("kolve-ghost-btn"),
      undoColor: () => {
        const b = document.querySelector('[role="toolbar"] button[aria-label^="撤销"]');
        b.style.color = b.style.color === "red" ? "" : "red";
      },
      tabDot: () => {
        const tab = document.querySelector('[role="tablist"] [role="tab"][aria-selected="true"]');
        const dot = tab.querySelector("[data-probe-dot]");
        if (dot) dot.remove();
        else {
          const d = document.createElement("span");
          d.setAttribute("data-probe-dot", "");
          d.style.cssText = "width:8px;height:8px;flex:none;border-radius:50%;background:#45536a";
          tab.insertBefore(d, tab.lastElementChild);
        }
      },
      storeEdit: () => __kolveStores.useDocumentStore.getState().setProb("X1", 0.001 + 0.0001 * edit()),
      // beside them: a new, empty button in the toolbar given a colour (a button's change is laid out),
      // and a small fixed box coloured over the canvas (only painted)
      buttonColor: () => {
        let b = document.getElementById("kolve-probe-button");
        if (!b) {
          b = document.createElement("button");
          b.id = "kolve-probe-button";
          document.querySelector('[role="toolbar"]').appendChild(b);
        }
        b.style.color = b.style.color === "red" ? "" : "red";
      },
      fixedBox: () => {
        let d = document.getElementById("kolve-probe-box");
        if (!d) {
          d = document.createElement("div");
          d.id = "kolve-probe-box";
          d.style.cssText = "position:fixed;left:50%;top:40%;width:10px;height:10px;z-index:99";
          document.body.appendChild(d);
        }
        d.style.background = d.style.background ? "" : "red";
      },
    };
    // the nearest ancestor that names a part of the page
    const partOf = (n) => {
      const el = n.nodeType === 1 ? n : n.parentElement;
      if (!el || !el.closest) return "?";
      if (el.closest("[data-node-table]")) return "table";
      if (el.closest("[data-results-panel]")) return "panel";
      if (el.closest("[data-kolve-canvas-area]")) return "canvas";
      if (el.closest("aside[data-kolve-bounds]")) return "props";
      if (el.closest("[role=\"status\"]")) return "status";
      if (el.closest("[role=\"toolbar\"]")) return "toolbar";
      return el.tagName.toLowerCase() + (el.getAttribute("aria-label") ? "[" + el.getAttribute("aria-label") + "]" : "");
    };
    const changed = {};
    const seen = new Set();
    const mo = new MutationObserver((records) => {
      for (const r of records) {
        const key = partOf(r.target) + ":" + r.type + (r.attributeName ? "." + r.attributeName : "");
        changed[key] = (changed[key] ?? 0) + (r.type === "childList" ? r.addedNodes.length + r.removedNodes.length : 1);
        seen.add(r.target);
        if (window.__kolveProbeShow && r.target.nodeType === 1) (window.__kolveProbeShown ??= new Set()).add(r.target.outerHTML.slice(0, 200) + " <- " + (r.target.parentElement?.outerHTML.slice(0, 120) ?? ""));
      }
    });
    // the tasks the step queues (timers, message ports, frames) and how long each runs
    const queued = [];
    const real = { st: window.setTimeout, pm: MessagePort.prototype.postMessage, raf: window.requestAnimationFrame };
    const wrapTask = (kind, fn, extra) => {
      if (typeof fn !== "function") return fn;
      const where = (new Error().stack ?? "").split("\n").slice(2, 4).map((l) => l.replace(/@.*\//, "@").slice(0, 60)).join(" < ");
      const rec = { kind, where, extra, start: 0, ms: 0 };
      queued.push(rec);
      return function (...a) {
        rec.start = performance.now();
        try {
          return fn.apply(this, a);
        } finally {
          rec.ms = performance.now() - rec.start;
        }
      };
    };
    await next();
    await next();
    window.setTimeout = (fn, ms, ...a) => real.st.call(window, wrapTask("timeout", fn, ms), ms, ...a);
    window.requestAnimationFrame = (fn) => real.raf.call(window, wrapTask("raf", fn));
    MessagePort.prototype.postMessage = function (...a) {
      const port = this;
      queued.push({ kind: "message", where: (new Error().stack ?? "").split("\n").slice(1, 3).map((l) => l.slice(0, 60)).join(" < "), start: 0, ms: 0 });
      return real.pm.apply(port, a);
    };
    mo.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    const t0 = performance.now();
    steps[step]();
    await Promise.resolve();
    await Promise.resolve();
    const t1 = performance.now();
    void document.documentElement.offsetHeight; // style and layout, now
    const t2 = performance.now();
    // a message posted now runs after the tasks the step queued before it
    let tMsg = 0;
    const ch = new MessageChannel();
    ch.port1.onmessage = () => (tMsg = performance.now());
    real.pm.call(ch.port2, null);
    const at = await new Promise((res) => real.raf.call(window, res));
    const t3 = performance.now();
    window.setTimeout = real.st;
    window.requestAnimationFrame = real.raf;
    MessagePort.prototype.postMessage = real.pm;
    let longest = 0;
    let last = at;
    for (let i = 0; i < 10; i++) {
      const now = await next();
      longest = Math.max(longest, now - last);
      last = now;
    }
    mo.disconnect();
    const tasks = queued.map((q) => `${q.kind}${q.extra !== undefined ? "(" + q.extra + ")" : ""} ${q.start ? Math.round(q.start - t0) + "+" + q.ms.toFixed(1) : "-"} ${q.where}`);
    return { queuedDone: tMsg ? tMsg - t2 : -1, tasks, script: t1 - t0, style: t2 - t1, rest: t3 - t2, total: t3 - t0, after: longest, changed, targets: seen.size, nodes: document.getElementsByTagName("*").length };
  }, step);

// A key typed for real (WebDriver key actions, through GTK's key events) into the field `selector`
// (focused first): from the key's keydown to the next frame, and the longest frame of the 12 after it.
const typeKey = async (selector, key) => {
  await page((selector) => {
    const field = selector === "plain" ? document.getElementById("kolve-probe-field") : [...document.querySelectorAll(selector)].at(-1);
    field.focus();
    window.__kolveKey = { t0: 0, first: 0, frames: [] };
    const k = window.__kolveKey;
    const onKey = () => {
      k.t0 = performance.now();
      let last = 0;
      const frame = (now) => {
        if (!k.first) k.first = performance.now() - k.t0;
        if (last) k.frames.push(now - last);
        last = now;
        if (k.frames.length < 12) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      window.removeEventListener("keydown", onKey, true);
    };
    window.addEventListener("keydown", onKey, true);
    return true;
  }, selector);
  await session.request("POST", "/actions", { actions: [{ type: "key", id: "kb", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }] });
  await sleep(400);
  await session.request("DELETE", "/actions");
  return page(() => {
    const k = window.__kolveKey;
    const f = document.activeElement;
    return { first: k.first, longest: Math.max(...k.frames), got: k.t0 > 0, value: f?.value ?? null, active: f?.tagName + (f?.getAttribute("aria-label") ?? "") };
  });
};

const HIDERS = {
  canvas: "[data-kolve-canvas-area]",
  status: '[role="status"]',
  toolbar: '[role="toolbar"]',
  tabs: '[role="tablist"]:not([data-results-panel] *)',
  ai: "aside:not([data-kolve-bounds])",
  props: "aside[data-kolve-bounds]",
  panel: "[data-results-panel]",
};

try {
  await openGeneratedProject(session, page, SIZE);
  // KOLVE_CSS: a style sheet added to the page before measuring (to try a change of style)
  const extra = (process.env.KOLVE_CSS ?? "") + "\n" + HIDE.map((h) => `${HIDERS[h]} { display: none !important; }`).join("\n");
  if (extra.trim()) {
    await addPageStyle(page, extra);
    await sleep(500);
  }
  // KOLVE_STYLE=head: the property panel's own style element moved into the head; =drop: removed
  if (process.env.KOLVE_STYLE) {
    console.log("style:", await page((how) => {
      const el = document.querySelector("[data-testid=property-panel] > style");
      if (!el) return "none found";
      if (how === "head") document.head.appendChild(el);
      else el.remove();
      return how + ": " + el.textContent.length + " characters";
    }, process.env.KOLVE_STYLE));
    await sleep(300);
  }
  // KOLVE_POINTER=x,y: the mouse pointer moved there (in the view) before measuring
  if (process.env.KOLVE_POINTER) {
    const [x, y] = process.env.KOLVE_POINTER.split(",").map(Number);
    await session.request("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", x, y, origin: "viewport" }] }] });
    await sleep(300);
  }
  console.log("hidden:", HIDE.join(",") || "nothing", "css:", process.env.KOLVE_CSS ?? "", "pointer:", process.env.KOLVE_POINTER ?? "");
  // KOLVE_SHOW=1: the elements the steps changed, as HTML
  if (process.env.KOLVE_SHOW) await page(() => (window.__kolveProbeShow = true));
  const f = (x) => x.toFixed(1);
  const run = async (what, step, runs = RUNS) => {
    for (let i = 0; i < runs; i++) {
      const m = await probe(step);
      const ch = Object.entries(m.changed).map(([k, v]) => `${k}×${v}`).join(" ");
      if (process.env.KOLVE_TASKS) for (const t of m.tasks) console.log("      " + t);
      console.log(`| ${what} | ${f(m.total)} | ${f(m.script)} | ${f(m.style)} | ${f(m.rest)} (tasks ${f(m.queuedDone)}) | ${f(m.after)} | ${m.targets} | ${m.nodes} | ${ch}`);
      await sleep(200);
    }
  };
  console.log("| step | to next frame | script | style+layout | rest | longest after | targets | elements | changed |");
  await run("idle", "idle");
  await run("store edit, table hidden", "storeEdit");
  for (const step of ["undoDisabled", "undoClass", "undoColor", "tabDot", "buttonColor", "fixedBox"]) await run("DOM only: " + step, step, 4);
  for (let i = 0; i < 2; i++) {
    await run("document made clean", "markClean", 1);
    await run("store edit of the clean document again", "storeEdit", 1);
    await run("store edit, table hidden", "storeEdit", 1);
  }
  await run("tab opens", "open", 1);
  await sleep(500);
  await run("sort by 数据", "sortData", 1);
  await run("value committed", "edit");
  await run("store edit, table shown", "storeEdit");
  await run("focus and blur only", "focusOnly");
  await run("store edit of a row in view", "storeShown");
  await run("commit without focus", "commitUnfocused");
  await run("focus, blur, store edit of that row", "focusThenStore");
  await run("focus, value, blur (no input event)", "commitNoInput");
  await run("value, focus, input event, blur", "commitValueFirst");
  for (let i = 0; i < RUNS; i++) {
    await run("focused, stays", "focusStay", 1);
    await run("then left", "blurOnly", 1);
    await run("plain field typed in", "plainType", 1);
    await run("plain field typed in again", "plainType", 1);
    await run("then left", "blurOnly", 1);
  }
  for (let i = 0; i < RUNS; i++) {
    const a = await typeKey("plain", "7");
    const b = await typeKey('[data-node-table] input[aria-label^="值 "]', "7");
    const c = await typeKey('[data-node-table] input[aria-label^="值 "]', "\uE007"); // Enter: the commit
    console.log(`| a key typed, plain field | ${a.first.toFixed(1)} | longest after ${a.longest.toFixed(1)} | ${a.got} ${a.value} ${a.active} |`);
    console.log(`| a key typed, table's value field | ${b.first.toFixed(1)} | longest after ${b.longest.toFixed(1)} | ${b.got} ${b.value} ${b.active} |`);
    console.log("stored", b.active, await page((id) => __kolveStores.useDocumentStore.getState().docs[__kolveStores.useDocumentStore.getState().activeId].project.tree.nodes[id].prob, b.active.slice(7)));
    console.log(`| Enter in it (commit) | ${c.first.toFixed(1)} | longest after ${c.longest.toFixed(1)} | ${c.got} ${c.value} ${c.active} |`);
  }
  for (let i = 0; i < RUNS; i++) {
    await run("typed in (focused)", "typeOnly", 1);
    await run("then left (blur commits)", "blurOnly", 1);
  }
  await run("name committed", "rename");
  await run("全部失效率 λ", "bulkRate", 1);
  await run("全部概率", "bulkFixed", 1);
  await run("sort by 名称", "sortLabel", 2);
  await run("sort by 编号", "sortId", 1);
  await run("idle", "idle");
  if (process.env.KOLVE_SHOW) for (const e of await page(() => [...(window.__kolveProbeShown ?? [])])) console.log(e);
} finally {
  await session.close();
  await driver.stop();
}
