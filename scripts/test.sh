#!/usr/bin/env bash
# Quick start, command two: builds the test flavour (ASan + UBSan) and runs every test,
# then the thread tests again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=address,undefined >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread -DQV_THREAD_TESTS_ONLY=ON >/dev/null
cmake --build build/tsan -j "$jobs"
# TSan needs the classic address-space layout on kernels with high mmap randomisation.
setarch "$(uname -m)" -R ctest --test-dir build/tsan -L thread -j "$jobs" --output-on-failure --timeout 300 \
  --no-tests=ignore
