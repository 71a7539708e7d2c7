#!/usr/bin/env bash
# The Windows job: cross-builds the Windows flavour with mingw-w64 (scripts/configure.sh
# windows) and runs its tests under wine64 (scripts/wine_run.sh is CTest's emulator). It
# installs the compiler and wine when they are missing; the Linux flavours need neither.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QV_JOBS:-$(nproc)}

packages=(g++-mingw-w64-x86-64-posix wine64)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== windows flavour (mingw-w64): build"
bash scripts/configure.sh windows
cmake --build build/windows -j "$jobs"
echo "== windows flavour: every test under wine64"
# A flavour that registered no test would pass vacuously: that fails too.
ctest --test-dir build/windows -j "$jobs" --output-on-failure --timeout 300 --no-tests=error
