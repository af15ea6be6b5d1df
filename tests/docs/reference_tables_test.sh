#!/bin/bash
# The reference tables of keys.md, dll.md and dialogs.md hold what the interpreter's own tables hold: every key name
# with its code, every type word of DllCall, its callbacks and DllStructAlloc, every control kind with the fields its
# definition takes, every style with the kinds that take it, and every constant of the dialog requests and events.
set -uo pipefail
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
python3 - "$root" <<'PYTHON'
import pathlib, re, sys

root = pathlib.Path(sys.argv[1])
problems = []


def source(name):
    return (root / name).read_text()


def table_rows(page, *headers):
    """The cells of every row of the page's tables whose header cells begin with `headers`."""
    rows, inside = [], False
    lines = (root / "docs" / page).read_text().splitlines() + [""]
    for line, following in zip(lines, lines[1:]):
        cells = [cell.strip() for cell in re.split(r"(?<!\\)\|", line.strip())[1:-1]] if line.startswith("|") else None
        if cells is None:
            inside = False
        elif not inside and tuple(cells[: len(headers)]) == headers and following.startswith("|-"):
            inside = True
        elif inside and not set(cells[0]) <= set("-"):
            rows.append(cells)
    if not rows:
        problems.append(f"{page}: no table headed {' | '.join(headers)}")
    return rows


def names(cell):
    """The names in backticks of a cell, with "`A1` to `A9`" spelt out."""
    found = []
    for first, last in re.findall(r"`([^`]+)`(?: to `([^`]+)`)?", cell):
        if last:
            stem, low = re.match(r"(\D+)(\d+)$", first).groups()
            found += [f"{stem}{n}" for n in range(int(low), int(re.search(r"\d+$", last).group()) + 1)]
        else:
            found.append(first)
    return found


def compare(what, documented, actual):
    for name in sorted(actual.keys() - documented.keys()):
        problems.append(f"{what}: {name} is missing")
    for name in sorted(documented.keys() - actual.keys()):
        problems.append(f"{what}: {name} is not one")
    for name in sorted(documented.keys() & actual.keys()):
        if documented[name] != actual[name]:
            problems.append(f"{what}: {name} is {actual[name]}, the page says {documented[name]}")


# Key names and their virtual-key codes.
rows = re.findall(r'\{"([^"]+)", 0x([0-9A-F]+)\}', source("builtins/system/key_names.cpp"))
keys = {name.upper(): f"{int(code, 16):02X}" for name, code in rows}
documented = {}
for cells in table_rows("keys.md", "names"):
    listed = names(cells[0])
    codes = [int(code, 16) for code in re.findall(r"[0-9A-F]{2}", cells[2])]
    if len(codes) == 2 and "to" in cells[2]:
        codes = list(range(codes[0], codes[1] + 1))
    if len(codes) == 1:
        codes *= len(listed)
    if len(codes) != len(listed):
        problems.append(f"keys.md: the row of {cells[0]} has {len(listed)} names and {len(codes)} codes")
        continue
    documented.update({name.upper(): f"{code:02X}" for name, code in zip(listed, codes)})
compare("keys.md key names", documented, keys)

# The names that WaitForKey knows: the keystroke names but those that the page excepts.
# The last row of the hot-key table, "xyz", is never met: names are compared upper-cased there.
hot_keys = set(re.findall(r'\{"([A-Z0-9*+./-]+)", 0x[0-9A-F]+\}', source("builtins/files/hot_key_text.cpp")))
excepted = re.search(r"The names of the table above count here too, except (.*?)\. A name",
                     (root / "docs/keys.md").read_text(), re.S)
if not excepted:
    problems.append("keys.md: no list of the names that WaitForKey does not know")
else:
    left = {name for name in documented if not name.startswith("*")} - {name.upper() for name in names(excepted.group(1))}
    compare("keys.md names of WaitForKey", {name: 1 for name in left}, {name: 1 for name in hot_keys})


# Type words: a table's rows of the form {"word", ...} in a C++ table named in the source.
def type_words(file, table):
    body = re.search(table + r"\[\] = \{(.*?)\n\};", source(file), re.S).group(1)
    return set(re.findall(r'\{L?"([^"]+)",', body))


