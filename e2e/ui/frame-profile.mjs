// What the page did during its long frames: installed in the page, it times
// every timer, animation-frame and observer callback and every batch of host
// messages (each with the microtasks it queued, where React renders a store
// change), and the rendering that follows each animation frame (style,
// layout and paint: from the end of the frame's callbacks to the next task).
// Used by the frame benchmarks when KOLVE_FRAMES_PROFILE is set.
import { inPage } from "./page-rig.mjs";

export function installFrameProfile(session, { layout = false } = {}) {
  return inPage(session, (layout) => {
    if (globalThis.__prof) return true;
    const P = (globalThis.__prof = { on: false, tasks: [], ticks: [], layout });
    const now = () => performance.now();
    const plainTimeout = globalThis.setTimeout.bind(globalThis);
    const timed = (name, fn) =>
      function (...args) {
        if (!P.on) return fn.apply(this, args);
        const t = now();
        try {
          return fn.apply(this, args);
        } finally {
          queueMicrotask(() => {
            P.tasks.push([name, t, now() - t]);
            // With KOLVE_FRAMES_PROFILE=layout: the style and layout that an
            // animation-frame callback left to do, forced and timed on its own.
            if (P.layout && name.startsWith("raf:") && name !== "raf:tick") {
              const l = now();
              void document.documentElement.offsetHeight;
              P.tasks.push(["layout after " + name, l, now() - l]);
            }
          });
        }
      };
    const label = (fn) => (fn && fn.name ? fn.name : "anon");
    globalThis.setTimeout = (fn, ms, ...rest) => plainTimeout(typeof fn === "function" ? timed("timeout:" + label(fn), fn) : fn, ms, ...rest);
    const raf = globalThis.requestAnimationFrame.bind(globalThis);
    globalThis.requestAnimationFrame = (fn) => raf(timed("raf:" + label(fn), fn));
    for (const name of ["IntersectionObserver", "ResizeObserver", "MutationObserver"]) {
      const Base = globalThis[name];
      if (!Base) continue;
      globalThis[name] = class extends Base {
        constructor(cb, opts) {
          super(timed(name, cb), opts);
        }
      };
    }
    // When the chat store changes (React renders the change in a microtask after it).
    globalThis.__kolveAssistant?.useChatStore.subscribe(() => P.on && P.tasks.push(["chat store set", now(), 0.001]));
    const receive = globalThis.__kolveReceive;
    if (receive) globalThis.__kolveReceive = timed("host-batch", receive);
    const receiveParked = globalThis.__kolveReceiveParked;
    if (receiveParked) globalThis.__kolveReceiveParked = timed("host-parked-batch", receiveParked);
    // A parked batch's parts as they arrive (the reply made into a string happens before this).
    const parked = globalThis.webkit?.messageHandlers?.kolveParked;
    if (parked) {
      const ask = parked.postMessage.bind(parked);
      parked.postMessage = (token) => {
        const asked = now();
        return ask(token).then((part) => {
          if (P.on) P.tasks.push([`parked part in (${Math.round(part?.text?.length / 1024)} KiB, asked ${Math.round(now() - asked)} ms before)`, now(), 0.001]);
          return part;
        });
      };
    }
    // Large texts read as JSON.
    const parse = JSON.parse;
    JSON.parse = function (text, ...rest) {
      if (!P.on || typeof text !== "string" || text.length < 65536) return parse.call(this, text, ...rest);
      const t = now();
      try {
        return parse.call(this, text, ...rest);
      } finally {
        P.tasks.push([`JSON.parse ${Math.round(text.length / 1024)} KiB`, t, now() - t]);
      }
    };
    // Messages from workers to the page.
    const BaseWorker = globalThis.Worker;
    if (BaseWorker)
      globalThis.Worker = class extends BaseWorker {
        set onmessage(fn) {
          super.onmessage = typeof fn === "function" ? timed("worker-message", fn) : fn;
        }
        get onmessage() {
          return super.onmessage;
        }
        addEventListener(type, fn, opts) {
          super.addEventListener(type, type === "message" && typeof fn === "function" ? timed("worker-message", fn) : fn, opts);
        }
      };
    // A document store change, and the time until the next task (React renders it in between).
    globalThis.__kolveStores?.useDocumentStore.subscribe(() => {
      if (!P.on) return;
      const t = now();
      plainTimeout(() => P.tasks.push(["document store set, until the next task", t, now() - t]));
      // The style and layout the change left for the next frame, forced and timed on its own.
      raf(() => {
        const l = now();
        void document.documentElement.offsetHeight;
        P.tasks.push(["style+layout after the document store set", l, now() - l]);
      });
    });
    // One tick per frame: when it began and how long until the next task could run.
    const tick = (t) => {
      if (!P.on) return;
      const entry = [t, 0];
      P.ticks.push(entry);
      plainTimeout(() => (entry[1] = now() - t));
      raf(tick);
    };
    P.start = () => {
      P.tasks = [];
      P.ticks = [];
      P.on = true;
      raf(tick);
    };
    P.stop = (over) => {
      P.on = false;
      const out = [];
      for (let i = 1; i < P.ticks.length; i++) {
        const [a] = P.ticks[i - 1];
        const [b] = P.ticks[i];
        if (b - a <= over) continue;
        // Tasks of a millisecond or more one by one, the rest counted by name.
        const inside = P.tasks.filter(([, t, d]) => t + d > a && t < b);
        const tasks = inside.filter(([n, , d]) => d >= 1 || n === "chat store set").map(([n, t, d]) => `${n} at +${Math.round(t - a)} took ${Math.round(d)}`);
        const small = {};
        for (const [n, , d] of inside) if (d < 1) small[n] = (small[n] ?? 0) + 1;
        out.push({ start: a, gap: Math.round(b - a), untilNextTask: Math.round(P.ticks[i - 1][1]), tasks, small });
      }
      return out;
    };
    return true;
  }, layout);
}

export const startFrameProfile = (session) => inPage(session, () => (__prof.start(), true));
export const stopFrameProfile = (session, over = 40) => inPage(session, (o) => __prof.stop(o), over);
