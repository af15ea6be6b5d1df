#!/bin/bash
# The example that drives notepad types into it, reads the text back, moves the window and closes it.
. "$(dirname "$(realpath "$0")")/example_output.sh"
expect_output notepad $'notepad holds: Hello from TAV\nplaced at: 0,0,500,500\nclosed'
