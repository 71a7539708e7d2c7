#!/usr/bin/env bash
# After a failed ctest run: the output of each failed test again, cut to its failure lines
# and its last lines, so that a log whose middle is elided still shows why it failed.
# Usage: scripts/failed_tests_output.sh <build dir>
set -uo pipefail
dir=${1:?build dir}
failed="$dir/Testing/Temporary/LastTestsFailed.log"
log="$dir/Testing/Temporary/LastTest.log"
[[ -f $failed && -f $log ]] || exit 0
while IFS=: read -r _ name; do
  [[ -n $name ]] || continue
  section=$(awk -v n="$name" '$0 ~ "^[0-9]+/[0-9]+ Test: " n "$" {p=1} p {print} p && $0 == "\"" n "\" end time: " substr($0, length(n) + 14) {exit}' "$log" |
    sed -n "/^\"$name\" end time/q;p")
  echo "== failed: $name"
  grep -n -B4 -A12 -E ": Failure$|\[  FAILED  \]|Sanitizer|runtime error|terminate called|Segmentation fault|Aborted|Timeout" <<<"$section" | head -150
  echo "-- its last lines:"
  tail -n 25 <<<"$section"
done <"$failed"
