#!/usr/bin/env bash
# Builds the web app as another release would be: from a copy of the
# checkout with another version, and another version text in the start log,
# with the release's toolchain and configuration. It is WORK/zelk4-web.zip.
# usage: build-other-web.sh CHECKOUT WORK VERSION VERSION_TEXT
set -euo pipefail
checkout=$1 work=$2 version=$3 text=$4
rm -rf "$work"
mkdir -p "$work/source"
tar -C "$checkout" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$work/source" -xf -
sed -i "s/^project(zelk4 VERSION [0-9.]*/project(zelk4 VERSION $version/" "$work/source/CMakeLists.txt"
sed -i "s/^#define ZELK4_VERS .*/#define ZELK4_VERS \"$text\"/" "$work/source/src/model/texts.h"
if ! grep -q "VERSION $version " "$work/source/CMakeLists.txt" || ! grep -q "\"$text\"" "$work/source/src/model/texts.h"; then
    echo "FAIL: the copy's version is not $version, \"$text\""
    exit 1
fi
cmake -S "$work/source" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/source/cmake/wasm32-emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DZELK4_BENCHMARKS=OFF
cmake --build "$work/build" --target app
cp "$work/build/src/web/zelk4-web.zip" "$work/zelk4-web.zip"
