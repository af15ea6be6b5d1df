#!/bin/bash
# The list of built-ins in docs/builtins.md names every function that has a handler exactly once, with as many
# arguments as its keyword row takes, and under "Not available" every function row that has none. Its section
# "Zip archives" names every function of tavzip's table, with the counts that the table gives.
set -uo pipefail
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
python3 - "$root" <<'PYTHON'
import pathlib, re, sys

root = pathlib.Path(sys.argv[1])

# FUNCTION(Name, "signature"): one letter an argument, the optional ones in brackets, "..." for a variadic row.
keywords = (root / "engine/keywords.def").read_text()
rows = dict(re.findall(r'^FUNCTION\((\w+), "([^"]*)"\)', keywords, re.M))
internal = set(re.findall(r"^INTERNAL\((\w+),", keywords, re.M))

# The rows of the tables that tavcore registers.
tables = set(re.findall(r"^TABLE\((\w+),", (root / "tavcore/builtin_tables.def").read_text(), re.M))
handled, found, problems = {}, set(), []
for folder in ("engine", "builtins", "com", "host", "dialogs"):
    for source in (root / folder).rglob("*.cpp"):
        for name, body in re.findall(r"BuiltinTable (\w+) = \{(.*?)\n\};", source.read_text(), re.S):
            if name not in tables:
                continue
            found.add(name)
            for keyword in re.findall(r"\{Keyword::(\w+),", body):
                # A second row would silently replace the first handler.
                if keyword in handled:
                    problems.append(f"{keyword} has a row in {handled[keyword]} and in {name}")
                handled[keyword] = name

problems += [f"table {name} is listed but not found" for name in sorted(tables - found)]
problems += [f"{name} has a handler but no FUNCTION row" for name in sorted(handled.keys() - rows.keys() - internal)]


def counts(signature):
    required, _, optional = signature.partition("[")
    return len(required), len(optional.rstrip("]"))


def documented(line):
    """(name, required, optional, variadic) of a line "- `Name(a, b [, c, d])` — ..."."""
    match = re.match(r"- `(\w+)\((.*?)\)` ", line)
    if not match:
        return None
    name, arguments = match.groups()
    required, _, optional = arguments.partition("[")
    names = lambda text: [word for word in re.split(r"[,\s]+", text.strip(" ,]")) if word]
    return name, len([word for word in names(required) if word != "..."]), len(names(optional)), "..." in arguments


# An entry may go on over indented lines.
lines = []
for number, line in enumerate((root / "docs/builtins.md").read_text().splitlines(), 1):
    if line.startswith("  ") and lines and lines[-1][1].startswith("- "):
        lines[-1] = (lines[-1][0], lines[-1][1] + " " + line.strip())
    else:
        lines.append((number, line))

# tavzip's rows: {id, KW_FUNCTION, types, ArgumentCounts(required, optional), 0, "name", handler}.
zip_rows = {name.lower(): (int(required), int(optional)) for required, optional, name in re.findall(
    r'KW_FUNCTION, \w+, ArgumentCounts\((\d+), (\d+)\), \d+, "(\w+)"', (root / "zipext/pack_extender.cpp").read_text())}
if not zip_rows:
    problems.append("no function row found in zipext/pack_extender.cpp")
zip_listed = set()

listed, missing = {}, {}
section = None
for number, line in lines:
    if line.startswith("## "):
        section = line[3:]
        continue
    entry = documented(line)
    if not entry:
        continue
    name, required, optional, variadic = entry
    if section == "Zip archives":
        if name.lower() not in zip_rows:
            problems.append(f"line {number}: {name} is no function of tavzip")
        elif (required, optional) != zip_rows[name.lower()] or variadic:
            problems.append(f"line {number}: {name} takes {zip_rows[name.lower()]}, the line shows {required} and [{optional}]")
        zip_listed.add(name.lower())
        continue
    where = missing if section == "Not available" else listed
    if name in listed or name in missing:
        problems.append(f"line {number}: {name} is listed twice")
    where[name] = number
    if name not in rows:
        problems.append(f"line {number}: {name} is no built-in function")
        continue
    signature = rows[name]
    if "..." in signature:
        if not variadic:
            problems.append(f"line {number}: {name} takes any number of arguments; write ...")
    elif (required, optional) != counts(signature) or variadic:
        problems.append(f"line {number}: {name} takes {signature!r}, the line shows {required} and [{optional}]")

for name in sorted(rows):
    if name in handled and name not in listed:
        problems.append(f"{name} has a handler but is not listed")
    if name not in handled and name not in missing:
        problems.append(f"{name} has no handler and is not under Not available")
for name in sorted(missing):
    if name in handled:
        problems.append(f"{name} has a handler but stands under Not available")

problems += [f"{name} of tavzip is not listed" for name in sorted(zip_rows.keys() - zip_listed)]

print("\n".join(problems))
print(f"{len(rows) - len(problems)} passed, {len(problems)} failed")
sys.exit(1 if problems else 0)
PYTHON
