#!/usr/bin/env bash
# Times the engine driver against SCRAM on the generated tree families
# (gen_family_tree: deep, wide, shared, vote, house; SIZES events; SEEDS),
# each tree's events in the file's (shuffled) order. SCRAM gives the cut
# sets with `--bdd --probability 1 --importance 1 -l 1000` on the tree and
# the path sets as the cut sets of the dual tree (`--bdd -l 100000`); its
# time for the same answers as ours ("both") is the two runs added, its
# peak the higher one. Checks on every tree that the answers agree: the
# numbers of cut and path sets, their numbers per order, and the top
# probability (to SCRAM's six printed digits). Prints per-tree and total
# wall times (best of REPEAT runs, each cut off after TIMEOUT seconds),
# peak memory, the ratios ours/SCRAM for the same answers and ours/SCRAM's
# cut-set run, and the size of our output; exits 1 when any answer differs.
#   bench/engine/run_families_vs_scram.sh [BUILD_DIR]   (CLI=path of another driver)
#   FAMILIES="deep wide shared vote house" SIZES="400 2000 5000" SEEDS="1 2 3" REPEAT=1 TIMEOUT=120
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
repeat=${REPEAT:-1}
limit=${TIMEOUT:-120}
cli=${CLI:-$build/kolve-engine/kolve_engine_cli}  # CLI: another driver to time
conv=$build/bench/engine/mef_to_tree
gen=$build/bench/engine/gen_family_tree
for tool in "$cli" "$conv" "$gen"; do [ -x "$tool" ] || { echo "build first: $tool missing" >&2; exit 2; }; done
command -v scram >/dev/null || { echo "scram is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/engine/measure.sh

# "COUNT DISTRIBUTION PROBABILITY" of SCRAM's first sum of products.
scram_answer() {
  python3 - "$1" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
m = re.search(r'<sum-of-products[^>]*>', text)
if not m:
    print("none - -"); sys.exit()
attrs = dict(re.findall(r'([a-z-]+)="([^"]*)"', m.group(0)))
dist = ",".join(attrs.get("distribution", "").split()) or "-"
print(attrs.get("products", "0"), dist, attrs.get("probability", "-"))
PY
}
# Compares our result with SCRAM's two answers; prints "CUTS/PATHS yes|no WHY".
compare() {  # OURS.json CUTS DIST PROB PATHS PATH_DIST
  python3 - "$@" <<'PY'
import json, sys
ours, cuts, dist, prob, paths, path_dist = sys.argv[1:]
try:
    r = json.load(open(ours))
except ValueError:
    print("none no no-answer"); sys.exit()
if "min_cut_sets" not in r:
    print("rejected no rejected"); sys.exit()
def distribution(sets):
    counts = {}
    for s in sets:
        order = max(len(s), 1)  # SCRAM gives the empty set (a top that is always true) order 1
        counts[order] = counts.get(order, 0) + 1
    if not counts: return "-"
    return ",".join(str(counts.get(i, 0)) for i in range(1, max(counts) + 1))
c, p = r["min_cut_sets"], r["min_path_sets"]
why = []
if str(len(c)) != cuts or distribution(c) != dist: why.append("cut-sets")
if str(len(p)) != paths or distribution(p) != path_dist: why.append("path-sets")
top = r["quantitative"]["top_probability"]
# SCRAM prints six significant digits
if prob != "-" and abs(top - float(prob)) > 6e-6 * abs(float(prob)): why.append("probability %r vs %s" % (top, prob))
print("%d/%d %s %s" % (len(c), len(p), "no" if why else "yes", ",".join(why) or "-"))
PY
}

families=${FAMILIES:-deep wide shared vote house}
sizes=${SIZES:-400 2000 5000}
seeds=${SEEDS:-1 2 3}
printf '%-17s %11s %8s %8s %8s %6s %6s %8s %8s %7s %5s\n' tree cuts/paths ours_s scram_s both_s ratio r_cuts ours_MiB scram_MiB out_MB agree
tot_ours=0 tot_scram=0 tot_both=0 worst_ratio=0 worst_mem=0 failed=0
for family in $families; do
  for events in $sizes; do
    for seed in $seeds; do
      name=$family-$events-$seed
      "$gen" "$family" "$seed" "$events" > "$work/t.xml" 2>/dev/null
      "$gen" "$family" "$seed" "$events" dual > "$work/d.xml" 2>/dev/null
      read -r st sm < <(measure scram --bdd --probability 1 --importance 1 -l 1000 "$work/t.xml" -o "$work/s.xml")
      read -r sc sdist sprob < <(scram_answer "$work/s.xml")
      read -r dt dm < <(measure scram --bdd -l 100000 "$work/d.xml" -o "$work/s.xml")
      read -r pc pdist _ < <(scram_answer "$work/s.xml")
      "$conv" "$work/t.xml" file > "$work/t.json"
      read -r ot om < <(measure "$cli" "$work/t.json")
      out_mb=$(awk "BEGIN{printf \"%.1f\", $(stat -c %s "$work/out") / 1e6}")
      read -r counts agree why < <(compare "$work/out" "$sc" "$sdist" "$sprob" "$pc" "$pdist")
      [ "$agree" = yes ] || { failed=1; echo "  $name: answers differ: $why" >&2; }
      bt=$(awk "BEGIN{print $st + $dt}")
      bm=$((sm > dm ? sm : dm))
      ratio=$(awk "BEGIN{printf \"%.2f\", $ot / $bt}")
      printf '%-17s %11s %8.3f %8.3f %8.3f %6s %6.2f %8.1f %8.1f %7s %5s\n' "$name" "$counts" "$ot" "$st" "$bt" "$ratio" \
        "$(awk "BEGIN{print $ot / $st}")" "$(awk "BEGIN{print $om / 1024}")" "$(awk "BEGIN{print $bm / 1024}")" "$out_mb" "$agree"
      tot_ours=$(awk "BEGIN{print $tot_ours + $ot}")
      tot_scram=$(awk "BEGIN{print $tot_scram + $st}")
      tot_both=$(awk "BEGIN{print $tot_both + $bt}")
      worst_ratio=$(awk "BEGIN{print ($ratio > $worst_ratio) ? $ratio : $worst_ratio}")
      worst_mem=$(awk "BEGIN{r = $om / $bm; print (r > $worst_mem) ? r : $worst_mem}")
    done
  done
done
printf 'total: ours %.2f s, SCRAM %.2f s (cut-set runs) / %.2f s (same answers); ratio %.2f / %.2f; worst tree %.2f; worst memory ratio %.2f; load %s\n' \
  "$tot_ours" "$tot_scram" "$tot_both" "$(awk "BEGIN{print $tot_ours / $tot_both}")" \
  "$(awk "BEGIN{print $tot_ours / $tot_scram}")" "$worst_ratio" "$worst_mem" "$(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"
