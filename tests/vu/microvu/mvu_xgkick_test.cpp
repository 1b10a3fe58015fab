// XGKICK on the recompiler: the run-time helpers and the emitted kick
// sequences, compared with the interpreter by the GS packets that reach the
// host (bytes and quadword addresses, packet by packet).
#include "vu/microvu/mvu_xgkick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/assertion.h"
#include "external/zorvu/shim/zorbridge.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_encoder.h"
#include "tests/vu/vu_test_support.h"
#include "vu/gs_packet.h"
#include "vu/interp_handlers.h"
#include "vu/interp_xgkick.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_pair_analysis.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"

namespace {

struct Packet {
  std::vector<u8> bytes;
  u32 qwordAddress;
  bool operator==(const Packet&) const = default;
};

std::vector<Packet> packets;

void Capture(void*, const u8* data, u32 size, u32 qwordAddress) {
  packets.push_back({std::vector<u8>(data, data + size), qwordAddress});
}

// An IMAGE GIFtag with `nloop` data quadwords at quadword q, the data
// numbered so that every byte of a chain differs.
u32 PutTag(u32 q, u32 nloop, bool eop, bool withData = true) {
  u8* mem = vuMemory.vu1Data;
  const u64 lo = (nloop & 0x7FFF) | (eop ? 1ull << 15 : 0) | 2ull << 58;
  std::memcpy(mem + (q & 0x3FF) * 16, &lo, 8);
  std::memset(mem + (q & 0x3FF) * 16 + 8, 0, 8);
  for (u32 i = 1; withData && i <= nloop; ++i) {
    for (u32 b = 0; b < 16; ++b) mem[((q + i) & 0x3FF) * 16 + b] = static_cast<u8>(q + i + b);
  }
  return q + 1 + nloop;
}

constexpr u32 kChainA = 0x010;  // two tags, 80 bytes
constexpr u32 kChainB = 0x3FC;  // 96 bytes across the end of data memory
constexpr u32 kChainHuge = 0x200;

class MvuXgkick : public vutest::VuModeTest {
 protected:
  void SetUp() override {
    VuModeTest::SetUp();
    packets.clear();
    setGsPacketCallback(Capture, nullptr);
    PutTag(PutTag(kChainA, 2, false), 1, true);
    PutTag(kChainB, 5, true);
    PutTag(kChainHuge, 0x7FFF, true, false);  // its data would cover the others
  }
  void TearDown() override {
    setGsPacketCallback(nullptr, nullptr);
    gifBufferClear();
    VuModeTest::TearDown();
  }

  // The interpreter: XGKICK vi1, then vi2, then the rest flushed.
  std::vector<Packet> InterpreterStream(u16 vi1, u16 vi2) {
    const VUContext start = vu1Regs;
    vuSettings.vu1Dozoviiler = 0;
    packets.clear();
    vu1Regs.VI[1].UL = vi1;
    vu1Regs.VI[2].UL = vi2;
    vu1Regs.code = enc::XGKICK(1);
    vu1OpXGKICK();
    vu1Regs.code = enc::XGKICK(2);
    vu1OpXGKICK();
    interpXgkickAdvance(0, true);
    vu1Regs = start;
    gifBufferClear();
    return std::exchange(packets, {});
  }

