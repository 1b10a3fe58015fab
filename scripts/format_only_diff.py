#!/usr/bin/env python3
"""Shows that two revisions of the tree differ in layout only.

For every C or C++ file that differs between the two revisions, both sides
are reduced to what the compiler sees: whitespace outside literals is
dropped, adjacent string literals are joined (a formatter may split a long
literal into pieces the compiler joins again), and each run of comments is
reduced to its words (a formatter may reflow comments). Any other
difference, or a file added, removed or renamed, is reported, and the exit
status is 1.

Usage: format_only_diff.py OLD_REV NEW_REV  (run inside the repository;
scripts/check-format-only.sh wraps it)
"""

import re
import subprocess
import sys

SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|inc)$")


def git(*args):
    return subprocess.run(["git", *args], check=True, capture_output=True).stdout


def word_before(text, i):
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
        j -= 1
    return text[j:i]


def lex(text):
    """Splits source text into ('code', c), ('str', body) and ('comment', words)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            # A line comment continued by a backslash goes on.
            while j > 0 and j < n and text[j - 1] == "\\":
                k = text.find("\n", j + 1)
                j = n if k < 0 else k
            out.append(("comment", text[i + 2:j]))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(("comment", text[i + 2:j - 2]))
            i = j
        elif c == '"' or (c in "uUL8R" and re.match(r'(u8|u|U|L)?R?"', text[i:i + 4])):
            m = re.match(r'(u8|u|U|L)?(R?)"', text[i:])
            prefix, raw = m.group(1) or "", m.group(2)
            start = i + m.end()
            if raw:
                delim_end = text.find("(", start)
                delim = text[start:delim_end]
                close = ")" + delim + '"'
                j = text.find(close, delim_end)
                body = text[delim_end + 1:j]
                i = j + len(close)
                out.append(("str", (prefix, "raw", body)))
                continue
            j = start
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(("str", (prefix, "", text[start:j])))
            i = j + 1
        elif c == "'" and word_before(text, i) in ("", "L", "u", "U", "u8"):
            # A character literal; a digit separator follows the digits of a number.
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            out.append(("code", text[i:j + 1]))
            i = j + 1
        elif c.isspace():
            i += 1
        elif c == "\\" and text.startswith("\\\n", i):
            i += 2  # a line continuation is layout
        else:
            out.append(("code", c))
            i += 1
    return out


def normalise(text):
    tokens = []
    for kind, value in lex(text):
        if tokens and tokens[-1][0] == kind and kind in ("comment", "code"):
            tokens[-1] = (kind, tokens[-1][1] + value if kind == "code" else tokens[-1][1] + " " + value)
        elif (tokens and kind == "str" and tokens[-1][0] == "str" and value[1] == "" and tokens[-1][1][1] == ""
              and value[0] in ("", tokens[-1][1][0])):
            prev = tokens[-1][1]
            tokens[-1] = ("str", (prev[0], "", prev[2] + value[2]))
        else:
            tokens.append((kind, value))
    result = []
    for kind, value in tokens:
        if kind == "comment":
            # Reflow moves words between lines and adds or drops the markers.
            value = "".join(value.replace("//", " ").replace("*", " ").split())
        result.append((kind, value))
    return result


def main():
    old, new = sys.argv[1], sys.argv[2]
    names = git("diff", "--name-status", "--no-renames", old, new).decode().splitlines()
    bad = 0
    checked = 0
    for line in names:
        status, path = line.split("\t", 1)
        if path.endswith(".clang-format"):
            continue  # the style file itself is what the change is about
        if status != "M":
            print(f"{status} {path}: added, removed or changed in kind")
            bad += 1
            continue
        if not SOURCE.search(path):
            print(f"{path}: not a source file, changed")
            bad += 1
            continue
        a = normalise(git("show", f"{old}:{path}").decode("utf-8", "surrogateescape"))
        b = normalise(git("show", f"{new}:{path}").decode("utf-8", "surrogateescape"))
        checked += 1
        if a != b:
            for k, (x, y) in enumerate(zip(a, b)):
                if x != y:
                    print(f"{path}: differs beyond layout near {x!r:.120} / {y!r:.120}")
                    break
            else:
                print(f"{path}: differs beyond layout (one side is longer)")
            bad += 1
    print(f"{checked} source files compared, {bad} with differences beyond layout")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
