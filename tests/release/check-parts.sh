#!/usr/bin/env bash
# Makes each part of the release on its own (tools/make-release PART) in a
# checkout and checks that each gives the files the whole release gave, the
# same bytes, and no other.
# usage: check-parts.sh CHECKOUT FIRST_DIST
set -euo pipefail
checkout=$1 first=$2
status=0
while IFS='|' read -r part expected; do
    # shellcheck disable=SC2086 # a part of one or more words
    "$checkout/tools/make-release" $part >"$checkout/make-release-part.log" 2>&1 ||
        { cat "$checkout/make-release-part.log"; echo "FAIL: make-release $part"; exit 1; }
    made=$(cd "$checkout/dist" && printf "%s\n" * | grep -vx SHA256SUMS | LC_ALL=C sort | tr '\n' ' ')
    if [[ $made != "$expected " ]]; then
        echo "FAIL: make-release $part made $made, not $expected"
        status=1
    elif ! grep -vxFf "$first/SHA256SUMS" "$checkout/dist/SHA256SUMS"; then
        echo "ok: make-release $part: $expected, the whole release's bytes"
    else
        echo "FAIL: make-release $part: the files above are not the whole release's"
        status=1
    fi
done < <(version=$(sed -n 's/^project(zelk4 VERSION \([0-9.]*\).*/\1/p' "$checkout/CMakeLists.txt")
         cat <<PARTS
web|zelk4-$version-web.zip zelk4-$version.html
debian amd64|zelk4_${version}_amd64.deb
debian arm64 armhf|zelk4_${version}_arm64.deb zelk4_${version}_armhf.deb
windows|zelk4-$version-win32.msi zelk4-$version-win32.zip zelk4-$version-win64.msi zelk4-$version-win64.zip
PARTS
)
exit "$status"
