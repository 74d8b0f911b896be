#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need when they are
# missing (Debian 12), checks the code layout, builds the program three times
# (plain, with AddressSanitizer and UndefinedBehaviorSanitizer, and with
# ThreadSanitizer) and runs every test in each build, builds and checks the
# Debian package (installed, run and removed only in CI), and builds and runs
# the fuzz targets with clang. It changes nothing else on the machine.
#
#   tools/test.sh [-v]
#
# Each stage prints a heading when it starts and a result line when it ends;
# its output goes to a log in build/test-logs/, whose last 100 lines are
# shown when the stage fails. With -v (or LYNDRAVEL_VERBOSE=1) everything is
# shown as it comes. The last line counts every test: "tests: N passed,
# M failed, K skipped". A failed stage makes the exit status 1; the stages
# after it still run, except the tests of a build that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

packages=(cmake make g++ pkg-config libsodium-dev clang-14 libclang-rt-14-dev libgtest-dev libvterm-dev util-linux
          groff man-db xxd dpkg-dev lintian file clang-format-14)
presets=(dev asan tsan)

verbose=0
[ "${LYNDRAVEL_VERBOSE:-0}" = 1 ] && verbose=1
for arg in "$@"; do
    case $arg in
        -v | --verbose) verbose=1 ;;
        -h | --help)
            sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"
            exit 0 ;;
        *) echo "usage: tools/test.sh [-v]" >&2; exit 2 ;;
    esac
done

jobs=$(nproc)
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
# What a stage's function reports besides its status: its counts ("passed
# failed skipped") and a few words for the result line.
counts_file=$repo/$logs/.counts
note_file=$repo/$logs/.note