  // One XGKICK word at `pair`: analysis, then emission.
  void EmitXgkick(microVU& mVU, u32 pair, u32 is, bool kickHere) {
    mVU.code = enc::XGKICK(is);
    mVU.compile.wordIndex = pair * 2;
    mVUcurrentPair(mVU) = mVUinstrInfo{};
    mVUdispatchLower(mVU, mVUpass::Analyse);
    mVUcurrentPair(mVU).kickHere = kickHere;
    mVUdispatchLower(mVU, mVUpass::Emit);
  }
};

// Untimed: the first chain goes at the second XGKICK (due there), before
// the second records its address; the second chain one pair later.
TEST_F(MvuXgkick, UntimedKicksDeliverWholeChainsAsTheInterpreterDoes) {
  for (bool avx : mvutest::encodings()) {
    SCOPED_TRACE(mvutest::encodingName(avx));
    const std::vector<Packet> want = InterpreterStream(kChainA, kChainB);
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(want[0].bytes.size(), 80u);
    EXPECT_EQ(want[1].bytes.size(), 96u);

    vuSettings.vu1Dozoviiler = 1;
    vuSettings.xgkickTimed = 0;
    microVU& mVU = mvutest::freshUnit(1);
    vu1Regs.VI[1].UL = kChainA;
    vu1Regs.VI[2].UL = kChainB | 0x400;  // only the low 10 bits count
    mvutest::emitAndRun(mVU, avx, [&] {
      EmitXgkick(mVU, 3, 1, false);
      EXPECT_EQ(mVU.compile.pairHazard.kick, 1);
      EmitXgkick(mVU, 4, 2, true);
      EXPECT_FALSE(mVUcurrentPair(mVU).kickHere);
      mVUemitWholeKick(mVU);
      mVU.allocator->flushAllRegs(true);
    });
    EXPECT_EQ(packets, want);
    EXPECT_EQ(mVU.xgkickAddress, kChainB | 0x400u);
    packets.clear();
  }
}

// Timed: the kick advances with credited cycles; the next XGKICK first
// sends what is left of the earlier chain; a program end's flushing step
// sends the rest.
TEST_F(MvuXgkick, TimedKicksAdvanceWithCyclesAndFlushAtTheNextKick) {
  for (bool avx : mvutest::encodings()) {
    SCOPED_TRACE(mvutest::encodingName(avx));
    const std::vector<Packet> want = InterpreterStream(kChainA, kChainB);

    vuSettings.xgkickTimed = 1;
    microVU& mVU = mvutest::freshUnit(1);
    vu1Regs.VI[1].UL = kChainA;
    vu1Regs.VI[2].UL = kChainB;
    vu1Regs.cycle = 1000;
    mVU.cycleBudget = 100;
    mVU.cyclesLeft = 40;
    u32 addrAfterFirstStep = 0, leftAfterFirstStep = 0;
    mvutest::emitAndRun(mVU, avx, [&] {
      EmitXgkick(mVU, 3, 1, false);
      mVU.compile.wordIndex = 8;
      mVUcurrentPair(mVU) = mVUinstrInfo{};
      mVUcurrentPair(mVU).kickCredit = 3;  // two cycles for the call, one after it
      mVUemitKickStep(mVU, false);
      mVU.allocator->flushAllRegs(true);
    });
    // 3 credited cycles: one quadword (the first tag) left, one cycle over.
    addrAfterFirstStep = vu1Regs.xgkickAddr;
    leftAfterFirstStep = vu1Regs.xgkickPacketLeft;
    EXPECT_EQ(addrAfterFirstStep, kChainA * 16 + 16);
    EXPECT_EQ(leftAfterFirstStep, 32u);  // the first tag's two data quadwords
    EXPECT_EQ(vu1Regs.xgkickCycles, 1u);
    EXPECT_EQ(vu1Regs.xgkickLastCycle, 1000u + 100 - 40);
    EXPECT_TRUE(packets.empty());  // a packet is delivered only when whole

    mvutest::emitAndRun(mVU, avx, [&] {
      EmitXgkick(mVU, 5, 2, false);
      mVU.compile.wordIndex = 12;
      mVUcurrentPair(mVU) = mVUinstrInfo{};
      mVUcurrentPair(mVU).kickCredit = 99;
      mVUemitKickStep(mVU, true);
      mVU.allocator->flushAllRegs(true);
    });
    EXPECT_EQ(packets, want);
    EXPECT_EQ(vu1Regs.xgkickActive, 0u);
    EXPECT_EQ(vu1Regs.xgkickAddr, 0x20u);  // past the wrap
    packets.clear();
  }
}

// Cycles overspent by a flush leave the counter below zero: the step's
// signed compare skips the call until two cycles are credited again.
TEST_F(MvuXgkick, KickStepComparesTheCyclesSigned) {
  microVU& mVU = mvutest::freshUnit(1);
  VUContext& vu = vu1Regs;
  vu.xgkickActive = 1;
  vu.xgkickAddr = kChainA * 16;
  vu.xgkickPacketLeft = 0;
  vu.xgkickCycles = static_cast<u32>(-12);
  mVU.compile.wordIndex = 6;
  mVUcurrentPair(mVU).kickCredit = 3;
  const mvutest::Emitted step = mvutest::emitRoutine(mVU, false, [&] { mVUemitKickStep(mVU, false); });
  for (int run = 0; run < 4; ++run) mvutest::run(step);  // -12 + 4 * 3
  EXPECT_EQ(vu.xgkickCycles, 0u);
  EXPECT_EQ(vu.xgkickPacketLeft, 0u) << "nothing measured yet";
  EXPECT_EQ(vu.xgkickAddr, kChainA * 16);
  mvutest::run(step);  // 2 credited before the call: one quadword goes
  EXPECT_EQ(vu.xgkickAddr, kChainA * 16 + 16);
  EXPECT_EQ(vu.xgkickPacketLeft, 32u);
  EXPECT_EQ(vu.xgkickCycles, 1u);
}

// The kick address from VI: 10 bits, in quadwords; VI0 kicks from 0.
TEST_F(MvuXgkick, TimedKickAddress) {
  vuSettings.xgkickTimed = 1;
  struct Row {
    u32 is;
    u16 value;
    u32 addr;
  };
  for (const Row& r : {Row{1, 0x400, 0}, Row{1, 0x3FF, 0x3FF0}, Row{0, 0, 0}, Row{1, 0x123, 0x1230}}) {
    SCOPED_TRACE(r.value);
    microVU& mVU = mvutest::freshUnit(1);
    vu1Regs.xgkickActive = 0;
    vu1Regs.xgkickAddr = 0x55;
    vu1Regs.VI[1].UL = r.value;
    mvutest::emitAndRun(mVU, false, [&] {
      EmitXgkick(mVU, 3, r.is, false);
      mVU.allocator->flushAllRegs(true);
    });
    EXPECT_EQ(vu1Regs.xgkickAddr, r.addr);
    EXPECT_EQ(vu1Regs.xgkickActive, 1u);
    EXPECT_TRUE(packets.empty()) << "no kick was active: nothing to finish";
  }
}

// The stepped helper on its own.
TEST_F(MvuXgkick, AdvanceHelper) {
  struct Row {
    const char* name;
    u32 addr, cycles, left, active;
    bool flush;
    u32 wantAddr, wantCycles, wantLeft, wantActive;
    u64 wantCycleGrowth;
    size_t wantPackets;
  };
  const Row rows[] = {
      // 5 cycles on a 96-byte packet: 40 bytes, 56 left, no cycle over.
      {"five cycles", kChainB * 16, 5, 0, 1, false, kChainB * 16 + 40, 0, 56, 1, 0, 0},
      {"one cycle waits", kChainB * 16, 1, 0, 1, false, kChainB * 16, 1, 0, 1, 0, 0},
      // A flush sends the chain whole, across the wrap, and charges its cycles.
      {"flush", kChainB * 16, 0, 0, 1, true, 0x20, static_cast<u32>(-12), 0, 0, 12, 1},
      {"inactive", kChainB * 16, 9, 0, 0, true, kChainB * 16, 9, 0, 0, 0, 0},
      {"oversized", kChainHuge * 16, 9, 0, 1, true, kChainHuge * 16, 9, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    packets.clear();
    gifBufferClear();
    VUContext& vu = vu1Regs;
    vu.xgkickAddr = r.addr;
    vu.xgkickCycles = r.cycles;
    vu.xgkickPacketLeft = r.left;
    vu.xgkickActive = r.active;
    vu.xgkickEop = 0;
    vu.cycle = 500;
    mVUxgkickAdvance(r.flush);
    EXPECT_EQ(vu.xgkickAddr, r.wantAddr);
    EXPECT_EQ(vu.xgkickCycles, r.wantCycles);
    EXPECT_EQ(vu.xgkickPacketLeft, r.wantLeft);
    EXPECT_EQ(vu.xgkickActive, r.wantActive);
    EXPECT_EQ(vu.cycle, 500 + r.wantCycleGrowth);
    EXPECT_EQ(packets.size(), r.wantPackets);
  }
}

// The whole-chain helper: across the end of memory in two pieces, one
// packet delivered; an oversized chain delivers nothing.
TEST_F(MvuXgkick, WholeChainHelper) {
  vuSettings.vu1Dozoviiler = 1;
  const std::vector<Packet> want = InterpreterStream(kChainB, kChainHuge);
  ASSERT_EQ(want.size(), 1u);
  vuSettings.vu1Dozoviiler = 1;
  mVUxgkickAll(kChainB);
  mVUxgkickAll(kChainHuge);
  EXPECT_EQ(packets, want);
  EXPECT_EQ(gifBufferedBytes(), 0u);
}

// VU0 has no XGKICK: no code, no analysis but the no-operation mark.
TEST_F(MvuXgkick, NothingOnVu0) {
  microVU& mVU = mvutest::freshUnit(0);
  const mvutest::Emitted e = mvutest::emitRoutine(mVU, false, [&] { EmitXgkick(mVU, 3, 1, false); });
  EXPECT_EQ(e.BodySize(), 0u);
  EXPECT_TRUE(mVUcurrentPair(mVU).lowerIsNop);
  EXPECT_FALSE(mVUcurrentPair(mVU).kickOp);
}

// Untimed analysis, pair by pair as the block compiler runs it (the pair's
// first cycle, its instructions, its settling): a kick right after a kick
// waits a cycle for the earlier one's delay, a kick a pair later does not.
TEST_F(MvuXgkick, UntimedAnalysisWaitsForTheEarlierKick) {
  vuSettings.xgkickTimed = 0;
  for (const u32 gap : {0u, 1u}) {
    microVU& mVU = mvutest::freshUnit(1);
    mVU.compile.workState.kickRun = 77;
    const auto analysePair = [&](u32 pair, u32 lower) -> const mVUinstrInfo& {
      mVU.compile.wordIndex = 2 * pair;
      mVUcurrentPair(mVU) = mVUinstrInfo{};
      mVU.compile.pairHazard = mVUpairHazard{};
      mVUadvanceCycles(mVU, 1);
      mVU.code = lower;
      mVUdispatchLower(mVU, mVUpass::Analyse);
      mVUsettlePair(mVU);
      return mVUcurrentPair(mVU);
    };
    EXPECT_EQ(analysePair(3, enc::XGKICK(2)).stallCycles, 0);
    EXPECT_EQ(mVU.compile.workState.kickRun, 0u);
    if (gap != 0) analysePair(4, enc::NOPL());
    const mVUinstrInfo& second = analysePair(4 + gap, enc::XGKICK(3));
    EXPECT_EQ(second.stallCycles, gap == 0 ? 1 : 0) << "gap " << gap;
    EXPECT_TRUE(second.kickOp);
    EXPECT_EQ(second.lowViIn[0].reg, 3);
    EXPECT_EQ(mVU.compile.pairHazard.kick, 1);
  }
}

// A zorb_ call from the host's packet callback, while generated code is in
// the middle of a kick, is refused through the assertion path and runs
// nothing.
std::string assertionText;
AssertionChoice RecordAndIgnore(const char* text) {
  assertionText = text;
  return AssertionChoice::Ignore;
}
u32 reentrantResult = 1;
void CallBackIn(void*, const u8*, u32, u32) { reentrantResult = zorb_vu_execute(0, 100); }

TEST_F(MvuXgkick, ExportsCalledFromTheCallbackDuringGeneratedCodeAreRefused) {
  setGsPacketCallback(CallBackIn, nullptr);
  setAssertionPrompt(RecordAndIgnore);
  vuSettings.vu1Dozoviiler = 1;
  microVU& mVU = mvutest::freshUnit(1);
  vu1Regs.VI[1].UL = kChainA;
  mvutest::emitAndRun(mVU, false, [&] {
    EmitXgkick(mVU, 3, 1, false);
    mVUemitWholeKick(mVU);
    mVU.allocator->flushAllRegs(true);
  });
  setAssertionPrompt(nullptr);
  EXPECT_EQ(reentrantResult, 0u);
  EXPECT_NE(assertionText.find("zorb_vu_execute"), std::string::npos) << assertionText;
  EXPECT_NE(assertionText.find("GS packet callback"), std::string::npos) << assertionText;
  EXPECT_FALSE(insideGsPacketCallback());
}

}  // namespace
