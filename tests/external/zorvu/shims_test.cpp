// Load-time switches, processor probe, code cache, log calls, per-thread
// floating-point state and the assertion handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "common/assertion.h"
#include "common/log.h"
#include "external/zorvu/shim/code_cache.h"
#include "external/zorvu/shim/cpu_probe.h"
#include "external/zorvu/shim/fp_mode.h"
#include "external/zorvu/shim/switches.h"
#include "vu/vu_thread_state.h"

namespace {

// Checks the library's support pieces by replacing what they depend on: environment variables
// through this helper, scripted CPUID and XGETBV answers, and a scripted assertion prompt. Much of
// the replaced state is shared by the whole process, so the switches are saved and put back, the
// code cache is forgotten around each of its tests, and the prompt is set back to null. The
// scripted prompt's answer is set before an assertion is triggered, and its text and count are
// read afterwards. A null value here removes the variable.
void setEnv(const char* name, const char* value) {
#if defined(_WIN32)
  // An empty value would remove the variable there; a lone '=' is not
  // possible either, so empty values are only tested on Linux.
  _putenv_s(name, value ? value : "");
#else
  if (value) setenv(name, value, 1); else unsetenv(name);
#endif
}

// A first character of '0' means off, absent or empty means the default, and everything else means
// on. So "0yes" is off, while "off" and "no" are on.
TEST(ZorvuSwitchesTest, OnlyTheFirstCharacterCounts) {
  struct Case {
    const char* value;  // null: absent
    bool defaultOn;
    bool expected;
  };
  const Case cases[] = {
      {nullptr, true, true},   {"", true, true},     {"0", true, false},
      {"0yes", true, false},   {"off", true, true},  {"1", true, true},
      {nullptr, false, false}, {"", false, false},   {"2", false, true},
      {"0", false, false},     {"no", false, true},  {"00", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(switchFromValue(c.value, c.defaultOn), c.expected)
        << (c.value ? c.value : "(absent)") << " default " << c.defaultOn;
  }
}

// Every variable is given the opposite of its default, so a switch that ignored its variable would
// show. Once the variables are removed, a second read must bring back the defaults.
TEST(ZorvuSwitchesTest, EnvironmentVariablesSetTheFourSwitches) {
  // readZorvuSwitches overwrites this global, so the whole struct is copied here and put back at
  // the end.
  const ZorvuSwitches saved = zorvuSwitches;
  setEnv("ZORVU_XGKICK_INPLACE", "0");
  setEnv("ZORVU_XGKICK_CHECK", "2");
  setEnv("ZORVU_STATE_MEMO", "0");
  setEnv("ZORVU_STATE_MEMO_VERIFY", "1");
  readZorvuSwitches();
  EXPECT_FALSE(zorvuSwitches.xgkickInPlace);
  EXPECT_TRUE(zorvuSwitches.xgkickCheck);
  EXPECT_FALSE(zorvuSwitches.stateMemo);
  EXPECT_TRUE(zorvuSwitches.stateMemoVerify);
  for (const char* name : {"ZORVU_XGKICK_INPLACE", "ZORVU_XGKICK_CHECK", "ZORVU_STATE_MEMO",
                           "ZORVU_STATE_MEMO_VERIFY"}) {
    setEnv(name, nullptr);
  }
  readZorvuSwitches();
  EXPECT_TRUE(zorvuSwitches.xgkickInPlace);
  EXPECT_FALSE(zorvuSwitches.xgkickCheck);
  EXPECT_TRUE(zorvuSwitches.stateMemo);
  EXPECT_FALSE(zorvuSwitches.stateMemoVerify);
  zorvuSwitches = saved;
}

// A scripted processor for the probe.
struct FakeCpu {
  // Given in EAX of leaf 0. Below 7, the probe may not believe what leaf 7 says.
  u32 highestLeaf;
  bool avx, osxsave, avx2;
  // Bits 1 and 2 stand for SSE and AVX state saved by the system. Both are needed, so 0x7 passes
  // and 0x3 does not.
  u64 xcr0;
};
FakeCpu fakeCpu;
int xgetbvCalls = 0;

// Leaf 1 ECX carries AVX in bit 28 and OSXSAVE in bit 27; leaf 7 subleaf 0 EBX carries AVX2 in bit
// 5. Leaf 7 answers even when highestLeaf is 6, so the test fails unless the probe checks the
// highest leaf itself.
CpuidResult fakeCpuid(u32 leaf, u32 subleaf) {
  CpuidResult r{};
  if (leaf == 0) r.eax = fakeCpu.highestLeaf;
  if (leaf == 1) r.ecx = (fakeCpu.avx ? 1u << 28 : 0) | (fakeCpu.osxsave ? 1u << 27 : 0);
  if (leaf == 7 && subleaf == 0) r.ebx = fakeCpu.avx2 ? 1u << 5 : 0;
  return r;
}
// Counted because the instruction faults when OSXSAVE is off, so the probe must be shown not to
// reach it.
u64 fakeXgetbv(u32) {
  ++xgetbvCalls;
  return fakeCpu.xcr0;
}

TEST(ZorvuCpuProbeTest, AvxLevelNeedsProcessorAndSystemSupport) {
  struct Case {
    FakeCpu cpu;
    // 0 is no usable AVX, 1 is AVX, 2 is AVX and AVX2.
    s32 level;
    int xgetbvCalls;
  };
  const Case cases[] = {
      {{0xD, true, true, true, 0x7}, 2, 1},
      {{0xD, true, true, false, 0x7}, 1, 1},
      {{0x6, true, true, true, 0x7}, 1, 1},    // no leaf 7: no AVX2
      {{0xD, true, true, true, 0x3}, 0, 1},    // the system does not save AVX state
      {{0xD, true, false, true, 0x7}, 0, 0},   // no OSXSAVE: XGETBV must not run
      {{0xD, false, true, true, 0x7}, 0, 1},   // AVX2 alone counts for nothing
  };
  const CpuProbeSource source{fakeCpuid, fakeXgetbv};
  for (const Case& c : cases) {
    fakeCpu = c.cpu;
    xgetbvCalls = 0;
    EXPECT_EQ(probeHostCpu(source).avxLevel, c.level);
    EXPECT_EQ(xgetbvCalls, c.xgetbvCalls);
  }
}

TEST(ZorvuCpuProbeTest, ThisProcessorAgreesWithTheCompilersView) {
  __builtin_cpu_init();
  const s32 expected =
      __builtin_cpu_supports("avx") ? (__builtin_cpu_supports("avx2") ? 2 : 1) : 0;
  EXPECT_EQ(probeHostCpu(hostCpuProbeSource()).avxLevel, expected);
  EXPECT_EQ(hostCpuInfo.avxLevel, expected);  // probed when the library was loaded
}

// Not reset between tests, so each test whose outcome depends on it assigns it first.
AssertionChoice answer = AssertionChoice::Ignore;
std::string promptText;
int prompts = 0;
AssertionChoice scriptedPrompt(const char* text) {
  promptText = text;
  ++prompts;
  return answer;
}

class ZorvuCodeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A reserved cache stays reserved, so one left by an earlier test would satisfy the next
    // reservation without asking the system. The null allocator below selects the real one.
    forgetCodeCacheForTesting();
    setCodeRegionAllocatorForTesting(nullptr);
    setAssertionPrompt(scriptedPrompt);
    prompts = 0;
  }
  void TearDown() override {
    forgetCodeCacheForTesting();
    setAssertionPrompt(nullptr);
  }
};

