#!/usr/bin/env bash
# Measures how soon the menu is on the screen, the file operations against
# the tools a user would reach for instead, against the plain cost of writing
# as many bytes, and the data-file conversions against an earlier build of
# the program.
#
#   bench/run.sh [path/to/lyndravel [path/to/earlier/lyndravel]]
#   bench/run.sh --startup [path/to/lyndravel]    # the start-up time only
#
# Without a program it builds the release preset (build/release) first.
# The start-up time is the median of 21 starts to the menu on a
# pseudo-terminal (target: 5 ms), measured by bench/startup_time.cpp with the
# end-to-end tests' harness, which the dev preset builds (build/dev).
# Without an earlier program it builds the previous commit's release binary
# in a temporary worktree of this repository.
# It installs what it needs and lacks (Debian's `time` and `xxd`, and what
# the dev preset builds with), makes a
# file of random bytes (64 MiB; BENCH_MIB changes it) in a scratch directory
# (under BENCH_TMP, else TMPDIR, else /tmp; about 5 GB free are needed) and
# runs every command once to warm up, then BENCH_RUNS times (5), all
# commands taking turns in each round. Standard input and output are never
# a terminal. The menu operations are fed their keys through a pipe.
# Each command starts with no dirty pages (a sync, not timed).
#
# Each operation runs twice a round: in a directory without its earlier
# output ("new": the files it writes are removed first, untimed) and over
# the output of the round before ("again", what a user who enciphers again
# sees). Its write floor is dd writing as many bytes into the same
# directory, the same two ways.
#
# Besides: every operation "again" with the earlier program (what replacing
# a file costs since its writeback starts before the exchange of names);
# sealed enciphering (-s) of the file and back, with this and with the
# earlier program (whose armour may be of the older form: then the newer
# form's size and time are weighed against it), and a key derivation alone
# (sealed enciphering of an empty file), each in a directory of its own; and
# the file encoder with its output on a pseudo-terminal (`script`), as a
# user watching its progress sees it, with this and the earlier program
# ("new" runs, so that the early writeback of a replaced file plays no part).
#
# It prints the processor, a Markdown table of medians (wall clock, CPU time
# and its user and system parts, of all the program's threads), the bytes
# each operation writes, its write
# floor, the ratios to the floor and to the tools, the peak resident memory
# for a 1 MiB and the large input, and then which targets were met.
# Progress goes to stderr.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-5}
mib=${BENCH_MIB:-64}
key="benchmark key"

note() { printf '%s\n' "$*" >&2; }
die() { note "bench: $*"; exit 1; }
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

startup_only=0
if [ "${1:-}" = --startup ]; then
    startup_only=1
    shift
fi

# ---- tools and programs ----
need=(cmake make g++ pkg-config libsodium-dev libgtest-dev libvterm-dev)
[ -x /usr/bin/time ] || need+=(time)
command -v xxd >/dev/null || need+=(xxd)
bash "$here/tools/install-missing.sh" "${need[@]}" >&2

# build_release <source tree>: the release preset, its output shown only
# when it fails.
build_release() {
    local log
    log=$(mktemp)
    if ! (cd "$1" && cmake --preset release && cmake --build --preset release -j "$(nproc)") >"$log" 2>&1; then
        cat "$log" >&2
        die "the release build in $1 failed"
    fi
    rm -f "$log"
}

# The start-up benchmark, built in the dev preset's tree.
build_startup_time() {
    local log
    log=$(mktemp)
    if ! (cd "$here" && cmake --preset dev && cmake --build --preset dev --target startup_time -j "$(nproc)") \
        >"$log" 2>&1; then
        cat "$log" >&2
        die "building the start-up benchmark failed"
    fi
    rm -f "$log"
}

cleanup_dirs=()
cleanup() {
    local d
    for d in "${cleanup_dirs[@]}"; do
        if [ -d "$d/.git" ] || [ -f "$d/.git" ]; then
            git -C "$here" worktree remove --force "$d" >/dev/null 2>&1 || rm -rf "$d"
        else
            rm -rf "$d"
        fi
    done
}
trap cleanup EXIT

