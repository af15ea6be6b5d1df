#!/bin/bash
# The first script greets the world, or the name given as its first argument.
. "$(dirname "$(realpath "$0")")/example_output.sh"
expect_output hello 'Hello, world!'
expect_output hello 'Hello, Ann!' Ann
