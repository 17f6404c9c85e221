// The export workers bundle what they import: they must reach no store, no
// platform bridge, no application frame, no editor widget and no React (the
// drawing is written out as text there), only the model's facts, the drawing
// and the writers.
import fs from "node:fs";
import path from "node:path";

const uiRoot = path.resolve(__dirname, "../..");
const IMPORT = /(?:import|export)\s+(type\s+)?(?:[^'";]*?\sfrom\s+)?["']([^"']+)["']|import\(\s*(?:\/\*[^*]*\*\/\s*)?["']([^"']+)["']\s*\)/g;

function resolveLocal(from: string, spec: string): string | null {
  if (!spec.startsWith(".")) return null;
  const base = path.resolve(path.dirname(from), spec);
  for (const ext of ["", ".ts", ".tsx", "/index.ts", "/index.tsx"]) {
    const candidate = base + ext;
    if (fs.existsSync(candidate) && fs.statSync(candidate).isFile()) return candidate;
  }
  throw new Error(`${path.relative(uiRoot, from)} imports ${spec}, which is not there`);
}

/**
 * Every module the entry reaches by value imports (type-only imports bundle
 * nothing), with the path to it: the project's files by their absolute path,
 * packages by the name imported ("react-dom/server").
 */
function reached(entry: string): Map<string, string[]> {
  const start = path.join(uiRoot, entry);
  const chains = new Map<string, string[]>([[start, [entry]]]);
  const queue = [start];
  while (queue.length > 0) {
    const file = queue.shift()!;
    const text = fs.readFileSync(file, "utf8");
    for (const m of text.matchAll(IMPORT)) {
      if (m[1]) continue;
      const spec = m[2] ?? m[3];
      const next = resolveLocal(file, spec) ?? spec;
      if (chains.has(next)) continue;
      chains.set(next, [...chains.get(file)!, path.isAbsolute(next) ? path.relative(uiRoot, next) : next]);
      if (path.isAbsolute(next)) queue.push(next);
    }
  }
  return chains;
}

const FORBIDDEN = [/^platform\//, /^shell\//, /^editor\//, /Store\.tsx?$/, /store\//i];
// React itself, its renderers and the packages built on it; a .tsx file brings
// React's JSX runtime without naming it in an import.
const REACT = [/^react(-dom)?(\/|$)/, /^react-/, /-react$/, /^zustand/, /\.tsx$/];
// The formulas' typesetter and its style sheet belong to the results page: a
// worker has no page to style.
const PAGE_ONLY = [/^katex(\/|$)/, /\.css$/];

const named = (module: string) => (path.isAbsolute(module) ? path.relative(uiRoot, module) : module);

describe.each(["export/workers/reportWorker.ts", "export/workers/workbookWorker.ts"])("%s", (entry) => {
  test("reaches no store, platform, frame or editor module", () => {
    const bad = [...reached(entry)].filter(([module]) => path.isAbsolute(module) && FORBIDDEN.some((re) => re.test(named(module))));
    expect(bad.map(([, chain]) => chain.join(" → "))).toEqual([]);
  });

  test("reaches no React, and no typesetter or style sheet of the page", () => {
    const bad = [...reached(entry)].filter(([module]) => [...REACT, ...PAGE_ONLY].some((re) => re.test(named(module))));
    expect(bad.map(([, chain]) => chain.join(" → "))).toEqual([]);
  });
});

test("the walk sees through a barrel: the analysis client reaches the bridge", () => {
  // Guards the walk itself: a module known to reach the platform is seen to.
  const chains = reached("document/analysisClient.ts");
  expect([...chains.keys()].some((f) => path.isAbsolute(f) && path.relative(uiRoot, f).startsWith("platform/"))).toBe(true);
});

test("the walk sees the typesetter and its style sheet where the formulas are set", () => {
  const modules = [...reached("results/derivations/tex.ts").keys()].map(named);
  expect(modules).toEqual(expect.arrayContaining(["katex", "katex/dist/katex.min.css"]));
});

test("the walk sees React through the drawing's React face", () => {
  // Guards the React check: the canvas's symbols import React, the pure symbols do not.
  const modules = [...reached("drawing/nodeSymbols.ts").keys()].map(named);
  expect(modules).toContain("react");
  expect(modules.filter((m) => REACT.some((re) => re.test(m)))).toEqual(["react"]);
  const pure = [...reached("drawing/symbolElements.ts").keys()].map(named);
  expect(pure.filter((m) => REACT.some((re) => re.test(m)))).toEqual([]);
});
