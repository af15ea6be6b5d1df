#!/bin/bash
# Registry values written by scripts, read back by Windows' own reg.exe, and the other way round. Both run in one
# cmd.exe, so that they see the same registry. $1 is the folder of the built programs.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
windows() { echo "Z:${1//\//\\}"; }

cat >write.tav <<'SCRIPT'
k = RegCreateKey(@regcurrent, "Software\TavReg")
RegSetValue(k, "[text]", "hello there")
RegSetDword(k, "[number]", "4660")
RegSetBin(k, "[bytes]", "de ad be ef")
RegSetMulSz(k, "[list]", "x|y", "|")
RegSetExpSz(k, "[path]", "%%TEMP%%\a")
RegSetQword(k, "[big]", "01 00 00 00 00 00 00 80")
SCRIPT
cat >read.tav <<'SCRIPT'
k = RegOpenKey(@regcurrent, "Software\TavReg")
Echo(RegQueryValue(k, "[fromreg]"))
Echo(RegQueryDword(k, "[dword]", 1))
Echo(RegQueryBin(k, "[binary]"))
Echo(RegQueryMulSz(k, "[multi]", ","))
Echo(RegQueryItem(k, ""))
RegCloseKey(k)
RegDeleteKey(@regcurrent, "Software\TavReg")
Echo(RegExistKey(@regcurrent, "Software\TavReg"))
SCRIPT
tavrun=$(windows "$bin/tavrun.exe")
{
    printf '@echo off\r\n'
    printf '%s write.tav\r\n' "$tavrun"
    printf 'reg query HKCU\\Software\\TavReg\r\n'
    printf 'reg add HKCU\\Software\\TavReg /v fromreg /t REG_SZ /d "made by reg" /f >nul\r\n'
    printf 'reg add HKCU\\Software\\TavReg /v dword /t REG_DWORD /d 48879 /f >nul\r\n'
    printf 'reg add HKCU\\Software\\TavReg /v binary /t REG_BINARY /d 0102ff /f >nul\r\n'
    printf 'reg add HKCU\\Software\\TavReg /v multi /t REG_MULTI_SZ /d "one\\0two" /f >nul\r\n'
    printf '%s read.tav\r\n' "$tavrun"
} >both.cmd
output=$("$root/tools/run-test" cmd /c both.cmd 2>/dev/null | tr -d '\r')

passed=0
failed=0
expect() {
    if grep -qiE "$2" <<<"$output"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $1"
    fi
}
expect "a text" 'text +REG_SZ +hello there'
expect "a DWORD" 'number +REG_DWORD +0x1234'
expect "binary data" 'bytes +REG_BINARY +DEADBEEF'
expect "a multi-string" 'list +REG_MULTI_SZ +x\\0y'
expect "an expandable text" 'path +REG_EXPAND_SZ +%TEMP%\\a'
# Wine's reg.exe prints no QWORD, so that one is checked only by the script cases.
expect "a text from reg" '^made by reg$'
expect "a DWORD from reg" '^BEEF$'
expect "binary data from reg" '^01 02 FF$'
expect "a multi-string from reg" '^one,two$'
expect "the ten value names" $'^([a-z]+\t){9}[a-z]+$'
expect "the key is gone" '^0$'
[ "$failed" = 0 ] || printf '%s\n' "$output"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
