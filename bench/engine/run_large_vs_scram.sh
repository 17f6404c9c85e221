#!/usr/bin/env bash
# Times the engine driver against `scram --bdd --probability 1 --importance 1`
# on large trees: seeded generated trees of 400, 800 and 2000 events
# (gen_large_tree; events listed level by level, and in depth-first order),
# SCRAM's counts on the tree and on its dual being the reference for our cut
# and path sets; and wide gates, an or and an and of 10,000 events and
# and(or(11), or(9091)) past the 100000-set limit, with the events listed
# forwards and backwards. Prints wall time (best of REPEAT runs, each cut off
# after TIMEOUT seconds), peak memory, the ratio ours/SCRAM and both counts.
# SCRAM is asked for the tree's cut sets only, while we also give the path
# sets: the columns "both" are SCRAM's time to give the same answers (the
# tree's run plus the run on the dual tree, timed the same way) and the
# higher of the two runs' peaks, with our ratio to them. "-" where there is
# no such pair (a tree we reject).
#   bench/engine/run_large_vs_scram.sh [BUILD_DIR]   (PARTS="generated wide" by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
repeat=${REPEAT:-3}
limit=${TIMEOUT:-120}  # seconds; a run cut off shows as about this time
cli=$build/kolve-engine/kolve_engine_cli
conv=$build/bench/engine/mef_to_tree
gen=$build/bench/engine/gen_large_tree
for tool in "$cli" "$conv" "$gen"; do [ -x "$tool" ] || { echo "build first: $tool missing" >&2; exit 2; }; done
command -v scram >/dev/null || { echo "scram is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/engine/measure.sh

scram_products() { grep -o 'products="[0-9]*"' "$1" | head -n 1 | tr -dc 0-9; }
our_counts() {
  python3 -c '
import json, sys
try:
    r = json.load(open(sys.argv[1]))
except ValueError:
    r = None  # cut off or failed
if r is None: print("none", "-")
elif "min_cut_sets" in r: print(len(r["min_cut_sets"]), len(r["min_path_sets"]))
else: print("rejected", "-")' "$1"
}

header='%-14s %-5s %9s %9s %7s %9s %9s %9s %7s %9s  %s\n'
printf "$header" tree order ours_s scram_s ratio ours_MiB scram_MiB both_s ratio both_MiB "cuts/paths ours vs SCRAM"
row() {  # NAME ORDER OURS_S OURS_KIB SCRAM_S SCRAM_KIB BOTH_S BOTH_KIB COUNTS
  local ratio both_ratio both_mib="-"
  ratio=$(awk "BEGIN{ if ($5 > 0) printf \"%.2f\", $3 / $5; else print \"-\" }")
  both_ratio=-
  if [ "$7" != - ]; then
    both_ratio=$(awk "BEGIN{ if ($7 > 0) printf \"%.2f\", $3 / $7; else print \"-\" }")
    both_mib=$(awk "BEGIN{printf \"%.1f\", $8/1024}")
  fi
  printf '%-14s %-5s %9s %9s %7s %9.1f %9.1f %9s %7s %9s  %s\n' "$1" "$2" "$3" "$5" "$ratio" \
    "$(awk "BEGIN{print $4/1024}")" "$(awk "BEGIN{print $6/1024}")" "$7" "$both_ratio" "$both_mib" "$9"
}
# SCRAM's cost of the same answers: the tree's run and the dual's, added;
# the higher peak.
both() {  # T1 M1 T2 M2
  awk "BEGIN{printf \"%.4f %d\\n\", $1 + $3, ($2 > $4 ? $2 : $4)}"
}
generated_specs="400 1,400 2,800 1,800 2,2000 1,2000 2"
[[ " ${PARTS:-generated wide} " == *" generated "* ]] || generated_specs=""
IFS=, read -r -a specs <<<"$generated_specs"
for spec in "${specs[@]}"; do
  read -r events seed <<<"$spec"
  name=gen-$events-$seed
  "$gen" "$seed" "$events" > "$work/$name.xml" 2>/dev/null
  "$gen" "$seed" "$events" dual > "$work/$name-dual.xml" 2>/dev/null
  read -r st sm < <(measure scram --bdd --probability 1 --importance 1 -l 1000 "$work/$name.xml" -o "$work/scram.xml")
  # path sets hold up to all events: no order limit on the dual
  read -r dt dm < <(measure scram --bdd -l 100000 "$work/$name-dual.xml" -o "$work/scram-dual.xml")
  read -r bt bm < <(both "$st" "$sm" "$dt" "$dm")
  ref="$(scram_products "$work/scram.xml")/$(scram_products "$work/scram-dual.xml")"
  for order in file dfs; do
    "$conv" "$work/$name.xml" "$order" > "$work/tree.json"
    read -r ot om < <(measure "$cli" "$work/tree.json")
    read -r cuts paths < <(our_counts "$work/out")
    if [ "$cuts" = rejected ] || [ "$cuts" = none ]; then
      row "$name" "$order" "$ot" "$om" "$st" "$sm" - - "$cuts/$paths vs $ref"
    else
      row "$name" "$order" "$ot" "$om" "$st" "$sm" "$bt" "$bm" "$cuts/$paths vs $ref"
    fi
  done
done

# Wide gates: the tree JSON for us, MEF XML for SCRAM.
wide() {  # KIND LEFT RIGHT ORDER -> JSON on stdout; with xml as 5th argument MEF XML
  python3 - "$@" <<'PY'
import json, sys
kind, left, right, order = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
xml = len(sys.argv) > 5
n = left + right
ids = ["e%d" % i for i in range(n)]
if right == 0:
    gates = [("T", kind, ids)]
else:
    gates = [("T", "and", ["L", "R"]), ("L", "or", ids[:left]), ("R", "or", ids[left:])]
events = ids if order == "forwards" else ids[::-1]
if xml:
    out = ['<?xml version="1.0"?>', "<opsa-mef>", '<define-fault-tree name="t">']
    names = {g[0] for g in gates}
    for g, k, inputs in gates:
        out.append('<define-gate name="%s"><%s>' % (g, k))
        out += ['<%s name="%s"/>' % ("gate" if i in names else "basic-event", i) for i in inputs]
        out.append("</%s></define-gate>" % k)
    out.append("</define-fault-tree><model-data>")
    out += ['<define-basic-event name="%s"><float value="1e-5"/></define-basic-event>' % e for e in events]
    out.append("</model-data></opsa-mef>")
    print("\n".join(out))
else:
    print(json.dumps({"top": "T", "gates": [{"id": g, "gate": {"type": k}, "inputs": i} for g, k, i in gates],
                      "events": [{"id": e, "prob": 1e-5} for e in events]}))
PY
}
wide_specs="or 10000 0,and 10000 0,and 11 9091"
[[ " ${PARTS:-generated wide} " == *" wide "* ]] || wide_specs=""
IFS=, read -r -a specs <<<"$wide_specs"
for spec in "${specs[@]}"; do
  read -r kind left right <<<"$spec"
  name="$kind-$left${right/#0/}"
  [ "$right" = 0 ] || name="and-or11-or9091"
  wide "$kind" "$left" "$right" forwards xml > "$work/wide.xml"
  read -r st sm < <(measure scram --bdd --probability 1 --importance 1 -l 1000 "$work/wide.xml" -o "$work/scram.xml")
  ref_paths=-
  if [ "$right" = 0 ]; then
    # the dual of one wide gate is the gate of the other kind
    dual_kind=$([ "$kind" = or ] && echo and || echo or)
    wide "$dual_kind" "$left" "$right" forwards xml > "$work/wide-dual.xml"
    read -r dt dm < <(measure scram --bdd -l 100000 "$work/wide-dual.xml" -o "$work/scram-dual.xml")
    read -r bt bm < <(both "$st" "$sm" "$dt" "$dm")
    ref_paths=$(scram_products "$work/scram-dual.xml")
  fi
  for order in forwards backwards; do
    wide "$kind" "$left" "$right" "$order" > "$work/tree.json"
    read -r ot om < <(measure "$cli" "$work/tree.json")
    read -r cuts paths < <(our_counts "$work/out")
    counts="$cuts/$paths vs $(scram_products "$work/scram.xml")/$ref_paths"
    if [ "$right" = 0 ] && [ "$cuts" != rejected ] && [ "$cuts" != none ]; then
      row "$name" "${order:0:4}" "$ot" "$om" "$st" "$sm" "$bt" "$bm" "$counts"
    else
      row "$name" "${order:0:4}" "$ot" "$om" "$st" "$sm" - - "$counts"
    fi
  done
done
