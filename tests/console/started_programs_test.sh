#!/bin/bash
# A run that starts programs and leaves them running ends as soon as the script does, with its exit code and all of
# its output, whether that goes to a file or through a pipe; what the programs write reaches neither stream. $1 is
# the folder of the built programs.
set -uo pipefail
bin=$1
. "$(dirname "$(realpath "$0")")/../../tools/setup.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0

# All runs share one desktop, so that the last one finds the programs of the first ones.
open_test_desktop

run() {
    printf '%b' "$1" >"$scratch/script.tav"
    LC_ALL=C.UTF-8 run_windows "$bin/tavrun.exe" "Z:${scratch//\//\\}\\script.tav" </dev/null
}

check() {
    if [ "$2" = "$3" ]; then
        passed=$((passed + 1))
    else
        printf '%s: expected:\n%s\nactual:\n%s\n' "$1" "$2" "$3"
        failed=$((failed + 1))
    fi
}

# waits_for_end NAME PID: whether the run ended within 20 seconds.
waits_for_end() {
    for ((tenths = 0; tenths < 200; tenths++)); do
        kill -0 "$2" 2>/dev/null || return 0
        sleep 0.1
    done
    check "$1" "ended within 20 seconds" "still running"
    return 1
}

# The relays pass on exactly what came before the mark, but for the lines that they drop, and nothing after it.
while IFS='|' read -r name input drop expected; do
    relayed=$({ printf "$input"; printf 'MARK\nlater\n'; } | relay_until MARK "$drop" | od -An -c)
    check "relay, $name" "$(printf "$expected" | od -An -c)" "$relayed"
done <<'CASES'
lines|a\nb\n||a\nb\n
no newline at the end|a\nb||a\nb
carriage returns and control characters|a\r\n\001\033[0m\t\377\n||a\r\n\001\033[0m\t\377\n
nothing|||
wine notes dropped|wine: note\nkept wine: \nwine: last|^wine: |kept wine: \n
a mark inside a line|aMARKb\n||aMARKb\n
CASES

# Console programs too: one that writes while the script waits for it, and one that writes after the run has ended.
starts='Run("notepad.exe", "")\nWinWaitExist("~Notepad", 20)
RunWait("cmd.exe", "/c echo from cmd & echo from cmd 1>&2")
Run("cmd.exe", "/c ping -n 3 127.0.0.1 >nul & echo late & echo late 1>&2")
Echo("started")\n'

run "$starts" >"$scratch/file.out" 2>"$scratch/file.err" &
waits_for_end file $! && { wait $!; check "file, exit code" 0 $?; }
{
    run "$starts" 2>"$scratch/pipe.err"
    echo "$?" >"$scratch/pipe.code"
} | cat >"$scratch/pipe.out" &
waits_for_end pipe $! && { wait $!; check "pipe, exit code" 0 "$(<"$scratch/pipe.code")"; }

# From a terminal, which then closes: the program started there stays.
printf 'Run("notepad.exe", "")\nWinWaitExist("~Notepad", 20)\nEcho("started")\n' >"$scratch/terminal.tav"
terminal="Z:${scratch//\//\\}\\terminal.tav"
cat >"$scratch/terminal.sh" <<EOF
. "$root/tools/setup.sh"
LC_ALL=C.UTF-8 run_windows "$bin/tavrun.exe" '$terminal'
EOF
timeout 60 script -qec "bash '$scratch/terminal.sh'" /dev/null </dev/null >"$scratch/terminal.out"
check "terminal, exit code" 0 $?
check "terminal, output" started "$(tr -d '\r' <"$scratch/terminal.out")"

sleep 4 # for the late writers
for way in file pipe; do
    check "$way, output" started "$(<"$scratch/$way.out")"
    check "$way, error" "" "$(<"$scratch/$way.err")"
done

# The three notepads are still open; closing them leaves no window behind.
closes='closed = 0\nwhile WinExist("~Notepad")\nWinClose("~Notepad")\nWinWaitClose("~Notepad", 1)\nclosed = closed + 1
if closed > 5 then break\nendwhile\nEcho(closed)\n'
check "notepads left open" 3 "$(run "$closes")"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
