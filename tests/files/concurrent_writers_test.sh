#!/bin/bash
# Two programs replacing one file at once, both killed the moment the file is neither the old one nor a new one
# whole, or after a while of writing: after every kill the file is the old or a new one whole, or a new one lies
# whole beside it in a temporary file. In every other round a third program holds the file open for reading, so that
# the writers must write it in place, in turns: a file torn then holds one writer's bytes, never both writers'.
# Without it, neither writer may ever leave the file torn. $1 is the folder of the built programs; $2, when given,
# the number of rounds of each pair of writers, whose figures are then printed.
set -uo pipefail
bin=$(realpath "$1")
rounds=${2:-2}
. "$(dirname "$(realpath "$0")")/../../tools/setup.sh"
work=$(mktemp -d)
started=()
trap 'kill -9 "${started[@]}" 2>/dev/null; rm -rf "$work"' EXIT

open_test_desktop

# Each writer writes a content of its own size again and again: 2 MB of "a", 3 MB of "b" or of zeros.
old_size=1000000 a_size=2000000 b_size=3000000
fill() { head -c "$2" /dev/zero | tr '\0' "$1"; }
fill o "$old_size" >"$work/old"
fill a "$a_size" >"$work/a.src"
fill b "$b_size" >"$work/b.src"
head -c "$b_size" /dev/zero >"$work/zeros"
sums=$(md5sum <"$work/a.src"; md5sum <"$work/b.src"; md5sum <"$work/zeros"; md5sum <"$work/old")

# script NAME [held]: writes NAME.tav. Beside a holder, the writers let others read and write what they write.
script() {
    local body
    case $1 in
        put-a | put-b) body="text = StrFill(\"${1#put-}\", $([ "$1" = put-a ] && echo "$a_size" || echo "$b_size"))
while 1
    FilePut(\"target.dat\", text)
endwhile" ;;
        copy-a | copy-b) body="while 1
    FileCopy(\"${1#copy-}.src\", \"target.dat\", 0)
endwhile" ;;
        binary) body="buffer = BinaryAlloc($b_size)
BinaryEodSet(buffer, $b_size)
while 1
    BinaryWrite(buffer, \"target.dat\")
endwhile" ;;
    esac
    printf 'ErrorMode(@OFF)\n%s\n%s\n' "$([ -z "${2:-}" ] || echo 'IntControl(40, 3, 0, 0, 0)')" "$body" >"$work/$1.tav"
}
cat >"$work/holder.tav" <<'SCRIPT'
IntControl(39, 3, 0, 0, 0)
h = FileOpen("target.dat", "READ")
TimeDelay(600)
SCRIPT

start() {
    (cd "$work" && exec "$WINELOADER" "$bin/tavrun.exe" "$1.tav" >/dev/null 2>&1 </dev/null) &
    started+=($!)
}

whole() { [ -f "$1" ] && grep -qxF -e "$(md5sum <"$1")" <<<"$sums"; }

# round FIRST SECOND [held]: starts both writers on a fresh old file and kills them, and the holder, once the
# file's size is torn or 1.5 seconds after the file was first replaced. Says "torn" when the file was not whole
# then, "mixed" when it held the bytes of both writers, and "lost" when no temporary file beside it was whole.
round() {
    rm -f "$work"/target.dat "$work"/~tav*
    cp "$work/old" "$work/target.dat"
    [ -z "${3:-}" ] || start holder
    start "$1"
    start "$2"
    local size first= now give_up=$((${EPOCHREALTIME/./} + 60000000))
    while :; do
        size=$(stat -c %s "$work/target.dat" 2>/dev/null)
        now=${EPOCHREALTIME/./}
        case $size in
            "" | "$old_size" | "$a_size" | "$b_size") ;;
            *) break ;;
        esac
        [ -n "$first" ] || [ "$size" = "$old_size" ] || first=$now
        [ -z "$first" ] || ((now - first < 1500000)) || break
        ((now < give_up)) || { echo "never written"; break; }
    done
    kill -9 "${started[@]}" 2>/dev/null
    wait "${started[@]}" 2>/dev/null
    started=()
    whole "$work/target.dat" && return
    echo torn
    [ "$(LC_ALL=C tr -s 'ab\0' <"$work/target.dat" | head -c 2 | wc -c)" -lt 2 ] || echo mixed
    for left in "$work"/~tav*~target.dat.tmp; do
        whole "$left" && return
    done
    echo lost
}

failures=()
for pair in "put-a put-b" "copy-a copy-b" "put-a copy-b" "binary put-a"; do
    for held in "" held; do
        torn=0 mixed=0 lost=0 never=0
        for ((r = 0; r < rounds; r += 2)); do
            script ${pair% *} $held
            script ${pair#* } $held
            outcome=$(round $pair $held)
            [[ $outcome != *torn* ]] || torn=$((torn + 1))
            [[ $outcome != *mixed* ]] || mixed=$((mixed + 1))
            [[ $outcome != *lost* ]] || lost=$((lost + 1))
            [[ $outcome != *never* ]] || never=$((never + 1))
        done
        kills=$(((rounds + 1) / 2))
        [ $# -lt 2 ] || echo "$pair${held:+ beside a holder}: $kills kills, $torn at a torn target, $mixed mixed, $lost lost"
        [ "$lost" = 0 ] || failures+=("$pair${held:+ beside a holder}: $lost of $kills kills lost the file")
        [ "$mixed" = 0 ] || failures+=("$pair${held:+ beside a holder}: $mixed of $kills kills found both writers' bytes in it")
        [ -n "$held" ] || [ "$torn" = 0 ] || failures+=("$pair: $torn of $kills kills found the file torn")
        [ "$never" = 0 ] || failures+=("$pair${held:+ beside a holder}: $never rounds never replaced the file")
    done
done

# The next write of the file removes what the killed ones left beside it.
left=$(ls -A "$work" | grep -c '^~tav.*~target\.dat\.tmp$')
printf 'FilePut("target.dat", "done")\n' >"$work/done.tav"
(cd "$work" && run_windows "$bin/tavrun.exe" done.tav >/dev/null 2>&1 </dev/null)
[ "$(cat "$work/target.dat")" = done ] || failures+=("the last write did not replace the file")
still=$(ls -A "$work" | grep -c '^~tav')
[ "$still" = 0 ] || failures+=("$still of $left temporary files left by killed writers are still there")
[ $# -lt 2 ] || echo "the next write removed $((left - still)) of $left temporary files"

if [ ${#failures[@]} = 0 ]; then
    echo "1 passed, 0 failed"
else
    printf 'FAILED: %s\n' "${failures[@]}"
    echo "0 passed, 1 failed"
    exit 1
fi
