// Installed before React in a build made with `vite build --mode profile`
// (React's profiling build, names kept): records, for each commit, how long
// each component took to render itself, for bench/results/results-frames.mjs
// --profile to print beside the frames. Not part of the program's own build.
(function () {
  const commits = [];
  // tasks and observer callbacks that took a while: which, and when they ended
  const tasks = [];
  const timedCallback = (what, fn) =>
    function (...args) {
      const t = performance.now();
      try {
        return fn.apply(this, args);
      } finally {
        const ms = performance.now() - t;
        if (ms >= 2) tasks.push({ end: performance.now(), ms, what });
      }
    };
  const onmessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, "onmessage");
  Object.defineProperty(MessagePort.prototype, "onmessage", {
    ...onmessage,
    set(fn) {
      onmessage.set.call(this, typeof fn === "function" ? timedCallback("message task", fn) : fn);
    },
  });
  const plainTimeout = window.setTimeout;
  window.setTimeout = function (fn, ...rest) {
    return plainTimeout.call(window, typeof fn === "function" ? timedCallback("timeout " + (fn.name || "?"), fn) : fn, ...rest);
  };
  for (const name of ["ResizeObserver", "IntersectionObserver", "MutationObserver"]) {
    const Plain = window[name];
    if (!Plain) continue;
    window[name] = class extends Plain {
      constructor(fn, ...rest) {
        super(timedCallback(name, fn), ...rest);
      }
    };
  }
  let since = 0;
  const nameOf = (fiber) => {
    const t = fiber.type;
    if (!t || typeof t === "string") return null;
    return t.displayName || t.name || (t.render && (t.render.displayName || t.render.name)) || (t.type && (t.type.displayName || t.type.name)) || null;
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject(renderer) {
      this.renderers.set(1, renderer);
      return 1;
    },
    checkDCE() {},
    onScheduleFiberRoot() {},
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {
      tasks.push({ end: performance.now(), ms: 0, what: "passive effects done" });
    },
    onCommitFiberRoot(_id, root) {
      const end = performance.now();
      const self = new Map();
      let rendered = 0;
      let total = 0;
      const stack = [root.current];
      while (stack.length > 0) {
        const f = stack.pop();
        if (f.actualStartTime >= since) {
          rendered++;
          const name = nameOf(f);
          // this commit's own time of the fiber: its duration less that of its children worked on in the
          // same commit (a fiber that bailed out keeps the base duration of its last render, so that is no measure)
          let own = f.actualDuration;
          for (let c = f.child; c; c = c.sibling) if (c.actualStartTime >= since) own -= c.actualDuration;
          if (name && own > 0) self.set(name, (self.get(name) ?? 0) + own);
          if (f === root.current) total = f.actualDuration;
        }
        if (f.child) stack.push(f.child);
        if (f.sibling) stack.push(f.sibling);
      }
      if (root.current.actualStartTime >= since) total = root.current.actualDuration;
      const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 8);
      commits.push({ end, render: total, fibers: rendered, top });
      since = end;
    },
  };
  // reads that force style and layout, when they take a while, with who asked
  const reads = [];
  const timed = (read) =>
    function (...args) {
      const t = performance.now();
      const v = read.apply(this, args);
      const ms = performance.now() - t;
      if (ms >= 2) {
        const stack = (new Error().stack ?? "")
          .split("\n")
          .slice(1, 6)
          .map((l) => l.split("@")[0] || "?" + (l.match(/:(\d+):\d+$/)?.[1] ?? ""));
        reads.push({ end: performance.now(), ms, stack });
      }
      return v;
    };
  for (const [proto, names] of [
    [Element.prototype, ["getBoundingClientRect", "getClientRects"]],
    [window, ["getComputedStyle"]],
  ])
    for (const n of names) proto[n] = timed(proto[n]);
  for (const [proto, names] of [
    [HTMLElement.prototype, ["offsetWidth", "offsetHeight", "offsetTop", "offsetLeft"]],
    [Element.prototype, ["clientWidth", "clientHeight", "scrollTop", "scrollHeight", "scrollWidth"]],
  ])
    for (const n of names) {
      const d = Object.getOwnPropertyDescriptor(proto, n);
      Object.defineProperty(proto, n, { ...d, get: timed(d.get) });
    }
  window.__kolveRenderProfile = {
    take() {
      const out = { commits: commits.slice(), reads: reads.slice(), tasks: tasks.slice() };
      commits.length = 0;
      reads.length = 0;
      tasks.length = 0;
      return out;
    },
  };
})();
