// R, the waits, the VIF reads and MFP, compiled through the opcode table
// and compared with the interpreter's handlers where the two engines agree
// (the rest is in known_differences_test.cpp), and their analysis.
#include "vu/microvu/mvu_random_wait_vif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_encoder.h"
#include "tests/vu/vu_test_support.h"
#include "vu/ee_state.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"

namespace {

using mvutest::encodingName;
using mvutest::encodings;

constexpr u32 T3(u32 group, u32 sub) { return 0x80000000u | sub << 6 | 60 | group; }

struct Case {
  const char* name;
  u32 opcode;
  void (*interp)();
  u32 freeBits;
};

// VU1 forms; RNEXT with ft = 0 and RXOR from an R outside [1, 2) are known
// differences, so R is always a value RINIT could have made and RNEXT's ft
// is never VF0.
const Case kCases[] = {
    {"RINIT", T3(2, 16), vu1OpRINIT, 0x0060F800},                                              // fsf, fs
    {"RXOR", T3(3, 16), vu1OpRXOR, 0x0060F800},   {"RGET", T3(1, 16), vu1OpRGET, 0x01FF0000},  // dest, ft
    {"RNEXT", T3(0, 16), vu1OpRNEXT, 0x01FF0000}, {"XTOP", T3(0, 26), vu1OpXTOP, 0x000F0000},  // it
    {"XITOP", T3(1, 26), vu1OpXITOP, 0x000F0000}, {"MFP", T3(0, 25), vu1OpMFP, 0x01FF0000},
};

class MvuRandomWaitVif : public vutest::VuModeTest {
 protected:
  microVU& Unit(int index) {
    unit_ = &mvutest::freshUnit(index);
    return *unit_;
  }

  // One word at pair 3: analysis and emission, or nothing but emission.
  mvutest::Emitted Emit(microVU& mVU, u32 code, bool avx, bool flush) {
    mVU.code = code;
    mVU.compile.wordIndex = 6;
    mVUcurrentPair(mVU) = mVUinstrInfo{};
    mVUdispatchLower(mVU, mVUpass::Analyse);
    return mvutest::emitRoutine(mVU, avx, [&] {
      mVUdispatchLower(mVU, mVUpass::Emit);
      if (flush) mVU.allocator->flushAllRegs(true);
    });
  }

