#!/usr/bin/env bash
# Checks that every tracked C++ file under src/, tests/, bench/ and fuzz/ is formatted as the root
# .clang-format says: lists the files that are not and fails. `clang-format -i FILE` fixes one.
# Installs clang-format (Debian 12) when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
    source scripts/deps.sh
    tlconfig_install_format_packages
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t listed < <(git ls-files -- {src,tests,bench,fuzz}/'*'.{cpp,h})
else
    mapfile -t listed < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \))
fi
files=()
for file in "${listed[@]}"; do
    [ -f "$file" ] && files+=("$file")  # a file deleted but not yet committed is skipped
done
[ "${#files[@]}" -gt 0 ] || { echo "check-format: no C++ files found" >&2; exit 1; }

# clang-format names each file that differs in its messages ("FILE:LINE:COL: error: ...").
messages=$(printf '%s\0' "${files[@]}" |
    xargs -0 -n 16 -P "$(nproc)" clang-format --dry-run -Werror 2>&1 >/dev/null || true)
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$messages" | sort -u)

if [ "${#unformatted[@]}" -gt 0 ] || grep -q . <<<"$messages"; then
    echo "Not formatted as .clang-format says ($(clang-format --version)):" >&2
    if [ "${#unformatted[@]}" -gt 0 ]; then
        printf '  %s\n' "${unformatted[@]}" >&2
    else
        echo "$messages" >&2
    fi
    echo "See the changes with 'clang-format --dry-run FILE'; make them with 'clang-format -i FILE'." >&2
    exit 1
fi
echo "check-format: every file is formatted"
