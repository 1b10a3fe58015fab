// The recompiler's opcode table against the test encoder's words, the
// dispatch of unassigned words, and every upper instruction compiled through
// the table (analysis, then emission) and run against the interpreter's
// handler.
#include "vu/microvu/mvu_op_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/emitter/x86_emitter.h"
#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_encoder.h"
#include "tests/vu/vu_test_support.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_branch_ops.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_fdiv_efu.h"
#include "vu/microvu/mvu_flag_ops.h"
#include "vu/microvu/mvu_integer_ops.h"
#include "vu/microvu/mvu_load_store.h"
#include "vu/microvu/mvu_random_wait_vif.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_ops.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/microvu/mvu_xgkick.h"

namespace {

using mvutest::encodingName;
using mvutest::encodings;

// Follows the opcode map by the instruction fields; both tables name their
// sub-tables alike.
template <typename Set>
auto resolveUpper(const Set& s, u32 w) {
  const u32 op = w & 63;
  if (op < 60) return s.upper[op];
  const u32 sub = (w >> 6) & 31;
  switch (op & 3) {
    case 0: return s.fd00[sub];
    case 1: return s.fd01[sub];
    case 2: return s.fd10[sub];
    default: return s.fd11[sub];
  }
}

// The lower index fields: bits 25-31, then for LOWER 64 bits 0-5, then for
// LowerOP 60-63 bits 6-10.
template <typename Set>
auto resolveLower(const Set& s, u32 w) {
  const u32 op7 = w >> 25;
  if (op7 != 64) return s.lower[op7];
  const u32 op = w & 63;
  if (op < 60) return s.lowerOp[op];
  const u32 sub = (w >> 6) & 31;
  switch (op & 3) {
    case 0: return s.t3_00[sub];
    case 1: return s.t3_01[sub];
    case 2: return s.t3_10[sub];
    default: return s.t3_11[sub];
  }
}

// Every mnemonic's word, as the test encoder writes it from the instruction
// formats, reaches the emitter of that name (the table is built from the
// instruction rows; what the rows place, and the table's counts, are
// checked where they are built).
TEST(MvuOpTable, EveryMnemonicReachesItsEmitter) {
  std::map<std::string, mVUopEmitter> byName;
#define NAME(x) byName[#x] = mVU_##x;
  VU_MNEMONICS(NAME)
#undef NAME
  const std::vector<enc::Mnemonic> all = enc::allMnemonics();
  ASSERT_EQ(all.size(), 164u);
  for (const enc::Mnemonic& m : all) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(byName.count(m.name), 1u);
    const mVUopEmitter e = m.isUpper ? resolveUpper(mVUopTable, m.word) : resolveLower(mVUopTable, m.word);
    EXPECT_EQ(e, byName.at(m.name));
  }
}

// Messages of the recompiler during a test, formatted.
std::vector<std::string> logged;
void captureLog(int, int, const char* format, va_list args) {
  char text[200];
  std::vsnprintf(text, sizeof text, format, args);
  logged.push_back(text);
}

class MvuDispatch : public mvutest::UnitTest<1> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    logged.clear();
    setMicroVuLogEntryForTesting(captureLog);
  }
  void TearDown() override {
    setMicroVuLogEntryForTesting(nullptr);
    UnitTest::TearDown();
  }
};

