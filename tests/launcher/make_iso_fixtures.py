#!/usr/bin/env python3
"""Makes the disc image fixtures with xorriso and writes what independent
tools say about them: sha256sum of the boot program and xorriso's own list
of every path in the image.

Images (in the folder given as the argument):
  good.iso       SYSTEM.CNF with the usual BOOT2 line, KRTV_630.58, a DATA
                 folder of 120 files (its directory spans several blocks)
                 and a nested DATA/SUB/DEEP.TXT
  lowerboot.iso  BOOT2 names krtv_630.58 in lower case
  noboot.iso     SYSTEM.CNF without a BOOT2 line
  longboot.iso   BOOT2 names a boot program of 2,000 characters
  changed.iso    the boot program with one byte changed
"""
import hashlib
import os
import shutil
import subprocess
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
boot = "".join(f"{i}\n" for i in range(1, 40001)).encode()  # = `seq 1 40000`
changed = bytearray(boot)
changed[1000] ^= 0x01


def tree(root, system_cnf, boot_bytes):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "DATA", "SUB"))
    with open(os.path.join(root, "SYSTEM.CNF"), "wb") as f:
        f.write(system_cnf)
    with open(os.path.join(root, "KRTV_630.58"), "wb") as f:
        f.write(boot_bytes)
    for i in range(120):
        with open(os.path.join(root, "DATA", f"F{i:03d}.BIN"), "wb") as f:
            f.write(bytes([i]) * (i + 1))
    with open(os.path.join(root, "DATA", "SUB", "DEEP.TXT"), "wb") as f:
        f.write(b"deep\n")


def make(name, system_cnf, boot_bytes):
    root = os.path.join(out, name + ".d")
    tree(root, system_cnf, boot_bytes)
    image = os.path.join(out, name + ".iso")
    if os.path.exists(image):
        os.remove(image)
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-V", "KESTRUNE", "-o", image, root],
                   check=True)
    shutil.rmtree(root)
    return image


usual = b"BOOT2 = cdrom0:\\KRTV_630.58;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"
good = make("good", usual, boot)
make("lowerboot", b"BOOT2 = cdrom0:\\krtv_630.58;1\r\nVER = 1.00\r\n", boot)
make("noboot", b"VER = 1.00\r\nVMODE = NTSC\r\n", boot)
make("longboot", b"BOOT2 = cdrom0:\\" + b"L" * 2000 + b";1\r\nVER = 1.00\r\n", boot)
make("changed", usual, bytes(changed))

with open(os.path.join(out, "boot.bin"), "wb") as f:
    f.write(boot)
digest = subprocess.run(["sha256sum", os.path.join(out, "boot.bin")], check=True,
                        capture_output=True, text=True).stdout.split()[0]
assert digest == hashlib.sha256(boot).hexdigest()
with open(os.path.join(out, "boot.sha256"), "w") as f:
    f.write(digest + "\n")
with open(os.path.join(out, "changed.bin"), "wb") as f:
    f.write(changed)
digest = subprocess.run(["sha256sum", os.path.join(out, "changed.bin")], check=True,
                        capture_output=True, text=True).stdout.split()[0]
with open(os.path.join(out, "changed.sha256"), "w") as f:
    f.write(digest + "\n")

# xorriso's view of good.iso: one path per line, as stored on the disc.
listing = subprocess.run(["xorriso", "-indev", good, "-find", "/", "--"], check=True,
                         capture_output=True, text=True).stdout
paths = sorted(line.strip().strip("'").lstrip("/") for line in listing.splitlines()
               if line.strip().startswith("'/"))
with open(os.path.join(out, "good.paths"), "w") as f:
    f.write("".join(p + "\n" for p in paths if p))
