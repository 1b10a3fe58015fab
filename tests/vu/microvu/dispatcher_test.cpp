// The dispatcher routines run for real: the entry routine keeps every
// register the Windows x64 convention makes a callee keep, loads Q, P and the
// flag instances as compiled code expects them, and comes out byte for byte
// the same after a restart; the state compare and copy routines at every
// AVX level on states that are 16- but not 32-byte aligned.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "common/emitter/x86_emitter.h"
#include "vu/cpu_probe.h"
#include "recompiler_fixture.h"
#include "run_support.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_compile_queue.h"
#include "vu/microvu/mvu_dispatcher.h"
#include "vu/microvu/mvu_providers.h"
#include "vu/microvu/mvu_run_state.h"
#include "vu/vu_context.h"
#include "vu/vu_memory.h"
#include "vu/vu_thread_state.h"

namespace mvutest {
namespace {

using namespace x86Emitter;

class DispatcherTest : public RecompilerTest {
 protected:
  void SetUp() override {
    RecompilerTest::SetUp();
    setBlockBuilderForTesting(nullptr);  // the real block compiler
  }
};

// Callee-saved registers of the Windows x64 convention, as the harness loads
// and reads them back.
constexpr Register kKeptGprs[] = {rbx, rbp, rsi, rdi, r12, r13, r14, r15};
struct RegisterImage {
  u64 gpr[8];
  alignas(16) u8 xmm[10][16];  // xmm6-xmm15
};

TEST_F(DispatcherTest, EveryCalleeSavedRegisterSurvivesTheEntryRoutine) {
  writeNopProgram(vuMemory.vu1Micro, 0, 3);
  static RegisterImage sentinels;
  static RegisterImage after;
  for (int i = 0; i < 8; ++i) sentinels.gpr[i] = 0x1111111111111111ull * (i + 1) ^ 0x8000000000000001ull;
  for (int i = 0; i < 10; ++i) {
    for (int b = 0; b < 16; ++b) sentinels.xmm[i][b] = static_cast<u8>(0xA0 + i * 16 + b);
  }
  after = RegisterImage{};

  // harness(startPC, cycles): loads the sentinels, calls the entry routine
  // with its own two arguments, and stores what the registers hold after.
  u8* const entry = reinterpret_cast<u8*>(microVU1.startFunc);
  const auto harness = reinterpret_cast<void(ZORVU_HOSTCALL*)(u32, u32) noexcept>(emitHarness([&] {
    {
      ScopedStackFrame frame(false, true, 0);
      EmitMovRegImm64(rax, reinterpret_cast<u64>(&sentinels), false);
      for (int i = 0; i < 10; ++i) {
        EmitLoadXmm(kMovupsSet, XmmRegisterList[6 + i], Mem(16, rax, 64 + 16 * i));
      }
      for (int i = 0; i < 8; ++i) EmitMovRegImm64(kKeptGprs[i], sentinels.gpr[i], false);
      EmitMovRegImm64(rax, reinterpret_cast<u64>(entry), false);
      EmitJumpOrCallReg(kCall, rax);
      EmitMovRegImm64(rax, reinterpret_cast<u64>(&after), false);
      for (int i = 0; i < 8; ++i) EmitMovMemReg(Mem(8, rax, 8 * i), kKeptGprs[i]);
      for (int i = 0; i < 10; ++i) {
        EmitStoreXmm(kMovupsSet, Mem(16, rax, 64 + 16 * i), XmmRegisterList[6 + i]);
      }
    }
    EmitRet();
  }));

  vpuStat() = kVpuStatVu1Running;
  vu1Regs.startPC = 0;
  harness(0, 100);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(after.gpr[i], sentinels.gpr[i]) << "register " << i;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(std::memcmp(after.xmm[i], sentinels.xmm[i], 16), 0) << "xmm" << 6 + i;
  }
  // The program ran: three pairs, ended after the E bit's delay slot.
  EXPECT_EQ(vu1Regs.cycle, 3u);
  EXPECT_EQ(vu1Regs.VI[REG_TPC].UL, 0x18u);
  EXPECT_EQ(vpuStat() & kVpuStatVu1Running, 0u);
}

TEST_F(DispatcherTest, RoutinesAreTheSameBytesAtTheSameAddressesAfterARestart) {
  for (microVU* unit : {&microVU0, &microVU1}) {
    const std::vector<u8> before(unit->cacheBase, unit->programArea);
    const microVU copy = *unit;
    // A restart after programs were compiled.
    writeNopProgram(mVUmicroMemory(*unit), 0, 4);
    mVUcontext(*unit).startPC = 0;
    (unit->index == 0 ? mVUenterProgramVU0 : mVUenterProgramVU1)(0, 10);
    mVUleaveProgram(*unit);
    ASSERT_GT(unit->emitPosition, unit->programArea);
    mVUrestart(*unit);
    EXPECT_EQ(unit->programArea, copy.programArea);
    EXPECT_EQ(reinterpret_cast<void*>(unit->startFunc), reinterpret_cast<void*>(copy.startFunc));
    EXPECT_EQ(unit->exitFunc, copy.exitFunc);
    EXPECT_EQ(unit->startFuncXG, copy.startFuncXG);
    EXPECT_EQ(unit->exitFuncXG, copy.exitFuncXG);
    EXPECT_EQ(unit->copyPLState, copy.copyPLState);
    EXPECT_EQ(reinterpret_cast<void*>(unit->compareState), reinterpret_cast<void*>(copy.compareState));
    EXPECT_EQ(unit->leaveForRoom, copy.leaveForRoom);
    EXPECT_EQ(std::vector<u8>(unit->cacheBase, unit->programArea), before) << unit->index;
  }
}

// A block that records what the entry routine loaded, then ends the program
// the regular way.
struct EntryProbe {
  alignas(16) u32 qp[4];
  u32 status[4];
  alignas(16) u32 mac[4];
  alignas(16) u32 clip[4];
};
EntryProbe probe;

u8* probeBlock(microVU& unit, u32, const mVUpipeState*) {
  u8* const code = GetEmitPtr();
  EmitPush(rax);  // the pushes keep rsp as the block found it
  EmitMovRegImm64(rax, reinterpret_cast<u64>(&probe), false);
  EmitStoreXmm(kMovupsSet, Mem(16, rax, 0), xmm15);
  for (int i = 0; i < 4; ++i) EmitMovMemReg(Mem(4, rax, 16 + 4 * i), Register{4, 12 + i});
  for (int k = 0; k < 2; ++k) {
    EmitMovRegImm64(rcx, reinterpret_cast<u64>(k == 0 ? unit.macInstances : unit.clipInstances), false);
    EmitLoadXmm(kMovupsSet, xmm0, Mem(16, rcx));
    EmitStoreXmm(kMovupsSet, Mem(16, rax, 32 + 16 * k), xmm0);
  }
  EmitPop(rax);
  mVUemitStoreRunState(unit);
  const u32 running = unit.index == 0 ? kVpuStatVu0Running : kVpuStatVu1Running;
  EmitAluMemImm(AND, IndirectOperand::Absolute(&vpuStat()).WithSize(4), static_cast<s32>(~running));
  EmitJccKnownTarget(kAlways, unit.exitFunc);
  return code;
}

u32 bitsOf(float f) { return std::bit_cast<u32>(f); }

TEST_F(DispatcherTest, TheEntryLoadsQAndPAndTheFlagInstancesAsCompiledCodeExpectsThem) {
  setBlockBuilderForTesting(probeBlock);
  struct Case {
    microVU* unit;
    u32 runningBit;
    u32 lane3;  // VU1: the pending P; VU0: P again
  };
  for (const Case& c :
       {Case{&microVU0, kVpuStatVu0Running, bitsOf(3.0f)}, Case{&microVU1, kVpuStatVu1Running, bitsOf(4.0f)}}) {
    VUContext& vu = mVUcontext(*c.unit);
    vu.VI[REG_Q].F = 1.0f;
    vu.recPendingQ = bitsOf(2.0f);  // differs from Q: lands in lane 1 only
    vu.VI[REG_P].F = 3.0f;
    vu.recPendingP = bitsOf(4.0f);
    for (u32 i = 0; i < 4; ++i) {
      vu.microStatusFlags[i] = 0x100 + i;
      vu.microMacFlags[i] = 0x200 + i;
      vu.microClipFlags[i] = 0x300 + i;
    }
    vpuStat() = c.runningBit;
    (c.unit->index == 0 ? static_cast<BaseVUmicroCPU&>(recVU0) : recVU1).Execute(50);
    EXPECT_EQ(probe.qp[0], bitsOf(1.0f));
    EXPECT_EQ(probe.qp[1], bitsOf(2.0f));
    EXPECT_EQ(probe.qp[2], bitsOf(3.0f));
    EXPECT_EQ(probe.qp[3], c.lane3) << c.unit->index;
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_EQ(probe.status[i], 0x100 + i);
      EXPECT_EQ(probe.mac[i], 0x200 + i);
      EXPECT_EQ(probe.clip[i], 0x300 + i);
    }
    // Written back unchanged at the end.
    EXPECT_EQ(vu.VI[REG_Q].F, 1.0f);
    EXPECT_EQ(vu.recPendingQ, bitsOf(2.0f));
    EXPECT_EQ(vu.VI[REG_P].F, 3.0f);
    EXPECT_EQ(vu.recPendingP, bitsOf(4.0f));
    EXPECT_EQ(vu.microStatusFlags[3], 0x103u);
    EXPECT_EQ(vu.microMacFlags[2], 0x202u);
    EXPECT_EQ(vu.microClipFlags[1], 0x301u);
    EXPECT_EQ(vpuStat() & c.runningBit, 0u);
  }
}

