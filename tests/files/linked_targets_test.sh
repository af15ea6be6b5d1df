#!/bin/bash
# Files written through other names, which a script cannot make: a write over a symbolic link replaces the file it
# points to and the link stays; a write over a file with a second name reaches both. $1 is the folder of the built
# programs.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'old\r\n' >real.txt
ln -s real.txt link.txt
printf 'old\r\n' >first.txt
ln first.txt second.txt
printf 'copied\r\n' >source.txt
# A link that bears the name of a temporary file left beside the target is not one: what it leads to stays.
printf 'kept\r\n' >kept.txt
ln -s kept.txt '~tav01234567~real.txt.tmp'
mkdir copies
printf 'old\r\n' >copies/real.txt
ln -s real.txt copies/link.txt
cat >write.tav <<'SCRIPT'
FilePut("link.txt", "through the link")
FilePut("first.txt", "through the first name")
FileCopy("source.txt", "copies\link.txt", 0)
Echo(FileGet("real.txt") : "|" : FileGet("second.txt") : "|" : FileGet("copies\real.txt"))
SCRIPT
output=$("$root/tools/run-test" "$bin/tavrun.exe" write.tav 2>&1 | tr -d '\r')
failures=()
[ "$output" = "through the link|through the first name|copied" ] || failures+=("the files read: $output")
[ -L link.txt ] && [ -L copies/link.txt ] || failures+=("a link was replaced by a file")
[ "$(stat -c %h first.txt)" = 2 ] || failures+=("the two names are no longer one file")
[ "$(cat kept.txt)" = $'kept\r' ] || failures+=("the file behind a link named as a temporary file was removed")
left=$(ls -A . copies | grep -v '^~tav01234567~real' | grep -c '^~tav')
[ "$left" = 0 ] || failures+=("$left temporary files left")
if [ ${#failures[@]} = 0 ]; then
    echo "1 passed, 0 failed"
else
    printf 'FAILED: %s\n' "${failures[@]}"
    echo "0 passed, 1 failed"
    exit 1
fi