# packages, layout, a build and its tests per preset, package, fuzz build, fuzz run
stage_count=$((2 + 2 * ${#presets[@]} + 3))
stage_no=0
total_passed=0
total_failed=0
total_skipped=0
failed_stages=()
started_all=${EPOCHREALTIME/./}

# Microseconds as "4.2s" or "3m 05s".
duration() {
    local us=$1
    if ((us < 60000000)); then
        printf '%d.%ds' $((us / 1000000)) $((us / 100000 % 10))
    else
        printf '%dm %02ds' $((us / 60000000)) $((us / 1000000 % 60))
    fi
}

# stage <name> <what it runs> <function>: prints the heading, runs the
# function in a subshell that stops at its first failing command with its
# output in the stage's log, prints the result line and adds up the counts;
# stage_ok tells whether it passed. It is never called as a condition (if,
# ||), where bash would ignore set -e inside the function.
stage_ok=1
stage() {
    local name=$1 what=$2 fn=$3 status
    stage_no=$((stage_no + 1))
    local log
    log=$logs/$(printf '%02d' "$stage_no")-${name// /-}.log
    rm -f "$counts_file" "$note_file"
    printf '==> [%d/%d] %s: %s\n' "$stage_no" "$stage_count" "$name" "$what"
    local t0=${EPOCHREALTIME/./}
    set +e
    if ((verbose)); then
        (set -e; "$fn") </dev/null 2>&1 | tee "$log"
        status=${PIPESTATUS[0]}
    else
        (set -e; "$fn") </dev/null >"$log" 2>&1
        status=$?
    fi
    set -e
    local took
    took=$(duration $((${EPOCHREALTIME/./} - t0)))

    local passed=0 failed=0 skipped=0 result=()
    if [ -s "$counts_file" ]; then
        read -r passed failed skipped <"$counts_file"
        result+=("$passed passed, $failed failed, $skipped skipped")
    fi
    # A failure that no test counted (a build, a crash of ctest) counts as one.
    if ((status != 0 && failed == 0)); then failed=1; fi
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    total_skipped=$((total_skipped + skipped))
    [ -s "$note_file" ] && result+=("$(<"$note_file")")
    result+=("$took" "log $log")

    local line
    line=$(printf '%s; ' "${result[@]}")
    if ((status == 0)); then
        echo "    ok: ${line%; }"
        stage_ok=1
        return 0
    fi
    stage_ok=0
    failed_stages+=("$name")
    echo "    FAILED (status $status): ${line%; }"
    if ((!verbose)); then
        echo "---- the last 100 lines of $log ----"
        tail -n 100 "$log"
        echo "---- end of $log ----"
    fi
}

# not_run <name> <why>: the heading and result of a stage that cannot run.
not_run() {
    stage_no=$((stage_no + 1))
    printf '==> [%d/%d] %s\n    not run: %s\n' "$stage_no" "$stage_count" "$1" "$2"
}

# The summary, and the status: 1 when a stage failed.
finish() {
    local took
    took=$(duration $((${EPOCHREALTIME/./} - started_all)))
    rm -f "$counts_file" "$note_file"
    if ((${#failed_stages[@]})); then
        local list
        list=$(printf '%s, ' "${failed_stages[@]}")
        echo "==> ${stage_no} stages in $took; failed: ${list%, }"
    else
        echo "==> ${stage_no} stages in $took, all passed"
    fi
    echo "tests: $total_passed passed, $total_failed failed, $total_skipped skipped"
    ((${#failed_stages[@]} == 0))
}

# ---- what the stages run ----

install_packages() {
    local missing
    missing=$(bash tools/install-missing.sh --missing "${packages[@]}")
    if [ -n "$missing" ]; then
        # shellcheck disable=SC2086 # one name per word
        bash tools/install-missing.sh $missing
        echo "installed $missing" >"$note_file"
    else
        echo "all ${#packages[@]} present" >"$note_file"
    fi
}

# Code layout: every source file as .clang-format says, and includes that
# run downward through the layers only. Both run, each counts as a test.
check_code() {
    local passed=0 failed=0 check
    for check in check-format check-includes; do
        if bash "tools/$check.sh"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    done
    echo "$passed $failed 0" >"$counts_file"
    ((failed == 0))
}

build_preset() {
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
}

# ctest, counted from its JUnit report, where a test that GTEST_SKIP ended
# is skipped (ctest's own summary counts it as passed).
run_ctest() {
    local junit=$repo/$logs/ctest-$preset.xml status=0
    ctest --preset "$preset" -j "$jobs" --output-junit "$junit" || status=$?
    [ -s "$junit" ] && awk '
        function attr(key) {
            if (match($0, key "=\"[0-9]+\"")) v[key] = substr($0, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
        }
        /<testsuite/ { inside = 1 }
        inside { attr("tests"); attr("failures"); attr("disabled"); attr("skipped") }
        inside && />/ {
            skipped = v["skipped"] + v["disabled"]
            print v["tests"] - v["failures"] - skipped, v["failures"] + 0, skipped
            exit
        }' "$junit" >"$counts_file"
    return "$status"
}

# The package: its last line counts its parts.
package_test() {
    local out=$repo/$logs/package-test.out status=0
    bash tools/package-test.sh 2>&1 | tee "$out" || status=$?
    sed -n 's/^package test: \([0-9]*\) passed, \([0-9]*\) failed, \([0-9]*\) skipped$/\1 \2 \3/p' "$out" \
        >"$counts_file"
    sed -n 's/^package test: installed: SKIPPED, /installing it skipped: /p' "$out" >"$note_file"
    return "$status"
}

# ---- the stages ----

stage "Debian packages" "tools/install-missing.sh ${packages[*]}" install_packages
((stage_ok)) || { finish; exit 1; }
stage "code layout" "tools/check-format.sh, tools/check-includes.sh" check_code

for preset in "${presets[@]}"; do
    stage "build $preset" "cmake --preset $preset && cmake --build --preset $preset -j $jobs" build_preset
    if ((stage_ok)); then
        stage "tests $preset" "ctest --preset $preset -j $jobs" run_ctest
    else
        not_run "tests $preset" "its build failed"
    fi
done

stage "package" "tools/package-test.sh" package_test

preset=fuzz
stage "build fuzz" "cmake --preset fuzz && cmake --build --preset fuzz -j $jobs" build_preset
if ((stage_ok)); then
    stage "fuzz" "ctest --preset fuzz -j $jobs" run_ctest
else
    not_run "fuzz" "its build failed"
fi

finish
