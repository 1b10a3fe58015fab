#include "r5900/r5900_opcodes.h"

#include <gtest/gtest.h>

#include "r5900/r5900_disasm.h"

namespace {

using namespace r5900;

struct FlagCase {
  uint32_t word;
  const char* mnemonic;
  uint16_t flags;
};

// Descriptor properties of representative words of every class.
TEST(R5900Opcodes, DescriptorFlags) {
  const uint16_t HL = kWritesHi | kWritesLo;
  const FlagCase cases[] = {
      {0x0085182D, "daddu", kWritesRd},
      {0x27BDFFE0, "addiu", kWritesRt},
      {0x3C021234, "lui", kWritesRt},
      {0x8FBF0010, "lw", kWritesRt},
      {0xAFBF0010, "sw", 0},
      {0x7BA40000, "lq", kWritesRt},
      {0x7FA40000, "sq", 0},
      {0x03E00008, "jr", kJump},
      {0x0060F809, "jalr", kJump | kWritesRd},
      {0x0C000010, "jal", kJump | kLinks},
      {0x08000010, "j", kJump},
      {0x10430004, "beq", kBranch},
      {0x50430004, "beql", kBranch | kLikely},
      {0x04730004, "bgezall", kBranch | kLikely | kLinks},
      {0x04510004, "bgezal", kBranch | kLinks},
      {0x00640034, "teq", kTrap},
      {0x04CC0001, "teqi", kTrap},
      {0x00641018, "mult", kWritesRd | HL},
      {0x0064001A, "div", HL},
      {0x00400011, "mthi", kWritesHi},
      {0x00400013, "mtlo", kWritesLo},
      {0x00001010, "mfhi", kWritesRd},
      {0x00001028, "mfsa", kWritesRd},
      {0x00400029, "mtsa", 0},
      {0x04580005, "mtsab", 0},
      {0x0000000C, "syscall", 0},
      {0x42000018, "eret", 0},
      {0x40026000, "mfc0", kWritesRt},
      {0x40826000, "mtc0", 0},
      {0x4002C802, "mfps", kWritesRt},
      {0x44020800, "mfc1", kWritesRt},
      {0xC7A10000, "lwc1", 0},  // writes an FPU register, no GPR
      {0x45010003, "bc1t", kBranch},
      {0x46020800 | 0x30, "c.f.s", 0},
      {0x48221800, "qmfc2", kWritesRt},
      {0x48A21800, "qmtc2", 0},
      {0x49010003, "bc2t", kBranch},
      {0xD8610010, "lqc2", 0},
      {0x4BE31040, "vaddx", 0},
      {0x70641018, "mult1", kWritesRd | HL},
      {0x7064001A, "div1", HL},
      {0x70000029 | (8 << 6) | (2 << 21), "pmthi", kWritesHi},
      {0x70641488, "pextlw", kWritesRd},
      {0x70411B09, "pmultw", kWritesRd | HL},
  };
  for (const FlagCase& c : cases) {
    const Opcode* o = lookup(c.word);
    ASSERT_NE(o, nullptr) << std::hex << c.word;
    EXPECT_EQ(o->mnemonic, c.mnemonic) << std::hex << c.word;
    EXPECT_EQ(o->flags, c.flags) << c.mnemonic;
    EXPECT_EQ(o->hasDelaySlot(), (c.flags & (kBranch | kJump)) != 0) << c.mnemonic;
  }
}

// Words that decode to nothing: opcodes and selectors the R5900 leaves
// empty, instructions of other MIPS processors, and must-be-zero fields
// that are set.
TEST(R5900Opcodes, InvalidWords) {
  const uint32_t words[] = {
      0xC0430000,               // ll: no load-linked on this processor
      0xE0430000,               // sc
      0xD4430000,               // ldc1: no double-precision FPU
      0x0064001C,               // dmult
      0x74000000,               // jalx
      0x00000001,               // SPECIAL fn 1
      0x0064101A,               // div with rd set
      0x00400808,               // jr with rd set
      0x0000004F,               // sync with an unknown type
      0x42000058,               // COP0 operation with stray bits
      0x4002C001,               // debug register move with an unknown selector
      0x46201000,               // add.d
      0x46000024 | 0x10000,     // cvt.w.s with ft set
      0x70000970,               // pmfhl with sa 5
      0x70200071,               // pmthl with sa 1
      0x4A0003FE,               // vilwr without a field
      0x4A2003FE | 0x00800000,  // vilwr naming two fields
      0x4C000000,               // COP3
  };
  for (uint32_t w : words) {
    EXPECT_EQ(lookup(w), nullptr) << std::hex << w << " " << disassemble(w, 0);
    EXPECT_EQ(disassemble(w, 0).rfind(".word 0x", 0), 0u);
  }
}

// Every row describes its own match; a row of another processor's set is
// named by identify but never given by lookup.
TEST(R5900Opcodes, EveryRowIsReachable) {
  const OpcodeTable table = allOpcodes();
  ASSERT_GT(table.size, 400u);
  for (size_t i = 0; i < table.size; ++i) {
    const Opcode& row = table.rows[i];
    const Identity identity = identify(row.match);
    EXPECT_EQ(identity.id, row.id) << row.mnemonic;
    if (row.has(kNotR5900)) {
      EXPECT_EQ(lookup(row.match), nullptr) << row.mnemonic;
      EXPECT_EQ(identity.row, nullptr) << row.mnemonic;
    } else {
      EXPECT_EQ(lookup(row.match), &row) << row.mnemonic;
      EXPECT_EQ(identity.row, &row) << row.mnemonic;
    }
  }
}

// What a word reads as when it matches no row exactly: the instruction its
// key fields name, else nothing.
TEST(R5900Opcodes, IdentityOfWordsWithoutARow) {
  struct Case {
    uint32_t word;
    Id id;
    const char* why;
  };
  const Case cases[] = {
      {0x0064101A, Id::Div, "div with rd set"},
      {0x00400808, Id::Jr, "jr with rd set"},
      {0x0000004F, Id::Sync, "sync with an unknown type"},
      {0x4002C001, Id::Mfc0, "debug register move with an unknown selector"},
      {0x45050003, Id::Bc1f, "a coprocessor branch with a condition beyond the four"},
      {0x4A0003FE, Id::Vilwr, "vilwr without a field"},
      {0x48A21802, Id::Qmtc2, "qmtc2 with a stray low bit"},
      {0x48420803, Id::Cfc2, "cfc2 with more low bits than the interlock bit"},
      {0x4B40002E, Id::Vopmsub, "vopmsub with a destination other than xyz"},
      {0x46000024 | 0x10000, Id::CvtWS, "cvt.w.s with ft set"},
      {0xC0430000, Id::Ll, "ll, another processor's"},
      {0x4600100C, Id::RoundWS, "round.w.s, another processor's"},
      {0x4600103C, Id::CLtSignallingS, "the signalling c.lt.s"},
      {0x70000002, Id::Msub, "msub in the MMI opcode"},
      {0x00000001, Id::Invalid, "SPECIAL fn 1"},
      {0x70000970, Id::Invalid, "pmfhl with sa 5"},
      {0x46201000, Id::Invalid, "add.d"},
      {0x4C000000, Id::Invalid, "COP3"},
      {0x48600000, Id::Invalid, "COP2 format 3"},
  };
  for (const Case& c : cases) {
    const Identity identity = identify(c.word);
    EXPECT_EQ(identity.row, nullptr) << c.why;
    EXPECT_EQ(identity.id, c.id) << c.why;
  }
  // The raw-word test names the same instructions.
  EXPECT_TRUE(is<Id::Div>(0x0064101A));
  EXPECT_TRUE(is<Id::Jr>(0x00400808));
  EXPECT_FALSE(is<Id::Jalr>(0x00400808));
  EXPECT_TRUE(is<Id::Ll>(0xC0430000));
}

// Text taken from mipsel-linux-gnu-objdump -m mips:5900; targets depend on
// the word's address.
TEST(R5900Opcodes, DisassemblyGolden) {
  struct Case {
    uint32_t word, address;
    const char* text;
  };
  const Case cases[] = {
      {0x0085182D, 0, "daddu v1,a0,a1"},
      {0x27BDFFE0, 0, "addiu sp,sp,-32"},
      {0x00000000, 0, "nop"},
      {0x03E00008, 0, "jr ra"},
      {0x0C000010, 0x10, "jal 0x40"},
      {0x0C000010, 0x10000010, "jal 0x10000040"},
      {0x1000FFFF, 0x6C, "b 0x6c"},
      {0x40026000, 0, "mfc0 v0,c0_sr"},
      {0x4BE00028, 0, "vadd.xyzw $vf0xyzw,$vf0xyzw,$vf0xyzw"},
      {0x4A820BBC, 0, "vdiv $Q,$vf1x,$vf2y"},
      {0x4BE1137C, 0, "vlqi.xyzw $vf1xyzw,($vi2++)"},
      {0x70001030, 0, "pmfhl.lw v0"},
      {0x0000040F, 0, "sync.p"},
      {0x4603105C, 0, "madd.s $f1,$f2,$f3"},
      {0x0064FFB4, 0, "teq v1,a0,0x3fe"},
      {0xC386BBC4, 0, ".word 0xc386bbc4"},
  };
  for (const Case& c : cases) EXPECT_EQ(disassemble(c.word, c.address), c.text);
}

}  // namespace
