#!/bin/bash
# Cost still grows with the work and no faster, at a small size.
exec "$(dirname "$(realpath "$0")")/../../bench/scaling" --tiny
