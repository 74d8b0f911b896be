#!/usr/bin/env bash
# Measures the file operations against the tools a user would reach for
# instead, and against the plain cost of writing as many bytes.
#
#   bench/run.sh [path/to/lyndravel]
#
# Without an argument it builds the release preset (build/release) first.
# It installs what it needs and lacks (Debian's `time` and `xxd`), makes a
# file of random bytes (64 MiB; BENCH_MIB changes it) in a scratch directory
# (under BENCH_TMP, else TMPDIR, else /tmp; about 4 GB free are needed) and
# runs every command once to warm up, then BENCH_RUNS times (5), all
# commands taking turns in each round. Standard input and output are never
# a terminal. The menu operations are fed their keys through a pipe.
# Each command starts with no dirty pages (a sync, not timed).
#
# It prints a Markdown table of medians: each operation's time (wall clock,
# and CPU time in user and system mode), the bytes it writes, the time dd takes to write that many bytes into the same directory
# (the write floor), the ratios to the floor and to the tools, and the peak
# resident memory for a 1 MiB and the large input. Progress goes to stderr.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-5}
mib=${BENCH_MIB:-64}
key="benchmark key"

note() { printf '%s\n' "$*" >&2; }
die() { note "bench: $*"; exit 1; }

# ---- tools and program ----
need=()
[ -x /usr/bin/time ] || need+=(time)
command -v xxd >/dev/null || need+=(xxd)
if ((${#need[@]})); then
    note "installing ${need[*]}"
    bash "$here/tools/install-missing.sh" "${need[@]}" >&2
fi

if (($# > 0)); then
    bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
    note "building the release preset"
    log=$(mktemp)
    if ! (cd "$here" && cmake --preset release && cmake --build --preset release -j "$(nproc)") >"$log" 2>&1; then
        cat "$log" >&2
        die "the release build failed"
    fi
    rm -f "$log"
    bin=$here/build/release/lyndravel
fi
[ -x "$bin" ] || die "no program at $bin"

work=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/lyndravel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# ---- measuring ----
# Wall time and CPU time (user and system) in microseconds and peak resident
# memory in KiB of one run.
last_us=0
last_cpu_us=0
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
    last_cpu_us=$(awk '{printf "%d", ($2 + $3) * 1e6}' <<<"$usage")
}
size_of() { stat -c %s "$@" | awk '{s += $1} END {print s + 0}'; }

menu_make=$'5data.bin\rx7'
menu_conv=$'6data.bin\rx7'

# The commands of one round, in turn. Each operation's write floor follows it.
names=(KODFIL floor_KODFIL DEKODFIL floor_DEKODFIL MAKEDATA floor_MAKEDATA
       CONVDATA floor_CONVDATA xxd_p xxd_r od)
declare -A bytes=() times=() cpu=() rss_small=() rss_large=()
run_one() {
    case $1 in
        KODFIL)   measure - screen.txt "$bin" KODFIL "$key" file
                  bytes[$1]=$(size_of 'NEWFILE.$$$' KODET.TXT) ;;
        DEKODFIL) measure - screen.txt "$bin" DEKODFIL "$key" out
                  bytes[$1]=$(size_of 'NEWFILE.$$$' out) ;;
        MAKEDATA) measure "$menu_make" screen.txt "$bin"
                  bytes[$1]=$(size_of data.bin) ;;
        CONVDATA) measure "$menu_conv" screen.txt "$bin"
                  bytes[$1]=$(size_of 'NEWFILE.$$$' KODET.TXT) ;;
        floor_*)  measure - /dev/null dd if=/dev/zero of="$1.zero" bs=1M \
                      count="${bytes[${1#floor_}]}" iflag=count_bytes status=none ;;
        xxd_p)    measure - hex xxd -p file ;;
        xxd_r)    measure - back xxd -r -p hex ;;
        od)       measure - dec od -An -v -tu1 file ;;
    esac
}

