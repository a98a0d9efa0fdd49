#!/usr/bin/env bash
# The checks beyond scripts/test.sh: every test again under the address and undefined-behaviour
# sanitizers (any report fails), then the registry file fuzzer for a short, bounded time.
# TLCONFIG_FUZZ_SECONDS (default 45) sets the fuzzing time; TLCONFIG_SANITIZE_BUILD and
# TLCONFIG_FUZZ_BUILD the build folders (default build/sanitize and build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tlconfig_install_packages

# clang and its libFuzzer runtime, for the fuzz target only.
fuzz_packages=(clang libclang-rt-14-dev)
missing=()
for package in "${fuzz_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    tlconfig_as_root apt-get update
    tlconfig_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

sanitize_build=${TLCONFIG_SANITIZE_BUILD:-build/sanitize}
fuzz_build=${TLCONFIG_FUZZ_BUILD:-build/fuzz}
fuzz_corpus=$PWD/fuzz/corpus

echo "== Tests under address and undefined-behaviour sanitizers"
cmake -S . -B "$sanitize_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTLCONFIG_SANITIZE=ON \
    -DTLCONFIG_BENCH=OFF
cmake --build "$sanitize_build" -j2
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd "$sanitize_build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)

echo "== Fuzzing the registry file parser and writer"
cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTLCONFIG_FUZZ=ON -DTLCONFIG_TESTS=OFF -DTLCONFIG_BENCH=OFF
cmake --build "$fuzz_build" --target hive_fuzz -j2
# New inputs go to a scratch folder; the kept corpus is only read. Findings land in findings/.
rm -rf "$fuzz_build/corpus" "$fuzz_build/findings"
mkdir -p "$fuzz_build/corpus" "$fuzz_build/findings"
seconds=${TLCONFIG_FUZZ_SECONDS:-45}
(cd "$fuzz_build/findings" &&
    timeout $((seconds + 60)) ../fuzz/hive_fuzz ../corpus "$fuzz_corpus" \
        -max_total_time="$seconds" -max_len=65536 -timeout=60 -print_final_stats=1)
echo "ci-extra: all passed"
