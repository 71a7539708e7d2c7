#!/usr/bin/env bash
# Index build benchmark: builds the release flavour with benchmarks and runs the build
# benchmark on the Debian linux-doc documentation, against Xapian and an SQLite FTS5 table of
# the same documents: build time, peak memory and index size over the text of each, the
# documents and distinct terms each engine holds (the documents must agree), and the peers'
# ratios. Installs the collection (package linux-doc) and the other packages when
# missing. Extra arguments go to the benchmark program (e.g. --benchmark_filter=RuxBuild).
set -euo pipefail
exec bash "$(dirname "$0")/bench_linux_doc.sh" rux_build_bench "$@"
