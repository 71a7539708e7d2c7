#!/usr/bin/env bash
# Query latency benchmark: builds the release flavour with benchmarks and runs the query
# benchmark on the Debian linux-doc documentation, against Xapian and SQLite FTS5. Installs
# the collection (package linux-doc) and the other packages when missing. Extra arguments go
# to the benchmark program (e.g. --docs=3000 --rounds=20 --benchmark_filter=phrase).
set -euo pipefail
exec bash "$(dirname "$0")/bench_linux_doc.sh" query_latency_bench "$@"
