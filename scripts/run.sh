#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds TLConfig and starts it. Arguments go to the
# program: scripts/run.sh --registry ~/.wine/system.reg
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tlconfig_install_packages

cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTLCONFIG_TESTS=OFF -DTLCONFIG_BENCH=OFF
cmake --build build/app
exec build/app/src/app/tlconfig "$@"
