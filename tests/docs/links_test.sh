#!/usr/bin/env bash
# The README, the documents and NEWS point only at what is there: every
# relative link leads to a file (and a heading, for an anchor), every path
# of the repository they name exists, every script they name is executable,
# and every preset and test label their commands use is defined.
#
#   tests/docs/links_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
shopt -s nullglob
documents=(README.md NEWS docs/*.md)
failures=0
fail() {
    echo "$1: $2" >&2
    failures=$((failures + 1))
}

# The anchor a Markdown heading gets: lower case, punctuation dropped,
# blanks as hyphens.
slug() { tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'; }
has_heading() {
    local file=$1 anchor=$2
    grep -E '^#+ ' "$file" | sed -E 's/^#+ //' | slug | grep -qxF -- "$anchor"
}

for doc in "${documents[@]}"; do
    [ -f "$doc" ] || { fail "$doc" "missing"; continue; }
    dir=$(dirname "$doc")

    # Relative links: [text](target) and [text](target#anchor).
    while IFS= read -r target; do
        case $target in http://* | https://* | mailto:*) continue ;; esac
        path=${target%%#*}
        anchor=
        [[ $target == *'#'* ]] && anchor=${target#*#}
        file=$doc
        if [ -n "$path" ]; then
            file=$dir/$path
            [ -e "$file" ] || { fail "$doc" "link to a missing file: $target"; continue; }
        fi
        if [ -n "$anchor" ] && ! has_heading "$file" "$anchor"; then
            fail "$doc" "link to a missing heading: $target"
        fi
    done < <(grep -oE '\]\([^) ]+\)' "$doc" | sed -E 's/^\]\(//; s/\)$//')

    # Paths of the repository, named anywhere (prose, backticks, commands).
    while IFS= read -r path; do
        path=${path#./}
        [ -e "$path" ] || { fail "$doc" "names a missing path: $path"; continue; }
        case $path in
            *.sh | .ci/run) [ -x "$path" ] || fail "$doc" "names a script that is not executable: $path" ;;
        esac
    done < <(grep -oE '(^|[^A-Za-z0-9_./-])(\./)?(src|tests|tools|bench|fuzz|docs|man|cmake|\.ci)/[A-Za-z0-9_./-]*[A-Za-z0-9_]' "$doc" |
        sed -E 's/^[^.A-Za-z]//' | sort -u)

    # Presets and test labels that commands use.
    while IFS= read -r preset; do
        grep -qF "\"name\": \"$preset\"" CMakePresets.json || fail "$doc" "no preset named $preset"
    done < <(grep -oE -- '--preset +[a-z]+' "$doc" | awk '{print $2}' | sort -u)
    while IFS= read -r label; do
        grep -rqE --include=CMakeLists.txt --exclude-dir=build --exclude-dir=.git "LABELS +$label( |\$|\))" . || fail "$doc" "no test label $label"
    done < <(grep -oE -- 'ctest [^`]*-L +[a-z0-9]+' "$doc" | awk '{print $NF}' | sort -u)
done

if ((failures)); then
    echo "$failures broken references" >&2
    exit 1
fi
echo "every link, path, script, preset and label the documents name is there"
