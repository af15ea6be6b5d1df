#!/bin/bash
# The DLL example: MulDiv rounds 1000000 x 3000 / 7000 = 428571.43 down to 428571; "Hello, DLL" is 10 units long;
# the environment variable comes back through a buffer with its 19 characters.
. "$(dirname "$(realpath "$0")")/example_output.sh"
expect_output dll_call $'MulDiv: 428571\nlstrlenW: 10\nTAV_GREETING: hello from kernel32 (19 characters)'
