#!/usr/bin/env bash
# Compares every answer of this build's driver with another driver's (the
# previous main's) on the family trees and their duals in TREES and on the
# reference trees in both event orders: per tree "same" (byte for byte),
# "equal within 1e-12" (the sets and every non-number the same, the numbers
# within 1e-12 relative; compare_answers.py) or the difference. Exits 1 when
# any answer differs beyond rounding.
#   OLD_CLI=path TREES=dir bench/engine/compare_with_old.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cli=${CLI:-$build/kolve-engine/kolve_engine_cli}
conv=$build/bench/engine/mef_to_tree
old_cli=${OLD_CLI:?OLD_CLI: the driver to compare with}
trees=${TREES:?TREES: the directory of family trees (.xml)}
fixtures=${FIXTURES:-../shared/fixtures}/aralia
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
check() {  # NAME TREE.json
  "$old_cli" "$2" > "$work/old.json" 2>/dev/null
  "$cli" "$2" > "$work/new.json" 2>/dev/null
  local verdict
  verdict=$(python3 bench/engine/compare_answers.py "$work/old.json" "$work/new.json") || status=1
  printf '%-24s %s\n' "$1" "$verdict"
}
for xml in "$trees"/*.xml; do
  "$conv" "$xml" file > "$work/t.json"
  check "$(basename "$xml" .xml)" "$work/t.json"
done
for xml in "$fixtures"/*.xml; do
  for order in file dfs; do
    "$conv" "$xml" "$order" > "$work/t.json"
    check "$(basename "$xml" .xml) $order" "$work/t.json"
  done
done
exit $status
