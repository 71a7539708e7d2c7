#!/usr/bin/env bash
# Quick start, command two: builds the test flavour (ASan + UBSan) and runs every test, the
# thread tests among them. scripts/tsan.sh runs the thread tests again under
# ThreadSanitizer; CI runs both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== test flavour (ASan + UBSan): build"
bash scripts/configure.sh test
cmake --build build/test -j "$jobs"
echo "== test flavour: every test"
if ! ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300; then
  bash scripts/failed_tests_output.sh build/test
  exit 1
fi
