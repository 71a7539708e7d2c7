#!/usr/bin/env bash
# Runs one Windows program under wine64: CTest's emulator in the Windows flavour
# (cmake/mingw-w64.cmake). The wine prefix lives in the build folder, so a flavour owns its
# own and a fresh one is made on first use. QV_WINE_PREFIX names another one.
# Usage: scripts/wine_run.sh program.exe [arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${QV_WINE_PREFIX:-$root/build/windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No window system: wine must not try to open displays or install gecko/mono.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One program makes the prefix while the others ctest -j starts at once wait for it.
  # wineboot returns before its services have settled: waiting for the wine server to go
  # idle keeps the first service installed in a brand-new prefix from going missing.
  server=$(command -v wineserver || true)
  [ -n "$server" ] || server=/usr/lib/wine/wineserver64
  ( flock 9; [ -f "$WINEPREFIX/system.reg" ] || { "$wine" wineboot --init >/dev/null 2>&1; "$server" -w; } || true ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
