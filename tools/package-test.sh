#!/usr/bin/env bash
# Builds the Debian package with the package preset, installs it, runs the
# installed program in command-line mode on a small file and checks the round
# trip and the manual page, removes the package again and runs lintian on it.
# Installing needs root: without it the test is skipped, except in CI.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "package test: $*" >&2
    exit 1
}

if [ "$(id -u)" -ne 0 ]; then
    [ "${CI:-}" = true ] && fail "installing the package needs root, and CI must run this test"
    echo "package test: SKIPPED, installing the package needs root (run tools/package-test.sh as root)" >&2
    exit 0
fi
if dpkg-query -W -f='${Status}' lyndravel 2>/dev/null | grep -q "install ok installed"; then
    fail "a lyndravel package is installed already; this test would replace and remove it (apt-get remove lyndravel first)"
fi

# Build the package afresh, so that no earlier .deb can stand in for it.
rm -f build/package/lyndravel_*.deb
cmake --workflow --preset package
debs=(build/package/lyndravel_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one lyndravel_*.deb, found: ${debs[*]}"
deb=$(realpath "${debs[0]}")
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "lyndravel_8.0U_${arch}.deb" ] || fail "unexpected file name $(basename "$deb")"

# The control fields that matter to users of the package manager.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = lyndravel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 8.0U ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Depends | grep -q 'libc6' || fail "Depends was not computed from the binary: '$(field Depends)'"

workdir=$(mktemp -d)
installed=0
cleanup() {
    if [ "$installed" -eq 1 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq lyndravel >/dev/null || dpkg -r lyndravel
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT

# Install as a user would. Minimal images tell dpkg to leave out manual pages
# and documentation; this package's own are let in so that man can find them.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 \
    -o 'Dpkg::Options::=--path-include=/usr/share/man/man1/lyndravel.1.gz' \
    -o 'Dpkg::Options::=--path-include=/usr/share/doc/lyndravel/*' \
    "$deb"
installed=1

[ -x /usr/bin/lyndravel ] || fail "/usr/bin/lyndravel was not installed"
[[ "$(file -L /usr/bin/lyndravel)" == *", stripped"* ]] || fail "the installed program is not stripped"
[ "$(man -w lyndravel)" = /usr/share/man/man1/lyndravel.1.gz ] || fail "man -w lyndravel gives '$(man -w lyndravel 2>&1)'"
[ -f /usr/share/doc/lyndravel/copyright ] || fail "no copyright file"
# The cryptographic library is loaded at run time: when the program links
# it, the package must depend on the package that holds it.
if readelf -d /usr/bin/lyndravel | grep -q 'NEEDED.*libsodium'; then
    field Depends | grep -q 'libsodium' || fail "the program needs libsodium, but Depends is '$(field Depends)'"
fi

# A round trip through the installed program in command-line mode, with no
# keyboard: every byte value, a line of text and a trailing odd byte.
(
    cd "$workdir"
    for ((i = 0; i < 256; i++)); do printf "\\$(printf '%03o' "$i")"; done >sample.bin
    printf 'Lyndravel package test\r\n\377' >>sample.bin
    /usr/bin/lyndravel KODFIL 'package test key' sample.bin </dev/null >kodfil.out 2>&1 ||
        fail "KODFIL exited with $?: $(cat kodfil.out)"
    head -n 1 KODET.TXT | grep -q '^Kopier ALT fra og med denne linje indtil STOP' || fail "KODET.TXT does not begin with its header"
    /usr/bin/lyndravel dekodfil 'package test key' back.bin </dev/null >dekodfil.out 2>&1 ||
        fail "DEKODFIL exited with $?: $(cat dekodfil.out)"
    cmp sample.bin back.bin || fail "the round trip changed the file"
    status=0
    /usr/bin/lyndravel KODFIL 'package test key' missing.bin </dev/null >missing.out 2>&1 || status=$?
    [ "$status" -eq 1 ] || fail "a missing input file gave exit status $status, not 1"
)

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o Dpkg::Use-Pty=0 lyndravel
installed=0
[ ! -e /usr/bin/lyndravel ] || fail "/usr/bin/lyndravel is still there after removing the package"

# lintian must report no error; warnings and notes are shown for the record.
lintian --fail-on error --display-info "$deb"
echo "package test: passed ($(basename "$deb"))"
