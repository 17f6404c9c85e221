#!/usr/bin/env bash
# Times the engine driver against `scram --bdd --probability 1 --importance 1`
# on the reference trees within the limits and on two sizes of generated
# trees, each in the file's event order and in depth-first order; prints the
# wall time (best of REPEAT runs), peak memory and the ratio ours/SCRAM.
#   bench/engine/run_vs_scram.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
repeat=${REPEAT:-3}
cli=${CLI:-$build/kolve-engine/kolve_engine_cli}  # CLI: another driver to time
conv=$build/bench/engine/mef_to_tree
gen=$build/bench/engine/gen_tree
fixtures=${FIXTURES:-../shared/fixtures}/aralia
for tool in "$cli" "$conv" "$gen"; do [ -x "$tool" ] || { echo "build first: $tool missing" >&2; exit 2; }; done
command -v scram >/dev/null || { echo "scram is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/engine/measure.sh

inputs=()
for f in baobab2 chinese das9201 das9202 das9203 das9205 das9206 das9208 edf9205 edfpa15r ftr10 isp9603 isp9605 isp9606; do
  inputs+=("$fixtures/$f.xml")
done
# two sizes of seeded random trees (and/or/vote gates, shared subtrees)
"$gen" 7 60 40 5 > "$work/gen-60x40.xml"
"$gen" 13 400 250 6 > "$work/gen-400x250.xml"
inputs+=("$work/gen-60x40.xml" "$work/gen-400x250.xml")

printf '%-12s %-5s %9s %9s %7s %9s %9s\n' tree order ours_s scram_s ratio ours_MiB scram_MiB
for xml in "${inputs[@]}"; do
  name=$(basename "$xml" .xml)
  read -r st sm < <(measure scram --bdd --probability 1 --importance 1 -l 1000 "$xml" -o "$work/scram.xml")
  for order in file dfs; do
    "$conv" "$xml" "$order" > "$work/tree.json"
    read -r ot om < <(measure "$cli" "$work/tree.json")
    ratio=$(awk "BEGIN{ if ($st > 0) printf \"%.2f\", $ot / $st; else print \"-\" }")
    printf '%-12s %-5s %9s %9s %7s %9.1f %9.1f\n' "$name" "$order" "$ot" "$st" "$ratio" \
      "$(awk "BEGIN{print $om/1024}")" "$(awk "BEGIN{print $sm/1024}")"
  done
done
