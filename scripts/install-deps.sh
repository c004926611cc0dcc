#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in cmake g++ libgtest-dev libbenchmark-dev libpng-dev libcli11-dev libgdal-dev gdal-bin clang libclang-rt-14-dev valgrind \
    python3 python3-dev python3-numpy python3-pytest pybind11-dev python3-matplotlib python3-tqdm; do
  have "$pkg" || need+=("$pkg")
done
if ((${#need[@]})); then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
