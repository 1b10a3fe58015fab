#!/usr/bin/env python3
"""Checks that the bridge library exports exactly its VU family, by name.

usage: check_exports.py elf|pe <nm or objdump> <library>
The export table comes from binutils (nm -D for the shared object, objdump -p
for the DLL), not from anything the library says about itself.
"""
import subprocess
import sys

EXPECTED = {
    "zorb_abi_version", "zorb_vu_init", "zorb_vu0_code_mem", "zorb_vu0_data_mem",
    "zorb_vu_code_mem", "zorb_vu_data_mem", "zorb_vu0_micro_written",
    "zorb_vu_micro_written", "zorb_vu_set_fbrst", "zorb_vu_set_top", "zorb_vu0_call",
    "zorb_vu_execute", "zorb_vu_continue", "zorb_vu_running", "zorb_vu_vpu_stat",
}


def elf_exports(tool, library):
    out = subprocess.run([tool, "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    names = []
    for line in out.splitlines():
        fields = line.split()
        # "address type name"; the ELF symbol-version entries have no address.
        if len(fields) == 3 and fields[1] != "A":
            names.append(fields[2])
    return names


def pe_exports(tool, library):
    out = subprocess.run([tool, "-p", library], check=True, capture_output=True,
                         text=True).stdout
    names, in_table = [], False
    for line in out.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
            continue
        if in_table:
            if not line.strip():
                break
            names.append(line.split("]", 1)[1].strip())
    return names


def main():
    kind, tool, library = sys.argv[1:4]
    names = elf_exports(tool, library) if kind == "elf" else pe_exports(tool, library)
    ok = True
    if len(names) != len(set(names)):
        print("duplicate exports:", sorted(names))
        ok = False
    missing = EXPECTED - set(names)
    extra = set(names) - EXPECTED
    if missing:
        print("missing exports:", sorted(missing))
        ok = False
    if extra:
        print("unexpected exports:", sorted(extra))
        ok = False
    if ok:
        print("exports:", len(names))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