TEST_F(ZorvuCodeCacheTest, ReservedCacheRunsCodeAndMapsTheRecompilersOffsets) {
  std::string error;
  ASSERT_TRUE(reserveCodeCache(kCodeCacheSize, &error)) << error;
  u8* base = codeCacheBase();
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(reserveCodeCache(16, &error));  // once reserved, stays
  EXPECT_EQ(codeCacheBase(), base);

  // mov eax, 42; ret -- at the far end of the cache as well as at its start.
  const u8 code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
  // 64 bytes before the end leaves room for the 6-byte function. Running it at both places shows
  // that both ends of the cache are writable and executable.
  for (u8* at : {base, base + kCodeCacheSize - 64}) {
    std::memcpy(at, code, sizeof(code));
    EXPECT_EQ(reinterpret_cast<int (*)()>(at)(), 42);
  }

  // Offsets count from 0x7000000, the start of the cache: 0xB000000 - 0x7000000 gives base +
  // 0x4000000.
  EXPECT_EQ(ZorvuSysMemory::GetCodePtr(0x7000000), base);
  EXPECT_EQ(ZorvuSysMemory::GetCodePtr(0xB000000), base + 0x4000000);
  EXPECT_EQ(ZorvuSysMemory::GetCodePtr(0xF000000), base + 0x8000000);
  EXPECT_EQ(prompts, 0);
}

TEST_F(ZorvuCodeCacheTest, OffsetOutsideTheCacheIsReportedAndRefused) {
  std::string error;
  ASSERT_TRUE(reserveCodeCache(kCodeCacheSize, &error)) << error;
  answer = AssertionChoice::Ignore;
  // One below the first accepted offset, one above the last accepted one (0xF000000), and zero.
  for (u32 offset : {0x6FFFFFFu, 0xF000001u, 0u}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZorvuSysMemory::GetCodePtr(offset), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "external/zorvu/shim/ZorvuShims:125: assertion failed in function "
              "ZorvuSysMemory::GetCodePtr: zorvu only provides microVU0/microVU1 code memory\n");
  }
  // One prompt for each refused offset; promptText holds the last one. The dialog has its own
  // longer wording, while stderr gets a single line.
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(promptText,
            "Assertion failed in function ZorvuSysMemory::GetCodePtr "
            "(external/zorvu/shim/ZorvuShims:125):\n\nzorvu only provides microVU0/microVU1 code "
            "memory\n\nPress Abort to exit, Retry to break to debugger, or Ignore to attempt to "
            "continue.");
}

