#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet
# (with sudo unless run as root); does nothing when all are there. With
# --missing first, only prints the missing ones on one line.
set -euo pipefail

list_only=0
if [ "${1:-}" = --missing ]; then
    list_only=1
    shift
fi
missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((list_only)); then
    echo "${missing[*]}"
    exit 0
fi
((${#missing[@]})) || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
