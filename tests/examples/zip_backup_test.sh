#!/bin/bash
# The zip example archives three files in two folders, tests the archive, restores it and finds every file unchanged.
. "$(dirname "$(realpath "$0")")/example_output.sh"
expect_output zip_backup $'backup: code 0\ntest: code 0\nrestore: code 0
todo.txt restored unchanged\nbudget.csv restored unchanged\nletters\\aunt.txt restored unchanged
scratch folder removed'
