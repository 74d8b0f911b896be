#!/usr/bin/env bash
# Quick start: installs what the build needs if it is missing (Debian 12),
# builds the release preset in the repository and starts the program with
# the given arguments in the directory this script was started from, so that
# the files named and the files the program writes are where the user stands.
# Everything before the program's start goes to standard error: build
# progress, and the errors in full when the build fails.
# LYNDRAVEL_BUILD_DIR names another configured build tree of this repository
# to build and run instead (the tests use their own).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${LYNDRAVEL_BUILD_DIR:-$repo/build/release}

(
    cd "$repo"
    bash tools/install-missing.sh cmake make g++ pkg-config libsodium-dev
    if [ -z "${LYNDRAVEL_BUILD_DIR:-}" ]; then
        if [ -f "$build/CMakeCache.txt" ]; then
            # Configured before: the output is shown only when it fails.
            log=$(cmake --preset release 2>&1) || {
                printf '%s\n' "$log"
                exit 1
            }
        else
            cmake --preset release
        fi
    fi
    # Lines that only say a target is up to date are dropped, so a start
    # with nothing to build prints nothing.
    cmake --build "$build" --target lyndravel -j "$(nproc)" 2>&1 |
        { grep --line-buffered -v -E '^(\[ *[0-9]+%\] Built target |Consolidate compiler generated dependencies)' || true; }
) >&2

exec "$build/lyndravel" "$@"
