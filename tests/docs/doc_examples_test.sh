#!/bin/bash
# Every ```tav block of the pages in docs/ runs as one script case, each in a fresh context and an empty folder.
# In a block, "; -> TEXT" is what the Echo of that line prints, "; -> error N" the error that stops the script there,
# and "; file: NAME" up to "; end file" a file that the case writes first. Blocks of other kinds are not run, but for
# the one ```cpp block of extenders.md: it is built, by the command that the page gives, as the DLL that the page
# names, for the cases that load it.
# Every link of the pages must lead to a file or folder, and engine/ and base/ include nothing from a folder above them.
set -uo pipefail
bin=$1
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows_work="Z:${work//\//\\}"

python3 - "$root/docs" "$work" "$windows_work" <<'PYTHON' || exit 1
import pathlib, re, sys

docs, work, windows_work = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]


def blocks(page, kind):
    """(line number, lines) of every fenced block of that kind."""
    found, block = [], None
    for number, line in enumerate(page.read_text().splitlines(), 1):
        if block is None:
            if line.strip() == "```" + kind:
                block = (number, [])
        elif line.strip() == "```":
            found.append(block)
            block = None
        else:
            block[1].append(line)
    if block is not None:
        sys.exit(f"{page.name} line {block[0]}: a ```{kind} block is not closed")
    return found


# A link of a page names a file or folder of the repository.
for page in sorted(docs.glob("*.md")):
    for target in re.findall(r"\]\(([^)#]+)\)", page.read_text()):
        if "://" not in target and not (docs / target).exists():
            sys.exit(f"{page.name}: the link {target} leads nowhere")

# The pages say that includes point downwards: engine/ reaches only base/ and the public headers, base/ nothing.
# A name in angle brackets is a system header, unless it starts with a folder of the repository.
reach = {"engine": ("engine/", "base/", "tav/"), "base": ("base/",)}
folders = {path.name for path in docs.parent.iterdir() if path.is_dir()}
for folder, allowed in reach.items():
    for source in sorted((docs.parent / folder).rglob("*.*")):
        for quoted, angled in re.findall(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', source.read_text(errors="replace"), re.M):
            name = quoted or angled
            if (quoted or name.split("/")[0] in folders) and not name.startswith(allowed):
                sys.exit(f"{source.relative_to(docs.parent)} includes {name}, above {folder}/")

cases = []
for page in sorted(docs.glob("*.md")):
    for number, lines in blocks(page, "tav"):
        cases.append(f"; case: {page.name} line {number}")
        for line in lines:
            line = re.sub(r"; -> error (\d+)\s*$", r"; error: \1", line)
            line = re.sub(r"; -> ?(.*)$", r"; expect: \1", line)
            cases.append(line.replace('"hello_ext.dll"', f'"{windows_work}\\hello_ext.dll"'))
if not cases:
    sys.exit("no ```tav block found in docs/")
(work / "docs.tav").write_text("\n".join(cases) + "\n")

extender = blocks(docs / "extenders.md", "cpp")
if len(extender) != 1:
    sys.exit("extenders.md should have one ```cpp block")
(work / "hello_ext.cpp").write_text("\n".join(extender[0][1]) + "\n")
command = re.search(r"built by `(i686-w64-mingw32-g\+\+ [^`]+)`", (docs / "extenders.md").read_text())
if not command:
    sys.exit("extenders.md should say how hello_ext.dll is built")
(work / "build_command").write_text(command.group(1) + "\n")
PYTHON

# As extenders.md says to build it.
printf 'LIBRARY hello_ext\nEXPORTS\n    _TAVExtenderQuery@12 = TAVExtenderQuery@12\n    _TAVExtender2@40 = TAVExtender2@40\n' \
    >"$work/hello_ext.def"
# The page's command runs "from the top of the repository": the work folder stands in, with the headers' folder.
ln -s "$root/include" "$work/include"
(cd "$work" && eval "$(cat build_command)") || exit 1

"$root/tools/run-test" "$bin/script_cases.exe" "$windows_work\\docs.tav" | tr -d '\r'
