#!/usr/bin/env python3
"""Checks that the bridge library exports exactly its VU and IPU families, by
name, and in the DLL the fixed ordinals of zorb_abi_version and the IPU family.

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
# Hosts may import these by ordinal.
FIXED_ORDINALS = {
    "zorb_abi_version": 1,
    "zorb_ipu_handles_address": 2,
    "zorb_ipu_init": 3,
    "zorb_ipu_read32": 4,
    "zorb_ipu_read64": 5,
    "zorb_ipu_read_out_fifo": 6,
    "zorb_ipu_set_dmac_enabled": 7,
    "zorb_ipu_step": 8,
    "zorb_ipu_write32": 9,
    "zorb_ipu_write64": 10,
    "zorb_ipu_write_in_fifo": 11,
}
EXPECTED |= set(FIXED_ORDINALS)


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
    """Names and their ordinals: the name table gives each name's index into
    the address table, and the ordinal is that index plus the ordinal base."""
    out = subprocess.run([tool, "-p", library], check=True, capture_output=True,
                         text=True).stdout
    names, ordinals, base, in_table = [], {}, None, False
    for line in out.splitlines():
        if line.startswith("Export Address Table -- Ordinal Base"):
            base = int(line.split()[-1])
            continue
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
            continue
        if in_table:
            if not line.strip():
                break
            index, name = line.split("]", 1)
            name = name.strip()
            names.append(name)
            ordinals[name] = int(index.strip().lstrip("[")) + base
    return names, ordinals


def main():
    kind, tool, library = sys.argv[1:4]
    ordinals = None
    if kind == "elf":
        names = elf_exports(tool, library)
    else:
        names, ordinals = pe_exports(tool, library)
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
    if ordinals is not None:
        for name, ordinal in sorted(FIXED_ORDINALS.items(), key=lambda item: item[1]):
            if ordinals.get(name) != ordinal:
                print(f"{name}: ordinal {ordinals.get(name)}, expected {ordinal}")
                ok = False
    if ok:
        print("exports:", len(names))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
