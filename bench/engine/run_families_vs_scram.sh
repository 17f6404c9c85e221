#!/usr/bin/env bash
# Times the engine driver against SCRAM on the generated tree families
# (gen_family_tree: deep, wide, shared, vote, house at SIZES events, dag
# and plant at GRAPH_SIZES events; SEEDS),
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
# A SCRAM run cut off at TIMEOUT is reported as such (">N s", ratios "<"),
# its answer not compared; one of ours cut off fails the run.
# With OLD_CLI (the previous main's driver) each tree is timed with it too,
# run by run beside ours, and "vs_old" is ours against it; a tree more than
# 1.5x slower than before (and by more than 20 ms) is marked "SLOWER". At the end: the worst tree of
# each family (by the ratio for the same answers) and the totals. Trees are
# generated once into TREES (kept between runs; the candidate search of the
# generator takes longer than the analyses).
#   bench/engine/run_families_vs_scram.sh [BUILD_DIR]   (CLI=path of another driver)
#   FAMILIES="deep wide shared vote house dag plant" SIZES="400 2000 5000" GRAPH_SIZES="400 1000 2000"
#   SEEDS="1 2 3" REPEAT=1 TIMEOUT=120 OLD_CLI=path TREES=dir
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
old_cli=${OLD_CLI:-}
[ -z "$old_cli" ] || [ -x "$old_cli" ] || { echo "OLD_CLI is not a program: $old_cli" >&2; exit 2; }
trees=${TREES:-$build/bench/engine/family-trees}
mkdir -p "$trees"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/engine/measure.sh

