#!/usr/bin/env bash
# Times the engine driver against `scram --bdd --probability 1 --importance 1`
# on the reference trees within the limits (file order and depth-first order)
# and on two sizes of generated trees; prints wall time, peak memory and the
# ratio ours/SCRAM per tree (best of REPEAT runs each).
#   bench/engine/run_vs_scram.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
repeat=${REPEAT:-3}
cli=$build/kolve-engine/kolve_engine_cli
conv=$build/bench/engine/mef_to_tree
fixtures=../shared/fixtures/aralia
for tool in "$cli" "$conv"; do [ -x "$tool" ] || { echo "build first: $tool missing" >&2; exit 2; }; done
command -v scram >/dev/null || { echo "scram is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best wall seconds and peak KiB of a command over $repeat runs
measure() {
  local best_t="" best_m=""
  for _ in $(seq "$repeat"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    read -r t m < <(tail -n 1 "$work/time")
    if [ -z "$best_t" ] || awk "BEGIN{exit !($t < $best_t)}"; then best_t=$t; fi
    if [ -z "$best_m" ] || [ "$m" -lt "$best_m" ]; then best_m=$m; fi
  done
  echo "$best_t $best_m"
}

# generated trees: an and of or-groups under an or of vote gates
generate() {  # name groups width
  local name=$1 groups=$2 width=$3 xml=$work/$1.xml
  {
    echo '<?xml version="1.0"?><opsa-mef><define-fault-tree name="'"$name"'">'
    echo '<define-gate name="top"><or>'
    for g in $(seq "$groups"); do echo "<gate name=\"v$g\"/>"; done
    echo '</or></define-gate>'
    for g in $(seq "$groups"); do
      echo "<define-gate name=\"v$g\"><atleast min=\"2\">"
      for w in $(seq "$width"); do echo "<gate name=\"a${g}_$w\"/>"; done
      echo '</atleast></define-gate>'
      for w in $(seq "$width"); do
        n=$(( (g * 7 + w * 3) % (groups * width) + 1 ))
        m=$(( (g * 5 + w * 11) % (groups * width) + 1 ))
        echo "<define-gate name=\"a${g}_$w\"><and><basic-event name=\"e$n\"/><basic-event name=\"f$m\"/></and></define-gate>"
      done
    done
    echo '</define-fault-tree><model-data>'
    for i in $(seq $((groups * width))); do
      echo "<define-basic-event name=\"e$i\"><float value=\"0.01\"/></define-basic-event>"
      echo "<define-basic-event name=\"f$i\"><float value=\"0.02\"/></define-basic-event>"
    done
    echo '</model-data></opsa-mef>'
  } > "$xml"
  echo "$xml"
}

inputs=()
for f in baobab2 chinese das9201 das9202 das9203 das9205 das9206 das9208 edf9205 edfpa15r ftr10 isp9603 isp9605 isp9606; do
  inputs+=("$fixtures/$f.xml")
done
inputs+=("$(generate gen-small 5 6)" "$(generate gen-large 8 9)")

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
