#!/usr/bin/env bash
# Configures one flavour in build/<flavour> with every option it relies on set, whatever an
# earlier configure left in the folder's cache:
#   test      Debug, ASan + UBSan, every test (and the fuzz replay)
#   tsan      Debug, ThreadSanitizer, the thread tests only
#   release   -O2, the programs, every test and the benchmarks
#   windows   cross build with mingw-w64 (cmake/mingw-w64.cmake): the Windows libraries,
#             programs and tests, -O1 without sanitizers; CTest runs the tests under wine64
# Usage: scripts/configure.sh FLAVOUR [more cmake options...]; the options given win, e.g.
#   scripts/configure.sh test -DQV_DEBUG_INFO=-g    (local variables too, for a debugger)
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:?usage: configure.sh test|tsan|release|windows [cmake options...]}
shift
case "$flavour" in
  test) options=(-DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=address,undefined -DQV_THREAD_TESTS_ONLY=OFF -DQV_BUILD_BENCH=OFF -DQV_DEBUG_INFO=-g1) ;;
  tsan) options=(-DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread -DQV_THREAD_TESTS_ONLY=ON -DQV_BUILD_BENCH=OFF -DQV_DEBUG_INFO=-g1) ;;
  release) options=(-DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE= -DQV_THREAD_TESTS_ONLY=OFF -DQV_BUILD_BENCH=ON) ;;
  # The toolchain file is read on the first configure of the folder only.
  windows) options=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE= -DQV_THREAD_TESTS_ONLY=OFF -DQV_BUILD_BENCH=OFF -DQV_DEBUG_INFO=-g0) ;;
  *) echo "configure.sh: no flavour $flavour (test, tsan, release or windows)" >&2; exit 1 ;;
esac
cmake -S . -B "build/$flavour" -G Ninja "${options[@]}" -DQV_BUILD_TESTS=ON -DQV_FUZZ=OFF -DQV_TEST_PCH=ON "$@" >/dev/null
