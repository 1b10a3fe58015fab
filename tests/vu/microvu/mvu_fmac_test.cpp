// The generic FMAC emitters run in generated code and compared with the
// interpreter's handler of the same instruction on the same state: every
// VF register, ACC and the MAC flag bits (zero and sign) must agree.
//
// Values are finite: infinities and NaNs are clamped by different rules in
// the two engines (see the clamp tests). The interpreter fuses the multiply
// and add of MADD, MSUB, MADDA and MSUBA, the recompiler rounds the product
// first; those compare on products that are exact in single precision, and
// separately within one unit in the last place for operands of one sign.
#include "vu/microvu/mvu_fmac.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_support.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"

namespace {

using namespace x86Emitter;
using mvutest::encodingName;
using mvutest::encodings;

enum class Routine { Arith, AccMadd, Madd, Msub, Ftoi, Itof };
// Operand clamps as the upper instructions ask for them.
enum class Clamps { None, FsOnly, BothWhenFull, BothWhenFullElseFs };

struct Form {
  const char* name;
  void (*interp)();
  Routine routine;
  int operandForm;  // 0 for FTOI / ITOF
  int op;           // mVUsseOpIndex, or 0/1 for AccMadd
  bool toAcc;
  int bc;
  Clamps clamps;
  const mVUscale* scale;
  bool exactProducts;  // compare on exact products only (fused in the interpreter)
};

int ClampSelect(Clamps c, s32 mask) {
  switch (c) {
    case Clamps::None: return 0;
    case Clamps::FsOnly: return kClampFs;
    case Clamps::BothWhenFull: return mask == 15 ? kClampFt | kClampFs : 0;
    case Clamps::BothWhenFullElseFs: return mask == 15 ? kClampFt | kClampFs : kClampFs;
  }
  return 0;
}

#define ARITH(m, form, op, acc, bc, clamps) \
  { #m, vu1Op##m, Routine::Arith, form, op, acc, bc, Clamps::clamps, nullptr, false }
#define BROADCAST(m, op, acc, clamps)                                                               \
  ARITH(m##x, kFormBroadcast, op, acc, 0, clamps), ARITH(m##y, kFormBroadcast, op, acc, 1, clamps), \
      ARITH(m##z, kFormBroadcast, op, acc, 2, clamps), ARITH(m##w, kFormBroadcast, op, acc, 3, clamps)
#define MADDLIKE(m, routine, form, op, bc, clamps) \
  { #m, vu1Op##m, Routine::routine, form, op, false, bc, Clamps::clamps, nullptr, true }

const Form kForms[] = {
    ARITH(ADD, kFormVector, kSseAdd, false, 0, None),
    ARITH(ADDi, kFormI, kSseAddI, false, 0, None),
    ARITH(ADDq, kFormQ, kSseAdd, false, 0, None),
    BROADCAST(ADD, kSseAdd, false, None),
    ARITH(SUB, kFormVector, kSseSub, false, 0, BothWhenFull),
    ARITH(SUBi, kFormI, kSseSub, false, 0, BothWhenFull),
    ARITH(SUBq, kFormQ, kSseSub, false, 0, BothWhenFull),
    BROADCAST(SUB, kSseSub, false, BothWhenFull),
    ARITH(MUL, kFormVector, kSseMul, false, 0, BothWhenFullElseFs),
    ARITH(MULi, kFormI, kSseMul, false, 0, BothWhenFullElseFs),
    ARITH(MULq, kFormQ, kSseMul, false, 0, BothWhenFullElseFs),
    BROADCAST(MUL, kSseMul, false, BothWhenFullElseFs),
    ARITH(MAX, kFormVector, kSseMax, false, 0, None),
    ARITH(MAXi, kFormI, kSseMax, false, 0, None),
    BROADCAST(MAX, kSseMax, false, None),
    ARITH(MINI, kFormVector, kSseMin, false, 0, None),
    ARITH(MINIi, kFormI, kSseMin, false, 0, None),
    BROADCAST(MINI, kSseMin, false, None),
    ARITH(ADDA, kFormVector, kSseAdd, true, 0, None),
    ARITH(ADDAi, kFormI, kSseAdd, true, 0, None),
    ARITH(ADDAq, kFormQ, kSseAdd, true, 0, None),
    BROADCAST(ADDA, kSseAdd, true, None),
    ARITH(SUBA, kFormVector, kSseSub, true, 0, None),
    BROADCAST(SUBA, kSseSub, true, None),
    ARITH(MULA, kFormVector, kSseMul, true, 0, None),
    ARITH(MULAq, kFormQ, kSseMul, true, 0, None),
    BROADCAST(MULA, kSseMul, true, FsOnly),
    MADDLIKE(MADD, Madd, kFormVector, 0, 0, None),
    MADDLIKE(MADDi, Madd, kFormI, 0, 0, None),
    MADDLIKE(MADDq, Madd, kFormQ, 0, 0, None),
    MADDLIKE(MADDz, Madd, kFormBroadcast, 0, 2, FsOnly),
    MADDLIKE(MSUB, Msub, kFormVector, 0, 0, None),
    MADDLIKE(MSUBq, Msub, kFormQ, 0, 0, None),
    MADDLIKE(MSUBy, Msub, kFormBroadcast, 0, 1, None),
    MADDLIKE(MADDA, AccMadd, kFormVector, 0, 0, None),
    MADDLIKE(MADDAi, AccMadd, kFormI, 0, 0, None),
    MADDLIKE(MADDAw, AccMadd, kFormBroadcast, 0, 3, FsOnly),
    MADDLIKE(MSUBA, AccMadd, kFormVector, 1, 0, None),
    MADDLIKE(MSUBAq, AccMadd, kFormQ, 1, 0, None),
    {"FTOI0", vu1OpFTOI0, Routine::Ftoi, 0, 0, false, 0, Clamps::None, nullptr, false},
    {"FTOI4", vu1OpFTOI4, Routine::Ftoi, 0, 0, false, 0, Clamps::None, &kFtoi4Scale, false},
    {"FTOI12", vu1OpFTOI12, Routine::Ftoi, 0, 0, false, 0, Clamps::None, &kFtoi12Scale, false},
    {"FTOI15", vu1OpFTOI15, Routine::Ftoi, 0, 0, false, 0, Clamps::None, &kFtoi15Scale, false},
    {"ITOF0", vu1OpITOF0, Routine::Itof, 0, 0, false, 0, Clamps::None, nullptr, false},
    {"ITOF4", vu1OpITOF4, Routine::Itof, 0, 0, false, 0, Clamps::None, &kItof4Scale, false},
    {"ITOF12", vu1OpITOF12, Routine::Itof, 0, 0, false, 0, Clamps::None, &kItof12Scale, false},
    {"ITOF15", vu1OpITOF15, Routine::Itof, 0, 0, false, 0, Clamps::None, &kItof15Scale, false},
};

bool WritesFlags(const Form& f) {
  if (f.routine == Routine::Ftoi || f.routine == Routine::Itof) return false;
  return !(f.routine == Routine::Arith && (f.op == kSseMax || f.op == kSseMin));
}

// The registers an instruction names: distinct, all one, fd = ft, fs = VF0,
// fd = VF0.
struct Registers {
  s32 fs, ft, fd;
};
const Registers kRegisterSets[] = {{1, 2, 3}, {4, 4, 4}, {5, 6, 6}, {0, 7, 8}, {9, 10, 0}};
const s32 kMasks[] = {15, 8, 4, 2, 1, 12, 5, 14, 0};

// Finite values of every kind: zeros, denormals, ordinary values and values
// near the top of the range (products and sums then overflow).
u32 FiniteValue(std::mt19937& rng) {
  const u32 sign = (rng() & 1) << 31;
  switch (rng() % 16) {
    case 0: return sign;
    case 1: return sign | (rng() & 0x7FFFFF);
    case 2: return sign | (250 + rng() % 5) << 23 | (rng() & 0x7FFFFF);
    default: return sign | (100 + rng() % 55) << 23 | (rng() & 0x7FFFFF);
  }
}

class MvuFmac : public mvutest::UnitTest<1> {
 protected:
  // Random VU state: VF1-VF31, ACC, I and Q (VF0 stays 0, 0, 0, 1).
  void RandomState(std::mt19937& rng, bool exact) {
    mvutest::randomFloatRegisters(vu1Regs, [&] { return exact ? mvutest::shortValue(rng) : FiniteValue(rng); });
  }

  // Pass 1 of the form for `code`, with every register flushed afterwards.
  // `cached` first leaves the operands cached in registers (fs, ft, fd and
  // ACC read; fd written whole), so the emitters meet their cache paths.
  void EmitForm(const Form& f, u32 code, bool cached) {
    mVUregAlloc& a = *unit_->allocator;
    if (cached) {
      a.clearNeeded(a.bindVF(mVUupperFd(code), mVUupperFd(code), 15));
      a.clearNeeded(a.bindVF(mVUupperFs(code)));
      a.clearNeeded(a.bindVF(mVUupperFt(code)));
      a.clearNeeded(a.bindVF(kVfAcc));
    }
    unit_->code = code;
    const s32 mask = mVUupperMask(code);
    const int clamp = ClampSelect(f.clamps, mask);
    switch (f.routine) {
      case Routine::Arith: mVUemitFMAC(*unit_, mVUpass::Emit, f.operandForm, f.op, f.toAcc, clamp); break;
      case Routine::AccMadd: mVUemitFMACacc(*unit_, mVUpass::Emit, f.operandForm, f.op, clamp); break;
      case Routine::Madd: mVUemitFMACmadd(*unit_, mVUpass::Emit, f.operandForm, clamp); break;
      case Routine::Msub: mVUemitFMACmsub(*unit_, mVUpass::Emit, f.operandForm, clamp); break;
      case Routine::Ftoi: mVUemitFTOI(*unit_, mVUpass::Emit, f.scale); break;
      case Routine::Itof: mVUemitITOF(*unit_, mVUpass::Emit, f.scale); break;
    }
    a.flushAllRegs(true);
  }

  // Runs the interpreter and the recompiled form from the current state and
  // compares. Q is read from xmm15's lane qSlot.
  void Compare(const Form& f, bool avx, u32 code, bool cached, u32 qSlot) {
    VUContext& vu = vu1Regs;
    const VUContext start = vu;
    vu.code = code;
    vu.macFlag = 0;
    f.interp();
    const VUContext want = vu;
    vu = start;

    mVUinstrInfo& pair = mVUcurrentPair(*unit_);
    pair = mVUinstrInfo{};
    pair.statusInst.update = WritesFlags(f);
    pair.macInst.update = WritesFlags(f);
    pair.statusInst.writeSlot = 1;
    pair.macInst.writeSlot = 2;
    pair.qReadSlot = qSlot;
    for (u32& w : mvutest::io.pq) w = 0xDEAD0000;
    mvutest::io.pq[qSlot] = vu.VI[REG_Q].UL;
    unit_->macInstances[2] = 0xFFFFFFFF;
    mvutest::emitAndRun(*unit_, avx, [&] { EmitForm(f, code, cached); });

    for (int r = 0; r < 32; ++r) {
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(vu.VF[r].UL[k], want.VF[r].UL[k]) << "VF" << r << " lane " << k;
      }
    }
    for (int k = 0; k < 4; ++k) ASSERT_EQ(vu.ACC.UL[k], want.ACC.UL[k]) << "ACC lane " << k;
    if (WritesFlags(f)) {
      ASSERT_EQ(unit_->macInstances[2] & 0xFF, want.macFlag & 0xFF) << "MAC zero and sign bits";
    }
  }
};

u32 CodeOf(const Registers& r, s32 mask, int bc) {
  return enc::fields(static_cast<u32>(mask), static_cast<u32>(r.ft), static_cast<u32>(r.fs), static_cast<u32>(r.fd)) |
         static_cast<u32>(bc);
}

TEST_F(MvuFmac, EveryFormMatchesTheInterpreter) {
  std::mt19937 rng(0x5EED23);
  for (const Form& f : kForms) {
    for (bool avx : encodings()) {
      for (int mode = 0; mode < 4; ++mode) {
        mvutest::setClampMode(1, mode);
        for (const Registers& r : kRegisterSets) {
          for (s32 mask : kMasks) {
            for (bool cached : {false, true}) {
              SCOPED_TRACE(std::string(f.name) + " " + encodingName(avx) + " clamp mode " + std::to_string(mode) +
                           " fs " + std::to_string(r.fs) + " ft " + std::to_string(r.ft) + " fd " +
                           std::to_string(r.fd) + " mask " + std::to_string(mask) + (cached ? " cached" : ""));
              RandomState(rng, f.exactProducts);
              Compare(f, avx, CodeOf(r, mask, f.bc), cached, cached ? 1 : 0);
              if (HasFatalFailure()) return;
            }
          }
        }
      }
    }
  }
}

// The fused multiply-add of the interpreter and the rounded product of the
// recompiler meet within one unit in the last place when the product and the
// addend have one sign (no cancellation).
TEST_F(MvuFmac, MultiplyAddIsWithinOneUlpOfTheFusedResult) {
  std::mt19937 rng(0xF05ED);
  struct Case {
    const char* name;
    void (*interp)();
    Routine routine;
    int op;
    u32 accSign;  // MSUB and MSUBA subtract a positive product from a negative ACC
  };
  const Case cases[] = {{"MADD", vu1OpMADD, Routine::Madd, 0, 0},
                        {"MSUB", vu1OpMSUB, Routine::Msub, 0, 0x80000000},
                        {"MADDA", vu1OpMADDA, Routine::AccMadd, 0, 0},
                        {"MSUBA", vu1OpMSUBA, Routine::AccMadd, 1, 0x80000000}};
  int differing = 0;
  for (const Case& c : cases) {
    const Form f{c.name, c.interp, c.routine, kFormVector, c.op, false, 0, Clamps::None, nullptr, true};
    for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
      VUContext& vu = vu1Regs;
      for (int k = 0; k < 4; ++k) {
        vu.VF[1].UL[k] = (100 + rng() % 50) << 23 | (rng() & 0x7FFFFF);
        vu.VF[2].UL[k] = (100 + rng() % 50) << 23 | (rng() & 0x7FFFFF);
        vu.ACC.UL[k] = c.accSign | (150 + rng() % 50) << 23 | (rng() & 0x7FFFFF);
      }
      const VUContext start = vu;
      const u32 code = CodeOf({1, 2, 3}, 15, 0);
      vu.code = code;
      c.interp();
      const VUContext want = vu;
      vu = start;
      mVUcurrentPair(*unit_) = mVUinstrInfo{};
      mvutest::emitAndRun(*unit_, false, [&] { EmitForm(f, code, false); });
      const VuVector& got = c.routine == Routine::AccMadd ? vu.ACC : vu.VF[3];
      const VuVector& fused = c.routine == Routine::AccMadd ? want.ACC : want.VF[3];
      for (int k = 0; k < 4; ++k) {
        const s64 ulps = static_cast<s64>(got.UL[k]) - static_cast<s64>(fused.UL[k]);
        EXPECT_LE(ulps < 0 ? -ulps : ulps, 1) << std::hex << got.UL[k] << " " << fused.UL[k];
        differing += ulps != 0;
      }
    }
  }
  // The two roundings do differ on such values: the comparison is not vacuous.
  EXPECT_GT(differing, 0);
}

TEST_F(MvuFmac, ConversionEdgeValues) {
  struct Case {
    const char* what;
    Routine routine;
    const mVUscale* scale;
    u32 in, want;
  };
  const Case cases[] = {
      {"FTOI0 of 3e9 saturates", Routine::Ftoi, nullptr, vutest::bits(3.0e9f), 0x7FFFFFFF},
      {"FTOI0 of -3e9 saturates", Routine::Ftoi, nullptr, vutest::bits(-3.0e9f), 0x80000000},
      {"FTOI0 of -1.5 truncates", Routine::Ftoi, nullptr, vutest::bits(-1.5f), 0xFFFFFFFF},
      {"FTOI0 of +inf", Routine::Ftoi, nullptr, 0x7F800000, 0x7FFFFFFF},
      {"FTOI0 of a positive NaN", Routine::Ftoi, nullptr, 0x7FC00000, 0x7FFFFFFF},
      {"FTOI4 of 1.5", Routine::Ftoi, &kFtoi4Scale, vutest::bits(1.5f), 24},
      {"ITOF15 of 32768", Routine::Itof, &kItof15Scale, 32768, vutest::bits(1.0f)},
      {"ITOF12 of 4096", Routine::Itof, &kItof12Scale, 4096, vutest::bits(1.0f)},
  };
  for (bool avx : encodings()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + encodingName(avx));
      vu1Regs.VF[1].UL[1] = c.in;
      const Form f{c.what, nullptr, c.routine, 0, 0, false, 0, Clamps::None, c.scale, false};
      mVUcurrentPair(*unit_) = mVUinstrInfo{};
      mvutest::emitAndRun(*unit_, avx, [&] { EmitForm(f, CodeOf({1, 2, 0}, 4, 0), false); });
      EXPECT_EQ(vu1Regs.VF[2].UL[1], c.want);
    }
  }
}

// Analysis and flag-scan passes: register use and flag writes, no code.
TEST_F(MvuFmac, AnalysisRecordsReadsWritesAndStalls) {
  microVU& unit = *unit_;
  unit.compile.workState.vfStall[2][0] = 0x30;  // VF2.y ready in 3 cycles
  unit.compile.workState.vfStall[5][1] = 0x02;  // VF5.z in 2
  struct Case {
    const char* what;
    std::function<void()> analyse;
    u32 code;
    u8 stall;
    bool statusUpdate;
    u8 outReg;
  };
  const Case cases[] = {
      {"ADD.xy vf3, vf2, vf5 waits for VF2.y",
       [&] { mVUemitFMAC(unit, mVUpass::Analyse, kFormVector, kSseAdd, false, 0); }, CodeOf({2, 5, 3}, 12, 0), 3, true,
       3},
      {"ADDz.x vf3, vf1, vf5 waits for the broadcast VF5.z",
       [&] { mVUemitFMAC(unit, mVUpass::Analyse, kFormBroadcast, kSseAdd, false, 0); }, CodeOf({1, 5, 3}, 8, 2), 2,
       true, 3},
      {"MAX leaves the flags alone", [&] { mVUemitFMAC(unit, mVUpass::Analyse, kFormVector, kSseMax, false, 0); },
       CodeOf({1, 4, 3}, 15, 0), 0, false, 3},
      {"ADDA writes no VF", [&] { mVUemitFMAC(unit, mVUpass::Analyse, kFormVector, kSseAdd, true, 0); },
       CodeOf({1, 4, 3}, 15, 0), 0, true, 0},
      {"FTOI4 reads fs and writes ft", [&] { mVUemitFTOI(unit, mVUpass::Analyse, &kFtoi4Scale); },
       CodeOf({2, 6, 0}, 4, 0), 3, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mVUinstrInfo& pair = mVUcurrentPair(unit);
    pair = mVUinstrInfo{};
    unit.compile.pairHazard = mVUpairHazard{};
    unit.code = c.code;
    c.analyse();
    EXPECT_EQ(pair.stallCycles, c.stall);
    EXPECT_EQ(pair.statusInst.update, c.statusUpdate);
    EXPECT_EQ(pair.upVfOut.reg, c.outReg);
    EXPECT_EQ(unit.compile.pairHazard.vfTarget[0], c.outReg);
  }
  // The flag-read scan learns which instructions write the flags.
  struct Scan {
    std::function<void()> scan;
    bool writes;
  };
  const Scan scans[] = {
      {[&] { mVUemitFMAC(unit, mVUpass::FlagScan, kFormVector, kSseAdd, false, 0); }, true},
      {[&] { mVUemitFMAC(unit, mVUpass::FlagScan, kFormVector, kSseMin, false, 0); }, false},
      {[&] { mVUemitFMACmadd(unit, mVUpass::FlagScan, kFormVector, 0); }, true},
      {[&] { mVUemitITOF(unit, mVUpass::FlagScan, nullptr); }, false},
  };
  for (const Scan& s : scans) {
    unit.compile.workState.exactFlagMask = 1;
    s.scan();
    EXPECT_EQ(unit.compile.workState.exactFlagMask, s.writes ? 9 : 1);
  }
}

}  // namespace
