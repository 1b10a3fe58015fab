#!/usr/bin/python3
"""Makes the seeds of the shortcuts file fuzz target with python3-vdf:
Steam's binary format as another implementation writes it.

Seeds (in the folder given as the argument):
  shortcuts.vdf  two entries with the fields Steam writes, tags included
  empty.vdf      an empty "shortcuts" map
  nested.vdf     maps nested five levels, 64-bit values
"""
import os
import sys

import vdf

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def entry(appid, name, exe):
    return {
        "appid": appid - 2**32 if appid >= 2**31 else appid,  # stored signed
        "AppName": name,
        "Exe": '"' + exe + '"',
        "StartDir": '"' + os.path.dirname(exe) + '"',
        "icon": exe,
        "ShortcutPath": "",
        "LaunchOptions": "",
        "IsHidden": 0,
        "AllowDesktopConfig": 1,
        "AllowOverlay": 1,
        "OpenVR": 0,
        "Devkit": 0,
        "DevkitGameID": "",
        "DevkitOverrideAppID": 0,
        "LastPlayTime": 0,
        "FlatpakAppID": "",
        "tags": {"0": "favourite"},
    }


def write(name, tree):
    with open(os.path.join(out, name), "wb") as f:
        f.write(vdf.binary_dumps(tree))


write("shortcuts.vdf", {"shortcuts": {
    "0": entry(2978263941, "Vantor Deveda", "C:\\Games\\Vantor Deveda.exe"),
    "1": entry(3000000000, "Other", "D:\\other.exe"),
}})
write("empty.vdf", {"shortcuts": {}})
write("nested.vdf", {"a": {"b": {"c": {"d": {"e": "deep", "n": vdf.UINT_64(2**63 + 5)}}}}})
