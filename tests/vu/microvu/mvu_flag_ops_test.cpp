// The flag instructions compiled through the opcode table, each reading or
// writing the instance its pair was given, compared with the interpreter's
// handlers on the same flag values; and their analysis (the marks on the
// earlier pairs whose flags they read, the flag-read scan).
#include "vu/microvu/mvu_flag_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_encoder.h"
#include "tests/vu/vu_test_support.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"

namespace {

using mvutest::encodingName;
using mvutest::encodings;

constexpr u32 Lower(u32 op7) { return op7 << 25; }
constexpr u32 kFceq = Lower(16), kFcset = Lower(17), kFcand = Lower(18), kFcor = Lower(19);
constexpr u32 kFseq = Lower(20), kFsset = Lower(21), kFsand = Lower(22), kFsor = Lower(23);
constexpr u32 kFmeq = Lower(24), kFmand = Lower(26), kFmor = Lower(27), kFcget = Lower(28);

// imm12 is bits 0-10 with bit 21 as its bit 11.
constexpr u32 WithImm12(u32 op, u32 it, u32 imm12) { return op | it << 16 | (imm12 & 0x7FF) | (imm12 & 0x800) << 10; }
constexpr u32 WithIs(u32 op, u32 it, u32 is) { return op | it << 16 | is << 11; }
constexpr u32 WithIt(u32 op, u32 it) { return op | it << 16; }

void (*Interp(int unit, u32 code))() {
  struct Handlers {
    void (*vu0)();
    void (*vu1)();
  };
  static const Handlers byIndex[13] = {{vu0OpFCEQ, vu1OpFCEQ},   {vu0OpFCSET, vu1OpFCSET}, {vu0OpFCAND, vu1OpFCAND},
                                       {vu0OpFCOR, vu1OpFCOR},   {vu0OpFSEQ, vu1OpFSEQ},   {vu0OpFSSET, vu1OpFSSET},
                                       {vu0OpFSAND, vu1OpFSAND}, {vu0OpFSOR, vu1OpFSOR},   {vu0OpFMEQ, vu1OpFMEQ},
                                       {nullptr, nullptr},       {vu0OpFMAND, vu1OpFMAND}, {vu0OpFMOR, vu1OpFMOR},
                                       {vu0OpFCGET, vu1OpFCGET}};
  const Handlers& h = byIndex[(code >> 25) - 16];
  return unit == 0 ? h.vu0 : h.vu1;
}

// A status instance in the recompiler's layout from random bits, and the
// 12-bit status the VU shows for it: a per-component group (zero, sign and
// their sticky twins) shows as set when any of its bits is.
struct Status {
  u32 internal;
  u32 vu;
};
u32 VuView(u32 internal) {
  u32 vu = 0;
  if (internal & 0xF00) vu |= 0x001;
  if (internal & 0xF000) vu |= 0x002;
  if (internal & 0xF) vu |= 0x040;
  if (internal & 0xF0) vu |= 0x080;
  vu |= (internal >> 14) & 0x3C;   // U O I D
  vu |= (internal >> 14) & 0xF00;  // US OS IS DS
  return vu;
}
Status RandomStatus(std::mt19937& rng) {
  const u32 internal = rng() & 0x03CFFFFF & (rng() | rng());
  return {internal, VuView(internal)};
}

class MvuFlagOps : public vutest::VuModeTest {
 protected:
  VUContext& Regs(int unit) { return unit == 0 ? vu0Context() : vu1Regs; }

  // Analysis at pair 3, then the read and write instances given, then
  // emission.
  mvutest::Emitted Emit(microVU& mVU, u32 code, u8 readSlot, u8 writeSlot, u8 lastSlot, bool avx, bool flush = true) {
    mVU.code = code;
    mVU.compile.wordIndex = 6;
    mVUcurrentPair(mVU) = mVUinstrInfo{};
    mVUdispatchLower(mVU, mVUpass::Analyse);
    for (mVUflagUse* f :
         {&mVUcurrentPair(mVU).statusInst, &mVUcurrentPair(mVU).macInst, &mVUcurrentPair(mVU).clipInst}) {
      f->readSlot = readSlot;
      f->writeSlot = writeSlot;
      f->lastSlot = lastSlot;
    }
    return mvutest::emitRoutine(mVU, avx, [&] {
      mVUdispatchLower(mVU, mVUpass::Emit);
      if (flush) mVU.allocator->flushAllRegs(true);
    });
  }

  // The interpreter's VI registers after the handler, from the current
  // registers with the given flag values.
  VUContext Interpret(int unit, u32 code, u32 status, u32 mac, u32 clip) {
    VUContext& vu = Regs(unit);
    const VUContext start = vu;
    vu.VI[REG_STATUS_FLAG].UL = status;
    vu.VI[REG_MAC_FLAG].UL = mac;
    vu.VI[REG_CLIP_FLAG].UL = clip;
    vu.statusFlag = status;
    vu.clipFlag = clip;
    vu.code = code;
    Interp(unit, code)();
    const VUContext after = vu;
    vu = start;
    return after;
  }