# One warm-up round and `runs` rounds on a file of `1` MiB; records the
# times (large input only) and the highest peak memory of each command.
rounds() {
    local size=$1 record=$2 round name
    head -c $((size * 1048576)) /dev/urandom >file
    for ((round = 0; round <= runs; round++)); do
        note "  ${size} MiB, round $round of $runs$( ((round)) || echo ' (warm-up)')"
        for name in "${names[@]}"; do
            run_one "$name"
            ((round)) || continue
            if [ "$record" = large ]; then
                times[$name]+="$last_us "
                cpu[$name]+="$last_cpu_us "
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
note "scratch: $work"
rounds 1 small
rounds "$mib" large

# ---- report ----
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
declare -A med=() med_cpu=()
for name in "${names[@]}"; do
    med[$name]=$(median "${times[$name]}")
    med_cpu[$name]=$(median "${cpu[$name]}")
done

sec() { awk -v us="$1" 'BEGIN {printf "%.3f", us / 1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
mib_of() { awk -v b="$1" 'BEGIN {printf "%.0f", b / 1048576}'; }

echo "Input: ${mib} MiB of random bytes; medians of ${runs} interleaved runs after a warm-up;"
echo "$(nproc) cores ($(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)), $(df -T . | awk 'NR == 2 {print $2}') file system, $(date -u +%Y-%m-%d)."
echo
echo "| Command | Median (s) | CPU (s) | Writes (MiB) | Write floor (s) | × floor | × xxd -p | × xxd -r -p | od ÷ it | Peak RSS 1 MiB (KiB) | Peak RSS ${mib} MiB (KiB) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
row() {
    local name=$1 label=$2 f="—" fr="—" w="—"
    if [ -n "${med[floor_$name]:-}" ]; then
        f=$(sec "${med[floor_$name]}")
        fr=$(ratio "${med[$name]}" "${med[floor_$name]}")
        w=$(mib_of "${bytes[$name]}")
    fi
    echo "| $label | $(sec "${med[$name]}") | $(sec "${med_cpu[$name]}") | $w | $f | $fr | $(ratio "${med[$name]}" "${med[xxd_p]}") |" \
         "$(ratio "${med[$name]}" "${med[xxd_r]}") | $(ratio "${med[od]}" "${med[$name]}") |" \
         "${rss_small[$name]} | ${rss_large[$name]} |"
}
row KODFIL "\`lyndravel KODFIL key file\`"
row DEKODFIL "\`lyndravel DEKODFIL key out\`"
row MAKEDATA "MAKEDATA (menu 5)"
row CONVDATA "CONVDATA (menu 6)"
row xxd_p "\`xxd -p file > hex\`"
row xxd_r "\`xxd -r -p hex > back\`"
row od "\`od -An -v -tu1 file > dec\`"

# ---- targets ----
verdict() { awk -v a="$1" -v b="$2" 'BEGIN {print (a <= b) ? "met" : "MISSED"}'; }
echo
echo "Targets:"
echo "- KODFIL at most 1.5 × xxd -p: $(ratio "${med[KODFIL]}" "${med[xxd_p]}") × — $(verdict "${med[KODFIL]}" "$((med[xxd_p] * 3 / 2))")"
echo "- DEKODFIL at most 1.5 × xxd -r -p: $(ratio "${med[DEKODFIL]}" "${med[xxd_r]}") × — $(verdict "${med[DEKODFIL]}" "$((med[xxd_r] * 3 / 2))")"
echo "- KODFIL at least 5 × faster than od: $(ratio "${med[od]}" "${med[KODFIL]}") × — $(verdict "$((med[KODFIL] * 5))" "${med[od]}")"
worst=0
spread=0
for name in KODFIL DEKODFIL MAKEDATA CONVDATA; do
    if ((rss_large[$name] > worst)); then worst=${rss_large[$name]}; fi
    d=$((rss_large[$name] - rss_small[$name]))
    if ((d < 0)); then d=$((-d)); fi
    if ((d > spread)); then spread=$d; fi
done
echo "- peak RSS at most 8 MiB: highest ${worst} KiB — $(verdict "$worst" 8192)"
echo "- peak RSS within 1 MiB for 1 MiB and ${mib} MiB: largest difference ${spread} KiB — $(verdict "$spread" 1024)"