if (($# > 0)); then
    bin=$(absolute "$1")
else
    note "building the release preset"
    build_release "$here"
    bin=$here/build/release/lyndravel
fi
[ -x "$bin" ] || die "no program at $bin"

note "building the start-up benchmark (dev preset)"
build_startup_time
startup() { "$here/build/dev/bench/startup_time" "$bin" 21; }
if ((startup_only)); then
    startup
    exit 0
fi

if (($# > 1)); then
    earlier=$(absolute "$2")
    earlier_name=$2
else
    tree=$(mktemp -d "${TMPDIR:-/tmp}/lyndravel-earlier.XXXXXX")
    cleanup_dirs+=("$tree")
    rmdir "$tree"
    note "building the previous commit ($(git -C "$here" rev-parse --short HEAD~1)) in $tree"
    git -C "$here" worktree add --detach "$tree" HEAD~1 >/dev/null 2>&1 || die "cannot check out HEAD~1"
    build_release "$tree"
    earlier=$tree/build/release/lyndravel
    earlier_name="the previous commit ($(git -C "$here" rev-parse --short HEAD~1))"
fi
[ -x "$earlier" ] || die "no earlier program at $earlier"

work=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/lyndravel-bench.XXXXXX")
cleanup_dirs+=("$work")
cd "$work"

# ---- measuring ----
# Wall time and CPU time (user and system) in microseconds and peak resident
# memory in KiB of one run.
last_us=0
last_cpu_us=0
last_user_us=0
last_sys_us=0
last_kib=0
now_us() {
    local t=$EPOCHREALTIME
    echo $((10#${t%.*} * 1000000 + 10#${t#*.}))
}
# measure <stdin text or -> <stdout file> <command...>
measure() {
    local input=$1 output=$2
    shift 2
    sync
    local t0 t1 status=0
    t0=$(now_us)
    if [ "$input" = - ]; then
        /usr/bin/time -f '%M %U %S' -o usage.txt "$@" </dev/null >"$output" || status=$?
    else
        printf '%s' "$input" | /usr/bin/time -f '%M %U %S' -o usage.txt "$@" >"$output" || status=$?
    fi
    t1=$(now_us)
    ((status == 0)) || die "failed ($status): $*"
    last_us=$((t1 - t0))
    local usage
    usage=$(tail -n 1 usage.txt)
    last_kib=${usage%% *}
    last_user_us=$(awk '{printf "%d", $2 * 1e6}' <<<"$usage")
    last_sys_us=$(awk '{printf "%d", $3 * 1e6}' <<<"$usage")
    last_cpu_us=$((last_user_us + last_sys_us))
}
size_of() { stat -c %s "$@" | awk '{s += $1} END {print s + 0}'; }

menu_make=$'5data.bin\rx7'
menu_conv=$'6data.bin\rx7'

# The files each operation writes, removed before its "new" run.
declare -A outputs=([KODFIL]='NEWFILE.$$$ KODET.TXT' [DEKODFIL]='NEWFILE.$$$ out' [MAKEDATA]='data.bin'
                    [CONVDATA]='NEWFILE.$$$ KODET.TXT')

# The commands of one round, in turn. Each operation's write floor follows
# it, then the earlier program's run.
names=()
for op in KODFIL DEKODFIL MAKEDATA CONVDATA; do
    names+=("${op}_new" "floor_${op}_new" "$op" "floor_$op" "earlier_$op")
done
names+=(sealed_KODFIL sealed_DEKODFIL earlier_sealed_KODFIL earlier_sealed_DEKODFIL derive pty_KODFIL
        earlier_pty_KODFIL xxd_p xxd_r od)

declare -A bytes=() times=() cpu=() user=() system=() rss_small=() rss_large=()
# run_op <program> <operation>
run_op() {
    case $2 in
        KODFIL) measure - screen.txt "$1" KODFIL "$key" file ;;
        DEKODFIL) measure - screen.txt "$1" DEKODFIL "$key" out ;;
        MAKEDATA) measure "$menu_make" screen.txt "$1" ;;
        CONVDATA) measure "$menu_conv" screen.txt "$1" ;;
    esac
}
run_one() {
    local name=$1 op
    case $name in
        floor_*_new)
            op=${name#floor_}
            rm -f "$name.zero"
            measure - /dev/null dd if=/dev/zero of="$name.zero" bs=1M count="${bytes[${op%_new}]}" \
                iflag=count_bytes status=none ;;
        floor_*)
            measure - /dev/null dd if=/dev/zero of="$name.zero" bs=1M count="${bytes[${name#floor_}]}" \
                iflag=count_bytes status=none ;;
        earlier_pty_KODFIL)
            rm -f pty/KODET.TXT 'pty/NEWFILE.$$$'
            in_dir pty measure - /dev/null env TERM=xterm script -qec "$(quoted "$earlier" KODFIL "$key" ../file)" \
                /dev/null ;;
        earlier_sealed_KODFIL) in_dir sealed_earlier measure - screen.txt "$earlier" -s KODFIL "$key" ../file ;;
        earlier_sealed_DEKODFIL)
            in_dir sealed_earlier measure - screen.txt "$earlier" DEKODFIL "$key" out
            cmp -s file sealed_earlier/out || die "the earlier sealed DEKODFIL did not give the input back" ;;
        earlier_*) run_op "$earlier" "${name#earlier_}" ;;
        *_new)
            op=${name%_new}
            # shellcheck disable=SC2086 # the list of names is split on purpose
            rm -f ${outputs[$op]}
            run_op "$bin" "$op"
            # shellcheck disable=SC2086
            bytes[$op]=$(size_of ${outputs[$op]}) ;;
        KODFIL | DEKODFIL | MAKEDATA | CONVDATA)
            run_op "$bin" "$name"
            # shellcheck disable=SC2086
            bytes[$name]=$(size_of ${outputs[$name]}) ;;
        sealed_KODFIL)
            in_dir sealed measure - screen.txt "$bin" -s KODFIL "$key" ../file
            bytes[sealed_armour]=$(size_of sealed/KODET.TXT) ;;
        sealed_DEKODFIL)
            in_dir sealed measure - screen.txt "$bin" DEKODFIL "$key" out
            cmp -s file sealed/out || die "sealed DEKODFIL did not give the input back" ;;
        derive) in_dir derive measure - screen.txt "$bin" -s KODFIL "$key" empty ;;
        pty_KODFIL)
            rm -f pty/KODET.TXT 'pty/NEWFILE.$$$'
            in_dir pty measure - /dev/null env TERM=xterm script -qec "$(quoted "$bin" KODFIL "$key" ../file)" /dev/null ;;
        xxd_p) measure - hex xxd -p file ;;
        xxd_r) measure - back xxd -r -p hex ;;
        od) measure - dec od -An -v -tu1 file ;;
    esac
}

