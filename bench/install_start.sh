#!/bin/sh
# How long the program takes to start for a player with 200 Steam prefixes (copies of a 3 MB
# system.reg as Wine writes it, one of them holding the game's keys at the end): `tlconfig where`
# and the window (drawn off screen, then closed), each
#   - cold: without the cache of what earlier starts learned of the prefixes (every file read),
#   - warm: with it,
#   - with --registry naming the game's file (no search at all), the floor.
# Target: the warm start within 2x of the --registry start. Exit status 1 when it is not met.
#
# Usage: bench/install_start.sh BUILD_DIR [RUNS]
# "Cold" is this program's cache only: the files stay in the system's page cache, which a shared
# machine should not have dropped for it.
set -eu

build=${1:?usage: bench/install_start.sh BUILD_DIR [RUNS]}
runs=${2:-7}
here=$(cd "$(dirname "$0")" && pwd)
tlconfig=$(cd "$build" && pwd)/src/app/tlconfig
fixtures=$here/../tests/fixtures
[ -x "$tlconfig" ] || { echo "no program at $tlconfig: build first" >&2; exit 2; }

root=$(mktemp -d "${TMPDIR:-/tmp}/tlconfig-install-bench-XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export XDG_DATA_HOME="$root/data" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
unset WINEPREFIX STEAM_COMPAT_DATA_PATH WINE_PREFIXES 2>/dev/null || true

compatdata=$HOME/.local/share/Steam/steamapps/compatdata
i=0
while [ $i -lt 200 ]; do
    dir=$compatdata/$((1000000 + i))/pfx
    mkdir -p "$dir/drive_c"
    cp "$fixtures/win64-fresh-system.reg" "$dir/system.reg"
    i=$((i + 1))
done
game=$compatdata/1000199/pfx
cat "$fixtures/win64-tolvane-small-system.reg" >"$game/system.reg"
# Files changed in the last seconds are not cached (their time may not move on the next change).
touch -d '1 hour ago' "$compatdata"/*/pfx/system.reg

now() { date +%s%N; }

# Median of RUNS timings, in milliseconds with one decimal; `prepare` runs before each.
measure() {
    prepare=$1
    shift
    times=
    n=0
    while [ $n -lt "$runs" ]; do
        eval "$prepare"
        start=$(now)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 2; }
        end=$(now)
        times="$times $((end - start))"
        n=$((n + 1))
    done
    echo "$times" | tr ' ' '\n' | grep . | sort -n | awk -v runs="$runs" \
        '{ t[NR] = $1 } END { printf "%.1f", t[int((runs + 1) / 2)] / 1000000 }'
}

cold='rm -rf "$XDG_CACHE_HOME"'
warm=':'
"$tlconfig" where >/dev/null # makes the cache
[ "$("$tlconfig" where | head -n 1)" = "$game/system.reg" ] || { echo "the game's prefix was not chosen" >&2; exit 2; }

shot=$root/shot.png
where_cold=$(measure "$cold" "$tlconfig" where)
where_warm=$(measure "$warm" "$tlconfig" where)
where_floor=$(measure "$warm" "$tlconfig" --registry "$game/system.reg" where)
window_cold=$(measure "$cold" "$tlconfig" --screenshot "$shot")
window_warm=$(measure "$warm" "$tlconfig" --screenshot "$shot")
window_floor=$(measure "$warm" "$tlconfig" --registry "$game/system.reg" --screenshot "$shot")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" 'BEGIN { print (r <= 2.0 ? "met" : "NOT met") }'; }
where_ratio=$(ratio "$where_warm" "$where_floor")
window_ratio=$(ratio "$window_warm" "$window_floor")

echo "200 Steam prefixes, median of $runs runs, wall time in ms"
printf '%-8s %10s %10s %14s   %s\n' "" cold warm "--registry" "warm / --registry (target <= 2x)"
printf '%-8s %10s %10s %14s   %s\n' where "$where_cold" "$where_warm" "$where_floor" \
    "${where_ratio}x ($(verdict "$where_ratio"))"
printf '%-8s %10s %10s %14s   %s\n' window "$window_cold" "$window_warm" "$window_floor" \
    "${window_ratio}x ($(verdict "$window_ratio"))"
[ "$(verdict "$where_ratio")" = met ] && [ "$(verdict "$window_ratio")" = met ]