// Unassigned words mark their pair in pass 0 and are logged in pass 1,
// except 0x8000033C; the upper NOP does nothing in any pass. None of them
// emits code or marks a flag write.
TEST_F(MvuDispatch, UnassignedWordsAndTheNop) {
  struct Case {
    u32 word;
    bool isUpper;
    bool marked;
  };
  const Case cases[] = {
      {0x000002FF, true, false},  // FD_11[11], NOP
      {0x8000033C, true, false},  // FD_00[12], the lower-slot no-operation word
      {0x00000030, true, true},   // UPPER[48]
      {0x0000003B, true, true},   // UPPER[59]
      {0x000002BF, true, true},   // FD_11[10]
      {0x0000033C, true, true},   // FD_00[12] without the I bit
      {0x82000000, false, true},  // LOWER[65]
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    logged.clear();
    unit_->code = c.word;
    unit_->compile.wordIndex = c.isUpper ? 5 : 4;  // pair 2, byte address 0x10
    mVUinstrInfo& pair = unit_->compile.pairInfo[2];
    pair = mVUinstrInfo{};
    unit_->compile.workState.exactFlagMask = 0;
    auto dispatch = [&](mVUpass pass) { c.isUpper ? mVUdispatchUpper(*unit_, pass) : mVUdispatchLower(*unit_, pass); };
    dispatch(mVUpass::Analyse);
    EXPECT_EQ(pair.illegalOp, c.marked);
    u8* const before = x86Emitter::GetEmitPtr();
    dispatch(mVUpass::Emit);
    EXPECT_EQ(x86Emitter::GetEmitPtr(), before);
    dispatch(mVUpass::FlagScan);
    EXPECT_EQ(unit_->compile.workState.exactFlagMask, 0);
    if (c.marked) {
      char want[100];
      std::snprintf(want, sizeof want, "microVU1: Unknown Micro VU opcode called (%x) [0010]\n", c.word);
      EXPECT_EQ(logged, std::vector<std::string>{want});
    } else {
      EXPECT_TRUE(logged.empty());
    }
    EXPECT_EQ(unit_->code, c.word);
    EXPECT_EQ(unit_->compile.wordIndex, c.isUpper ? 5u : 4u);
  }
}

// ---------------------------------------------------------------------------
// Every upper instruction through the table.

u32 FiniteValue(std::mt19937& rng) {
  const u32 sign = (rng() & 1) << 31;
  switch (rng() % 8) {
    case 0: return sign;
    case 1: return sign | (rng() & 0x7FFFFF);  // denormal
    default: return sign | (100 + rng() % 55) << 23 | (rng() & 0x7FFFFF);
  }
}

bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
// The interpreter fuses multiply and add; the recompiler rounds the product.
bool Fused(const std::string& m) { return Starts(m, "MADD") || Starts(m, "MSUB") || m == "OPMSUB"; }
bool WritesMacAndStatus(const std::string& m) {
  return !(Starts(m, "MAX") || Starts(m, "MINI") || m == "ABS" || m == "CLIP" || Starts(m, "FTOI") ||
           Starts(m, "ITOF"));
}

struct UpperCase {
  std::string name;
  u32 opcode;  // opcode bits only
  void (*interp)();
};

std::vector<UpperCase> upperCases() {
  std::map<std::string, void (*)()> handlers;
#define NAME(x) handlers[#x] = vu1Op##x;
  VU_UPPER_MNEMONICS(NAME)
#undef NAME
  std::vector<UpperCase> cases;
  for (const enc::Mnemonic& m : enc::allMnemonics()) {
    if (!m.isUpper || handlers.count(m.name) == 0) continue;
    const u32 opcode = (m.word & 63) < 60 ? m.word & 63 : m.word & 0x7FF;
    cases.push_back({m.name, opcode, handlers.at(m.name)});
  }
  return cases;
}

class MvuUpperOps : public mvutest::UnitTest<1> {
 protected:
  // Both units' switches, as a configuration with one clamp mode sets them
  // (the interpreter's operands follow VU0's overflow switch on both units).
  void SetClampMode(int mode) {
    mvutest::setClampMode(0, mode);
    mvutest::setClampMode(1, mode);
  }
  void RandomState(std::mt19937& rng, bool exact) {
    VUContext& vu = vu1Regs;
    mvutest::randomFloatRegisters(vu, [&] { return exact ? mvutest::shortValue(rng) : FiniteValue(rng); });
    vu.VI[REG_CLIP_FLAG].UL = vu.clipFlag = rng() & 0xFFFFFF;
  }

  // The interpreter's handler on `code` from the current state; the state
  // afterwards, the state itself left as it was.
  VUContext Interpret(const UpperCase& c, u32 code) {
    VUContext& vu = vu1Regs;
    const VUContext start = vu;
    vu.code = code;
    vu.macFlag = 0;
    c.interp();
    const VUContext after = vu;
    vu = start;
    return after;
  }