# in_dir <directory> <command...>: runs the command there (made if need be).
in_dir() {
    mkdir -p "$work/$1"
    pushd "$work/$1" >/dev/null
    shift
    "$@"
    popd >/dev/null
}
# quoted <words...>: one shell command line, for `script` to run on a
# pseudo-terminal.
quoted() {
    local line="" word
    for word in "$@"; do line+=" $(printf '%q' "$word")"; done
    echo "$line"
}

# One warm-up round and `runs` rounds on a file of `1` MiB; records the
# times (large input only) and the highest peak memory of each command.
rounds() {
    local size=$1 record=$2 round name
    head -c $((size * 1048576)) /dev/urandom >file
    mkdir -p derive && : >derive/empty
    for ((round = 0; round <= runs; round++)); do
        note "  ${size} MiB, round $round of $runs$( ((round)) || echo ' (warm-up)')"
        for name in "${names[@]}"; do
            run_one "$name"
            ((round)) || continue
            if [ "$record" = large ]; then
                times[$name]+="$last_us "
                cpu[$name]+="$last_cpu_us "
                user[$name]+="$last_user_us "
                system[$name]+="$last_sys_us "
                if ((last_kib > ${rss_large[$name]:-0})); then rss_large[$name]=$last_kib; fi
            elif ((last_kib > ${rss_small[$name]:-0})); then
                rss_small[$name]=$last_kib
            fi
        done
        cmp -s file out || die "DEKODFIL did not give the input back"
        cmp -s file back || die "xxd -r did not give the input back"
    done
}

note "program: $bin"
note "earlier program: $earlier"
note "scratch: $work"
# First, while no file operation has left the machine busy writing.
note "start-up: 21 starts to the menu"
startup_line=$(startup)
rounds 1 small
rounds "$mib" large

# ---- report ----
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
declare -A med=() med_cpu=() med_user=() med_sys=()
for name in "${names[@]}"; do
    med[$name]=$(median "${times[$name]}")
    med_cpu[$name]=$(median "${cpu[$name]}")
    med_user[$name]=$(median "${user[$name]}")
    med_sys[$name]=$(median "${system[$name]}")
done

