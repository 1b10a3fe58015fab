#!/usr/bin/env bash
# Fails when the README or a page under docs/ names something of the
# repository that is not there:
#
#   scripts/check-readme-links.sh [PAGE.md ...]
#
# Checked in each page (default: README.md and docs/*.md):
# - every relative link target, [text](path) or ![text](path), resolved from
#   the page's own folder; with a #fragment, the target page (or the page
#   itself) must have a heading of that anchor;
# - every path written in the text whose first part is a top-level file or
#   folder of the repository (scripts/..., tests/..., docs/...), read from
#   the repository's root; a * in it must match at least one file.
# Paths under build/ are made by the build and are not checked, nor are
# addresses (http:, https:) or paths of the installed program (tools\...).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
  set -- README.md docs/*.md
fi

exec python3 - "$@" <<'PYTHON'
import glob
import os
import re
import sys

ROOT = os.getcwd()
TOP = {name for name in os.listdir(ROOT) if not name.startswith(".") and name != "build"}
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
PATH = re.compile(r"(?<![\w./\\:-])([A-Za-z0-9_.-]+/[A-Za-z0-9_.*/-]*)")


def anchors(page):
    """The anchors of a page's headings, as the renderer makes them."""
    found = set()
    with open(page, encoding="utf-8") as f:
        for line in f:
            match = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
            if match:
                text = re.sub(r"[^\w\- ]", "", match.group(1).lower())
                found.add(text.replace(" ", "-"))
    return found


def main():
    problems = []
    for page in sys.argv[1:]:
        folder = os.path.dirname(page)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for number, line in enumerate(text.split("\n"), 1):
            where = f"{page}:{number}"
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, fragment = target.partition("#")
                resolved = os.path.normpath(os.path.join(folder, path)) if path else page
                if not os.path.exists(resolved):
                    problems.append(f"{where}: links to {target}, which does not exist")
                elif fragment and resolved.endswith(".md") and fragment not in anchors(resolved):
                    problems.append(f"{where}: links to {target}, a heading {resolved} does not have")
            for path in PATH.findall(LINK.sub("", line)):
                path = path.rstrip(".")
                if path.split("/")[0] not in TOP:
                    continue
                if "*" in path:
                    if not glob.glob(path):
                        problems.append(f"{where}: names {path}, which matches nothing")
                elif not os.path.exists(path):
                    problems.append(f"{where}: names {path}, which does not exist")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-readme-links: {len(problems)} broken", file=sys.stderr)
        return 1
    print(f"check-readme-links: {len(sys.argv) - 1} pages, every named path exists")
    return 0


sys.exit(main())
PYTHON
