#!/usr/bin/env bash
# Quick start, command two: builds the test flavour (ASan + UBSan) and runs every test,
# then builds the thread tests alone under ThreadSanitizer and runs them again. Every option
# the flavours rely on is set here, whatever an earlier configure left in their caches.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

common=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF -DQV_FUZZ=OFF)

echo "== test flavour (ASan + UBSan): build"
cmake -S . -B build/test "${common[@]}" -DQV_SANITIZE=address,undefined -DQV_THREAD_TESTS_ONLY=OFF >/dev/null
cmake --build build/test -j "$jobs"
echo "== test flavour: every test"
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300

echo "== ThreadSanitizer flavour: build the thread tests"
cmake -S . -B build/tsan "${common[@]}" -DQV_SANITIZE=thread -DQV_THREAD_TESTS_ONLY=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target qv_thread_tests
echo "== ThreadSanitizer flavour: the thread tests"
# TSan needs the classic address-space layout on kernels with high mmap randomisation.
setarch "$(uname -m)" -R ctest --test-dir build/tsan -L thread -j "$jobs" --output-on-failure --timeout 300 \
  --no-tests=ignore
