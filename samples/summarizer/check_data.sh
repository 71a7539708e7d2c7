#!/usr/bin/env bash
# Rebuilds the summariser's sample resources into WORK_DIR and compares them with the stored
# ones, so a change to a list or a builder shows up as a stale sample.
# Usage: check_data.sh MAKE_SUMMARIZER_DATA SOURCE_DIR WORK_DIR
set -euo pipefail
make_data=$1
src=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
"$make_data" "$src" "$work" >"$work/build.log"
for f in english.tkzo english.stkzo concepts.cm special.cm names.cm names.tx english.concepts; do
  cmp "$src/$f" "$work/$f"
done
echo "summariser samples up to date"
