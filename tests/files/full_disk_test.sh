#!/bin/bash
# Writers on a full disk: every built-in that replaces, extends or makes a file is made to fail on a 1 MiB file
# system, and must report it while leaving an old file byte for byte as it was, an extended one at its old length,
# and nothing where there was nothing. $1 is the folder of the built programs. Skipped (exit 77) where no file
# system can be mounted.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
small=$work/small
mkdir "$small"
trap 'umount "$small" 2>/dev/null; rm -rf "$work"' EXIT
if ! mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
    echo "SKIPPED: a small file system cannot be mounted here"
    exit 77
fi

# 400 KB taken; each old file is a short text of its own.
head -c 409600 /dev/zero >"$small/filler"
for name in put putw binary array csv map copy near move append extended lines moved; do
    printf 'old %s\r\n' "$name" >"$small/$name.txt"
done
head -c 307200 /dev/urandom >"$small/near.txt"
cp -a "$small" "$work/before"
rm "$work/before/filler"
# Sources on the larger disk: 3 MB, and 500 KB, which fits beside the 300 KB target only once that is gone.
head -c 3145728 /dev/urandom >"$work/big.src"
head -c 512000 /dev/urandom >"$work/mid.src"
# A move to the small disk that fits, over an old file.
printf 'moved in' >"$work/small.src"
source_sum=$(md5sum <"$work/big.src")
mid_sum=$(md5sum <"$work/mid.src")

z() { printf 'Z:%s' "${1//\//\\}"; }
t=$(z "$small")
w=$(z "$work")
cat >"$work/writers.tav" <<SCRIPT
ErrorMode(@OFF)
big = StrFill("x", 3145728)
buffer = BinaryAlloc(3145728)
BinaryEodSet(buffer, 3145728)
lines = ArrDimension(3072)
table = ArrDimension(1536, 2)
entries = MapCreate()
for i = 0 to 3071
    lines[i] = StrFill("l", 1022)
    entries["key":i] = StrFill("v", 1016)
next
for i = 0 to 1535
    table[i, 0] = StrFill("c", 1020)
    table[i, 1] = StrFill("d", 1020)
next
FileMove("$w\\small.src", "$t\\moved.txt", 0)
Echo("FileMove that fits " : LastError() : " " : FileExist("$w\\small.src") : " " : FileGet("$t\\moved.txt"))
FilePut("$t\\put.txt", big)
Echo("FilePut " : LastError())
FilePutW("$t\\putw.txt", StrFill("y", 1572864))
Echo("FilePutW " : LastError())
BinaryWrite(buffer, "$t\\binary.txt")
Echo("BinaryWrite " : LastError())
ArrayFilePut("$t\\array.txt", lines)
Echo("ArrayFilePut " : LastError())
ArrayFilePutCsv("$t\\csv.txt", table)
Echo("ArrayFilePutCsv " : LastError())
MapFilePutCsv("$t\\map.txt", entries)
Echo("MapFilePutCsv " : LastError())
FileCopy("$w\\big.src", "$t\\copy.txt", 0)
Echo("FileCopy " : LastError())
FileCopy("$w\\mid.src", "$t\\near.txt", 0)
Echo("FileCopy beside " : LastError())
FileMove("$w\\big.src", "$t\\move.txt", 0)
Echo("FileMove " : LastError())
FileMove("$w\\mid.src", "$t\\near.txt", 0)
Echo("FileMove beside " : LastError())
FileAppend("$w\\big.src", "$t\\append.txt")
Echo("FileAppend " : LastError())
BinaryWriteEx(buffer, 0, "$t\\extended.txt", "12", 3145728)
Echo("BinaryWriteEx " : LastError())
BinaryWriteEx(0, 0, "$t\\extended.txt", "3145728", -1)
Echo("BinaryWriteEx length " : LastError())
FilePut("$t\\new1.txt", big)
Echo("new FilePut " : LastError())
BinaryWrite(buffer, "$t\\new2.txt")
Echo("new BinaryWrite " : LastError())
ArrayFilePut("$t\\new3.txt", lines)
Echo("new ArrayFilePut " : LastError())
FileCopy("$w\\big.src", "$t\\new4.txt", 0)
Echo("new FileCopy " : LastError())
BinaryWriteEx(buffer, 0, "$t\\new5.txt", "0", 3145728)
Echo("new BinaryWriteEx " : LastError())
SCRIPT
# FileWrite's error ends the script, so it has a script of its own.
cat >"$work/lines.tav" <<SCRIPT
file = FileOpen("$t\\lines.txt", "APPEND")
FileWrite(file, "new line")
FileWrite(file, StrFill("z", 3145728))
SCRIPT

expected="FileMove that fits 0 0 moved in
FilePut 1802
FilePutW 1802
BinaryWrite 1613
ArrayFilePut 1802
ArrayFilePutCsv 1802
MapFilePutCsv 1802
FileCopy 1404
FileCopy beside 1008
FileMove 1405
FileMove beside 1003
FileAppend 1406
BinaryWriteEx 1613
BinaryWriteEx length 1613
new FilePut 1802
new BinaryWrite 1613
new ArrayFilePut 1802
new FileCopy 1404
new BinaryWriteEx 1613"

failures=0
fail() {
    echo "FAILED: $1"
    failures=$((failures + 1))
}

cd "$work"
output=$("$root/tools/run-test" "$bin/tavrun.exe" writers.tav 2>"$work/writers.err" | tr -d '\r')
[ "$output" = "$expected" ] || fail "results and errors differ: $(diff <(echo "$expected") <(echo "$output") | grep '^[<>]' | tr '\n' ' ')"
"$root/tools/run-test" "$bin/tavrun.exe" lines.tav >/dev/null 2>"$work/lines.err"
grep -q 'error 3467' "$work/lines.err" || fail "the FileWrite that cannot fit reports no error 3467: $(tr -d '\r' <"$work/lines.err" | head -1)"
printf 'new line\r\n' >>"$work/before/lines.txt"
printf 'moved in' >"$work/before/moved.txt"

for file in "$work"/before/*; do
    name=${file##*/}
    cmp -s "$file" "$small/$name" || fail "$name is not as it was: $(stat -c %s "$small/$name" 2>/dev/null || echo gone) bytes"
done
left=$(cd "$small" && ls -A | grep -vxF -e filler $(cd "$work/before" && printf -- '-e %s ' *))
[ -z "$left" ] || fail "left behind: $(echo $left)"
[ "$(md5sum <"$work/big.src")" = "$source_sum" ] || fail "the source of the move is not as it was"
[ "$(md5sum <"$work/mid.src" 2>/dev/null)" = "$mid_sum" ] || fail "the source of the move beside is not as it was"

if [ "$failures" = 0 ]; then
    echo "1 passed, 0 failed"
else
    echo "0 passed, 1 failed"
    exit 1
fi
