#!/bin/bash
# The COM example counts the eleven words of its sentence in a dictionary, in the order they first appear, and
# writes the sentence to a file: 43 characters and a line end.
. "$(dirname "$(realpath "$0")")/example_output.sh"
expect_output com_objects $'5 different words\nthe: 4\ncat: 2\nsaw: 2\ndog: 2\nand: 1
words.txt holds 45 bytes\nread back: the cat saw the dog and the dog saw the cat\nscratch folder removed'
