#!/usr/bin/env bash
# Builds the thread tests alone under ThreadSanitizer and runs them (CI runs this after the
# README's test command).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== ThreadSanitizer flavour: build the thread tests"
bash scripts/configure.sh tsan
cmake --build build/tsan -j "$jobs" --target qv_thread_tests
echo "== ThreadSanitizer flavour: the thread tests"
# TSan needs the classic address-space layout on kernels with high mmap randomisation.
if ! setarch "$(uname -m)" -R ctest --test-dir build/tsan -L thread -j "$jobs" --output-on-failure --timeout 300 \
  --no-tests=ignore; then
  bash scripts/failed_tests_output.sh build/tsan
  exit 1
fi
