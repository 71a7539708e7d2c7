#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Safe to run again: it does nothing once every package is there.
set -euo pipefail

QV_DEBIAN_PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpcre3-dev zlib1g-dev libxml2-dev liblbfgs-dev libiodbc2-dev
  libssl3 openssl
  unicode-data tzdata wamerican wamerican-huge libabsl-dev libfst-dev
  libsqlite3-dev
  libstreamvbyte-dev
  libcrypt-dev
  libxapian-dev
  libre2-dev
  libhyperscan-dev
  libexpat1-dev libxml2-utils units locales python3
  libdivsufsort-dev libicu-dev icu-devtools libopencc-dev libopencc-data opencc
  libcurl4-openssl-dev nettle-dev publicsuffix python3-cryptography libhunspell-dev hunspell-en-us libmythes-dev mythes-en-us libstemmer-dev
  nkf libuchardet-dev libexttextcat-dev libcld2-dev libenca-dev wngerman wfrench wspanish witalian
  hunspell-de-de hunspell-ar hunspell-ko
  python3-jieba mecab-ipadic mecab-ipadic-utf8 libmecab-dev fortunes-zh manpages-ja
  hunspell-th hunspell-vi libthai-dev
  wget httrack
  openjdk-17-jdk-headless
  wordnet-base liblingua-stopwords-perl
  html2text lynx
  poppler-utils
  libots-dev libglib2.0-dev
)

missing=()
for p in "${QV_DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Number conversions are tested under a comma-decimal locale.
need_locale() { ! locale -a 2>/dev/null | grep -ix 'de_DE.utf8' >/dev/null; }
if [ ${#missing[@]} -eq 0 ]; then
  need_locale || exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if need_locale; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
