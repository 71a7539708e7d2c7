#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Safe to run again: it does nothing once every package is there.
set -euo pipefail

QV_DEBIAN_PACKAGES=(
  build-essential cmake ninja-build ccache mold
  libgtest-dev libgmock-dev libbenchmark-dev
  libpcre3-dev zlib1g-dev libxml2-dev liblbfgs-dev libiodbc2-dev
  libssl3 openssl
  unicode-data tzdata wamerican wamerican-huge libabsl-dev libfst-dev
  libsqlite3-dev
  libstreamvbyte-dev
  libxapian-dev
  libre2-dev
  libexpat1-dev libxml2-utils units
)

missing=()
for p in "${QV_DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
