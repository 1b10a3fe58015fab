#!/usr/bin/env python3
"""Copies a host example out of a documentation page (the README or a page
under docs/), so that the build compiles and runs the text a reader copies.

    extract_readme_example.py PAGE.md NAME SOURCE_OUT OUTPUT_OUT

In the page, `<!-- host example NAME -->` stands before the example's
indented code block and `<!-- host example NAME prints -->` before the
indented block of what it prints. The blocks are written out without their
indentation.
"""
import sys


def block_after(lines, marker, path):
    try:
        at = lines.index(marker)
    except ValueError:
        sys.exit(f"{path}: no line '{marker}'")
    at += 1
    while at < len(lines) and not lines[at].strip():
        at += 1
    block = []
    while at < len(lines) and (lines[at].startswith("    ") or not lines[at].strip()):
        block.append(lines[at][4:])
        at += 1
    while block and not block[-1].strip():
        block.pop()
    if not block:
        sys.exit(f"{path}: no indented block after '{marker}'")
    return "\n".join(block) + "\n"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    readme, name, source_out, output_out = sys.argv[1:]
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    source = block_after(lines, f"<!-- host example {name} -->", readme)
    output = block_after(lines, f"<!-- host example {name} prints -->", readme)
    for path, text in ((source_out, source), (output_out, output)):
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