// The state routines, generated for a forced AVX level into an area of
// their own.
class StateRoutineTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() > hostCpuInfo.avxLevel) GTEST_SKIP() << "the processor lacks the AVX level";
    savedUseAvx = UseAvx;
    UseAvx = GetParam() >= 1;
  }
  void TearDown() override { UseAvx = savedUseAvx; }
  bool savedUseAvx = false;
};

// Two 96-byte states at 16-byte but not 32-byte aligned addresses.
struct alignas(32) StatePair {
  u8 pad0[16];
  u8 a[96];
  u8 pad1[32];
  u8 b[96];
  u8 pad2[16];
};

TEST_P(StateRoutineTest, CompareFindsADifferenceInAnyByte) {
  const int level = GetParam();
  const auto compare = reinterpret_cast<u32(ZORVU_HOSTCALL*)(const void*, const void*) noexcept>(
      emitHarness([&] { mVUemitCompareStateRoutine(level); }));
  static StatePair states;
  ASSERT_EQ(reinterpret_cast<uintptr_t>(states.a) % 32, 16u);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(states.b) % 32, 16u);
  for (int differing : {-1, 0, 31, 32, 95}) {
    for (int i = 0; i < 96; ++i) states.a[i] = states.b[i] = static_cast<u8>(i * 13 + 5);
    if (differing >= 0) states.b[differing] ^= 0x01;
    const u32 result = compare(states.a, states.b);
    if (differing < 0) {
      EXPECT_EQ(result, 0u) << "level " << level;
    } else {
      EXPECT_NE(result, 0u) << "level " << level << " byte " << differing;
    }
  }
}

