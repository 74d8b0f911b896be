#!/usr/bin/env bash
# Checks that every C++ file under src/, tests/, fuzz/ and bench/ is laid out
# as .clang-format says. With --fix, rewrites the files that are not.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format-14}
command -v "$clang_format" >/dev/null || { echo "check-format: $clang_format not found (apt-get install clang-format-14)" >&2; exit 1; }

dirs=()
for d in src tests fuzz bench; do [ -d "$d" ] && dirs+=("$d"); done
mapfile -d '' files < <(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
((${#files[@]})) || { echo "check-format: no C++ files found" >&2; exit 1; }

if [ "${1:-}" = --fix ]; then
    "$clang_format" --style=file -i "${files[@]}"
    echo "check-format: formatted ${#files[@]} files"
    exit 0
fi
if ! "$clang_format" --style=file --dry-run --Werror "${files[@]}"; then
    echo "check-format: the files above differ from .clang-format; run tools/check-format.sh --fix" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
