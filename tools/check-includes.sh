#!/usr/bin/env bash
# Checks that includes run downward only: menu -> operations -> formats ->
# console -> files; operations and formats may include cipher, which
# includes nothing of ours but the holder of secrets (files/secret_memory.h);
# anything may include version.h; main.cpp only
# wires the layers together and may include any of them.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
    case "$1" in
    menu) echo 5 ;; operations) echo 4 ;; formats) echo 3 ;; console) echo 2 ;; files) echo 1 ;;
    cipher) echo 0 ;; *) echo -1 ;;
    esac
}

bad=0
while IFS= read -r file; do
    from=$(basename "$(dirname "$file")")
    while IFS= read -r target; do
        [ "$target" = version.h ] && continue
        to=${target%%/*}
        [ "$to" = "$target" ] && continue  # a system header given with quotes
        [ "$(rank "$to")" -ge 0 ] || continue
        [ "$to" = "$from" ] && continue
        ok=0
        if [ "$from" = cipher ] && [ "$target" = files/secret_memory.h ]; then
            ok=1
        elif [ "$to" = cipher ]; then
            [[ "$from" == operations || "$from" == formats ]] && ok=1
        elif [ "$from" != cipher ] && [ "$(rank "$to")" -lt "$(rank "$from")" ]; then
            ok=1
        fi
        if [ "$ok" -eq 0 ]; then
            echo "check-includes: $file includes $target, which runs against the layers" >&2
            bad=1
        fi
    done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
done < <(find src -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

[ "$bad" -eq 0 ] || exit 1
echo "check-includes: every include runs downward"
