#!/bin/bash
# Archives made by tavzip, checked by Python's zipfile and Info-ZIP's own Linux tools, and archives made by those,
# read by tavzip. $1 is the folder of the built programs.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

passed=0
failed=0
result=""

# zipcall FUNCTION ARG...: leaves the extender's text in $result and its code in $code.
zipcall() {
    local output
    output=$("$root/tools/run-test" "$bin/zipcall.exe" "$@" 2>/dev/null | tr -d '\r') || true
    code=$(head -n 1 <<<"$output")
    result=$(tail -n +2 <<<"$output")
}

check() {
    local name=$1
    shift
    if "$@" >/dev/null 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name (result: ${result:0:300})"
    fi
}

# The archiver's return code, the first field of the text.
archiver_code() { [ "${result%%$'\t'*}" = "$1" ]; }
# A password that is refused: 82, or, where the wrong key happens to pass the one check byte of the entry's random
# header (one time in 256), the bad CRC that the archiver reports as a possibly incorrect password.
password_refused() { archiver_code 82 || { archiver_code 2 && [[ "$result" == *"incorrect password"* ]]; }; }

py() { python3 -c "import sys, zipfile; $1" "${@:2}"; }
names_are() { py 'names = sorted(zipfile.ZipFile(sys.argv[1]).namelist()); sys.exit(names != sorted(sys.argv[2:]))' "$@"; }
archive_is_sound() { py 'sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' "$1" && unzip -tq "$1"; }

mkdir -p sub/deep
printf 'alpha\n' >a.txt
printf 'beta\r\n' >b.txt
printf 'gamma\n' >sub/c.txt
head -c 5000 /dev/urandom >sub/deep/d.bin
printf 'minus\n' >./-m
printf 'at\n' >./@x

# ---- zzipfiles

zipcall zzipfiles "" t1.zip "a.txt|b.txt" ""
check "a plain archive begins with code 0 and a tab" eval '[[ "$result" == 0$'"'"'\t'"'"'* ]]'
check "a plain archive holds its two files" names_are t1.zip a.txt b.txt
check "a plain archive is sound" archive_is_sound t1.zip

zipcall zzipfiles "R9" t2.zip "sub" ""
check "R recurses into the directory" names_are t2.zip sub/ sub/c.txt sub/deep/ sub/deep/d.bin
check "R9 archive is sound" archive_is_sound t2.zip

zipcall zzipfiles "RD" t3.zip "sub" "*.bin"
check "D and an exclude list leave out directories and the excluded" names_are t3.zip sub/c.txt

zipcall zzipfiles "j" t4.zip "sub/c.txt	sub/deep/d.bin" ""
check "j stores bare names, tabs separate" names_are t4.zip c.txt d.bin

zipcall zzipfiles "" t5.zip "-m|@x|a.txt" "-x"
check "names beginning with - or @ are names, not options" names_are t5.zip -m @x a.txt
check "a name -m deletes nothing" test -f a.txt -a -f ./-m -a -f ./@x

cp a.txt moved.txt
zipcall zzipfiles "m" t6.zip "moved.txt" ""
check "m deletes the added file" eval '[ ! -e moved.txt ] && names_are t6.zip moved.txt'

# The archive named by another spelling of its path is never added to itself, so "m" cannot delete it.
for spelling in 'sub\..\self.zip' '../'"$(basename "$work")"'/self.zip'; do
    rm -f self.zip
    zipcall zzipfiles "" self.zip "a.txt" ""
    cp b.txt moved.txt
    zipcall zzipfiles "m" self.zip "$spelling|moved.txt" ""
    check "m with the archive spelt $spelling keeps it" names_are self.zip a.txt moved.txt
done

# "r" matches the patterns in every folder below the current one, the highest digit is the level, "m" moves.
mkdir -p moves/sub/deep
for f in moves/x.txt moves/sub/y.txt moves/sub/deep/z.txt; do printf 'text that compresses well %.0s' {1..50} >"$f"; done
printf 'kept\n' >moves/other.dat
cd moves
zipcall zzipfiles " 9rm" ../rm.zip "*.txt" ""
cd ..
check "r finds the pattern in every subfolder" names_are rm.zip x.txt sub/y.txt sub/deep/z.txt
check "the digit 9 compresses best" py '
sys.exit(any(i.compress_type != 8 or i.flag_bits & 6 != 2 for i in zipfile.ZipFile(sys.argv[1]).infolist()))' rm.zip
check "m moved the matching files only" eval '[ -z "$(find moves -name "*.txt")" ] && [ -f moves/other.dat ]'

zipcall zzipfiles "" lists.zip "a.txt|b.txt		sub/c.txt" ""
check "bars and runs of tabs separate names" names_are lists.zip a.txt b.txt sub/c.txt

zipcall zzipfiles "d" t2.zip "sub/c.txt" ""
check "d deletes the entry" names_are t2.zip sub/ sub/deep/ sub/deep/d.bin

zipcall zzipfiles "" t7.zip "a.txt" "" "sesame"
check "a password encrypts" py 'z = zipfile.ZipFile(sys.argv[1]); sys.exit(z.read("a.txt", pwd=b"sesame") != b"alpha\n")' t7.zip
check "without the password it cannot be read" py '
z = zipfile.ZipFile(sys.argv[1])
try:
    z.read("a.txt")
