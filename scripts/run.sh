#!/usr/bin/env bash
# Quick start, command one: builds the release flavour of _rux_mox, builds the index of the
# bundled sample collection (samples/) and answers one query on it. An optional argument is
# the word to look for.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target _rux_mox   # rux_make_tokenizers is built with it
bash samples/run_sample.sh build/release/rux/_rux_mox build/release/rux/rux_make_tokenizers build/sample \
  "${1:-lighthouse}"
