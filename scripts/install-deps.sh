#!/usr/bin/env bash
# Installs the Debian packages that are missing, in one of two sets:
#   bash scripts/install-deps.sh --programs   what terrastab-ops needs to build and run
#                                             (the README's first map)
#   bash scripts/install-deps.sh              everything the build and the tests need:
#                                             the programs' set, then the Python package,
#                                             terrastab-mpi, QGIS, the sanitizers' and
#                                             fuzzers' clang, the test tools, and the
#                                             German locale that the tests of
#                                             locale-free numbers run under.
# dpkg-dev gives cpack's Debian package its dependencies (dpkg-shlibdeps).
set -euo pipefail
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
updated=0
# install [apt-get options --] PACKAGE...: the missing ones, with one update per run.
install() {
  local options=()
  if [ "${1:-}" = "--no-install-recommends" ]; then options+=("$1"); shift; fi
  local need=()
  for pkg in "$@"; do
    have "$pkg" || need+=("$pkg")
  done
  ((${#need[@]})) || return 0
  if [ "$updated" -eq 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${options[@]}" "${need[@]}"
}

# The programs: compilers, CLI11, cairo with the fonts maps are drawn with, GDAL,
# Random123. GDAL's recommends (its drivers' data, proj-bin, ...) are not needed to build.
install --no-install-recommends cmake g++ make pkg-config libcli11-dev libcairo2-dev fonts-dejavu-core libgdal-dev \
  librandom123-dev
if [ "${1:-}" = "--programs" ]; then
  exit 0
fi

install libgtest-dev gdal-bin clang libclang-rt-14-dev locales poppler-utils \
  python3 python3-dev python3-numpy python3-pytest pybind11-dev python3-matplotlib python3-tqdm \
  python3-xarray python3-rioxarray python3-dask python3-sklearn \
  libopenmpi-dev openmpi-bin pkgconf dpkg-dev
# QGIS for the Processing provider's tests, without its recommends (about 125
# packages instead of about 200).
install --no-install-recommends qgis python3-qgis
# de_DE.UTF-8 writes numbers with a decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
