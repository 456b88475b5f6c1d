#!/usr/bin/env bash
# Builds the release a second time, from a copy of the checkout in another
# folder, a day later by the clock, under another umask, time zone and
# locale, and compares its SHA256SUMS with the first build's. Where they
# differ, shows diffoscope's report on the first artefact that differs.
# usage: reproducible.sh CHECKOUT FIRST_DIST COPY SECOND_DIST
set -euo pipefail
checkout=$1 first=$2 copy=$3 second=$4
here=$(dirname "$0")

rm -rf "$copy"
mkdir -p "$copy"
# Everything but what builds write, uncommitted changes and all.
tar -C "$checkout" --exclude=./build --exclude=./dist -cf - . | tar -C "$copy" -xf -
FAKETIME_OFFSET=+1d UMASK=077 TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 \
    "$here/build-release.sh" "$copy" "$second"

if cmp -s "$first/SHA256SUMS" "$second/SHA256SUMS"; then
    echo "ok: the second build, in $copy, gave the same bytes:"
    cat "$second/SHA256SUMS"
    exit 0
fi
diff "$first/SHA256SUMS" "$second/SHA256SUMS" || true
while read -r _ name; do
    if ! cmp -s "$first/$name" "$second/$name"; then
        echo "FAIL: $name differs between the two builds; diffoscope:"
        diffoscope --no-progress --max-report-size 200000 "$first/$name" "$second/$name" || true
        exit 1
    fi
done <"$first/SHA256SUMS"
echo "FAIL: SHA256SUMS differ, though every artefact is the same"
exit 1
