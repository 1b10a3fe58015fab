#!/usr/bin/env python3
"""Runs trnsp.exe under Wine and the native trnsp on one guest program, in
both output modes, and compares the two runs: exit status, printed report
(CRLF read as LF, path separators read as '/'), the set of written files, and
each file, which must be a Windows text file (CRLF line ends, no bare LF)
equal to the native one once CRLF is read as LF.
Exit 77 means "skipped": no native trnsp to compare with.
"""
import re
import argparse
import pathlib
import shutil
import subprocess
import sys

MODES = {"per_function": "false", "combined": "true"}


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def windows_text(data):
    # Quoted paths double their backslashes; both read as one separator.
    text = data.replace(b"\r\n", b"\n").decode(errors="replace")
    return re.sub(r"\\\\|\\", "/", text)


def prepare(folder, elf, combined):
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    shutil.copy(elf, folder / "guest.elf")
    (folder / "config.toml").write_text(
        '[general]\ninput = "guest.elf"\noutput = "generated"\n'
        f"single_file_output = {combined}\nstubs = []\nskip = []\n")


def outputs(folder):
    root = folder / "generated"
    if not root.is_dir():
        return {}
    return {p.relative_to(root).as_posix(): p.read_bytes()
            for p in sorted(root.rglob("*")) if p.is_file()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--emulator", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--native", default="")
    ap.add_argument("--elf", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    if not pathlib.Path(a.native).is_file():
        print(f"no native trnsp at '{a.native}': build the linux preset to compare")
        return 77
    work = pathlib.Path(a.work)
    for mode, combined in MODES.items():
        win = work / mode / "windows"
        prepare(win, a.elf, combined)
        win_status, win_out, win_err = run([a.emulator, a.exe, "config.toml"], win)
        win_files = outputs(win)
        for name, data in win_files.items():
            if data.count(b"\n") != data.count(b"\r\n") or b"\n" not in data:
                sys.exit(f"FAIL [{mode}]: {name} does not have CRLF line ends throughout")
        native = work / mode / "native"
        prepare(native, a.elf, combined)
        status, out, err = run([a.native, "config.toml"], native)
        if status != win_status:
            sys.exit(f"FAIL [{mode}]: exit status {win_status} under Wine, {status} natively")
        for stream, w, n in (("stdout", win_out, out), ("stderr", win_err, err)):
            if windows_text(w) != n.decode(errors="replace"):
                sys.exit(f"FAIL [{mode}]: {stream} differs\n--- windows\n{windows_text(w)}\n"
                         f"--- native\n{n.decode(errors='replace')}")
        native_files = outputs(native)
        if sorted(native_files) != sorted(win_files):
            sys.exit(f"FAIL [{mode}]: file names differ\nwindows: {sorted(win_files)}\n"
                     f"native:  {sorted(native_files)}")
        for name, data in native_files.items():
            if win_files[name].replace(b"\r\n", b"\n") != data:
                sys.exit(f"FAIL [{mode}]: {name} differs from the native output")
        print(f"[{mode}] exit {status}, same report, {len(win_files)} files identical "
              "to the native ones but for CRLF")
    return 0


if __name__ == "__main__":
    sys.exit(main())
