#!/usr/bin/python3
"""The launcher's shortcuts format against python3-vdf, both ways.

python3-vdf writes random trees, cut files and files with types the launcher
refuses; vdf_tool.exe (under Wine) reads each and writes it back. Then
vdf_tool.exe writes new shortcut entries, and python3-vdf reads them: the
fields, their order and the app id, which must equal zlib.crc32 of the
quoted program and the name with the top bit set.

Usage: vdf_agreement.py VDF_TOOL_EXE WINE_RUN_SCRIPT WORK_FOLDER
"""
import os
import random
import shutil
import subprocess
import sys
import zlib

import vdf

tool, wine_run, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)


def run_tool(command):
    subprocess.run(["bash", wine_run, tool, command], cwd=work, check=True, timeout=300)


def write(name, data):
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)


def read(name):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


rng = random.Random(20261217)
KEY_CHARS = "abcXYZ019_ -.\u00e9\u4e2d"


def random_key():
    return "".join(rng.choice(KEY_CHARS) for _ in range(rng.randint(0, 8)))


def random_tree(depth):
    tree = vdf.VDFDict()
    for _ in range(rng.randint(0, 6)):
        key = random_key()
        kind = rng.randint(0, 4 if depth < 5 else 3)
        if kind == 0:
            tree[key] = random_key() * rng.randint(0, 3)
        elif kind == 1:
            tree[key] = rng.randint(-2**31, 2**31 - 1)
        elif kind == 2:
            tree[key] = vdf.UINT_64(rng.randint(0, 2**64 - 1))
        elif kind == 3:
            tree[key] = "" if rng.random() < 0.5 else "\u00c4 text"
        else:
            tree[key] = random_tree(depth + 1)
    return tree


# Accepted: random trees, a shortcuts-shaped one, the empty list.
accepted = {}
for i in range(150):
    # python3-vdf writes an empty root as no bytes at all (not even the end
    # byte), which is no list: every root here has a node.
    tree = random_tree(0)
    tree["root"] = random_tree(1)
    accepted["random%03d" % i] = vdf.binary_dumps(tree)
accepted["empty"] = vdf.binary_dumps({"shortcuts": {}})
check(len(accepted["empty"]) == 13, "the empty list is 13 bytes")

# Refused: types outside 0x00/0x01/0x02/0x07 (python3-vdf writes them) and
# every cut of two files. (python3-vdf reads a file cut between two nodes as
# if the end bytes were there; the launcher refuses it, since such a file
# lost its end, so only files both accept are compared.)
refused = {
    "float32": vdf.binary_dumps({"shortcuts": {"x": 1.5}}),
    "int64": vdf.binary_dumps({"shortcuts": {"x": vdf.INT_64(-5)}}),
    "pointer": vdf.binary_dumps({"shortcuts": {"x": vdf.POINTER(5)}}),
    "color": vdf.binary_dumps({"shortcuts": {"x": vdf.COLOR(5)}}),
}
for name in ("random001", "random002"):
    whole = accepted[name]
    for cut in range(len(whole)):
        refused["%s-cut%04d" % (name, cut)] = whole[:cut]

for name, data in list(accepted.items()) + list(refused.items()):
    write(name + ".in", data)

targets = [
    ("C:\\Games\\Vantor Deveda\\Vantor Deveda.exe", "Vantor Deveda"),
    ("D:\\Spiele\\Vantor Deved\u00e4 (\u5b9f\u9a13)\\Vantor Deveda.exe", "Vantor Deveda"),
    ("E:\\x.exe", "A name with \"quotes\" and \u00e9"),
]
write("targets.txt", "".join("%s\n%s\n" % target for target in targets).encode("utf-8"))

run_tool("roundtrip")
run_tool("shortcuts")

for name, data in accepted.items():
    check(read(name + ".out") == data, "%s: written back byte for byte" % name)
    check(read(name + ".err") is None, "%s: accepted (%s)" % (name, read(name + ".err")))
for name in refused:
    check(read(name + ".out") is None, "%s: refused" % name)
    error = read(name + ".err") or b""
    check(b"at byte offset" in error, "%s: error says where: %r" % (name, error))

ours = read("shortcuts.vdf") or b""
try:
    tree = vdf.binary_loads(ours, mapper=vdf.VDFDict, merge_duplicate_keys=False)
except Exception as error:  # reported below, not raised
    tree = None
    check(False, "python3-vdf reads our shortcuts.vdf: %s" % error)
if tree is not None:
    check(vdf.binary_dumps(tree) == ours, "python3-vdf writes our file back byte for byte")
    entries = tree["shortcuts"]
    check(list(entries.keys()) == [str(i) for i in range(len(targets))], "entries keyed 0, 1, 2")
    expected_keys = ["appid", "AppName", "Exe", "StartDir", "icon", "ShortcutPath", "LaunchOptions", "IsHidden",
                     "AllowDesktopConfig", "AllowOverlay", "OpenVR", "Devkit", "DevkitGameID",
                     "DevkitOverrideAppID", "LastPlayTime", "FlatpakAppID", "tags"]
    for index, (program, name) in enumerate(targets):
        entry = entries[str(index)]
        check(list(entry.keys()) == expected_keys, "entry %d: fields in order: %s" % (index, list(entry.keys())))
        quoted = '"' + program + '"'
        expected_id = zlib.crc32((quoted + name).encode("utf-8")) | 0x80000000
        check(entry["appid"] & 0xFFFFFFFF == expected_id,
              "entry %d: app id %#x, zlib says %#x" % (index, entry["appid"] & 0xFFFFFFFF, expected_id))
        check(entry["AppName"] == name and entry["Exe"] == quoted and entry["icon"] == program,
              "entry %d: name, program, icon" % index)
        check(entry["StartDir"] == '"' + program.rsplit("\\", 1)[0] + '"', "entry %d: start folder" % index)
        numbers = {key: entry[key] for key in expected_keys if isinstance(entry[key], int) and key != "appid"}
        check(numbers == {"IsHidden": 0, "AllowDesktopConfig": 1, "AllowOverlay": 1, "OpenVR": 0, "Devkit": 0,
                          "DevkitOverrideAppID": 0, "LastPlayTime": 0},
              "entry %d: number fields %s" % (index, numbers))
        check(entry["tags"] == vdf.VDFDict(), "entry %d: empty tags" % index)

for failure in failures:
    print("FAILED:", failure)
print("vdf agreement: %d passed, %d failed" % (checks - len(failures), len(failures)))
sys.exit(1 if failures else 0)
