#!/usr/bin/env bash
# The sealed armour's second form read by the program as it was before that
# form existed (commit f28bfcb, the last with only the older form): it finds
# no message in it, writes nothing and ends with status 1, so that an
# earlier version never deciphers a sealed armour into garbage.
# Usage: earlier_program_test.sh <repository> <program>
# The earlier program is built once, with the release preset's settings,
# into LYNDRAVEL_EARLIER_DIR (default: a folder beside this build's tree).
# When the repository's history does not hold that commit (a shallow
# clone), the test is skipped (status 77) with a line that says why.
set -euo pipefail
repo=$1
program=$2
commit=f28bfcbba2b1f3f9714ef72bc122c36fabba40b4
cache=${LYNDRAVEL_EARLIER_DIR:-${LYNDRAVEL_BUILD_DIR:?}/earlier-$commit}

fail() {
    echo "earlier program test: $*" >&2
    exit 1
}

if ! git -C "$repo" cat-file -e "$commit^{commit}" 2>/dev/null; then
    echo "earlier program test: skipped: the history does not hold $commit (a shallow clone?)"
    exit 77
fi
earlier=$cache/build/lyndravel
if [ ! -x "$earlier" ]; then
    rm -rf "$cache"
    mkdir -p "$cache/src"
    git -C "$repo" archive "$commit" | tar -x -C "$cache/src"
    (cmake -S "$cache/src" -B "$cache/build" -DCMAKE_BUILD_TYPE=Release -DLYNDRAVEL_TESTS=OFF &&
        cmake --build "$cache/build" -j "$(nproc)" --target lyndravel) >"$cache/build.log" 2>&1 ||
        { tail -n 40 "$cache/build.log" >&2; fail "the earlier program did not build"; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'Et brev til i morgen.\n' >brev.txt
"$program" -s KODFIL noegle brev.txt </dev/null >kodfil.out 2>&1 || fail "KODFIL exited with $?"
grep -q '^LYNSEGL2-ID0$' KODET.TXT || fail "KODET.TXT is not of the second form"
! grep -q '^---' KODET.TXT || fail "a line of KODET.TXT begins with ---"
cp KODET.TXT made.txt

for keyword in DEKODFIL DEKOD; do
    rm -f 'NEWFILE.$$$' ud.txt
    status=0
    if [ "$keyword" = DEKODFIL ]; then
        "$earlier" DEKODFIL noegle ud.txt </dev/null >"$keyword.out" 2>&1 || status=$?
    else
        printf 'noegle\n' | "$earlier" DEKOD >"$keyword.out" 2>&1 || status=$?
    fi
    [ "$status" = 1 ] || fail "$keyword of the earlier program ended with $status"
    grep -q 'Ingen kodet besked i KODET.TXT!!' "$keyword.out" || fail "$keyword: $(cat "$keyword.out")"
    [ ! -e ud.txt ] || fail "$keyword wrote a file"
    [ ! -e 'NEWFILE.$$$' ] || fail "$keyword wrote NEWFILE.\$\$\$"
    cmp -s KODET.TXT made.txt || fail "$keyword changed KODET.TXT"
done
echo "earlier program test: passed"
