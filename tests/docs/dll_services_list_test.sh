#!/bin/bash
# The DLLServices table of docs/embedding.md has one row for every request that host/dll_services.cpp serves, with
# its code and name, and none for a request that it does not serve. The page's function from an offset to a line, and
# its start-up code, are the ones that the test host in tests/host/embedding_host_test.cpp runs.
set -uo pipefail
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
python3 - "$root" <<'PYTHON'
import pathlib, re, sys, textwrap

root = pathlib.Path(sys.argv[1])
page = (root / "docs/embedding.md").read_text()
problems = []

# The names and codes of the requests, from the public header wherever it lies.
headers = [path for path in root.rglob("host_interface.h") if "build" not in path.relative_to(root).parts]
if len(headers) != 1:
    sys.exit(f"expected one host_interface.h, found {len(headers)}")
enum = re.search(r"enum ServiceRequest : int32_t \{(.*?)\};", headers[0].read_text(), re.S)
codes = {name: int(code) for name, code in re.findall(r"(kService\w+) = (\d+),", enum.group(1))}

rows = re.search(r"constexpr ServiceRow kServices\[\] = \{(.*?)\n\};", (root / "host/dll_services.cpp").read_text(), re.S)
served = re.findall(r"\{(kService\w+), \w+\}", rows.group(1))
if not served:
    sys.exit("no rows found in the table of host/dll_services.cpp")

section = page[page.index("\n## DLLServices\n"):]
section = section[: section.index("\n## ", 1)]
documented = {}
for number, name in re.findall(r"^\| (\d+) \| `(kService\w+)` \|", section, re.M):
    if name in documented:
        problems.append(f"{name} has two rows")
    documented[name] = int(number)

for name in served:
    if name not in documented:
        problems.append(f"{name} ({codes.get(name)}) is served but has no row")
    elif documented[name] != codes.get(name):
        problems.append(f"{name} is {codes.get(name)}, its row says {documented[name]}")
for name in sorted(documented.keys() - set(served)):
    problems.append(f"{name} has a row but is not served")
if list(documented.values()) != sorted(documented.values()):
    problems.append("the rows are not in the order of their codes")

# The page's first ```cpp block after its heading, copied into the test host as it stands.
heading = "\n## From an offset to a line\n"
function = re.search(r"```cpp\n(.*?)```", page[page.find(heading):], re.S) if heading in page else None
if not function:
    problems.append("the page has no offset function under its heading")
elif function.group(1) not in (root / "tests/host/embedding_host_test.cpp").read_text():
    problems.append("the offset function of the page is not the one that tests/host/embedding_host_test.cpp runs")

# The page's start-up code, run by the same test host with one run where the block says "... run scripts ...".
heading = "\n## Start and stop: DoDaDllInit\n"
start = re.search(r"```cpp\n(.*?)```", page[page.find(heading):], re.S) if heading in page else None
host = (root / "tests/host/embedding_host_test.cpp").read_text()
pieces = start.group(1).split("// ... run scripts ...\n") if start else []
if len(pieces) != 2:
    problems.append("the page has no start-up code with a place for the runs under its heading")
elif not all(textwrap.indent(piece, "    ") in host for piece in pieces):
    problems.append("the start-up code of the page is not the one that tests/host/embedding_host_test.cpp runs")

print("\n".join(problems))
print(f"{len(served) + 2 - len(problems)} passed, {len(problems)} failed")
sys.exit(1 if problems else 0)
PYTHON