  microVU* unit_ = nullptr;
};

TEST_F(MvuRandomWaitVif, Vu1FormsMatchTheInterpreter) {
  std::mt19937 rng(0x1051);
  VUContext& vu = vu1Regs;
  for (const Case& c : kCases) {
    for (bool avx : encodings()) {
      for (int n = 0; n < 80; ++n) {
        u32 code = c.opcode | (rng() & c.freeBits);
        if (c.interp == vu1OpRNEXT && ((code >> 16) & 31) == 0) code |= 1u << 16;
        SCOPED_TRACE(std::string(c.name) + " " + encodingName(avx) + " " + std::to_string(code));
        for (int r = 1; r < 16; ++r) vu.VI[r].UL = rng() & 0xFFFF;
        for (int r = 1; r < 32; ++r)
          for (int k = 0; k < 4; ++k) vu.VF[r].UL[k] = rng();
        vu.VI[REG_R].UL = 0x3F800000 | (rng() & 0x7FFFFF);
        vu.VI[REG_P].UL = rng();
        mvutest::io.pq[2] = vu.VI[REG_P].UL;  // P instance 0, the one MFP reads here
        mvutest::io.pq[3] = rng();
        vuEeHardware.vif1.TOP.value = rng() & 0x3FF;
        vuEeHardware.vif1.ITOP.value = rng() & 0x3FF;

        const VUContext start = vu;
        vu.code = code;
        c.interp();
        const VUContext want = vu;
        vu = start;
        mvutest::run(Emit(Unit(1), code, avx, true));
        for (int r = 0; r < 32; ++r) ASSERT_EQ(vu.VI[r].UL, want.VI[r].UL) << "VI" << r;
        for (int r = 0; r < 32; ++r)
          for (int k = 0; k < 4; ++k) ASSERT_EQ(vu.VF[r].UL[k], want.VF[r].UL[k]) << "VF" << r << " lane " << k;
      }
    }
  }
}

// The shift register's steps and RINIT from VF0's components.
TEST_F(MvuRandomWaitVif, RValues) {
  struct Step {
    u32 code;
    u32 rBefore;
    u32 rAfter;
  };
  const Step steps[] = {
      {T3(0, 16) | enc::X << 21 | 2u << 16, 0x3F800000, 0x3F800000},  // mantissa 0 stays 0
      {T3(0, 16) | enc::X << 21 | 2u << 16, 0x3F800010, 0x3F800021},  // bit 4 feeds bit 0
      {T3(0, 16) | enc::X << 21 | 2u << 16, 0x3FC00000, 0x3F800001},  // bit 22 out, into bit 0
      {T3(2, 16) | 3u << 21, 0x12345678, 0x3F800000},                 // RINIT from VF0.w
      {T3(2, 16) | 1u << 21, 0x12345678, 0x3F800000},                 // RINIT from VF0.y
      {T3(3, 16) | 0u << 21, 0x3F812345, 0x3F812345},                 // RXOR with VF0.x
  };
  for (bool avx : encodings()) {
    for (const Step& s : steps) {
      SCOPED_TRACE(std::to_string(s.code) + " " + encodingName(avx));
      vu1Regs.VF[0] = VuVector{.F = {0, 0, 0, 1}};
      vu1Regs.VI[REG_R].UL = s.rBefore;
      mvutest::run(Emit(Unit(1), s.code, avx, true));
      EXPECT_EQ(vu1Regs.VI[REG_R].UL, s.rAfter);
    }
  }
}

// ITOP keeps 8 bits on VU0 (VIF0's register) and 10 on VU1; XTOP, MFP and
// WAITP emit nothing on VU0.
TEST_F(MvuRandomWaitVif, Vu0Forms) {
  vuEeHardware.vif0.ITOP.value = 0x3AB;
  vuEeHardware.vif0.TOP.value = 0x155;
  VUContext& vu = vu0Context();
  vu.VI[2].UL = 0x1234;
  vu.VF[3].UL[0] = 0x5555;
  mvutest::run(Emit(Unit(0), T3(1, 26) | 2u << 16, false, true));  // XITOP vi2
  EXPECT_EQ(vu.VI[2].UL, 0xABu);
  for (u32 code : {T3(0, 26) | 2u << 16, T3(0, 25) | enc::X << 21 | 3u << 16, T3(3, 30)}) {
    SCOPED_TRACE(code);
    const mvutest::Emitted e = Emit(Unit(0), code, false, false);
    EXPECT_EQ(e.BodySize(), 0u);
    EXPECT_TRUE(mVUcurrentPair(*unit_).lowerIsNop);
  }
}

// The waits stall for the pending Q and P; the R instructions mark R.
TEST_F(MvuRandomWaitVif, Analysis) {
  struct Row {
    int unit;
    u32 code;
    u8 qStall, pStall;
    u8 wantStall;
    u8 wantR;
  };
  const Row rows[] = {
      {1, T3(3, 14), 5, 9, 5, 0},                              // WAITQ
      {1, T3(3, 30), 5, 9, 8, 0},                              // WAITP: P's countdown less one
      {1, T3(3, 30), 5, 0, 0, 0}, {0, T3(3, 30), 5, 9, 0, 0},  // nothing on VU0
      {1, T3(2, 16), 0, 0, 0, 1},                              // RINIT
      {1, T3(3, 16), 0, 0, 0, 1},                              // RXOR
      {1, T3(1, 16), 0, 0, 0, 1},                              // RGET
      {1, T3(0, 16), 0, 0, 0, 1},                              // RNEXT
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    microVU& mVU = Unit(r.unit);
    mVU.compile.workState.qStall = r.qStall;
    mVU.compile.workState.pStall = r.pStall;
    mVU.code = r.code;
    mVU.compile.wordIndex = 6;
    mVUdispatchLower(mVU, mVUpass::Analyse);
    EXPECT_EQ(mVUcurrentPair(mVU).stallCycles, r.wantStall);
    EXPECT_EQ(mVU.compile.pairHazard.r, r.wantR);
  }
  // RNEXT to VF0 still updates R; RGET to VF0 is a no-operation.
  microVU& mVU = Unit(1);
  mVU.code = T3(0, 16) | enc::XYZW << 21;
  mVU.compile.wordIndex = 6;
  mVUdispatchLower(mVU, mVUpass::Analyse);
  EXPECT_TRUE(mVUcurrentPair(mVU).dropLowerVf);
  EXPECT_FALSE(mVUcurrentPair(mVU).lowerIsNop);
  mVU.code = T3(1, 16) | enc::XYZW << 21;
  mVUcurrentPair(mVU) = mVUinstrInfo{};
  mVUdispatchLower(mVU, mVUpass::Analyse);
  EXPECT_TRUE(mVUcurrentPair(mVU).lowerIsNop);
}

}  // namespace
