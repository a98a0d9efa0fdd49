#!/usr/bin/env bash
# The checks beyond scripts/test.sh: every test again under the address and undefined-behaviour
# sanitizers (any report fails), then the fuzzers of the registry file and of .reg files for a
# short, bounded time, then the Debian package, built and checked with lintian.
# TLCONFIG_FUZZ_SECONDS (default 45) sets the fuzzing time; TLCONFIG_SANITIZE_BUILD,
# TLCONFIG_FUZZ_BUILD and TLCONFIG_DEB_BUILD the build folders (default build/sanitize,
# build/fuzz and build/deb).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tlconfig_install_packages

# clang and its libFuzzer runtime, for the fuzz target only; the Debian packaging tools.
tlconfig_install_packages clang libclang-rt-14-dev
tlconfig_install_packaging_packages

sanitize_build=${TLCONFIG_SANITIZE_BUILD:-build/sanitize}
fuzz_build=${TLCONFIG_FUZZ_BUILD:-build/fuzz}
repo=$PWD

echo "== Tests under address and undefined-behaviour sanitizers"
cmake -S . -B "$sanitize_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTLCONFIG_SANITIZE=ON \
    -DTLCONFIG_WERROR=ON -DTLCONFIG_BENCH=OFF
cmake --build "$sanitize_build" -j2
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd "$sanitize_build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)

echo "== Fuzzing the registry file parser and writer, and the reader of .reg files"
cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTLCONFIG_FUZZ=ON -DTLCONFIG_TESTS=OFF -DTLCONFIG_BENCH=OFF -DTLCONFIG_WERROR=ON
cmake --build "$fuzz_build" --target hive_fuzz reg_fuzz -j2
# Two thirds of the time for the registry file, the rest for .reg files. New inputs go to a
# scratch folder (the kept corpus is only read); findings land in findings-<target>/.
seconds=${TLCONFIG_FUZZ_SECONDS:-45}
for run in "hive_fuzz corpus $((seconds * 2 / 3))" "reg_fuzz reg_corpus $((seconds - seconds * 2 / 3))"; do
    read -r target corpus time <<<"$run"
    rm -rf "$fuzz_build/$corpus" "$fuzz_build/findings-$target"
    mkdir -p "$fuzz_build/$corpus" "$fuzz_build/findings-$target"
    (cd "$fuzz_build/findings-$target" &&
        timeout $((time + 60)) ../fuzz/"$target" ../"$corpus" "$repo/fuzz/$corpus" \
            -max_total_time="$time" -max_len=65536 -timeout=60 -print_final_stats=1)
done
echo "== The Debian package, built without its tests (they ran above) and checked with lintian"
deb_build=${TLCONFIG_DEB_BUILD:-build/deb}
rm -rf "$deb_build"
mkdir -p "$deb_build/tlconfig"
# A copy of the tree, since dpkg-buildpackage builds in it and writes the package beside it. The
# same folder every time, so that ccache finds its earlier compiles.
tar --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -C "$deb_build/tlconfig" -xf -
[ -d /usr/lib/ccache ] && export PATH=/usr/lib/ccache:$PATH
(cd "$deb_build/tlconfig" && DEB_BUILD_OPTIONS="nocheck parallel=2" dpkg-buildpackage -us -uc -b)
lintian --fail-on error "$deb_build"/tlconfig_*.changes
echo "ci-extra: all passed"