  void RandomVi(int unit, std::mt19937& rng) {
    for (int r = 1; r < 16; ++r) Regs(unit).VI[r].UL = rng() & 0xFFFF;
  }
};

// Each reader on random flag values in a random instance (the others hold
// other values), on both units and both encodings; a third of the
// immediates and VI operands are made to match, so that the comparisons
// answer 1 too.
TEST_F(MvuFlagOps, ReadersMatchTheInterpreter) {
  std::mt19937 rng(0xF1A6);
  const u32 ops[] = {kFsand, kFseq, kFsor, kFmand, kFmeq, kFmor, kFcand, kFceq, kFcor, kFcget};
  for (int unit = 0; unit < 2; ++unit) {
    for (bool avx : encodings()) {
      for (u32 op : ops) {
        for (int n = 0; n < 60; ++n) {
          RandomVi(unit, rng);
          const u8 slot = static_cast<u8>(rng() & 3);
          const Status status = RandomStatus(rng);
          const u32 mac = rng() & 0xFFFF;
          const u32 clip = rng() & 0xFFFFFF;
          const u32 it = 1 + rng() % 15, is = rng() % 16;
          const bool match = n % 3 == 0;
          u32 code;
          if (op == kFsand || op == kFseq || op == kFsor) {
            code = WithImm12(op, it, match && op == kFseq ? status.vu : rng() & 0xFFF);
          } else if (op == kFmand || op == kFmeq || op == kFmor) {
            code = WithIs(op, it, is);
            if (match && is != 0) Regs(unit).VI[is].UL = mac;
          } else {
            u32 imm = rng() & 0xFFFFFF;
            if (match && op == kFceq) imm = clip;
            if (match && op == kFcor) imm = (~clip | rng()) & 0xFFFFFF;
            code = op == kFcget ? WithIt(op, it) : op | imm;
          }
          SCOPED_TRACE(std::to_string(code) + " unit " + std::to_string(unit) + " " + encodingName(avx) + " slot " +
                       std::to_string(slot));
          const VUContext want = Interpret(unit, code, status.vu, mac, clip);
          microVU& mVU = mvutest::freshUnit(unit);
          for (u32 k = 0; k < 4; ++k) {
            mvutest::io.status[k] = k == slot ? status.internal : RandomStatus(rng).internal;
            mVU.macInstances[k] = k == slot ? mac : rng() & 0xFFFF;
            mVU.clipInstances[k] = k == slot ? clip : rng() & 0xFFFFFF;
          }
          mvutest::run(Emit(mVU, code, slot, 0, 0, avx));
          for (int r = 0; r < 16; ++r) ASSERT_EQ(Regs(unit).VI[r].UL, want.VI[r].UL) << "VI" << r;
        }
      }
    }
  }
}

// FSSET keeps the non-sticky bits of the pair's own status result, or of
// the last instance written when the pair has none, and replaces the sticky
// ones; FCSET writes the clip instance of its pair. Both as the interpreter
// leaves its flags.
TEST_F(MvuFlagOps, SettersMatchTheInterpreter) {
  std::mt19937 rng(0xF5E7);
  for (bool avx : encodings()) {
    for (int n = 0; n < 200; ++n) {
      const int unit = n & 1;
      const u8 write = static_cast<u8>(rng() & 3), last = static_cast<u8>((write - 1) & 3);
      const bool ownResult = n % 4 < 2;  // the pair's upper op wrote the write instance
      Status inst[4];
      for (Status& s : inst) s = RandomStatus(rng);
      const u32 imm = rng() & 0xFFF;
      const u32 code = WithImm12(kFsset, 0, imm);
      const Status& source = ownResult ? inst[write] : inst[last];
      SCOPED_TRACE(std::to_string(code) + " " + encodingName(avx) + " own " + std::to_string(ownResult));
      const VUContext want = Interpret(unit, code, source.vu, 0, 0);
      microVU& mVU = mvutest::freshUnit(unit);
      for (u32 k = 0; k < 4; ++k) mvutest::io.status[k] = inst[k].internal;
      mVU.code = code;
      mVU.compile.wordIndex = 6;
      mVUcurrentPair(mVU) = mVUinstrInfo{};
      mVUdispatchLower(mVU, mVUpass::Analyse);
      EXPECT_TRUE(mVUcurrentPair(mVU).fssetOp);
      mVUcurrentPair(mVU).statusInst.update = ownResult;
      mVUcurrentPair(mVU).statusInst.writeSlot = write;
      mVUcurrentPair(mVU).statusInst.lastSlot = last;
      mvutest::run(mvutest::emitRoutine(mVU, avx, [&] { mVUdispatchLower(mVU, mVUpass::Emit); }));
      const u32 got = mvutest::io.status[write];
      // The per-component zero and sign bits and U, O, I, D stay as they were.
      EXPECT_EQ(got & 0xFFF00u, source.internal & 0xFFF00u) << std::hex << got;
      EXPECT_EQ(got & ~0x03CFFFFFu, 0u) << std::hex << got;
      EXPECT_EQ(VuView(got), want.statusFlag & 0xFFF) << std::hex << got;
      for (u32 k = 0; k < 4; ++k) {
        if (k != write) EXPECT_EQ(mvutest::io.status[k], inst[k].internal) << k;
      }
    }
    for (u32 imm : {0u, 0x123456u, 0xFFFFFFu}) {
      const u8 write = static_cast<u8>(imm & 3);
      const u32 code = kFcset | imm;
      const VUContext want = Interpret(1, code, 0, 0, 0xABCDEF);
      microVU& mVU = mvutest::freshUnit(1);
      for (u32& c : mVU.clipInstances) c = 0x55AA55;
      mvutest::run(Emit(mVU, code, 0, write, 0, avx));
      EXPECT_TRUE(mVUcurrentPair(mVU).clipInst.update);
      for (u32 k = 0; k < 4; ++k) EXPECT_EQ(mVU.clipInstances[k], k == write ? want.clipFlag : 0x55AA55u) << k;
    }
  }
}

// FMEQ compares 16 bits. After IADD wraps past 0xFFFF the cached VI register
// holds 0x10000, while the VI register (16 bits) is 0: FMEQ against a MAC
// flag of 0 answers 1, as the interpreter does.
TEST_F(MvuFlagOps, FmeqAfterAWrappingAddCompares16Bits) {
  const u32 iadd = enc::IADD(3, 1, 2);   // VI3 = VI1 + VI2
  const u32 fmeq = WithIs(kFmeq, 4, 3);  // VI4 = (VI3 == MAC)
  for (bool avx : encodings()) {
    for (int unit = 0; unit < 2; ++unit) {
      SCOPED_TRACE(std::string(encodingName(avx)) + " unit " + std::to_string(unit));
      VUContext& vu = Regs(unit);
      vu.VI[1].UL = 0xFFFF;
      vu.VI[2].UL = 1;
      vu.VI[4].UL = 0x77;
      const VUContext start = vu;
      vu.code = iadd;
      (unit == 0 ? vu0OpIADD : vu1OpIADD)();
      const VUContext want = Interpret(unit, fmeq, 0, 0, 0);
      EXPECT_EQ(want.VI[3].UL, 0u);
      EXPECT_EQ(want.VI[4].UL, 1u);
      vu = start;

      microVU& mVU = mvutest::freshUnit(unit);
      for (u32& m : mVU.macInstances) m = 0;
      mVU.code = iadd;
      mVU.compile.wordIndex = 6;
      mVUdispatchLower(mVU, mVUpass::Analyse);
      mVU.code = fmeq;
      mVU.compile.wordIndex = 8;
      mVUdispatchLower(mVU, mVUpass::Analyse);
      mvutest::run(mvutest::emitRoutine(mVU, avx, [&] {
        mVU.code = iadd;
        mVU.compile.wordIndex = 6;
        mVUdispatchLower(mVU, mVUpass::Emit);
        mVU.code = fmeq;
        mVU.compile.wordIndex = 8;
        mVUdispatchLower(mVU, mVUpass::Emit);
        mVU.allocator->flushAllRegs(true);
      }));
      EXPECT_EQ(vu.VI[3].UL, 0u);
      EXPECT_EQ(vu.VI[4].UL, 1u);
    }
  }
}

// A status or MAC reader whose result would go to VI0 is a no-operation
// (its read of is still waits); FCGET to VI0 runs into a dropped register.
TEST_F(MvuFlagOps, ReadersIntoVi0) {
  for (u32 code : {WithImm12(kFsand, 0, 0xFFF), WithImm12(kFseq, 0, 1), WithImm12(kFsor, 0, 2), WithIs(kFmand, 0, 5),
                   WithIs(kFmeq, 0, 5), WithIs(kFmor, 0, 5)}) {
    SCOPED_TRACE(code);
    microVU& mVU = mvutest::freshUnit(1);
    mVU.compile.workState.viStall[5] = 2;
    const mvutest::Emitted e = Emit(mVU, code, 0, 0, 0, false, false);
    EXPECT_TRUE(mVUcurrentPair(mVU).lowerIsNop);
    EXPECT_TRUE(mVUcurrentPair(mVU).flagReader);
    EXPECT_EQ(mVUcurrentPair(mVU).stallCycles, (code >> 25) >= 24 ? 2 : 0);
    EXPECT_EQ(e.BodySize(), 0u);
  }
  microVU& mVU = mvutest::freshUnit(1);
  mVU.clipInstances[0] = 0xFFF;
  for (int r = 0; r < 16; ++r) vu1Regs.VI[r].UL = static_cast<u32>(r);
  mvutest::run(Emit(mVU, WithIt(kFcget, 0), 0, 0, 0, false));
  for (int r = 0; r < 16; ++r) EXPECT_EQ(vu1Regs.VI[r].UL, static_cast<u32>(r)) << r;
}

// The walk back from a status or MAC reader marks the earlier status updates
// of the block that lie four or more cycles before it (each pair one cycle
// plus its stall): they compute the non-sticky status bits, and for a MAC
// reader the MAC flag. Beyond four marks it stops at a pair whose upper
// instruction writes a VF register.
TEST_F(MvuFlagOps, ReadersMarkTheUpdatesTheySee) {
  struct Row {
    const char* name;
    u32 code;
    u32 pairsBefore;  // pairs of the block before the reader
    u8 readerStall;
    u8 stallBack2;     // stall of the pair two back
    u32 vfWriterBack;  // a pair (pairs back) whose upper op writes a VF, 0 none
    u32 wantMarked;    // bit k: the pair k + 1 back is marked
  };
  const Row rows[] = {
      {"first pair", WithImm12(kFsand, 1, 1), 0, 0, 0, 0, 0},
      {"no stalls", WithImm12(kFsand, 1, 1), 6, 0, 0, 0, 0b111000},
      {"reader stalls 2", WithImm12(kFseq, 1, 1), 6, 2, 0, 0, 0b111110},
      {"stall two back", WithImm12(kFsor, 1, 1), 6, 0, 1, 0, 0b111100},
      {"MAC reader", WithIs(kFmand, 1, 2), 5, 0, 0, 0, 0b11000},
      {"stops after four at a VF writer", WithIs(kFmeq, 1, 2), 10, 0, 0, 8, 0b0001111000},
      {"no stop before four", WithIs(kFmor, 1, 2), 10, 0, 0, 6, 0b1111111000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    microVU& mVU = mvutest::freshUnit(1);
    const u32 readerWord = 40;
    for (u32 k = 1; k <= r.pairsBefore; ++k) {
      mVUinstrInfo& p = mVU.compile.pairInfo[readerWord / 2 - k];
      p.statusInst.update = true;
      p.stallCycles = k == 2 ? r.stallBack2 : 0;
      p.upVfOut.reg = k == r.vfWriterBack ? 3 : 0;
    }
    mVU.compile.pairCount = r.pairsBefore;
    mVU.compile.wordIndex = readerWord;
    mVU.code = r.code;
    mVUcurrentPair(mVU).stallCycles = r.readerStall;
    mVUdispatchLower(mVU, mVUpass::Analyse);
    EXPECT_EQ(mVU.compile.wordIndex, readerWord);
    EXPECT_EQ(mVU.code, r.code);
    EXPECT_TRUE(mVUcurrentPair(mVU).lowerFirst);
    const bool mac = (r.code >> 25) >= 24;
    for (u32 k = 1; k <= r.pairsBefore; ++k) {
      const mVUinstrInfo& p = mVU.compile.pairInfo[readerWord / 2 - k];
      const bool want = (r.wantMarked >> (k - 1)) & 1;
      EXPECT_EQ(p.statusInst.fullUpdate, want) << k << " back";
      EXPECT_EQ(p.macInst.update, want && mac) << k << " back";
    }
  }
}

// The flag-read scan learns from each reader which kind of flag it reads.
TEST_F(MvuFlagOps, FlagScanMarksTheKindRead) {
  struct Row {
    u32 code;
    u8 mark;
  };
  const Row rows[] = {
      {WithImm12(kFsand, 1, 1), 1},
      {WithImm12(kFseq, 1, 1), 1},
      {WithImm12(kFsor, 1, 1), 1},
      {WithIs(kFmand, 1, 2), 2},
      {WithIs(kFmeq, 1, 2), 2},
      {WithIs(kFmor, 1, 2), 2},
      {kFcand | 1, 4},
      {kFceq | 1, 4},
      {kFcor | 1, 4},
      {WithIt(kFcget, 1), 4},
      {WithImm12(kFsset, 0, 0xFC0), 0},
      {kFcset | 5, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    microVU& mVU = mvutest::freshUnit(0);
    mVU.code = r.code;
    mVU.compile.wordIndex = 6;
    mVUdispatchLower(mVU, mVUpass::FlagScan);
    EXPECT_EQ(mVU.compile.workState.exactFlagMask, r.mark);
  }
}

}  // namespace
