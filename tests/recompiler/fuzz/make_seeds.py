#!/usr/bin/env python3
"""Seeds of trnsp's fuzz targets, made from the ELF fixtures' sources with
the MIPS cross toolchain, linked without page alignment so that they stay
a few KiB:

  make_seeds.py FIXTURE_SOURCES WORD_COVERAGE_SCRIPT OUT

writes OUT/elf (whole images), OUT/dwarf (their debugging sections in the
DWARF target's record format, see dwarf_image.h) and OUT/words (runs of
their code words for the decode target, after its flag byte, and every
40th function of the word-coverage program, which reaches every decoding
path between them)."""
import os
import struct
import subprocess
import sys
import tempfile

# Must match kDwarfSectionNames in dwarf_image.h.
DWARF_NAMES = [
    ".debug_info", ".debug_abbrev", ".debug_str", ".debug_line",
    ".debug_ranges", ".debug_rnglists", ".debug_addr", ".debug_str_offsets",
    ".debug_line_str", ".debug_loclists", ".debug_aranges", ".debug_types",
    ".debug_loc", ".rel.debug_info", ".symtab", ".strtab",
]

GUEST = ["-march=r5900", "-mabi=32", "-msoft-float", "-mno-abicalls", "-fno-pic", "-static",
         "-nostdlib", "-Wl,--build-id=none", "-e", "_start", "-Wl,-Ttext=0x100000", "-Wl,-N",
         "-Wl,--unresolved-symbols=ignore-all"]


def sections(path):
    """Name -> bytes of every section of a little-endian ELF32 file."""
    data = open(path, "rb").read()
    shoff, = struct.unpack_from("<I", data, 32)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 46)
    headers = [struct.unpack_from("<10I", data, shoff + i * shentsize) for i in range(shnum)]
    strtab = headers[shstrndx]
    out = {}
    for h in headers:
        name_end = data.index(b"\0", strtab[4] + h[0])
        name = data[strtab[4] + h[0]:name_end].decode()
        out[name] = b"" if h[1] == 8 else data[h[4]:h[4] + h[5]]
    return out


def dwarf_records(path, relocatable):
    found = sections(path)
    out = bytearray([1 if relocatable else 0])
    for index, name in enumerate(DWARF_NAMES):
        if name in found and len(found[name]) < 65536:
            out += struct.pack("<BH", index, len(found[name])) + found[name]
    return bytes(out)


def main():
    src, coverage, out = sys.argv[1], sys.argv[2], sys.argv[3]
    for sub in ("elf", "dwarf", "words"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    gcc, gxx = "mipsel-linux-gnu-gcc", "mipsel-linux-gnu-g++"
    guest = [os.path.join(src, "guest.c"), os.path.join(src, "guest_extras.S")]
    dwarf_c, dwarf_cxx = os.path.join(src, "dwarf_guest.c"), os.path.join(src, "dwarf_guest.cpp")
    with tempfile.TemporaryDirectory() as tmp:
        def build(name, command):
            path = os.path.join(tmp, name)
            subprocess.run(command + ["-o", path], check=True)
            return path

        images = {
            "guest.elf": build("guest.elf", [gcc] + GUEST + ["-O1", "-g", "-Wl,--emit-relocs"] + guest),
            "guest_be.elf": build("guest_be.elf", [gcc, "-EB"] + GUEST + ["-O1"] + guest),
            "guest64.elf": build("guest64.elf", [gcc, "-march=mips64", "-mabi=64", "-mno-abicalls", "-fno-pic",
                                                 "-static", "-nostdlib", "-O1", "-e", "_start", "-Wl,-N",
                                                 "-Wl,-Ttext=0x100000", os.path.join(src, "guest.c")]),
            "dwarf2.elf": build("dwarf2.elf", [gcc] + GUEST + ["-gdwarf-2", "-O1", dwarf_c]),
            "dwarf4.elf": build("dwarf4.elf", [gcc] + GUEST + ["-gdwarf-4", "-O2", dwarf_c]),
            "dwarf5.elf": build("dwarf5.elf", [gcc] + GUEST + ["-g", "-O2", dwarf_c]),
            "dwarf_cxx.elf": build("dwarf_cxx.elf", [gxx] + GUEST + ["-g", "-O1", "-fno-exceptions", "-fno-rtti",
                                                                     "-fno-threadsafe-statics", dwarf_cxx]),
        }
        # A relocatable object: its DWARF needs the relocations applied.
        obj = build("dwarf5.o", [gcc, "-c", "-march=r5900", "-mabi=32", "-msoft-float", "-mno-abicalls", "-fno-pic", "-g", "-O2",
                                 dwarf_c])
        stripped = build("guest_stripped.elf", ["mipsel-linux-gnu-strip", images["guest.elf"]])
        subprocess.run([sys.executable, os.path.join(src, "drop_section_headers.py"), images["guest.elf"],
                        os.path.join(out, "elf", "guest_noshdr.elf")], check=True)
        for name, path in list(images.items()) + [("guest_stripped.elf", stripped)]:
            with open(path, "rb") as f, open(os.path.join(out, "elf", name), "wb") as g:
                g.write(f.read())
        for name in ("dwarf2.elf", "dwarf4.elf", "dwarf5.elf", "dwarf_cxx.elf"):
            with open(os.path.join(out, "dwarf", name + ".bin"), "wb") as f:
                f.write(dwarf_records(images[name], False))
        with open(os.path.join(out, "dwarf", "dwarf5.o.bin"), "wb") as f:
            f.write(dwarf_records(obj, True))
        # Code words in runs of 64, both decoding modes.
        for name in ("guest.elf", "dwarf4.elf", "dwarf_cxx.elf"):
            text = sections(images[name])[".text"]
            for i in range(0, len(text), 256):
                with open(os.path.join(out, "words", "%s_%d.bin" % (name, i // 256)), "wb") as f:
                    f.write(bytes([(i // 256) & 1]) + text[i:i + 256])
        listing = os.path.join(tmp, "words.s")
        subprocess.run([sys.executable, coverage, listing], check=True)
        functions = []
        for line in open(listing):
            line = line.strip()
            if line.endswith(":"):
                functions.append([])
            elif line.startswith(".word") and functions:
                functions[-1].append(int(line.split()[1], 0))
        for i in range(0, len(functions), 40):
            with open(os.path.join(out, "words", "coverage_%d.bin" % i), "wb") as f:
                f.write(bytes([(i // 40) & 1]) + struct.pack("<%dI" % len(functions[i]), *functions[i]))


if __name__ == "__main__":
    main()