TEST_P(StateRoutineTest, CopyMovesAll96BytesAndNothingAround) {
  const int level = GetParam();
  static StatePair states;
  ASSERT_EQ(reinterpret_cast<uintptr_t>(states.b) % 32, 16u);
  u8* const copy = emitHarness([&] { mVUemitCopyStateRoutine(reinterpret_cast<mVUpipeState*>(states.b), level); });
  // The routine takes its source in rax: a thunk puts the first argument there.
  const auto thunk = reinterpret_cast<void(ZORVU_HOSTCALL*)(const void*) noexcept>(emitHarness([&] {
    EmitMovRegReg(rax, rcx);
    EmitMovRegImm64(rdx, reinterpret_cast<u64>(copy), false);
    EmitJumpOrCallReg(kJump, rdx);
  }));
  std::memset(&states, 0xEE, sizeof states);
  for (int i = 0; i < 96; ++i) states.a[i] = static_cast<u8>(i + 1);
  thunk(states.a);
  EXPECT_EQ(std::memcmp(states.a, states.b, 96), 0) << "level " << level;
  for (u8 v : states.pad1) EXPECT_EQ(v, 0xEE);
  for (u8 v : states.pad2) EXPECT_EQ(v, 0xEE);
}

INSTANTIATE_TEST_SUITE_P(AvxLevels, StateRoutineTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace mvutest
