#!/usr/bin/env bash
# Runs one benchmark program of the release flavour on the Debian linux-doc documentation:
# installs the collection (package linux-doc) and the other packages when missing, builds the
# program and runs it. Usage: bench_linux_doc.sh PROGRAM [arguments of the program...]
set -euo pipefail
cd "$(dirname "$0")/.."
program="$1"
shift
bash scripts/deps.sh
if ! dpkg-query -W -f='${Status}' linux-doc 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: linux-doc"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends linux-doc
fi
bash scripts/configure.sh release
cmake --build build/release --target "$program"
"./build/release/bench/$program" "$@"
