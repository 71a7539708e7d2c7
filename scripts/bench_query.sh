#!/usr/bin/env bash
# Query latency benchmark: builds the release flavour with benchmarks and runs the query
# benchmark on the Debian linux-doc documentation, against Xapian and SQLite FTS5. Installs
# the collection (package linux-doc) and the other packages when missing. Extra arguments go
# to the benchmark program (e.g. --docs=3000 --rounds=20 --benchmark_filter=phrase).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if ! dpkg-query -W -f='${Status}' linux-doc 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: linux-doc"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends linux-doc
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON >/dev/null
cmake --build build/release --target query_latency_bench
./build/release/bench/query_latency_bench "$@"
