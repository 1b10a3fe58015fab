#!/usr/bin/env python3
"""Makes the seeds of the disc image fuzz target with xorriso: small trees
shaped like the disc check's fixtures (SYSTEM.CNF, the boot program, a DATA
folder that spans two directory blocks, a nested folder), written as the
image from sector 16 to its last sector that is not all zero, since the fuzz
input starts at the volume descriptor.

Seeds (in the folder given as the argument):
  good.bin    the usual BOOT2 line
  noboot.bin  SYSTEM.CNF without a BOOT2 line
  rr.bin      the good tree with Rock Ridge and Joliet records
  deep.bin    folders nested eight levels deep
"""
import os
import shutil
import subprocess
import sys
import tempfile

SECTOR = 2048
out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def seed(name, system_cnf, extra_options=(), depth=1):
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "tree")
        write(os.path.join(root, "SYSTEM.CNF"), system_cnf)
        write(os.path.join(root, "KRTV_630.58"), b"\x7fELF" + bytes(60))
        for i in range(60):  # empty files take no sectors of their own
            write(os.path.join(root, "DATA", f"F{i:03d}.BIN"), b"")
        nested = os.path.join(root, *["D"] * depth)
        write(os.path.join(nested, "DEEP.TXT"), b"deep\n")
        image = os.path.join(work, "image.iso")
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-V", "KESTRUNE", *extra_options,
                        "-o", image, root], check=True)
        with open(image, "rb") as f:
            data = f.read()
    used = len(data)
    while used > 17 * SECTOR and not any(data[used - SECTOR:used]):
        used -= SECTOR
    write(os.path.join(out, name + ".bin"), data[16 * SECTOR:used])


usual = b"BOOT2 = cdrom0:\\KRTV_630.58;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"
seed("good", usual)
seed("noboot", b"VER = 1.00\r\nVMODE = NTSC\r\n")
seed("rr", usual, ("-R", "-J"))
seed("deep", usual, depth=8)
