#!/bin/bash
# The benchmark's pairs still run and still agree, at a tiny size.
exec "$(dirname "$(realpath "$0")")/../../bench/run" --tiny
