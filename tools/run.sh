#!/usr/bin/env bash
# Installs what the build needs if it is missing (Debian 12), builds the
# release preset and starts the program with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for p in cmake make g++; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
exec build/release/lyndravel "$@"
