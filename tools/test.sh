#!/usr/bin/env bash
# Installs what is missing (Debian 12), checks the code layout, builds the
# program three times (plain, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and with ThreadSanitizer) and runs every test
# in each build, builds, installs and removes the Debian package, and builds
# and runs the fuzz targets with clang. The last line sums up the tests that
# ran.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ pkg-config libsodium-dev clang-14 libclang-rt-14-dev libgtest-dev libvterm-dev util-linux
          groff man-db xxd dpkg-dev lintian file clang-format-14)
bash tools/install-missing.sh "${packages[@]}"

jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Code layout: every source file as .clang-format says, and includes that
# run downward through the layers only.
bash tools/check-format.sh
bash tools/check-includes.sh

run_ctest() {
    ctest "$@" 2>&1 | tee -a "$log"
}

for preset in dev asan tsan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    run_ctest --preset "$preset" -j "$jobs"
done

# The Debian package: built, installed, run, removed and checked by lintian
# (skipped without root, except in CI).
bash tools/package-test.sh

# Fuzzing: clang 14 with libFuzzer and the sanitizers; every target runs for
# a few seconds over its seed corpus (ctest label "fuzz").
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
run_ctest --preset fuzz -j "$jobs"

# ctest prints "N% tests passed, F tests failed out of T" for each run.
awk '/tests passed, [0-9]+ tests? failed out of/ { failed += $4; total += $NF }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$log"
