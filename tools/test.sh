#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds the program twice (plain and
# with AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test
# in both builds, then builds and runs the fuzz targets with clang.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ clang-14 libclang-rt-14-dev libgtest-dev libvterm-dev util-linux groff man-db xxd
          dpkg-dev lintian file clang-format-14)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc)
for preset in dev asan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

# Fuzzing: clang 14 with libFuzzer and the sanitizers; every target runs for
# a few seconds over its seed corpus (ctest label "fuzz").
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

# The Debian package: built, installed, run, removed and checked by lintian
# (skipped without root, except in CI).
bash tools/package-test.sh

# Code layout: enabled once the tree is formatted.
# bash tools/check-format.sh
