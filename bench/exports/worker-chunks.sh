#!/usr/bin/env bash
# Sizes of the export workers' chunks in the UI's build output (ui/dist, made
# by scripts/build or `npm run build` in ui/), and what each bundles: the
# largest sources by size and every package, from a build with source maps in
# a scratch folder.
#   bench/exports/worker-chunks.sh
set -euo pipefail
cd "$(dirname "$0")/../../ui"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
npx vite build --sourcemap --outDir "$out" >/dev/null
node - "$out/assets" <<'JS'
const fs = require("fs");
const dir = process.argv[2] + "/";
for (const name of ["reportWorker", "workbookWorker"]) {
  const js = fs.readdirSync(dir).find((f) => f.startsWith(name + "-") && f.endsWith(".js"));
  const map = JSON.parse(fs.readFileSync(dir + js + ".map", "utf8"));
  const sizes = {};
  map.sources.forEach((s, i) => {
    const key = s.includes("node_modules/") ? "npm:" + s.split("node_modules/")[1].split("/").slice(0, 2).join("/") : s.replace(/^(\.\.\/)+/, "");
    sizes[key] = (sizes[key] ?? 0) + (map.sourcesContent?.[i]?.length ?? 0);
  });
  console.log(`${name}: ${fs.statSync(dir + js).size} bytes minified`);
  for (const [k, v] of Object.entries(sizes).sort((a, b) => b[1] - a[1]).slice(0, 8)) console.log(`  ${String(v).padStart(9)}  ${k}`);
  console.log(`  packages: ${Object.keys(sizes).filter((k) => k.startsWith("npm:")).map((k) => k.slice(4)).sort().join(", ")}`);
}
JS