TEST_F(ZorvuCodeCacheTest, SystemRefusalGivesTheTextWithTheSystemsCode) {
  std::string error;
  // More address space than any system hands out.
  EXPECT_FALSE(reserveCodeCache(size_t{1} << 62, &error));
  // A failed reservation must leave no base behind, or the later call would take the cache as
  // already reserved.
  EXPECT_EQ(codeCacheBase(), nullptr);
#if defined(_WIN32)
  // Any nonzero decimal code is accepted here, while the other branch expects one exact code.
  EXPECT_TRUE(std::regex_match(
      error, std::regex(R"(VirtualAlloc of the microVU code cache failed \(error [1-9][0-9]*\))")))
      << error;
#else
  EXPECT_EQ(error, "VirtualAlloc of the microVU code cache failed (error 12)");  // ENOMEM
#endif
  // A later call tries again.
  EXPECT_TRUE(reserveCodeCache(kCodeCacheSize, &error));
}

TEST(ZorvuAssertionTest, IgnoreAndRetryReturnToTheCaller) {
  setAssertionPrompt(scriptedPrompt);
  // Both choices come back to the caller under a scripted prompt, and the line on stderr is
  // written either way.
  for (AssertionChoice choice : {AssertionChoice::Ignore, AssertionChoice::Retry}) {
    answer = choice;
    testing::internal::CaptureStderr();
    reportAssertionFailure("a/b", 7, "f", "m");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a/b:7: assertion failed in function f: m\n");
  }
  setAssertionPrompt(nullptr);
}

AssertionChoice nestedPrompt(const char* text) {
  // An assertion raised while one is shown on the same thread.
  if (std::strstr(text, "outer")) {
    // Switched before the inner report, so the inner assertion is answered by scriptedPrompt and
    // counted there instead of coming back to this function.
    setAssertionPrompt(scriptedPrompt);
    reportAssertionFailure("x", 1, "inner", "m");
  }
  return AssertionChoice::Ignore;
}

TEST(ZorvuAssertionTest, NestedAssertionOnTheSameThreadDoesNotDeadlock) {
  setAssertionPrompt(nestedPrompt);
  answer = AssertionChoice::Ignore;
  prompts = 0;
  testing::internal::CaptureStderr();
  reportAssertionFailure("x", 1, "outer", "m");
  testing::internal::GetCapturedStderr();
  // Only the inner assertion is counted, because nestedPrompt does not touch the counter.
  EXPECT_EQ(prompts, 1);
  EXPECT_NE(promptText.find("inner"), std::string::npos);
  setAssertionPrompt(nullptr);
}

TEST(ZorvuAssertionDeathTest, AbortEndsTheProcessWithItsExitCode) {
  // The threadsafe style runs the test binary again for the child instead of only forking, which
  // matters in a process that may have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(_WIN32)
  const int expected = static_cast<int>(0xBAADC0DE);
#else
  const int expected = 0xDE;  // the low byte is all a Linux exit status keeps
#endif
  EXPECT_EXIT(
      {
        setAssertionPrompt(nullptr);  // the platform's answer (Linux: Abort)
#if defined(_WIN32)
        answer = AssertionChoice::Abort;
        setAssertionPrompt(scriptedPrompt);
#endif
        reportAssertionFailure("file", 3, "fn", "broken");
      },
      ::testing::ExitedWithCode(expected), "file:3: assertion failed in function fn: broken");
}

TEST(ZorvuLogTest, MessagesAreDroppedUnformatted) {
  // A bad pointer for %s: formatting it would crash.
  const char* unformattable = reinterpret_cast<const char*>(16);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  logWarn("zorvu: force-stopping VU1, it ran for too long %s", unformattable);
  logDev("Gif Unit - GS packet size exceeded VU memory size! %s", unformattable);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ZorvuThreadStateTest, NewThreadStartsWithItsOwnMxcsrAndNothingPending) {
  struct Seen {
    u32 hostMxcsr, fbrst, pending;
    VUContext* vu0;
  } seen{};
  std::thread t([&] {
    // Set before the first vuThread() call on this thread, so the record has to pick up this value
    // and not the usual 0x1F80.
    writeMxcsr(0x1F80 | 0x6000);  // round toward zero
    VuThreadState& state = vuThread();
    seen = {state.hostMxcsr, state.fbrstShadow, state.pendingInterrupts, state.vu0};
  });
  t.join();
  EXPECT_EQ(seen.hostMxcsr, 0x1F80u | 0x6000u);
  EXPECT_EQ(seen.fbrst, 0u);
  EXPECT_EQ(seen.pending, 0u);
  EXPECT_EQ(seen.vu0, &vu0Regs);
}

TEST(ZorvuThreadStateTest, InterruptsAreRaisedAndTakenPerThread) {
  // Empties whatever earlier tests left pending on this thread.
  intcTakePending(~0u);
  intcRaise(6);
  intcRaise(7 + 32);  // taken modulo 32
  std::thread([] { intcRaise(3); }).join();
  // Takes bit 6 alone and leaves the rest. The next call then finds only 39 modulo 32 = 7, which
  // is 0x80; bit 3 stayed with the other thread.
  EXPECT_EQ(intcTakePending(0x40), 0x40u);
  EXPECT_EQ(intcTakePending(~0u), 0x80u);
}

}  // namespace
