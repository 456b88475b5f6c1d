#!/usr/bin/env bash
# Runs tools/make-release in a checkout and keeps what it wrote in OUT, with
# the build's surroundings given in the environment: the folder, the time
# (FAKETIME_OFFSET, for faketime), the umask (UMASK), the time zone and the
# locale (TZ, LC_ALL).
# usage: build-release.sh CHECKOUT OUT
set -euo pipefail
checkout=$1 out=$2
umask "${UMASK:-022}"
rm -rf "$out"
if [[ -n ${FAKETIME_OFFSET:-} ]]; then
    FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "$FAKETIME_OFFSET" "$checkout/tools/make-release"
else
    "$checkout/tools/make-release"
fi
cp -r "$checkout/dist" "$out"
