#!/usr/bin/env bash
# The quick-start script started from another directory: it builds in the
# repository (here the test's own build tree, named by LYNDRAVEL_BUILD_DIR)
# and runs the program where it was started, on a file named there, with
# nothing but the program's output on standard output.
# Usage: run_sh_test.sh <repository>
set -euo pipefail
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "run.sh test: $*" >&2
    for f in "$work"/*.err; do [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}

cd "$work"
touch started
printf 'Hej fra en anden mappe\r\n\000\377' >note.bin

[ "$("$repo/tools/run.sh" --version 2>version.err)" = "Lyndravel 8.0U" ] || fail "--version did not print the version alone"
"$repo/tools/run.sh" KODFIL key note.bin </dev/null >kodfil.out 2>kodfil.err || fail "KODFIL exited with $?"
[ "$(head -n 1 kodfil.out)" = "Koder Fil " ] || fail "standard output begins with '$(head -n 1 kodfil.out)'"
head -n 1 KODET.TXT | grep -q '^Kopier ALT fra og med denne linje indtil STOP' || fail "no KODET.TXT here"
[ -f 'NEWFILE.$$$' ] || fail 'no NEWFILE.$$$ here'
"$repo/tools/run.sh" dekodfil key back.bin </dev/null >dekodfil.out 2>dekodfil.err || fail "DEKODFIL exited with $?"
cmp note.bin back.bin || fail "the round trip changed the file"
for f in KODET.TXT 'NEWFILE.$$$' back.bin; do
    [ ! "$repo/$f" -nt started ] || fail "$f was written in the repository"
done
echo "run.sh test: passed"
