# Shared by the engine comparisons (sourced): `measure CMD...` prints the
# best wall seconds and the least peak KiB of CMD over $repeat runs; each
# run's stdout goes to $work/out, and a run is cut off after $limit seconds
# (0 or unset: never). A run so cut off leaves the file $work/timed_out
# (removed at the start of each measure), for the caller to report the
# time as "> $limit s" instead of a figure.
measure() {
  local best_t="" best_m="" t m t0 t1 status
  rm -f "$work/timed_out"
  for _ in $(seq "$repeat"); do
    rm -f "$work/out"  # truncating a large earlier output would be timed too
    t0=$(date +%s%N)
    status=0
    /usr/bin/time -f "%M" -o "$work/time" timeout "${limit:-0}" "$@" >"$work/out" 2>/dev/null || status=$?
    [ "$status" -ne 124 ] || touch "$work/timed_out"
    t1=$(date +%s%N)
    t=$(awk "BEGIN{printf \"%.4f\", ($t1 - $t0) / 1e9}")
    m=$(tail -n 1 "$work/time")
    if [ -z "$best_t" ] || awk "BEGIN{exit !($t < $best_t)}"; then best_t=$t; fi
    if [ -z "$best_m" ] || [ "$m" -lt "$best_m" ]; then best_m=$m; fi
  done
  echo "$best_t $best_m"
}
