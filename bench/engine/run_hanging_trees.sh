#!/usr/bin/env bash
# Time to answer of trees whose diagram explodes or whose operations keep
# being recomputed, at the default budgets: random 3-CNF (an and of
# three-event or clauses, 4.3 clauses per event) of 60 to 400 events, and an
# or of twenty 40-of-80 vote gates over shared pools of events. Prints the
# wall time, peak memory and the answer's first words.
#   bench/engine/run_hanging_trees.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cli=$build/kolve-engine/kolve_engine_cli
[ -x "$cli" ] || { echo "build first: $cli missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import json, random, sys
work = sys.argv[1]
def cnf(n, seed):
    r = random.Random(seed)
    m = round(4.3 * n)
    events = [{"id": f"e{i}", "prob": round(r.uniform(0.01, 0.2), 4)} for i in range(n)]
    gates = [{"id": f"c{c}", "gate": {"type": "or"}, "inputs": [f"e{v}" for v in r.sample(range(n), 3)]}
             for c in range(m)]
    gates.insert(0, {"id": "T", "gate": {"type": "and"}, "inputs": [f"c{c}" for c in range(m)]})
    return {"top": "T", "gates": gates, "events": events, "houses": []}
def votes(pool, seed):
    r = random.Random(seed)
    events = [{"id": f"basic_event_{i:04d}", "prob": 0.05} for i in range(pool)]
    gates = [{"id": "T", "gate": {"type": "or"}, "inputs": [f"vote_gate_{j}" for j in range(20)]}]
    for j in range(20):
        picked = r.sample(range(pool), 80)
        gates.append({"id": f"vote_gate_{j}", "gate": {"type": "vote", "k": 40},
                      "inputs": [events[v]["id"] for v in picked]})
    return {"top": "T", "gates": gates, "events": events, "houses": []}
for n in (60, 100, 200, 400):
    json.dump(cnf(n, n), open(f"{work}/cnf-{n}.json", "w"))
for pool in (80, 100, 160, 400):
    json.dump(votes(pool, pool), open(f"{work}/votes-{pool}.json", "w"))
PY

printf '%-12s %-8s %9s %9s  %s\n' tree entry seconds MiB answer
for f in "$work"/cnf-*.json "$work"/votes-*.json; do
  name=$(basename "$f" .json)
  for entry in tree process; do
    flag=""; [ "$entry" = process ] && flag=--process
    /usr/bin/time -f "%e %M" -o "$work/time" "$cli" $flag "$f" > "$work/out" 2>/dev/null || true
    read -r seconds kib < <(tail -n 1 "$work/time") || true
    kib=${kib:-0}
    answer=$(head -c 120 "$work/out" | tr -d '\n')
    printf '%-12s %-8s %9s %9.0f  %s\n' "$name" "$entry" "$seconds" "$(awk "BEGIN{print $kib/1024}")" "${answer:0:60}"
  done
done
