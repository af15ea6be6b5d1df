#!/bin/bash
# The reference pages hold every @constant of engine/keywords.def, every IntControl request of host/int_control.cpp
# and every error of engine/messages.def, each in one table row with every cell filled, and they are what
# tools/reference_pages writes from those lists today.
set -uo pipefail
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
python3 - "$root" <<'PYTHON'
import pathlib, re, subprocess, sys

root = pathlib.Path(sys.argv[1])
read = lambda path: (root / path).read_text()
problems, checked = [], 0


def rows(page):
    """The first cell of every table row of the page, with the row's line number and whether a cell is empty."""
    found = []
    for number, line in enumerate(read(page).splitlines(), 1):
        if line.startswith("| ") and not line.startswith("|---"):
            cells = [cell.strip() for cell in re.split(r"(?<!\\)\|", line)[1:-1]]
            found.append((cells[0], number, any(not cell for cell in cells)))
    return found


def expect(page, kind, wanted, written):
    """Each wanted name stands in exactly one row of the page, and the page's rows of that kind are no others."""
    global checked
    listed = {}
    for cell, number, empty in rows(page):
        name = written(cell)
        if name is None:
            continue
        if empty:
            problems.append(f"{page}:{number}: {kind} {name} has an empty cell")
        if name in listed:
            problems.append(f"{page}:{number}: {kind} {name} is listed twice")
        listed[name] = number
    for name in wanted:
        checked += 1
        if name not in listed:
            problems.append(f"{page}: {kind} {name} is missing")
    for name in sorted(set(listed) - set(wanted), key=str):
        problems.append(f"{page}:{listed[name]}: {kind} {name} does not exist")


constants = [name.upper() for name in re.findall(r"^CONSTANT\((\w+),", read("engine/keywords.def"), re.M)]
constant = lambda cell: cell[2:-1] if re.fullmatch(r"`@\w+`", cell) else None
expect("docs/constants.md", "@constant", constants, constant)

table = re.search(r"kRequests\[\] = \{(.*?)\n\};", read("host/int_control.cpp"), re.S).group(1)
requests = [int(number) for number in re.findall(r"\{(\d+),", table)]
number = lambda cell: int(cell) if cell.isdigit() else None
expect("docs/intcontrol.md", "IntControl request", requests, number)

errors = [int(n) for n in re.findall(r"^TAV_FAILURE\((\d+),", read("engine/messages.def"), re.M)]
expect("docs/error_numbers.md", "error", errors, number)

# Errors whose raisers the page must find: in the handler, in a helper of its file, through a table of requests,
# in a row that shares its line with others, in a helper of another file, in one whose name the DLL also exports,
# and in the handler of a function-try-block.
for error, raiser in ((1995, "DllStructAlloc"), (1832, "ArraySort"), (1407, "IntControl"), (1015, "FileRename"),
                      (3023, "BinaryPeek"), (1444, "MouseClickBtn"), (3062, "engine/operators.cpp"),
                      (1628, "ArrDimension"), (1631, "MapCreate")):
    checked += 1
    line = next((l for l in read("docs/error_numbers.md").splitlines() if l.startswith(f"| {error} |")), "")
    if f"`{raiser}`" not in line.split(" | ")[-1]:
        problems.append(f"docs/error_numbers.md: error {error} does not name {raiser} among its raisers")

generator = subprocess.run([str(root / "tools/reference_pages"), "--check"], capture_output=True, text=True)
checked += 1
if generator.returncode != 0:
    problems += generator.stderr.splitlines() or ["tools/reference_pages --check failed"]

print("\n".join(problems))
print(f"{checked - len(problems)} passed, {len(problems)} failed")
sys.exit(1 if problems else 0)
PYTHON
