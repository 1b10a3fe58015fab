// The integer ALU and register moves of the lower instructions, compiled
// through the opcode table (analysis, then emission) and run against the
// interpreter's handlers on random state and fields.
#include "vu/microvu/mvu_integer_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "common/emitter/general_forms.h"
#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_encoder.h"
#include "tests/vu/vu_test_support.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_memory.h"

namespace {

using mvutest::encodingName;
using mvutest::encodings;

struct LowerCase {
  const char* name;
  u32 opcode;  // the opcode bits of the word
  void (*interp)();
};

// Opcode bits: bits 25-31, and for the LowerOP forms bits 0-5, for the T3
// forms bits 0-10.
const LowerCase kCases[] = {
    {"IADDIU", 8u << 25, vu1OpIADDIU},
    {"ISUBIU", 9u << 25, vu1OpISUBIU},
    {"IADD", 0x80000000u | 48, vu1OpIADD},
    {"ISUB", 0x80000000u | 49, vu1OpISUB},
    {"IADDI", 0x80000000u | 50, vu1OpIADDI},
    {"IAND", 0x80000000u | 52, vu1OpIAND},
    {"IOR", 0x80000000u | 53, vu1OpIOR},
    {"MOVE", 0x80000000u | 12 << 6 | 60, vu1OpMOVE},
    {"MR32", 0x80000000u | 12 << 6 | 61, vu1OpMR32},
    {"MTIR", 0x80000000u | 15 << 6 | 60, vu1OpMTIR},
    {"MFIR", 0x80000000u | 15 << 6 | 61, vu1OpMFIR},
};

// The fields an opcode leaves free.
u32 FreeBits(u32 opcode) {
  if ((opcode >> 25) != 64) return 0x01FFFFFF;  // dest, it, is, imm11
  if ((opcode & 63) < 60) return 0x01FFFFC0;    // dest, it, is, id / imm5
  return 0x01FFF800;                            // dest, ft, fs
}

class MvuIntegerOps : public mvutest::UnitTest<1> {
 protected:
  void TearDown() override {
    vuSettings.runtimeIRegister = 0;
    UnitTest::TearDown();
  }

