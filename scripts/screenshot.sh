#!/usr/bin/env bash
# Renders docs/main-window.png with the program's own drawing code, on a copy of a test
# fixture, without a display. Run it after a change to the main window's look:
#   scripts/screenshot.sh [path/to/tlconfig]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/app/src/app/tlconfig}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp tests/fixtures/win64-tolvane-default-system.reg "$tmp/system.reg"
tl() { "$bin" --registry "$tmp/system.reg" "$@"; }
users='SOFTWARE\Brightmoor Entertainment Company\Tolvane\Users'
tl create Alice "Default User" "Default User" "Default User"
tl activate Alice
tl set "$users\\Default User\\WinSock\\IP" "Server Address" "192.168.1.20"
tl set "$users\\Default User\\Multiplayer" "Character" 3
# Twice the size, so that the picture reads well on a web page.
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 tl --screenshot docs/main-window.png
echo "Wrote docs/main-window.png"
