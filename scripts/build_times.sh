#!/usr/bin/env bash
# Where a build's time went, from ninja's log of it: the build steps summed by kind
# (library, test, fuzz, benchmark and program compiles, static archives, links; the tests'
# precompiled header counts with the tests), each as
# steps, seconds (summed over the parallel jobs) and share, then the build's wall time and
# its slowest steps. Only the last run of each step counts, so a log that several builds
# appended to reads as the build that made the tree as it stands.
#   scripts/build_times.sh [BUILD_DIR...]     (default build/test)
set -euo pipefail
[ $# -eq 0 ] && set -- build/test
for dir in "$@"; do
  log="$dir/.ninja_log"
  [ -f "$log" ] || { echo "build_times.sh: no $log" >&2; exit 1; }
  echo "== $dir"
  awk -F'\t' '
    /^#/ { next }
    { start[$4] = $1; end[$4] = $2 }
    function kind(out) {
      if (out ~ /^\//) return ""   # a step that cmake also names by its full path
      if (out ~ /\.(o|obj|gch)$/) {
        if (out ~ /_tests\.dir\// || out ~ /qv_test_pch\.dir\//) return "compile: tests"
        if (out ~ /^fuzz\//) return "compile: fuzz targets"
        if (out ~ /^bench\//) return "compile: benchmarks"
        if (out ~ /^qvlib\//) return "compile: libraries"
        return "compile: programs"
      }
      if (out ~ /\.stamp$/) return "write: test units"
      if (out ~ /_unit\.cpp$/) return ""   # the same step as its stamp
      if (out ~ /\.a$/) return "archive: static libraries"
      if (out ~ /_tests$/) return "link: test programs"
      return "link: programs, shared objects"
    }
    END {
      first = -1; last = 0
      for (out in start) {
        k = kind(out); s = (end[out] - start[out]) / 1000
        if (k == "") continue
        count[k]++; secs[k] += s; total += s
        if (first < 0 || start[out] < first) first = start[out]
        if (end[out] > last) last = end[out]
        printf "T %.1f %s\n", s, out
      }
      for (k in count)
        printf "S   %-32s %5d steps %7.0f s %5.1f%%\n", k, count[k], secs[k], 100 * secs[k] / (total > 0 ? total : 1)
      for (k in count) steps += count[k]
      printf "W   %-32s %5d steps %7.0f s, wall %.0f s\n", "all", steps, total, (last - first) / 1000
    }' "$log" > "$dir/.build_times"
  grep '^S' "$dir/.build_times" | sort | cut -c3-
  grep '^W' "$dir/.build_times" | cut -c3-
  # awk reads to the end, where head would leave sort writing into a closed pipe.
  grep '^T' "$dir/.build_times" | sort -k2 -rn | awk 'NR <= 5 { printf "    slowest %6.1f s  %s\n", $2, $3 }'
  rm -f "$dir/.build_times"
done
