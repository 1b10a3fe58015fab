#!/usr/bin/env python3
"""Writes a guest assembly file for comparing two builds of trnsp word by
word: functions of 64 instruction words each, chosen so that every way the
decoder and the code generator tell instructions apart is reached:

  - every primary opcode with every rs and every function field (the other
    fields random), which covers SPECIAL, the coprocessor formats, MMI and
    the first VU0 macro table;
  - every sa with every function field of SPECIAL, MMI and the coprocessors
    (the MMI groups and the second VU0 macro table select by sa);
  - every rt of REGIMM and of the coprocessor branch formats;
  - every rd of the coprocessor register moves;
  - loads and stores at constant addresses in and outside main memory, and
    the four stores that start a GIF DMA chain (plain and with the last one
    in the delay slot of a return);
  - seeded random words.

Words are not meant to run, only to be translated.

usage: make_word_coverage_guest.py out.s [seed]"""
import random
import sys

WORDS_PER_FUNCTION = 64


def word(op, rs=0, rt=0, rd=0, sa=0, fn=0):
    return (op << 26) | (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn


def itype(op, rs, rt, imm):
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF)


def coverage_words(rng):
    r5 = lambda: rng.randrange(32)
    words = []
    for op in range(64):
        for rs in range(32):
            for fn in range(64):
                words.append(word(op, rs, r5(), r5(), r5(), fn))
    for op in (0, 16, 17, 18, 28):
        for fn in range(64):
            for sa in range(32):
                rs = rng.choice((16 + r5() % 16, 1, 2, 5, 6, 8, 16)) if op == 18 else r5()
                words.append(word(op, rs, r5(), r5(), sa, fn))
    for rt in range(32):
        for _ in range(4):
            words.append(itype(1, r5(), rt, rng.randrange(1 << 16)))
    for op in (16, 17, 18):
        for rt in range(32):
            words.append(itype(op, 8, rt, rng.randrange(1 << 16)))
    for op, formats in ((16, (0, 2, 4, 6)), (17, (0, 2, 4, 6)), (18, (1, 2, 5, 6))):
        for rs in formats:
            for rd in range(32):
                words.append(word(op, rs, r5(), rd, 0, 0))
                words.append(word(op, rs, r5(), rd, r5(), rng.randrange(64)))
    # Loads and stores through a base register set by LUI to a constant.
    highs = (0x0010, 0x0100, 0x1000, 0x1001, 0x1100, 0x1200, 0x1FC0, 0x7000, 0x8000, 0x9000, 0xA000,
             0xB000, 0xBFC0, 0xC000, 0xE000, 0xFFFF)
    memory_ops = (30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 51,
                  54, 55, 56, 57, 62, 63, 26, 27)
    for high in highs:
        for op in memory_ops:
            base = 1 + r5() % 30
            words.append(itype(15, 0, base, high))
            words.append(itype(9, base, base, rng.randrange(1 << 16)))
            words.append(itype(op, base, 1 + r5() % 30, rng.randrange(1 << 16)))
    # The GIF DMA kick: D_PCR, D_STAT, GIF TADR, GIF CHCR.
    kick = [itype(15, 0, 8, 0x1000), itype(13, 0, 9, 0x0100), itype(43, 8, 9, 0xE020),
            itype(43, 8, 9, 0xE010), itype(43, 8, 10, 0xA030)]
    words += kick + [itype(43, 8, 11, 0xA000), word(0, 0, 0, 0, 0, 0)]
    words += kick + [word(0, 31, 0, 0, 0, 8), itype(43, 8, 11, 0xA000)]
    for _ in range(40000):
        words.append(rng.randrange(1 << 32))
    return words


def main():
    out = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    words = coverage_words(rng)
    with open(out, "w") as f:
        f.write("\t.set noreorder\n\t.set noat\n\t.text\n")
        for n in range(0, len(words), WORDS_PER_FUNCTION):
            name = f"w{n // WORDS_PER_FUNCTION:05d}"
            f.write(f"\t.globl {name}\n\t.type {name}, @function\n{name}:\n")
            for w in words[n:n + WORDS_PER_FUNCTION]:
                f.write(f"\t.word 0x{w:08x}\n")
            f.write(f"\t.size {name}, . - {name}\n")


if __name__ == "__main__":
    main()