for headers, file, table in [
    (("type", "the value"), "host/dll_call.cpp", "kArgTypes"),
    (("type", "the result"), "host/dll_call.cpp", "kReturnTypes"),
    (("parameter types",), "host/dll_callback.cpp", "kParameterTypes"),
    (("return types",), "host/dll_callback.cpp", "kReturnTypes"),
    (("type names",), "host/dll_struct.cpp", "kTypeNames"),
]:
    # "long*" and "long *" stand for the rule that any type followed by "*" is a pointer.
    documented = {name for cells in table_rows("dll.md", *headers) for name in names(cells[0]) if "*" not in name}
    compare(f"dll.md {file} {table}", {w: 1 for w in documented}, {w: 1 for w in type_words(file, table)})

# Control kinds: the fields that each takes, from the attribute masks of the kind table.
kind_table = re.search(r"kKindNames\[kControlKindCount\] = \{(.*?)\};", source("dialogs/template_fields.cpp"), re.S)
kind_names = re.findall(r'"([A-Z]+)"', kind_table.group(1))
rows = re.findall(r"\{(\w+), (0x[0-9A-F]+|0), (0x[0-9A-F]+|0), \w+, [^}]*\}", source("dialogs/control_kinds.cpp"))
attributes = {kind_names[i]: int(rows[i + 1][1], 16) for i in range(len(kind_names))}
styles_of = {kind_names[i]: int(rows[i + 1][2], 16) for i in range(len(kind_names))}
fields = [("variable", 0x0004 | 0x0400 | 0x0800), ("text", 0x0001 | 0x0010 | 0x2000), ("value", 0x0008),
          ("tab order", 0x0100 | 0x1000), ("style", 0x0200), ("font", 0x0020), ("text colour", 0x0040),
          ("background", 0x0080 | 0x0002)]
documented, actual = {}, {}
for cells in table_rows("dialogs.md", "kind"):
    documented[cells[0]] = " ".join(name for (name, _), cell in zip(fields, cells[1:]) if cell == "yes")
for kind, mask in attributes.items():
    actual[kind] = " ".join(name for name, bits in fields if mask & bits)
compare("dialogs.md control kinds", documented, actual)

# Styles: each constant with the kinds whose style mask holds its bit.
keywords = source("engine/keywords.def")
# Text and floating-point constants have values of another form; only names and numbers matter here.
constants = {name: int(value, 0) if re.fullmatch(r"-?(0x[0-9A-Fa-f]+|\d+)", value) else None
             for name, value in re.findall(r"^CONSTANT\((\w+), ([^)]+)\)", keywords, re.M)}
documented, actual = {}, {}


def kinds_text(cell):
    """A kinds cell as a set of kinds: "all", "all but A and B", or a list."""
    if cell.startswith("all"):
        but = set(re.findall(r"[A-Z]{4,}", cell))
        return frozenset(set(kind_names) - but)
    return frozenset(re.findall(r"[A-Z]{4,}", cell))


for cells in table_rows("dialogs.md", "style"):
    for name in names(cells[0]):
        documented[name.lstrip("@")] = kinds_text(cells[1])
for name, value in constants.items():
    if name.startswith("cs"):
        actual[name] = frozenset(kind for kind, mask in styles_of.items() if value == 0 or mask & value)
compare("dialogs.md styles", {k: sorted(v) for k, v in documented.items()}, {k: sorted(v) for k, v in actual.items()})

# The constants of events, options, requests and results each stand in the page's tables.
page = (root / "docs/dialogs.md").read_text().lower()
for name in constants:
    dialog_constant = re.match(r"(de|dpo|dc|dcs|do|ret)[a-z]", name) and name not in ("deg2rad", "descending")
    if dialog_constant and not re.search(rf"\| `@{name}`[ ,|]", page):
        problems.append(f"dialogs.md: @{name} has no row")
for name in set(re.findall(r"@([a-z]\w*)", page)):
    if name not in constants:
        problems.append(f"dialogs.md: @{name} is no constant")

print("\n".join(problems))
print(f"{len(problems)} failed")
sys.exit(1 if problems else 0)
PYTHON
