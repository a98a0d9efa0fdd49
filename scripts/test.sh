#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds TLConfig with its tests and benchmarks, and runs
# every test without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tlconfig_install_packages

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTLCONFIG_WERROR=ON -DTLCONFIG_BENCH=ON
cmake --build build/test
cd build/test
# Every test runs in folders of its own, so they run side by side, one per core.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
