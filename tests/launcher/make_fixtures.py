#!/usr/bin/env python3
"""Writes the launcher tests' fixture files and their expected values.

Digests come from sha256sum and the folder-path hashes from an independent
FNV-1a-64 over the UTF-16LE bytes, so the tests compare against values this
code base did not compute.
"""
import os
import subprocess
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

pattern = bytes((i * 131 + (i >> 8) * 7) & 0xFF for i in range(1 << 20))
files = {
    "empty.bin": b"",
    "abc.bin": b"abc",
    "two_blocks.bin": b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
    "mib.bin": pattern,
    "mib_plus_one.bin": pattern + b"\x5a",
    "mib_minus_one.bin": pattern[:-1],
    "million_a.bin": b"a" * 1000000,
}
for name, data in files.items():
    write(name, data)
listing = subprocess.run(["sha256sum"] + sorted(files), cwd=out, check=True,
                         capture_output=True, text=True).stdout
write("digests.txt", listing.encode())

def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h

folders = [
    "",
    "C:\\Games\\Vantor Deveda",
    "C:\\Games\\vantor deveda",
    "D:\\Spiele\\Übersetzung\\Vantor",
    "C:\\Users\\\u6e38\u620f\\Vantor Deveda",
    "\\\\?\\C:\\very\\long\\path",
]
lines = [f"{fnv1a64(p.encode('utf-16-le'))}\t{p}" for p in folders]
write("fnv.txt", ("\n".join(lines) + "\n").encode("utf-8"))
