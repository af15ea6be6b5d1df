# Sourced by the example tests: runs an example as a user would run it and compares what it prints with what it
# should print. $1 of the test is the folder of the built programs.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)

# expect_output NAME EXPECTED [ARG...]: runs examples/NAME.tav with the arguments and reports one passed or failed
# case.
expect_output() {
    local script=$root/examples/$1.tav expected=$2 output
    shift 2
    output=$("$root/tools/run-test" "$bin/tavrun.exe" "Z:${script//\//\\}" "$@" 2>/dev/null | tr -d '\r')
    if [ "$output" = "$expected" ]; then
        echo "1 passed, 0 failed"
    else
        printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$output"
        echo "0 passed, 1 failed"
        exit 1
    fi
}
