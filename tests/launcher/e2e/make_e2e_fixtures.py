#!/usr/bin/env python3
"""Files of the launcher's end-to-end test, and the build settings of the
launcher copy that it drives.

    make_e2e_fixtures.py FAKE_CHILD_EXE PORT BOOT_SHA256 TEMPLATE WWW SETTINGS_HEADER

WWW (served on 127.0.0.1:PORT during the test):
  tools/<archive>   the four build tools under the launcher's archive names;
                    CMake and Python are the fake child program with a script
                    beside it, the compiler and Ninja are placeholder files
  releases.json     one newer release with its installer (the fake child)
  current.json      only the installed version: no update
  releases/Vantor-Deveda-Setup-0.2.0.exe
SETTINGS_HEADER: TEMPLATE (the launcher's build settings template) filled
with these addresses and the archives' SHA-256 digests (hashlib).
"""
import hashlib
import json
import os
import re
import sys

# The tar (and tar inside gzip) writer of the network tests' tool archives;
# imported without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
from make_tool_archives import archive  # noqa: E402

fake_path, port, boot_sha, template_path, www, settings_header = sys.argv[1:7]
base = "http://127.0.0.1:%s" % port
with open(fake_path, "rb") as f:
    fake = f.read()

# What the fake build tools do (fake_child.cpp's script language). Python
# runs the two build scripts, CMake configures and builds; the build holds
# for a moment after its first line so the window can be seen mid-build.
PYTHON_SCRIPT = (
    "[find_functions.py] out Scanning game\\KRTV_630.58 (fake python)%0A\n"
    "[find_functions.py] file config\\functions.csv\n"
    "[find_functions.py] out 3 functions%0A\n"
    "[dozovi_overlays.py] out Overlays of the boss code (fake python)%0A\n"
    "[dozovi_overlays.py] file generated_overlays\\boss.cpp\n"
)
CMAKE_SCRIPT = (
    "[-S] out -- Configuring done (fake cmake)%0A\n"
    "[-S] file build\\build.ninja\n"
    "[--build] out [1/3] Building CXX object generated.obj%0A\n"
    "[--build] sleep 2500\n"
    "[--build] out [2/3] Building CXX object runtime.obj%0A[3/3] Linking CXX executable vantor_dozovi.exe%0A\n"
    "[--build] copyself build\\vantor_dozovi.exe\n"
    "[--build] file build\\vantor_dozovi.pdb\n"
    "[--build] file build\\SDL3.DLL\n"
    "[--build] file build\\resources\\ui\\title.png\n"
)

TOOLS = {
    "llvm-mingw-20260616-ucrt-x86_64.zip": ("tar", "llvm-mingw-20260616-ucrt-x86_64/", {
        "bin/clang++.exe": b"placeholder compiler\n", "bin/clang.exe": b"placeholder compiler\n"}),
    "cmake-3.31.12-windows-x86_64.zip": ("tar", "cmake-3.31.12-windows-x86_64/", {
        "bin/cmake.exe": fake, "bin/cmake.exe.script": CMAKE_SCRIPT.encode()}),
    "ninja-win.zip": ("tar", "", {"ninja.exe": b"placeholder ninja\n"}),
    "cpython-3.12.13+20260807-x86_64-pc-windows-msvc-install_only.tar.gz": ("gz", "", {
        "python.exe": fake, "python.exe.script": PYTHON_SCRIPT.encode()}),
}
SETTING_OF = {
    "llvm-mingw-20260616-ucrt-x86_64.zip": "LLVM_MINGW",
    "cmake-3.31.12-windows-x86_64.zip": "CMAKE",
    "ninja-win.zip": "NINJA",
    "cpython-3.12.13+20260807-x86_64-pc-windows-msvc-install_only.tar.gz": "PYTHON",
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


values = {
    "BOOT_PROGRAM_SHA256": boot_sha,
    "RELEASES_HOST": "127.0.0.1",
    "RELEASES_OWNER": "fixture-owner",
    "RELEASES_REPOSITORY": "fixture-repository",
    "DOWNLOAD_PREFIX": base + "/fixture-owner/fixture-repository/releases/download/",
    "RELEASE_PAGE": "127.0.0.1:%s/fixture-owner/fixture-repository/releases" % port,
}
for name, (kind, top, files) in TOOLS.items():
    data = archive(kind, top, files)
    write(os.path.join(www, "tools", name), data)
    values[SETTING_OF[name] + "_URL"] = base + "/tools/" + name.replace("+", "%2B")
    values[SETTING_OF[name] + "_SHA256"] = hashlib.sha256(data).hexdigest()

installer_name = "Vantor-Deveda-Setup-0.2.0.exe"
write(os.path.join(www, "releases", installer_name), fake)


def release(version, with_installer):
    assets = []
    if with_installer:
        assets.append({"name": installer_name, "size": len(fake),
                       "browser_download_url": base + "/releases/" + installer_name,
                       "digest": "sha256:" + hashlib.sha256(fake).hexdigest()})
    return {"tag_name": "v" + version, "draft": False, "assets": assets,
            "body": "Faster loading of the boss stages.\n\nFixes the save screen."}


write(os.path.join(www, "releases.json"), json.dumps([release("0.2.0", True)]).encode())
write(os.path.join(www, "current.json"), json.dumps([]).encode())

# Every @VD_S_KEY@ of the template; keys this test has no value for are empty.
with open(template_path) as f:
    template = f.read()
header = re.sub(r"@VD_S_([A-Z0-9_]+)@", lambda m: values.get(m.group(1), ""), template)
header = header.replace("@VD_SETTINGS_SET@", "end-to-end test")
write(settings_header, header.encode())
