#!/usr/bin/env bash
# Quick start, command two: builds the test flavour (ASan + UBSan) and runs every test,
# then builds the thread tests alone under ThreadSanitizer and runs them again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== test flavour (ASan + UBSan): build"
bash scripts/configure.sh test
cmake --build build/test -j "$jobs"
echo "== test flavour: every test"
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300

echo "== ThreadSanitizer flavour: build the thread tests"
bash scripts/configure.sh tsan
cmake --build build/tsan -j "$jobs" --target qv_thread_tests
echo "== ThreadSanitizer flavour: the thread tests"
# TSan needs the classic address-space layout on kernels with high mmap randomisation.
setarch "$(uname -m)" -R ctest --test-dir build/tsan -L thread -j "$jobs" --output-on-failure --timeout 300 \
  --no-tests=ignore
