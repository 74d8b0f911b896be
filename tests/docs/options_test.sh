#!/usr/bin/env bash
# The program's options, keywords and menu keys as --help names them are
# the ones the manual page (its synopsis, its options and its menu) and the
# README name, neither more nor fewer.
#
#   tests/docs/options_test.sh SOURCE_DIR PROGRAM
set -euo pipefail
cd "$1"
program=$2
page=man/lyndravel.1
failures=0

help=$("$program" --help)
# The manual page as text: its dashes plain, its font changes gone.
man_text=$(sed -E 's/\\-/-/g; s/\\f[BIRP]//g' "$page")

# Options: a dash or two and letters, standing at the start or after a
# blank, a bracket or a bar.
options() { grep -oE '(^|[][ (|"])--?[A-Za-z][A-Za-z-]*' | sed -E 's/^[^-]//' | sort -u; }
section() { awk -v name="$1" '/^\.SH /{on = ($0 ~ "^\\.SH \"?" name)} on' <<<"$man_text"; }
# The line after each .TP of a section: its items.
items() { section "$1" | awk 'tp {print; tp = 0} /^\.TP/ {tp = 1}'; }

help_options=$(options <<<"$help")
man_options=$( { section SYNOPSIS; items OPTIONS; } | options)
readme_options=$(grep -E '(^|[ `])lyndravel ' README.md | options)

help_keywords=$(grep -oE 'lyndravel \[-s\] [A-Z]+' <<<"$help" | awk '{print $3}' | sort -u)
man_keywords=$(section SYNOPSIS | grep -E '^\.B [A-Z]+$' | awk '{print $2}' | sort -u)
readme_keywords=$(grep -oE '(^|[ `])lyndravel( +-[-a-z]+)* +[A-Z]{3,}' README.md | awk '{print $NF}' | sort -u)

help_keys=$(grep -oE '^  ([0-9]|F1) ' <<<"$help" | tr -d ' ' | sort -u)
man_keys=$(items DESCRIPTION | grep -E '^\.B ([0-9]|F1)$' | awk '{print $2}' | sort -u)
readme_keys=$(grep -oE '^\| ([0-9]|F1) \|' README.md | tr -d '| ' | sort -u)

# same <what> <where> <list> <expected>: the two lists name the same.
same() {
    if [ "$3" != "$4" ]; then
        echo "$1 in $2 differ from --help:" >&2
        comm -23 <(echo "$4") <(echo "$3") | sed 's/^/  only in --help: /' >&2
        comm -13 <(echo "$4") <(echo "$3") | sed "s|^|  only in $2: |" >&2
        failures=$((failures + 1))
    fi
}
[ -n "$help_options" ] && [ -n "$help_keywords" ] && [ -n "$help_keys" ] || {
    echo "--help names no options, keywords or menu keys: $help" >&2
    exit 1
}
same options "$page" "$man_options" "$help_options"
same options README.md "$readme_options" "$help_options"
same keywords "$page" "$man_keywords" "$help_keywords"
same keywords README.md "$readme_keywords" "$help_keywords"
same "menu keys" "$page" "$man_keys" "$help_keys"
same "menu keys" README.md "$readme_keys" "$help_keys"

((failures == 0)) || exit 1
echo "options: $(echo $help_options); keywords: $(echo $help_keywords); menu keys: $(echo $help_keys)"
