# Shared by the engine comparisons (sourced): `measure CMD...` prints the
# best wall seconds and the least peak KiB of CMD over $repeat runs; each
# run's stdout goes to $work/out, and a run is cut off after $limit seconds
# (0 or unset: never).
measure() {
  local best_t="" best_m="" t m t0 t1
  for _ in $(seq "$repeat"); do
    rm -f "$work/out"  # truncating a large earlier output would be timed too
    t0=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time" timeout "${limit:-0}" "$@" >"$work/out" 2>/dev/null || true
    t1=$(date +%s%N)
    t=$(awk "BEGIN{printf \"%.4f\", ($t1 - $t0) / 1e9}")
    m=$(tail -n 1 "$work/time")
    if [ -z "$best_t" ] || awk "BEGIN{exit !($t < $best_t)}"; then best_t=$t; fi
    if [ -z "$best_m" ] || [ "$m" -lt "$best_m" ]; then best_m=$m; fi
  done
  echo "$best_t $best_m"
}
