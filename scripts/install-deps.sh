#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing,
# and the German locale that the tests of locale-free numbers run under. dpkg-dev
# gives cpack's Debian package its dependencies (dpkg-shlibdeps).
set -euo pipefail
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in cmake g++ libgtest-dev libcairo2-dev pkg-config fonts-dejavu-core libcli11-dev libgdal-dev gdal-bin clang libclang-rt-14-dev locales \
    poppler-utils python3 python3-dev python3-numpy python3-pytest pybind11-dev python3-matplotlib python3-tqdm librandom123-dev \
    python3-xarray python3-rioxarray python3-dask python3-sklearn \
    libopenmpi-dev openmpi-bin pkgconf dpkg-dev; do
  have "$pkg" || need+=("$pkg")
done
if ((${#need[@]})); then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
# QGIS for the Processing provider's tests, without its recommends (about 125
# packages instead of about 200).
qgis_need=()
for pkg in qgis python3-qgis; do
  have "$pkg" || qgis_need+=("$pkg")
done
if ((${#qgis_need[@]})); then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${qgis_need[@]}"
fi
# de_DE.UTF-8 writes numbers with a decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
