#!/bin/bash
# What a host or extender author gets from an install: each public header compiles alone, twice over, found through
# the headers' own folder and nothing else of the repository.
set -uo pipefail
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prefix"
cp -r "$root/include/tav" "$work/prefix/"

status=0
for header in "$root"/include/tav/*.h; do
    name=$(basename "$header")
    printf '#include <tav/%s>\n#include <tav/%s>\n' "$name" "$name" >"$work/use.cpp"
    if ! (cd "$work" && i686-w64-mingw32-g++ -std=c++20 -fsyntax-only -I prefix use.cpp 2>errors); then
        echo "tav/$name does not compile alone:"
        cat "$work/errors"
        status=1
    fi
done
exit $status
