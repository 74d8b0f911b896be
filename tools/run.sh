#!/usr/bin/env bash
# Installs what the build needs if it is missing (Debian 12), builds the
# release preset and starts the program with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-missing.sh cmake make g++

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
exec build/release/lyndravel "$@"
