#!/usr/bin/python3
"""Assembles the golden rows of the emitter tests with GNU as.

Every ROW("text", ...) of the given C++ sources is one row: Intel syntax,
instructions separated by ';', ROWSTART standing for the row's own first
byte. The rows are assembled in one file, each behind a label, and each
row's bytes are cut from the section between its label and the next. The
output is a C++ include of {"text", "hex"} pairs.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROW = re.compile(r'\bROW\(\s*"((?:[^"\\]|\\.)*)"')


def rows_of(sources):
    seen = []
    for source in sources:
        for text in ROW.findall(Path(source).read_text()):
            if text not in seen:
                seen.append(text)
    return seen


def assemble(texts, work):
    lines = [".intel_syntax noprefix", ".text"]
    for i, text in enumerate(texts):
        lines.append(f"golden_row_{i}:")
        for insn in text.split(";"):
            lines.append("  " + insn.strip().replace("ROWSTART", f"golden_row_{i}"))
    lines.append("golden_row_end:")
    src = work / "rows.s"
    src.write_text("\n".join(lines) + "\n")
    obj = work / "rows.o"
    result = subprocess.run(["as", "--64", "-o", str(obj), str(src)], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("GNU as refused a golden row:\n" + result.stderr)
    binary = work / "rows.bin"
    subprocess.run(["objcopy", "-O", "binary", "--only-section=.text", str(obj), str(binary)], check=True)
    symbols = subprocess.run(["nm", str(obj)], capture_output=True, text=True, check=True).stdout
    offsets = {}
    for line in symbols.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2].startswith("golden_row_"):
            offsets[parts[2]] = int(parts[0], 16)
    data = binary.read_bytes()
    out = []
    for i, text in enumerate(texts):
        begin = offsets[f"golden_row_{i}"]
        end = offsets[f"golden_row_{i + 1}"] if i + 1 < len(texts) else offsets["golden_row_end"]
        out.append((text, data[begin:end].hex().upper()))
    return out


def main():
    output = Path(sys.argv[1])
    texts = rows_of(sys.argv[2:])
    with tempfile.TemporaryDirectory() as tmp:
        rows = assemble(texts, Path(tmp))
    body = ["// Generated from the golden rows by GNU as; do not edit."]
    for text, hexbytes in rows:
        body.append(f'{{"{text}", "{hexbytes}"}},')
    output.write_text("\n".join(body) + "\n")


if __name__ == "__main__":
    main()
