#!/bin/bash
# DirSize over a link that points to a directory the walk is inside: a loop that a script cannot make. $1 is the
# folder of the built programs.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p top/inner
printf '12345678\n' >top/inner/file.txt
ln -s .. top/inner/up
ln -s ../inner top/inner/self
cat >size.tav <<SCRIPT
Echo(DirSize("Z:${work//\//\\}\\top", 0))
SCRIPT
output=$("$root/tools/run-test" "$bin/tavrun.exe" size.tav 2>/dev/null | tr -d '\r')
if [ "$output" = 9 ]; then
    echo "1 passed, 0 failed"
else
    echo "FAILED: the walk counts each file once and ends; it gave: $output"
    exit 1
fi