  // Analysis and emission of `code` at pair 3 through the table, then the
  // interpreter's handler from the same state.
  void Compare(const LowerCase& c, bool avx, u32 code) {
    VUContext& vu = vu1Regs;
    const VUContext start = vu;
    vu.code = code;
    c.interp();
    const VUContext want = vu;
    vu = start;

    std::memcpy(vuMemory.vu1Micro + 24, &code, 4);  // read by run-time immediates
    unit_->code = code;
    unit_->compile.wordIndex = 6;
    mVUcurrentPair(*unit_) = mVUinstrInfo{};
    mVUdispatchLower(*unit_, mVUpass::Analyse);
    mvutest::emitAndRun(*unit_, avx, [&] {
      mVUdispatchLower(*unit_, mVUpass::Emit);
      unit_->allocator->flushAllRegs(true);
    });
    for (int r = 0; r < 16; ++r) ASSERT_EQ(vu.VI[r].US[0], want.VI[r].US[0]) << "VI" << r;
    for (int r = 0; r < 32; ++r)
      for (int k = 0; k < 4; ++k) ASSERT_EQ(vu.VF[r].UL[k], want.VF[r].UL[k]) << "VF" << r << " lane " << k;
  }
};

TEST_F(MvuIntegerOps, EveryInstructionMatchesTheInterpreter) {
  std::mt19937 rng(0x105);
  for (const LowerCase& c : kCases) {
    for (bool avx : encodings()) {
      for (u8 runtimeI : {0, 1}) {
        vuSettings.runtimeIRegister = runtimeI;
        for (int n = 0; n < 60; ++n) {
          u32 fields = rng() & FreeBits(c.opcode);
          if (n % 4 == 0) fields &= ~(15u << 11);                                        // is / fs = 0
          if (n % 5 == 0) fields = (fields & ~(15u << 16)) | (fields >> 11 & 15) << 16;  // it = is
          const u32 code = c.opcode | fields;
          SCOPED_TRACE(std::string(c.name) + " " + encodingName(avx) + " runtime I " + std::to_string(runtimeI) +
                       " code " + std::to_string(code));
          mvutest::randomViAndVf(vu1Regs, rng);
          Compare(c, avx, code);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Constants known while a block is analysed: IADDI and IADDIU from VI0 with
// immediates compiled in; none when immediates are read at run time, and a
// later write forgets one.
TEST_F(MvuIntegerOps, ConstantsRecordedByTheAnalysis) {
  struct Case {
    u32 code;
    u8 runtimeI;
    u8 valid;
    s32 value;
  };
  const Case cases[] = {
      {enc::IADDI(3, 0, 31), 0, 1, -1},     {enc::IADDIU(3, 0, 0x7FFF), 0, 1, 0x7FFF},
      {enc::IADDIU(3, 0, 0x7FFF), 1, 0, 0}, {enc::IADDI(3, 1, 2), 0, 0, 0},
      {enc::IADD(3, 1, 2), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    vuSettings.runtimeIRegister = c.runtimeI;
    unit_->compile.constVI[3] = {1, 1234};
    unit_->code = c.code;
    unit_->compile.wordIndex = 6;
    mVUcurrentPair(*unit_) = mVUinstrInfo{};
    mVUdispatchLower(*unit_, mVUpass::Analyse);
    EXPECT_EQ(unit_->compile.constVI[3].valid, c.valid);
    if (c.valid) EXPECT_EQ(unit_->compile.constVI[3].value, c.value);
    EXPECT_EQ(mVUcurrentPair(*unit_).lowViOut.reg, 3);
    EXPECT_EQ(unit_->compile.pairHazard.viCycles, 1);
  }
}

// MFIR of a negative VI leaves the cached VI register zero-extended: a
// later use of the whole register (as the stores make) sees 0x00008000.
TEST_F(MvuIntegerOps, MfirLeavesTheCachedViZeroExtended) {
  VUContext& vu = vu1Regs;
  vu.VI[1].UL = 0x8000;
  for (bool avx : encodings()) {
    SCOPED_TRACE(encodingName(avx));
    mvutest::scratch.words[0] = 0;
    mvutest::emitAndRun(*unit_, avx, [&] {
      mVUregAlloc& a = *unit_->allocator;
      a.clearNeededGpr(a.bindVI(1, -1, false, true));      // cached first
      unit_->code = enc::lowerGroup(1, 15, enc::X, 2, 1);  // MFIR.x vf2, vi1
      unit_->compile.wordIndex = 6;
      mVUdispatchLower(*unit_, mVUpass::Emit);
      const x86Emitter::Register v = a.bindVI(1, -1, false, true);
      x86Emitter::EmitMovMemReg(x86Emitter::IndirectOperand::Absolute(&mvutest::scratch.words[0]).WithSize(4), v);
      a.clearNeededGpr(v);
      a.flushAllRegs(true);
    });
    EXPECT_EQ(vu.VF[2].UL[0], 0xFFFF8000u);
    EXPECT_EQ(mvutest::scratch.words[0], 0x8000u);
  }
}

// The lower mnemonics built so far reach their emitters through the table
// as the interpreter's table reaches its handlers.
TEST_F(MvuIntegerOps, TheTableReachesTheEmitters) {
  const mVUopEmitter emitters[] = {mVU_IADDIU, mVU_ISUBIU, mVU_IADD, mVU_ISUB, mVU_IADDI, mVU_IAND,
                                   mVU_IOR,    mVU_MOVE,   mVU_MR32, mVU_MTIR, mVU_MFIR};
  static_assert(std::size(emitters) == std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const u32 w = kCases[i].opcode;
    mVUopEmitter e;
    if ((w >> 25) != 64) {
      e = mVUopTable.lower[w >> 25];
    } else if ((w & 63) < 60) {
      e = mVUopTable.lowerOp[w & 63];
    } else {
      const mVUopEmitter* t3[] = {mVUopTable.t3_00, mVUopTable.t3_01, mVUopTable.t3_10, mVUopTable.t3_11};
      e = t3[w & 3][(w >> 6) & 31];
    }
    EXPECT_EQ(e, emitters[i]) << kCases[i].name;
  }
}

}  // namespace