# "COUNT DISTRIBUTION PROBABILITY" of SCRAM's first sum of products.
scram_answer() {
  python3 - "$1" <<'PY'
import re, sys
try:
    text = open(sys.argv[1]).read()
except OSError:  # a run cut off before it wrote its answer
    text = ""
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

families=${FAMILIES:-deep wide shared vote house dag plant}
seeds=${SEEDS:-1 2 3}
printf '%-17s %11s %8s %8s %8s %6s %6s %8s %8s %7s %5s %8s %6s\n' tree cuts/paths ours_s scram_s both_s ratio r_cuts ours_MiB scram_MiB out_MB agree old_s vs_old
tot_ours=0 tot_scram=0 tot_both=0 tot_old=0 worst_ratio=0 worst_mem=0 failed=0
declare -A worst_of worst_name
for family in $families; do
  case $family in
    dag|plant) sizes=${GRAPH_SIZES:-400 1000 2000} ;;
    *) sizes=${SIZES:-400 2000 5000} ;;
  esac
  for events in $sizes; do
    for seed in $seeds; do
      name=$family-$events-$seed
      if [ ! -s "$trees/$name.xml" ] || [ ! -s "$trees/$name-dual.xml" ]; then
        "$gen" "$family" "$seed" "$events" > "$trees/$name.xml" 2>"$work/gen.err" || { echo "  $name: no tree" >&2; continue; }
        used=$(tail -n 1 "$work/gen.err" | sed -n 's/^candidate \([0-9]*\):.*/\1/p')
        FIRST_CANDIDATE=$used "$gen" "$family" "$seed" "$events" dual > "$trees/$name-dual.xml" 2>/dev/null
      fi
      cp "$trees/$name.xml" "$work/t.xml"
      cp "$trees/$name-dual.xml" "$work/d.xml"
      # A SCRAM run cut off at the time limit counts as the limit (its time
      # is "> limit", the ratios "<"), and its answer is not compared.
      scram_cut_off=""
      rm -f "$work/s.xml"
      read -r st sm < <(measure scram --bdd --probability 1 --importance 1 -l 1000 "$work/t.xml" -o "$work/s.xml")
      [ ! -e "$work/timed_out" ] || scram_cut_off=1
      read -r sc sdist sprob < <(scram_answer "$work/s.xml")
      rm -f "$work/s.xml"
      read -r dt dm < <(measure scram --bdd -l 100000 "$work/d.xml" -o "$work/s.xml")
      [ ! -e "$work/timed_out" ] || scram_cut_off=1
      read -r pc pdist _ < <(scram_answer "$work/s.xml")
      "$conv" "$work/t.xml" file > "$work/t.json"
      old_t=- vs_old=-
      if [ -n "$old_cli" ]; then
        read -r old_t _ < <(measure "$old_cli" "$work/t.json")
      fi
      read -r ot om < <(measure "$cli" "$work/t.json")
      ours_cut_off=""
      [ ! -e "$work/timed_out" ] || ours_cut_off=1
      out_mb=$(awk "BEGIN{printf \"%.1f\", $(stat -c %s "$work/out") / 1e6}")
      if [ -n "$old_cli" ]; then
        vs_old=$(awk "BEGIN{printf \"%.2f\", $ot / $old_t}")
        tot_old=$(awk "BEGIN{print $tot_old + $old_t}")
        # (a few milliseconds either way are the machine's noise)
        awk "BEGIN{exit !($vs_old > 1.5 && $ot - $old_t > 0.02)}" && vs_old="$vs_old SLOWER"
      fi
      read -r counts agree why < <(compare "$work/out" "$sc" "$sdist" "$sprob" "$pc" "$pdist")
      if [ -n "$ours_cut_off" ]; then
        failed=1 agree=no
        echo "  $name: ours cut off after $limit s" >&2
      elif [ -n "$scram_cut_off" ]; then
        agree=scram-cut-off
        counts=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print("%d/%d" % (len(r["min_cut_sets"]), len(r["min_path_sets"])))' "$work/out" 2>/dev/null || echo "-")
      else
        [ "$agree" = yes ] || { failed=1; echo "  $name: answers differ: $why" >&2; }
      fi
      bt=$(awk "BEGIN{print $st + $dt}")
      bm=$((sm > dm ? sm : dm))
      ratio=$(awk "BEGIN{printf \"%.2f\", $ot / $bt}")
      st_text=$(printf '%.3f' "$st") bt_text=$(printf '%.3f' "$bt") ratio_text=$ratio r_cuts=$(awk "BEGIN{printf \"%.2f\", $ot / $st}")
      if [ -n "$scram_cut_off" ]; then
        # The limit stands for SCRAM's time: ours against it is a bound from above.
        bt_text=">$bt_text" ratio_text="<$ratio"
        awk "BEGIN{exit !($st >= $limit)}" && st_text=">$st_text" r_cuts="<$r_cuts"
      fi
      printf '%-17s %11s %8.3f %8s %8s %6s %6s %8.1f %8.1f %7s %5s %8s %6s\n' "$name" "$counts" "$ot" "$st_text" "$bt_text" "$ratio_text" \
        "$r_cuts" "$(awk "BEGIN{print $om / 1024}")" "$(awk "BEGIN{print $bm / 1024}")" "$out_mb" "$agree" \
        "$old_t" "$vs_old"
      if [ -z "${worst_of[$family]:-}" ] || awk "BEGIN{exit !($ratio > ${worst_of[$family]})}"; then
        worst_of[$family]=$ratio
        worst_name[$family]="$name $ratio, $(awk "BEGIN{printf \"%.1f\", $om / 1024}") / $(awk "BEGIN{printf \"%.1f\", $bm / 1024}") MiB"
      fi
      tot_ours=$(awk "BEGIN{print $tot_ours + $ot}")
      tot_scram=$(awk "BEGIN{print $tot_scram + $st}")
      tot_both=$(awk "BEGIN{print $tot_both + $bt}")
      worst_ratio=$(awk "BEGIN{print ($ratio > $worst_ratio) ? $ratio : $worst_ratio}")
      worst_mem=$(awk "BEGIN{r = $om / $bm; print (r > $worst_mem) ? r : $worst_mem}")
    done
  done
done
for family in $families; do
  [ -n "${worst_name[$family]:-}" ] && echo "worst of $family: ${worst_name[$family]}"
done
[ -z "$old_cli" ] || printf 'previous main: %.2f s in total, ours %.2f s (%.2f)\n' "$tot_old" "$tot_ours" "$(awk "BEGIN{print $tot_ours / $tot_old}")"
printf 'total: ours %.2f s, SCRAM %.2f s (cut-set runs) / %.2f s (same answers); ratio %.2f / %.2f; worst tree %.2f; worst memory ratio %.2f; load %s\n' \
  "$tot_ours" "$tot_scram" "$tot_both" "$(awk "BEGIN{print $tot_ours / $tot_both}")" \
  "$(awk "BEGIN{print $tot_ours / $tot_scram}")" "$worst_ratio" "$worst_mem" "$(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"