sec() { awk -v us="$1" 'BEGIN {printf "%.3f", us / 1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
mib_of() { awk -v b="$1" 'BEGIN {printf "%.0f", b / 1048576}'; }

cpu_model=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
mount_options=$(findmnt -n -o OPTIONS --target . || true)
discard="without discard"
[[ ",$mount_options," == *,discard,* ]] && discard="with discard (freeing a file's blocks is slow)"
echo "Processor: ${cpu_model} ($(nproc) cores); $(df -T . | awk 'NR == 2 {print $2}') file system mounted ${discard}."
echo "Input: ${mib} MiB of random bytes; medians of ${runs} interleaved runs after a warm-up; $(date -u +%Y-%m-%d)."
echo "\"new\": in a directory without the operation's earlier output; \"again\": replacing it."
echo
echo "| Command | Median (s) | CPU (s) | User (s) | System (s) | Writes (MiB) | Write floor (s) | × floor | × xxd -p | × xxd -r -p | od CPU ÷ its CPU | Peak RSS 1 MiB (KiB) | Peak RSS ${mib} MiB (KiB) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
# row <name> <label> [floor name] [bytes name]
row() {
    local name=$1 label=$2 floor=${3:-} written=${4:-} f="—" fr="—" w="—"
    if [ -n "$floor" ]; then
        f=$(sec "${med[$floor]}")
        fr=$(ratio "${med[$name]}" "${med[$floor]}")
    fi
    [ -n "$written" ] && w=$(mib_of "${bytes[$written]}")
    echo "| $label | $(sec "${med[$name]}") | $(sec "${med_cpu[$name]}") | $(sec "${med_user[$name]}") |" \
         "$(sec "${med_sys[$name]}") | $w | $f | $fr |" \
         "$(ratio "${med[$name]}" "${med[xxd_p]}") | $(ratio "${med[$name]}" "${med[xxd_r]}") |" \
         "$(ratio "${med_cpu[od]}" "${med_cpu[$name]}") | ${rss_small[$name]} | ${rss_large[$name]} |"
}
row KODFIL_new "\`lyndravel KODFIL key file\`, new" floor_KODFIL_new KODFIL
row KODFIL "\`lyndravel KODFIL key file\`, again" floor_KODFIL KODFIL
row earlier_KODFIL "KODFIL, earlier program, again" floor_KODFIL KODFIL
row DEKODFIL_new "\`lyndravel DEKODFIL key out\`, new" floor_DEKODFIL_new DEKODFIL
row DEKODFIL "\`lyndravel DEKODFIL key out\`, again" floor_DEKODFIL DEKODFIL
row earlier_DEKODFIL "DEKODFIL, earlier program, again" floor_DEKODFIL DEKODFIL
row MAKEDATA_new "MAKEDATA (menu 5), new" floor_MAKEDATA_new MAKEDATA
row MAKEDATA "MAKEDATA (menu 5), again" floor_MAKEDATA MAKEDATA
row earlier_MAKEDATA "MAKEDATA, earlier program, again" floor_MAKEDATA MAKEDATA
row CONVDATA_new "CONVDATA (menu 6), new" floor_CONVDATA_new CONVDATA
row CONVDATA "CONVDATA (menu 6), again" floor_CONVDATA CONVDATA
row earlier_CONVDATA "CONVDATA, earlier program, again" floor_CONVDATA CONVDATA
row sealed_KODFIL "\`lyndravel -s KODFIL key file\`, again"
row sealed_DEKODFIL "\`lyndravel DEKODFIL key out\`, sealed, again"
row earlier_sealed_KODFIL "\`-s KODFIL\`, earlier program (the older armour), again"
row earlier_sealed_DEKODFIL "sealed \`DEKODFIL\`, earlier program (the older armour), again"
row derive "key derivation alone (\`-s KODFIL\` of an empty file)"
row pty_KODFIL "\`lyndravel KODFIL key file\`, new, output on a pseudo-terminal"
row earlier_pty_KODFIL "the same, earlier program"
row xxd_p "\`xxd -p file > hex\`"
row xxd_r "\`xxd -r -p hex > back\`"
row od "\`od -An -v -tu1 file > dec\`"

# ---- targets ----
# verdict <a> <b>: "met" when a <= b.
verdict() { awk -v a="$1" -v b="$2" 'BEGIN {print (a <= b) ? "met" : "MISSED"}'; }
echo
echo "Targets (for the runs that replace the earlier output):"
echo "- $startup_line"
echo "- KODFIL at most 1.5 × its write floor: $(ratio "${med[KODFIL]}" "${med[floor_KODFIL]}") × —" \
     "$(verdict "$((med[KODFIL] * 2))" "$((med[floor_KODFIL] * 3))")"
echo "- KODFIL at most 1.5 × xxd -p: $(ratio "${med[KODFIL]}" "${med[xxd_p]}") × —" \
     "$(verdict "$((med[KODFIL] * 2))" "$((med[xxd_p] * 3))")"
echo "- DEKODFIL no slower than xxd -r -p: $(ratio "${med[DEKODFIL]}" "${med[xxd_r]}") × —" \
     "$(verdict "${med[DEKODFIL]}" "${med[xxd_r]}")"
for op in KODFIL DEKODFIL; do
    echo "- $op at least 8 × faster than od in CPU time: $(ratio "${med_cpu[od]}" "${med_cpu[$op]}") × —" \
         "$(verdict "$((med_cpu[$op] * 8))" "${med_cpu[od]}")"
done
for op in MAKEDATA CONVDATA; do
    echo "- $op within 5 % of $earlier_name:" \
         "wall $(ratio "${med[$op]}" "${med[earlier_$op]}") × —" \
         "$(verdict "$((med[$op] * 100))" "$((med[earlier_$op] * 105))");" \
         "CPU $(ratio "${med_cpu[$op]}" "${med_cpu[earlier_$op]}") × —" \
         "$(verdict "$((med_cpu[$op] * 100))" "$((med_cpu[earlier_$op] * 105))")"
done
worst=0
spread=0
for name in KODFIL_new KODFIL DEKODFIL_new DEKODFIL MAKEDATA_new MAKEDATA CONVDATA_new CONVDATA; do
    if ((rss_large[$name] > worst)); then worst=${rss_large[$name]}; fi
    d=$((rss_large[$name] - rss_small[$name]))
    if ((d < 0)); then d=$((-d)); fi
    if ((d > spread)); then spread=$d; fi
done
echo "- peak RSS at most 8 MiB: highest ${worst} KiB — $(verdict "$worst" 8192)"
# Sealed enciphering: within 1.2 × the old cipher's time plus one key
# derivation; its memory the derivation's plus at most 8 MiB, flat.
for op in KODFIL DEKODFIL; do
    budget=$((med[$op] + med[derive]))
    echo "- sealed $op within 1.2 × the old cipher's time plus the derivation:" \
         "$(ratio "${med[sealed_$op]}" "$budget") × — $(verdict "$((med[sealed_$op] * 10))" "$((budget * 12))")"
done
for op in KODFIL DEKODFIL; do
    over=$((rss_large[sealed_$op] - rss_large[derive]))
    d=$((rss_large[sealed_$op] - rss_small[sealed_$op]))
    if ((d < 0)); then d=$((-d)); fi
    echo "- sealed $op peak RSS at most the derivation's + 8 MiB: +${over} KiB — $(verdict "$over" 8192);" \
         "flat from 1 MiB to ${mib} MiB (within 1 MiB): ${d} KiB — $(verdict "$d" 1024)"
done
# The sealed armour's second form: its size against the stream's, and its
# time against the older form's (the earlier program, same run).
stream=$(( mib * 1048576 + 57 + 17 * (mib * 1048576 / 65536 + 1) ))
echo "- sealed KODET.TXT at most 2.1 × the stream (${stream} bytes) plus its fixed lines:" \
     "$(ratio "${bytes[sealed_armour]}" "$stream") × — $(verdict "${bytes[sealed_armour]}" "$((stream * 21 / 10 + 400))")"
for op in KODFIL DEKODFIL; do
    echo "- sealed $op no slower than $earlier_name's (the older armour):" \
         "wall $(ratio "${med[sealed_$op]}" "${med[earlier_sealed_$op]}") × —" \
         "$(verdict "${med[sealed_$op]}" "${med[earlier_sealed_$op]}")"
done
# What the newer features cost against the earlier program.
echo "- progress beside the spinner on a pseudo-terminal, CPU time within 2 % of $earlier_name:" \
     "$(ratio "${med_cpu[pty_KODFIL]}" "${med_cpu[earlier_pty_KODFIL]}") × —" \
     "$(verdict "$((med_cpu[pty_KODFIL] * 100))" "$((med_cpu[earlier_pty_KODFIL] * 102))")"
for op in KODFIL DEKODFIL MAKEDATA CONVDATA; do
    echo "- $op again, against $earlier_name (the early writeback of a replaced file):" \
         "wall $(ratio "${med[$op]}" "${med[earlier_$op]}") ×, CPU $(ratio "${med_cpu[$op]}" "${med_cpu[earlier_$op]}") ×"
done
echo "- peak RSS flat from 1 MiB to ${mib} MiB (within 1 MiB): largest difference ${spread} KiB —" \
     "$(verdict "$spread" 1024)"