except RuntimeError:
    sys.exit(0)
sys.exit(1)' t7.zip
check "the password is never in the result" eval '[[ "$result" != *sesame* ]]'

zipcall zzipfiles "" t8.zip "nothing*.xyz" ""
check "no match: 12, and no archive" eval 'archiver_code 12 && [ ! -e t8.zip ]'

printf 'this is no archive at all, but it is long enough to be looked at\n' >bad.zip
zipcall zzipfiles "g" bad.zip "a.txt" ""
check "appending to a non-archive: 3" archiver_code 3
zipcall zzipfiles "" good.zip "a.txt" ""
check "the next call after an error works" eval 'archiver_code 0 && names_are good.zip a.txt'
check "the failed archive is not held open" rm bad.zip

zipcall zzipfiles "o" t1.zip "" ""
check "o with an empty list takes the newest time" archiver_code 0

# 100 junk bytes in front of an archive, then a repair into another file.
python3 - <<'EOF'
import zipfile
with zipfile.ZipFile("clean.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(5):
        z.writestr(f"file{i}.txt", "some text that repeats " * 40)
with open("junk.zip", "wb") as out:
    out.write(b"J" * 100 + open("clean.zip", "rb").read())
EOF
zipcall zzipfiles "F" junk.zip "fixed.zip" ""
check "F repairs into the named archive" eval 'archiver_code 0 && archive_is_sound fixed.zip'

zipcall zzipfiles "u" t1.zip "a.txt" ""
check "u on a current archive has nothing to do" archiver_code 12

# ---- zunzipfiles on archives made elsewhere

python3 - <<'EOF'
import zipfile
with zipfile.ZipFile("py.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("top.txt", "top\n")
    z.writestr("noext", "no dot\n")
    z.writestr("dir/inner.txt", "inner\n")
with zipfile.ZipFile("hostile.zip", "w") as z:
    for name in ["../evil1", "d/../../evil2", "/evil3", "C:/evil4", "..\\evil5", ".. /evil6", "safe.txt"]:
        info = zipfile.ZipInfo(name)
        z.writestr(info, "x")
with zipfile.ZipFile("big.zip", "w") as z:
    with z.open("forced.txt", "w", force_zip64=True) as f:
        f.write(b"zip64 entry\n")
EOF
(cd "$work" && zip -q -P hidden pw.zip a.txt)

zipcall zunzipfiles "d" py.zip "*.*" "" out1
check "*.* extracts names without a dot too" eval '[ -f out1/top.txt ] && [ -f out1/noext ] && [ "$(cat out1/dir/inner.txt)" = inner ]'

zipcall zunzipfiles "dj" py.zip "*" "" out2
check "dj extracts without directories" eval '[ -f out2/inner.txt ] && [ ! -e out2/dir ]'

zipcall zunzipfiles "" py.zip "DIR/INNER.TXT" "" out3
check "names match case-sensitively" eval 'archiver_code 11 && [ ! -e out3/inner.txt ]'
zipcall zunzipfiles "C" py.zip "DIR/INNER.TXT" "" out3
check "C matches without case" test -f out3/inner.txt

zipcall zunzipfiles "d" py.zip "dir\\inner.txt" "" out4
check "backslashes in the list are slashes" test -f out4/dir/inner.txt

printf 'changed\n' >out1/top.txt
zipcall zunzipfiles "d" py.zip "top.txt" "" out1
check "an existing file stays without o" eval '[ "$(cat out1/top.txt)" = changed ]'
zipcall zunzipfiles "do" py.zip "top.txt" "" out1
check "o overwrites" eval '[ "$(cat out1/top.txt)" = top ]'

zipcall zunzipfiles "t" py.zip "" "" ""
check "t with an empty list tests every entry" eval 'archiver_code 0 && [[ "$result" == *noext* ]]'
zipcall zunzipfiles "d" py.zip "" "" out9
check "without t or u the list may not be empty" eval '[[ "$result" == 133:* ]]' 

zipcall zunzipfiles "l" py.zip "*" "" ""
check "l lists the entries" eval '[[ "$result" == *dir/inner.txt* ]]'

zipcall zunzipfiles "d" hostile.zip "*.*" "" outh
check "hostile names stay inside the target" eval '[ -z "$(find "$work" -name "evil*" -not -path "$work/outh/*")" ] && [ -f outh/safe.txt ]'

zipcall zunzipfiles "" big.zip "*.*" "" outz
check "a Zip64 entry extracts" eval '[ "$(cat outz/forced.txt)" = "zip64 entry" ]'

zipcall zunzipfiles "" pw.zip "a.txt" "" outp "wrong"
check "a wrong password: 82" password_refused
rm -f outp/a.txt # what a key that passed the check byte wrote
zipcall zunzipfiles "" pw.zip "a.txt" "" outp "hidden"
check "the right password extracts" eval '[ "$(cat outp/a.txt)" = alpha ]'
zipcall zunzipfiles "" pw.zip "a.txt" "" outq
check "a call without a password is refused" eval 'password_refused && [ "$(cat outq/a.txt 2>/dev/null)" != alpha ]'

zipcall zunzipfiles "" t7.zip "a.txt" "" out7 "sesame"
check "tavzip reads its own encrypted archive" eval '[ "$(cat out7/a.txt)" = alpha ]'

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
