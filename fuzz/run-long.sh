#!/usr/bin/env bash
# A long fuzzing session for one target:  fuzz/run-long.sh TARGET [SECONDS]
# Builds the fuzz preset (clang 14), then fuzzes TARGET for SECONDS (default
# 3600) on both cores. New inputs collect in build/fuzz/fuzz/corpus/TARGET
# and are kept for the next session; a failing input is written to
# build/fuzz/fuzz/artifacts/ and can be replayed by passing its path to the
# target's binary, build/fuzz/fuzz/fuzz_TARGET. Further arguments go to
# libFuzzer (for example -max_len=65536).
set -euo pipefail
cd "$(dirname "$0")/.."

targets="armour_reader file_layer armour_writer data_import key_decoder armour_roundtrip transform_roundtrip sealed_stream sealed_armour"
if [ $# -lt 1 ] || ! [[ " $targets " == *" $1 "* ]]; then
    echo "usage: fuzz/run-long.sh TARGET [SECONDS] [libFuzzer options]" >&2
    echo "targets: $targets" >&2
    exit 2
fi
target=$1
seconds=${2:-3600}
shift $(( $# < 2 ? $# : 2 ))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "fuzz_$target"

out=$PWD/build/fuzz/fuzz
mkdir -p "$out/corpus/$target" "$out/artifacts"
workers=$(nproc)
exec "$out/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -fork="$workers" -ignore_crashes=0 -artifact_prefix="$out/artifacts/$target-" "$@" \
    "$out/corpus/$target" "$PWD/fuzz/corpus/$target"
