#!/usr/bin/env bash
# Builds the Debian package with the package preset and checks it in two
# parts. The first changes nothing on this machine: the control fields, then
# the package unpacked into a temporary root (dpkg-deb -x), where the program
# must be stripped and give a file back through command-line mode, man must
# find and render its manual page, the copyright file and NEWS must be there,
# and lintian. The second installs the package, runs the installed program and
# removes the package again; it runs only in CI (CI=true) and where no
# lyndravel package is installed, and is skipped elsewhere, saying why.
# The last line counts the parts: "package test: N passed, M failed, K skipped".
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "package test: $*" >&2
    exit 1
}

arch=$(dpkg --print-architecture)
deb=$PWD/build/package/lyndravel_8.0U_${arch}.deb

# round_trip <program> <directory>: every byte value, a line of text and a
# trailing odd byte through KODFIL and DEKODFIL with no keyboard, and a
# missing input file, which must end with status 1.
round_trip() {
    local program=$1
    cd "$2"
    for ((i = 0; i < 256; i++)); do printf "\\$(printf '%03o' "$i")"; done >sample.bin
    printf 'Lyndravel package test\r\n\377' >>sample.bin
    "$program" KODFIL 'package test key' sample.bin </dev/null >kodfil.out 2>&1 ||
        fail "KODFIL exited with $?: $(cat kodfil.out)"
    head -n 1 KODET.TXT | grep -q '^Kopier ALT fra og med denne linje indtil STOP' ||
        fail "KODET.TXT does not begin with its header"
    "$program" dekodfil 'package test key' back.bin </dev/null >dekodfil.out 2>&1 ||
        fail "DEKODFIL exited with $?: $(cat dekodfil.out)"
    cmp sample.bin back.bin || fail "the round trip changed the file"
    local status=0
    "$program" KODFIL 'package test key' missing.bin </dev/null >missing.out 2>&1 || status=$?
    [ "$status" -eq 1 ] || fail "a missing input file gave exit status $status, not 1"
}

# ---- the package, unpacked ----
unpacked() {
    # Built afresh, so that no earlier .deb can stand in for it.
    rm -f build/package/lyndravel_*.deb
    cmake --workflow --preset package
    local debs=(build/package/lyndravel_*.deb)
    [ "${#debs[@]}" -eq 1 ] && [ "$PWD/${debs[0]}" = "$deb" ] ||
        fail "expected $(basename "$deb"), found: ${debs[*]}"

    # The control fields that matter to users of the package manager.
    field() { dpkg-deb --field "$deb" "$1"; }
    [ "$(field Package)" = lyndravel ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = 8.0U ] || fail "Version is '$(field Version)'"
    [ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
    [ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    field Depends | grep -q 'libc6' || fail "Depends was not computed from the binary: '$(field Depends)'"

    # Not local: the trap runs after the function has returned.
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root/fs"
    local program=$root/fs/usr/bin/lyndravel page=$root/fs/usr/share/man/man1/lyndravel.1.gz
    [ -x "$program" ] || fail "the package holds no /usr/bin/lyndravel"
    [[ "$(file -L "$program")" == *", stripped"* ]] || fail "the packaged program is not stripped"
    [ -f "$root/fs/usr/share/doc/lyndravel/copyright" ] || fail "no copyright file"
    [ -f "$root/fs/usr/share/doc/lyndravel/NEWS.gz" ] || fail "no compressed NEWS"
    # The cryptographic library is loaded at run time: when the program links
    # it, the package must depend on the package that holds it.
    if readelf -d "$program" | grep -q 'NEEDED.*libsodium'; then
        field Depends | grep -q 'libsodium' || fail "the program needs libsodium, but Depends is '$(field Depends)'"
    fi
    mkdir "$root/work"
    (round_trip "$program" "$root/work")

    # The manual page, found by man where the package puts it and rendered
    # without a warning.
    [ -f "$page" ] || fail "the package holds no compressed manual page"
    [ "$(MANPATH=$root/fs/usr/share/man man -w lyndravel)" = "$page" ] ||
        fail "man -w lyndravel gives '$(MANPATH=$root/fs/usr/share/man man -w lyndravel 2>&1)'"
    MANWIDTH=80 man -l "$page" >"$root/page.txt" 2>"$root/page.err" || fail "man -l failed: $(cat "$root/page.err")"
    [ ! -s "$root/page.err" ] || fail "man -l warns: $(cat "$root/page.err")"
    grep -q 'encipher messages and files' "$root/page.txt" || fail "the rendered manual page lacks its NAME line"

    # lintian must report no error; warnings and notes are shown for the record.
    lintian --fail-on error --display-info "$deb"
}

# ---- the package, installed (CI only) ----
installed_skip_reason() {
    if [ "${CI:-}" != true ]; then
        echo "it would change this machine's packages, so it runs only in CI (CI=true)"
    elif dpkg-query -W -f='${Status}' lyndravel 2>/dev/null | grep -q "install ok installed"; then
        echo "a lyndravel package is installed here, and is left as it is"
    elif [ ! -f "$deb" ]; then
        echo "there is no package to install"
    fi
}

installed() {
    # Nothing here is local: the trap runs after the function has returned.
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo -n true 2>/dev/null || fail "installing the package needs root or sudo without a password"
        as_root=(sudo -n)
    fi
    apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o Dpkg::Use-Pty=0
         -o DPkg::Lock::Timeout=600)
    work=$(mktemp -d)
    is_installed=0
    cleanup() {
        if [ "$is_installed" -eq 1 ]; then "${apt[@]}" remove lyndravel >/dev/null || "${as_root[@]}" dpkg -r lyndravel; fi
        rm -rf "$work"
    }
    trap cleanup EXIT

    # Install as a user would. Minimal images tell dpkg to leave out manual
    # pages and documentation; this package's own are let in so that man
    # can find them.
    "${apt[@]}" -o 'Dpkg::Options::=--path-include=/usr/share/man/man1/lyndravel.1.gz' \
        -o 'Dpkg::Options::=--path-include=/usr/share/doc/lyndravel/*' install "$deb"
    is_installed=1

    [ -x /usr/bin/lyndravel ] || fail "/usr/bin/lyndravel was not installed"
    [ "$(man -w lyndravel)" = /usr/share/man/man1/lyndravel.1.gz ] ||
        fail "man -w lyndravel gives '$(man -w lyndravel 2>&1)'"
    [ -f /usr/share/doc/lyndravel/copyright ] || fail "no copyright file"
    (round_trip /usr/bin/lyndravel "$work")

    "${apt[@]}" remove lyndravel
    is_installed=0
    [ ! -e /usr/bin/lyndravel ] || fail "/usr/bin/lyndravel is still there after removing the package"
}

passed=0
failed=0
skipped=0
# part <name> <function>: runs it in a subshell that stops at its first
# failing command, and counts it.
part() {
    local status
    set +e
    (set -e; "$2")
    status=$?
    set -e
    if ((status == 0)); then
        echo "package test: $1: passed"
        passed=$((passed + 1))
    else
        echo "package test: $1: FAILED"
        failed=$((failed + 1))
    fi
}

part "unpacked" unpacked
reason=$(installed_skip_reason)
if [ -n "$reason" ]; then
    echo "package test: installed: SKIPPED, $reason"
    skipped=$((skipped + 1))
else
    part "installed" installed
fi
echo "package test: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