  // Pass 0 then pass 1 of `code` through the table, as the block compiler
  // calls them, run from the current state, which it changes. Returns
  // whether the instruction updates the MAC and status flags (the MAC
  // instance written is `macInstances`[2], the clip instance
  // `clipInstances`[3]).
  bool Recompile(bool avx, u32 code) {
    VUContext& vu = vu1Regs;
    unit_->code = code;
    unit_->compile.wordIndex = 1;
    mVUinstrInfo& pair = mVUcurrentPair(*unit_);
    pair = mVUinstrInfo{};
    mVUdispatchUpper(*unit_, mVUpass::Analyse);
    pair.macInst.update = pair.statusInst.update;
    pair.statusInst.writeSlot = 1;
    pair.macInst.writeSlot = 2;
    pair.clipInst.lastSlot = 4;  // the previous clip flag from the register
    pair.clipInst.writeSlot = 3;
    for (u32& w : mvutest::io.pq) w = 0xDEAD0000;
    mvutest::io.pq[0] = vu.VI[REG_Q].UL;
    unit_->macInstances[2] = 0xFFFFFFFF;
    unit_->clipInstances[3] = 0xFFFFFFFF;
    mvutest::emitAndRun(*unit_, avx, [&] {
      mVUdispatchUpper(*unit_, mVUpass::Emit);
      unit_->allocator->flushAllRegs(true);
    });
    return pair.statusInst.update;
  }

  // Both ways from the same state, which must end alike.
  void Compare(const UpperCase& c, bool avx, u32 code) {
    VUContext& vu = vu1Regs;
    const VUContext want = Interpret(c, code);
    const bool flags = Recompile(avx, code);
    EXPECT_EQ(flags, WritesMacAndStatus(c.name) && c.name != "CLIP");
    for (int r = 0; r < 32; ++r)
      for (int k = 0; k < 4; ++k) ASSERT_EQ(vu.VF[r].UL[k], want.VF[r].UL[k]) << "VF" << r << " lane " << k;
    for (int k = 0; k < 4; ++k) ASSERT_EQ(vu.ACC.UL[k], want.ACC.UL[k]) << "ACC lane " << k;
    if (flags) {
      ASSERT_EQ(unit_->macInstances[2] & 0xFF, want.macFlag & 0xFF) << "MAC zero and sign bits";
    }
    if (c.name == "CLIP") {
      ASSERT_EQ(unit_->clipInstances[3], want.clipFlag) << "clip flag";
    }
  }
};

