#!/bin/bash
# The example that drives notepad runs as a user would run it, and says what it should.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
script=$root/examples/notepad.tav
output=$("$root/tools/run-test" "$bin/tavrun.exe" "Z:${script//\//\\}" 2>/dev/null | tr -d '\r')
expected=$'notepad holds: Hello from TAV\nplaced at: 0,0,500,500\nclosed'
if [ "$output" = "$expected" ]; then
    echo "1 passed, 0 failed"
else
    printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$output"
    echo "0 passed, 1 failed"
    exit 1
fi
