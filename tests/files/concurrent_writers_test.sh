#!/bin/bash
# Two programs replacing one file at once, both killed the moment the file is neither the old one nor a new one
# whole, or after a while of writing: after every kill the file is the old or a new one whole, or a new one lies
# whole beside it in a left-over temporary file. $1 is the folder of the built programs; $2, when given, the number
# of rounds of each pair of writers (the figures of each pair are then printed too).
set -uo pipefail
bin=$(realpath "$1")
rounds=${2:-2}
. "$(dirname "$(realpath "$0")")/../../tools/setup.sh"
work=$(mktemp -d)
writers=()
trap 'kill -9 "${writers[@]}" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$cache/test-desktops"
for ((n = 0; ; n++)); do
    exec 8>"$cache/test-desktops/$n.taken"
    flock -n 8 && break
done
unset DISPLAY
LC_ALL=C.UTF-8 open_desktop "$cache/test-desktops/$n" own-frames

# Each writer writes a content of its own size again and again: 2 MB of "a", 3 MB of "b" or of zeros.
old_size=1000000 a_size=2000000 b_size=3000000
fill() { head -c "$2" /dev/zero | tr '\0' "$1"; }
fill o "$old_size" >"$work/old"
fill a "$a_size" >"$work/a.src"
fill b "$b_size" >"$work/b.src"
head -c "$b_size" /dev/zero >"$work/zeros"
sums=$(md5sum <"$work/a.src"; md5sum <"$work/b.src"; md5sum <"$work/zeros")
old_sum=$(md5sum <"$work/old")

writer() {
    local body
    case $1 in
        put-a) body='text = StrFill("a", 2000000)
while 1
    FilePut("target.dat", text)
endwhile' ;;
        put-b) body='text = StrFill("b", 3000000)
while 1
    FilePut("target.dat", text)
endwhile' ;;
        copy-a | copy-b) body="while 1
    FileCopy(\"${1#copy-}.src\", \"target.dat\", 0)
endwhile" ;;
        binary) body='buffer = BinaryAlloc(3000000)
BinaryEodSet(buffer, 3000000)
while 1
    BinaryWrite(buffer, "target.dat")
endwhile' ;;
    esac
    printf 'ErrorMode(@OFF)\n%s\n' "$body" >"$work/$1.tav"
}

whole() { grep -qxF -e "$(md5sum <"$1")" <<<"$sums"; }

# round FIRST SECOND: starts both writers on a fresh old file, and kills both once the file's size is torn, or
# 1.5 seconds after it was first replaced. Prints "torn" when the kill found the target torn, "lost" when nothing
# whole was left of it either.
round() {
    rm -f "$work"/target.dat "$work"/~tav*
    cp "$work/old" "$work/target.dat"
    (cd "$work" && exec "$WINELOADER" "$bin/tavrun.exe" "$1.tav" >/dev/null 2>&1 </dev/null) &
    writers=($!)
    (cd "$work" && exec "$WINELOADER" "$bin/tavrun.exe" "$2.tav" >/dev/null 2>&1 </dev/null) &
    writers+=($!)
    local size started= give_up=$((${EPOCHREALTIME/./} + 120000000)) now
    while :; do
        size=$(stat -c %s "$work/target.dat" 2>/dev/null)
        now=${EPOCHREALTIME/./}
        case $size in
            "" | "$old_size" | "$a_size" | "$b_size") ;;
            *) break ;;
        esac
        [ -n "$started" ] || [ "$size" = "$old_size" ] || started=$now
        [ -z "$started" ] || ((now - started < 1500000)) || break
        ((now < give_up)) || { echo "never written"; break; }
    done
    kill -9 "${writers[@]}" 2>/dev/null
    wait "${writers[@]}" 2>/dev/null
    writers=()
    local target=$work/target.dat
    if [ -f "$target" ] && { whole "$target" || [ "$(md5sum <"$target")" = "$old_sum" ]; }; then return; fi
    echo torn
    for left in "$work"/~tav*~target.dat.tmp; do
        [ -f "$left" ] && whole "$left" && return
    done
    echo lost
}

failures=()
for pair in "put-a put-b" "copy-a copy-b" "put-a copy-b" "binary put-a"; do
    writer ${pair% *}
    writer ${pair#* }
    torn=0 lost=0 never=0
    for ((r = 0; r < rounds; r++)); do
        outcome=$(round $pair)
        [[ $outcome != *torn* ]] || torn=$((torn + 1))
        [[ $outcome != *lost* ]] || lost=$((lost + 1))
        [[ $outcome != *never* ]] || never=$((never + 1))
    done
    [ $# -lt 2 ] || echo "$pair: $rounds kills, $torn at a torn target, $lost lost, $never never written"
    [ "$lost" = 0 ] || failures+=("$pair: $lost of $rounds kills lost the target")
    [ "$never" = 0 ] || failures+=("$pair: $never of $rounds rounds never replaced the target")
done

if [ ${#failures[@]} = 0 ]; then
    echo "1 passed, 0 failed"
else
    printf 'FAILED: %s\n' "${failures[@]}"
    echo "0 passed, 1 failed"
    exit 1
fi