TEST_F(MvuUpperOps, EveryUpperInstructionThroughTheTableMatchesTheInterpreter) {
  const std::vector<UpperCase> cases = upperCases();
  ASSERT_EQ(cases.size(), 94u);  // NOP aside
  struct Regs {
    u32 fs, ft, fd;
  };
  const Regs regs[] = {{1, 2, 3}, {4, 4, 4}, {5, 6, 6}, {0, 7, 8}, {9, 10, 0}};
  const u32 masks[] = {15, 8, 4, 1, 14, 5};
  std::mt19937 rng(0x24A11);
  for (const UpperCase& c : cases) {
    // The outer products write by the mask, the interpreter always x, y
    // and z (a known difference): they compare on xyz, the mask programs use.
    const bool outer = c.name == "OPMULA" || c.name == "OPMSUB";
    const bool fdIsOpcode = (c.opcode & 63) >= 60;
    for (bool avx : encodings()) {
      for (int mode = 0; mode < 4; ++mode) {
        SetClampMode(mode);
        for (const Regs& r : regs) {
          for (u32 mask : masks) {
            if (outer && mask != 14) continue;
            const u32 code = c.opcode | enc::fields(mask, r.ft, r.fs, fdIsOpcode ? 0 : r.fd);
            SCOPED_TRACE(c.name + " " + encodingName(avx) + " mode " + std::to_string(mode) + " code " +
                         std::to_string(code));
            RandomState(rng, Fused(c.name));
            Compare(c, avx, code);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// The operands the generic FMAC emitters clamp themselves (the clamp set:
// 1 the ft operand, 2 Fs), with infinities, NaNs and denormals in every
// clamp mode. Generated code clamps by its own rules: mode 1 range-clamps
// the clamp set (a NaN of either sign becomes the largest positive value)
// and passes the other operands as they are; mode 2 range-clamps every
// operand and the result; mode 3 clamps every operand keeping its sign.
// The interpreter (in modes 1-3 alike) turns every infinite or NaN operand
// into the largest value of its sign, and a denormal reads as zero in both.
// So each case must give what the interpreter gives for the operands as
// generated code leaves them (its arithmetic is the reference), and differs
// from the interpreter's own result exactly where those operands differ: in
// mode 1 an infinity or NaN outside the clamp set, in modes 1 and 2 a
// negative NaN that is range-clamped (known difference 42).
TEST_F(MvuUpperOps, TheClampSetWithOperandsThatAreNotFinite) {
  std::map<std::string, UpperCase> byName;
  for (const UpperCase& c : upperCases()) byName.emplace(c.name, c);
  const struct Row {
    const char* name;
    u32 mask;
    u32 clampSet;
  } kRows[] = {
      {"ADD", 15, 0},  {"SUB", 15, 3},   {"SUB", 14, 0},  {"SUBx", 15, 3},   {"MUL", 15, 3},   {"MUL", 14, 2},
      {"MUL", 8, 2},   {"MULy", 6, 2},   {"MULA", 15, 0}, {"MULAx", 15, 2},  {"MULAw", 15, 3}, {"MULAw", 5, 2},
      {"MADD", 15, 0}, {"MADDx", 15, 2}, {"MADDz", 1, 2}, {"MADDAx", 15, 2}, {"MSUBx", 15, 0}, {"MSUBAw", 15, 0},
  };
  constexpr u32 kPosLimit = 0x7F7FFFFF, kNegLimit = 0xFF7FFFFF;
  const u32 kValues[] = {0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x00000001, 0x80000001};
  const auto nonFinite = [](u32 v) { return (v & 0x7F800000) == 0x7F800000; };
  const auto isNaN = [&](u32 v) { return nonFinite(v) && (v & 0x7FFFFF) != 0; };
  const auto sameValue = [&](u32 a, u32 b) { return a == b || (isNaN(a) && isNaN(b)); };
  enum Operand { kFs, kFt, kAcc };
  VUContext& vu = vu1Regs;
  int differing = 0;
  for (const Row& row : kRows) {
    const UpperCase& c = byName.at(row.name);
    const bool fdIsOpcode = (c.opcode & 63) >= 60;
    const u32 code = c.opcode | enc::fields(row.mask, 2, 1, fdIsOpcode ? 0 : 3);
    const bool readsAcc = Starts(c.name, "MADD") || Starts(c.name, "MSUB");
    for (const Operand at : {kFs, kFt, kAcc}) {
      if (at == kAcc && !readsAcc) continue;
      const bool inSet = at == kFt ? (row.clampSet & 1) != 0 : at == kFs && (row.clampSet & 2);
      for (const u32 value : kValues) {
        for (int mode = 0; mode < 4; ++mode) {
          char trace[80];
          std::snprintf(trace, sizeof trace, "%s mask %u, %s = %08X, mode %d", row.name, row.mask,
                        at == kFs   ? "Fs"
                        : at == kFt ? "Ft"
                                    : "ACC",
                        value, mode);
          SCOPED_TRACE(trace);
          // The operand as generated code computes with it.
          const bool clamped = mode >= 2 || (mode == 1 && inSet);
          u32 seen = value;
          if (clamped && nonFinite(value)) {
            const bool negative = (value >> 31) != 0 && (mode == 3 || !isNaN(value));
            seen = negative ? kNegLimit : kPosLimit;
          }
          const bool negativeNaN = isNaN(value) && (value >> 31) != 0;
          const bool differs = nonFinite(value) && ((mode == 1 && !inSet) || (mode <= 2 && clamped && negativeNaN));
          // Factors of magnitude 1 or less: a product with the largest value
          // is exact, so the fused multiply-adds round as generated code's.
          const auto setState = [&](u32 operand) {
            const float fs[4] = {1, -1, 0.5f, -0.5f}, ft[4] = {1, 0.5f, -1, 0.25f};
            const float acc[4] = {2, -2, 4, -4};
            for (int k = 0; k < 4; ++k) {
              vu.VF[1].UL[k] = at == kFs ? operand : vutest::bits(fs[k]);
              vu.VF[2].UL[k] = at == kFt ? operand : vutest::bits(ft[k]);
              vu.ACC.UL[k] = at == kAcc ? operand : vutest::bits(acc[k]);
              vu.VF[3].UL[k] = vutest::bits(3);
            }
          };
          setState(seen);
          // Generated code clamps no result in modes 0, 1 and 3 (in mode 3 no
          // result can overflow once the operands are finite).
          SetClampMode(mode == 2 ? 1 : 0);
          const VUContext reference = Interpret(c, code);
          setState(value);
          SetClampMode(mode);
          const VUContext interpreted = Interpret(c, code);
          const VuVector& ref = fdIsOpcode ? reference.ACC : reference.VF[3];
          const VuVector& itp = fdIsOpcode ? interpreted.ACC : interpreted.VF[3];
          for (const bool avx : encodings()) {
            SCOPED_TRACE(encodingName(avx));
            setState(value);
            Recompile(avx, code);
            const VuVector& got = fdIsOpcode ? vu.ACC : vu.VF[3];
            bool agrees = true;
            for (int k = 0; k < 4; ++k) {
              EXPECT_TRUE(sameValue(got.UL[k], ref.UL[k]))
                  << "lane " << k << ": " << std::hex << got.UL[k] << " " << ref.UL[k];
              agrees = agrees && sameValue(got.UL[k], itp.UL[k]);
            }
            // A NaN's sign, and so its MAC sign bit, is the host's choice.
            if (std::none_of(ref.UL, ref.UL + 4, isNaN)) {
              EXPECT_EQ(unit_->macInstances[2] & 0xFF, reference.macFlag & 0xFF) << "MAC";
            }
            EXPECT_EQ(agrees, !differs) << "against the interpreter";
            differing += !agrees;
          }
        }
      }
    }
  }
  EXPECT_GT(differing, 0);
}

// The flag-read scan learns from bit 3 which upper instructions write the
// MAC and status flags.
TEST_F(MvuUpperOps, TheFlagScanMarksExactlyTheFlagWriters) {
  for (const UpperCase& c : upperCases()) {
    SCOPED_TRACE(c.name);
    unit_->code = c.opcode | enc::fields(15, 1, 2, (c.opcode & 63) >= 60 ? 0 : 3);
    unit_->compile.workState.exactFlagMask = 5;
    u8* const before = x86Emitter::GetEmitPtr();
    mVUdispatchUpper(*unit_, mVUpass::FlagScan);
    EXPECT_EQ(x86Emitter::GetEmitPtr(), before);
    EXPECT_EQ(unit_->compile.workState.exactFlagMask, WritesMacAndStatus(c.name) ? 13 : 5);
  }
}

// ABS into VF0 emits nothing; OPMULA with mask xyz leaves ACC.w; CLIP with a
// denormal, -0 and +inf against w = 0 sets only +z.
TEST_F(MvuUpperOps, EdgeCases) {
  VUContext& vu = vu1Regs;
  unit_->code = enc::upperGroup(1, 7, 15, 3, 0);  // ABS VF0, VF3
  u8* const before = x86Emitter::GetEmitPtr();
  mVUdispatchUpper(*unit_, mVUpass::Emit);
  EXPECT_EQ(x86Emitter::GetEmitPtr(), before);

  const UpperCase clip{"CLIP", enc::upperGroup(3, 7, 0, 0, 0), vu1OpCLIP};
  vu.VF[1].UL[0] = 0x00000001;
  vu.VF[1].UL[1] = 0x80000000;
  vu.VF[1].UL[2] = 0x7F800000;
  vu.VF[2].UL[3] = 0;
  vu.VI[REG_CLIP_FLAG].UL = vu.clipFlag = 0xFC0001;
  Compare(clip, false, enc::CLIP(1, 2));
  EXPECT_EQ(unit_->clipInstances[3], (0xFC0001u << 6 & 0xFFFFFF) | 0x10);

  const UpperCase opmula{"OPMULA", enc::upperGroup(2, 11, 0, 0, 0), vu1OpOPMULA};
  vu.ACC.UL[3] = 0x12345678;
  Compare(opmula, false, opmula.opcode | enc::fields(14, 2, 1, 0));
  EXPECT_EQ(vu.ACC.UL[3], 0x12345678u);
}

}  // namespace
