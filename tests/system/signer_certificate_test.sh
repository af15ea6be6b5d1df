#!/bin/bash
# The signer certificate of a file and the host's own signature, with certificates made by openssl, a program signed
# by osslsigncode, and thumbprints that openssl computes. $1 is the folder of the built programs.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

certificate() {  # name, extra arguments of openssl req
    local name=$1
    shift
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.pem" -days 30 -subj "/CN=TAV $name" \
        "$@" 2>/dev/null
}
# The SHA-1 fingerprint with each byte in upper-case hexadecimal without a leading zero.
thumbprint() {
    local bytes byte text=
    IFS=: read -ra bytes <<<"$(openssl x509 -in "$1.pem" -noout -fingerprint -sha1 | cut -d= -f2)"
    for byte in "${bytes[@]}"; do text+=$(printf '%X' "0x$byte"); done
    echo "$text"
}

# Made a second apart, so that their NotBefore times differ: the signer, a later one without any key usage (good for
# code signing), and the latest, for servers only.
certificate signer -addext extendedKeyUsage=codeSigning
sleep 1
certificate unrestricted
sleep 1
certificate server -addext extendedKeyUsage=serverAuth
cat unrestricted.pem server.pem >extra.pem
openssl x509 -in signer.pem -outform der -out signer.cer
cp "$bin/tavrun.exe" plain.exe
cp "$bin/tavcore.dll" .
osslsigncode sign -certs signer.pem -key signer.key -ac extra.pem -in plain.exe -out signed.exe >/dev/null ||
    { echo "osslsigncode failed"; exit 1; }
osslsigncode sign -certs signer.pem -key signer.key -in plain.exe -out signed-alone.exe >/dev/null

cat >signer.tav <<'SCRIPT'
Echo(IntControl(93, 1, "signed.exe", 0, 0))
Echo(IntControl(93, 1, "signed-alone.exe", 0, 0))
Echo(IntControl(93, 1, "signer.cer", 0, 0))
Echo(UacManifestSettings(3))
ErrorMode(@off)
unsigned = IntControl(93, 1, "plain.exe", 0, 0)
Echo(LastError())
SCRIPT
windows() { echo "Z:${1//\//\\}"; }
signed=$("$root/tools/run-test" "$(windows "$work/signed.exe")" signer.tav 2>/dev/null | tr -d '\r')
plain=$("$root/tools/run-test" "$(windows "$work/plain.exe")" signer.tav 2>/dev/null | tr -d '\r')

passed=0
failed=0
expect() {  # what, output, line number, expected line
    local actual
    actual=$(sed -n "$3p" <<<"$2")
    if [ "$actual" = "$4" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED: %s: expected "%s", got "%s"\n' "$1" "$4" "$actual"
    fi
}
expect "the latest code-signing certificate of a signed program" "$signed" 1 "$(thumbprint unrestricted)"
expect "the signer when it is alone" "$signed" 2 "$(thumbprint signer)"
expect "the certificate of a .cer file" "$signed" 3 "$(thumbprint signer)"
expect "a host with a signature that verifies" "$signed" 4 1
expect "a host without a signature" "$plain" 4 0
expect "a file without certificates" "$plain" 5 1825
[ "$failed" = 0 ] || printf 'signed host:\n%s\nplain host:\n%s\n' "$signed" "$plain"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
