#!/usr/bin/env bash
# Quick start, command one: builds _rux_mox and the sample tools of the release flavour (no
# tests, no benchmarks), builds the index of the bundled sample collection (samples/) and
# answers one query on it. An optional argument is the word to look for. The folder is
# configured as every other user of build/release configures it (scripts/configure.sh), so
# that they find it as they expect; only the two programs are built here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
bash scripts/configure.sh release
echo "Building _rux_mox and the tokenizer maker (release flavour, $jobs jobs); ninja counts the steps as it goes"
cmake --build build/release -j "$jobs" --target _rux_mox rux_make_tokenizers
bash samples/run_sample.sh build/release/rux/_rux_mox build/release/rux/rux_make_tokenizers build/sample \
  "${1:-lighthouse}"
