#!/bin/bash
# What the console host tells of a script that fails: the file and line, the error's number and text on standard
# error, then the line itself, and exit code 1; a script that ends well exits with 0. $1 is the folder of the built
# programs.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0

# expect_report NAME SCRIPT EXIT EXPECTED-STANDARD-ERROR
expect_report() {
    local file=$scratch/$1.tav errors code
    printf '%b' "$2" >"$file"
    local windows="Z:${file//\//\\}"
    # With pipefail, the pipeline's status is the host's exit code unless that is 0.
    errors=$("$root/tools/run-test" "$bin/tavrun.exe" "$windows" 2>&1 >/dev/null | tr -d '\r')
    code=$?
    local expected=${4//FILE/$windows}
    if [ "$code" = "$3" ] && [ "$errors" = "$expected" ]; then
        passed=$((passed + 1))
    else
        printf '%s: expected exit %s and:\n%s\nactual exit %s and:\n%s\n' "$1" "$3" "$expected" "$code" "$errors"
        failed=$((failed + 1))
    fi
}

expect_report syntax 'Echo("a")\nx = )\n' 1 'FILE:2: error 3061: Illegal Syntax
x = )'
# An Execute line that fails stops the script; its box names no number.
expect_report execute 'Execute x = 1 / 0\nEcho("after")\n' 1 'FILE:1: error 999: Attempt to divide by zero
Execute x = 1 / 0'
# A script's own error shows its text, and the line that raised it.
expect_report own 'x = 1\nErrorEvent(-2, 7001, "mine")\nEcho("after")\n' 1 'FILE:2: error 7001: mine
ErrorEvent(-2, 7001, "mine")'
expect_report well 'Echo("fine")\nexit\n' 0 ''

# A built-in that shows an error in a box of its own and so ends the script: its text, where the script stopped, and
# the number that the interpreter keeps for it.
mci='Cannot determine the device type from the given filename extension.'
expect_report media 'Echo("a")\nPlayMedia("status zzznosuch mode")\nEcho("after")\n' 1 "FILE:2: error 997: $mci
PlayMedia(\"status zzznosuch mode\")"
expect_report media_in_function '#DefineFunction status()\nreturn PlayMedia("status zzznosuch mode")\n#EndFunction\nx = 1\nstatus()\n' 1 \
    "FILE:5: error 997: $mci
status()"
# An Execute line whose statement reported its error in a box of its own: that error, with the Execute line.
expect_report media_in_execute 'Execute PlayMedia("status zzznosuch mode")\nEcho("after")\n' 1 "FILE:1: error 997: $mci
Execute PlayMedia(\"status zzznosuch mode\")"
expect_report function_in_execute '#DefineFunction half(n)\nreturn n / 0\n#EndFunction\nExecute x = half(1)\n' 1 \
    'FILE:4: error 3062: Attempt to divide by zero
Execute x = half(1)'
# A box that the script went on after is not the statement's; the called script's `exit` showed none.
printf 'exit\n' >"$scratch/quits.tav"
expect_report exit_in_execute "DebugData(\"12: like an error\", \"text\")\nExecute Call(\"Z:$scratch/quits.tav\", \"\")\n" 1 \
    "FILE:2: error 999: 
Execute Call(\"Z:$scratch/quits.tav\", \"\")"
expect_report own_in_execute 'Execute ErrorEvent(-2, 7001, "mine")\nEcho("after")\n' 1 'FILE:1: error 7001: mine
Execute ErrorEvent(-2, 7001, "mine")'
printf 'PlayMedia("status zzznosuch mode")\n' >"$scratch/called.tav"
expect_report media_in_call "Call(\"Z:$scratch/called.tav\", \"\")\nEcho(\"after\")\n" 1 "FILE:1: error 997: $mci
Call(\"Z:$scratch/called.tav\", \"\")"
# An exception that no guard catches: a thread of the fixture DLL writes where nothing is.
expect_report crash 'Echo("a")\nDllCall("dll_fixture.dll", long:"FaultUnguarded")\nEcho("after")\n' 3 \
    'FILE:2: crashed: exception C0000005'
# Where the offset of the statement may be one of a function's body, the line is left out.
expect_report crash_in_function '#DefineFunction crash()\nDllCall("dll_fixture.dll", long:"FaultUnguarded")\n#EndFunction\ncrash()\n' \
    3 'FILE: crashed: exception C0000005'
# An include that only the search path finds is reported under the name it was found by.
mkdir "$scratch/onpath"
printf 'Echo("in lib")\nx = 1 / 0\n' >"$scratch/onpath/tav_on_path.tav"
export WINEPATH="Z:${scratch//\//\\}\\onpath"
expect_report include_on_path 'Echo("a")\n#include "tav_on_path.tav"\nEcho("after")\n' 1 \
    "Z:${scratch//\//\\}\\onpath\\tav_on_path.tav:2: error 3062: Attempt to divide by zero
x = 1 / 0"
unset WINEPATH

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
