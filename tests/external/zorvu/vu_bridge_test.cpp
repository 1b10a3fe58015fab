// The VU exports driven with scripted providers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vu/code_cache.h"
#include "external/zorvu/shim/vu_bridge.h"
#include "external/zorvu/shim/zorbridge.h"
#include "fake_vu_provider.h"
#include "vu/ee_state.h"
#include "vu/fp_mode.h"
#include "vu/vu_memory.h"
#include "vu/vu_settings.h"
#include "vu/vu_thread_state.h"

namespace {

// Drives the exports with four fake providers, so the bridge's own work around a run can be
// checked without real VU code. The fixture registers the fakes and hooks, points the code cache
// at this static page and zeroes both unit records; a test then initialises and plays the VU
// program through a provider's script. Providers and hooks append to one event list, which shows
// their order across units, while budgets, start addresses and register values are kept per
// provider. Runs need a successful init first, and forgetting that init makes the next one take
// the whole first-time path again.
alignas(4096) u8 fakeCodeRegion[4096];
int allocations = 0;

// Hands out the same page whatever size is asked for, which is enough because the fakes emit no
// code and only the base address is compared.
CodeRegion fakeAllocator(size_t) {
  ++allocations;
  return {fakeCodeRegion, 0};
}
// The 8 is the system's error code and comes back in the text as "(error 8)".
CodeRegion failingAllocator(size_t) {
  ++allocations;
  return {nullptr, 8};
}

// The hooks are plain functions without a user pointer, so they find the running fixture's event
// list through this global. It is set only between SetUp and TearDown.
std::vector<std::string>* recordedEvents = nullptr;
void setupVu0Hook() { recordedEvents->push_back("setupVU0"); }
void setupVu1Hook() { recordedEvents->push_back("setupVU1"); }
void memoResetHook() { recordedEvents->push_back("memo.Reset"); }
// Leaves out the range, so tests see that the hook ran but not with which addresses.
void memoWrittenHook(u32, u32) { recordedEvents->push_back("memo.OnMicroWritten"); }

// The baseline that tests vary: the zeroed recompiler bytes choose both interpreters, and the
// negative VU0 clamp mode makes VU0 follow VU1's.
zorb_vu_config interpreterConfig() {
  zorb_vu_config c{};
  c.vu1_clamp_mode = 1;
  c.vu0_clamp_mode = -1;
  return c;
}

class VuBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is shared by the whole process, so it is copied before the fakes replace its
    // entries.
    saved_ = vuProviders();
    recordedEvents = &events;
    registerVuInterpreter(&interp0, &interp1);
    VuRecompilerHooks hooks;
    hooks.vu0 = &rec0;
    hooks.vu1 = &rec1;
    hooks.setupVu0 = setupVu0Hook;
    hooks.setupVu1 = setupVu1Hook;
    hooks.stateMemoReset = memoResetHook;
    hooks.stateMemoOnMicroWritten = memoWrittenHook;
    registerVuRecompiler(hooks);
    // Makes the next zorb_vu_init the first one again, with its setup hooks, resets and
    // reservation.
    forgetVuInitialisationForTesting();
    forgetCodeCacheForTesting();
    setCodeRegionAllocatorForTesting(fakeAllocator);
    allocations = 0;
    // A freshly loaded library: records zeroed, nothing pending.
    std::memset(static_cast<void*>(&vu0Regs), 0, sizeof(vu0Regs));
    std::memset(static_cast<void*>(&vu1Regs), 0, sizeof(vu1Regs));
    // This shadow and the pending interrupts belong to a thread, so these two lines clear them for
    // the test's own thread only.
    vuThread().fbrstShadow = 0;
    intcTakePending(~0u);
  }
  void TearDown() override {
    setCodeRegionAllocatorForTesting(nullptr);
    forgetVuInitialisationForTesting();
    forgetCodeCacheForTesting();
    // The fakes are members of this fixture, so the registry must stop pointing at them before
    // they are destroyed.
    registerVuInterpreter(saved_.interp[0], saved_.interp[1]);
    registerVuRecompiler(saved_.rec);
    recordedEvents = nullptr;
  }

  // For tests that need a working library; those about failing initialisation call zorb_vu_init
  // themselves.
  void init(const zorb_vu_config& c) {
    char text[128];
    ASSERT_EQ(zorb_vu_init(&c, text, sizeof(text)), 1) << text;
  }

  // Shared by all four fakes and the hooks, so entries from different sources stand in call order.
  std::vector<std::string> events;
  FakeVuProvider interp0{"intVU0", vu0Regs, &events};
  FakeVuProvider interp1{"intVU1", vu1Regs, &events};
  FakeVuProvider rec0{"mVU0", vu0Regs, &events};
  FakeVuProvider rec1{"mVU1", vu1Regs, &events};

 private:
  VuProviderRegistry saved_;
};

TEST_F(VuBridgeTest, AbiVersionIsOne) { EXPECT_EQ(zorb_abi_version(), 1u); }

TEST_F(VuBridgeTest, FirstInitSetsUpBothUnitsAndAllProviders) {
  init(interpreterConfig());
  // For each unit the setup hook comes first, then the recompiler's reset, then the interpreter's,
  // with VU0 before VU1. The recompilers are reset too, although the configuration chose the
  // interpreters.
  const std::vector<std::string> expected = {"setupVU0", "mVU0.Reset", "intVU0.Reset",
                                             "setupVU1", "mVU1.Reset", "intVU1.Reset"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(allocations, 1);
  EXPECT_EQ(codeCacheBase(), fakeCodeRegion);
}

// Error text delivery for every buffer shape, on success and on failure.
TEST_F(VuBridgeTest, ErrorTextFillsTheBufferAsFarAsItReaches) {
  const std::string failure = "VirtualAlloc of the microVU code cache failed (error 8)";
  struct Case {
    bool fail;
    int length;
    std::string expected;  // the first `length` bytes after the call
  };
  // The text is cut to length - 1 characters and the rest of the buffer is filled with zeros.
  // Length 10 gives 9 characters and a zero; length 64 gives the 55 characters and 9 zeros; length
  // 1 leaves room for the terminator alone.
  const Case cases[] = {
      {false, 1, std::string(1, '\0')},
      {false, 16, std::string(16, '\0')},
      {true, 1, std::string(1, '\0')},
      {true, 10, failure.substr(0, 9) + '\0'},
      {true, 64, failure + std::string(64 - failure.size(), '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fail " << c.fail << " length " << c.length);
    forgetVuInitialisationForTesting();
    forgetCodeCacheForTesting();
    setCodeRegionAllocatorForTesting(c.fail ? failingAllocator : fakeAllocator);
    char buffer[80];
    // Filled with a visible character, so both the zero padding and the first byte beyond the
    // length can be told apart from untouched memory.
    std::memset(buffer, 'x', sizeof(buffer));
    const zorb_vu_config config = interpreterConfig();
    EXPECT_EQ(zorb_vu_init(&config, buffer, c.length), c.fail ? 0 : 1);
    EXPECT_EQ(std::string(buffer, c.length), c.expected);
    EXPECT_EQ(buffer[c.length], 'x');  // nothing beyond the length given
  }
}

TEST_F(VuBridgeTest, InitWithoutABufferStillInitialises) {
  const zorb_vu_config config = interpreterConfig();
  EXPECT_EQ(zorb_vu_init(&config, nullptr, 0), 1);
  char one = 'x';
  forgetVuInitialisationForTesting();
  // With length 0 not even a terminator may be written, though the pointer is valid.
  EXPECT_EQ(zorb_vu_init(&config, &one, 0), 1);
  EXPECT_EQ(one, 'x');
  // A run that reaches the provider shows that the initialisation took effect without a place for
  // its text.
  interp1.script = runThenEnd(5, kVpuStatVu1Running);
  EXPECT_EQ(zorb_vu_execute(0, 100), 5u);
}

TEST_F(VuBridgeTest, FailedFirstInitLeavesNothingAndTheNextOneRunsTheWholePath) {
  setCodeRegionAllocatorForTesting(failingAllocator);
  const zorb_vu_config config = interpreterConfig();
  char text[128];
  EXPECT_EQ(zorb_vu_init(&config, text, sizeof(text)), 0);
  EXPECT_STREQ(text, "VirtualAlloc of the microVU code cache failed (error 8)");
  EXPECT_TRUE(events.empty());
  // After the failure the library still counts as uninitialised, so the run answers 0 and no
  // provider is called.
  EXPECT_EQ(zorb_vu_execute(0, 100), 0u);
  EXPECT_TRUE(interp1.budgets.empty());

  setCodeRegionAllocatorForTesting(fakeAllocator);
  EXPECT_EQ(zorb_vu_init(&config, text, sizeof(text)), 1);
  EXPECT_EQ(zorb_vu_init(&config, text, sizeof(text)), 1);
  EXPECT_EQ(allocations, 2);  // one failed, one reserved; the third call reserves nothing
  // The six events of one full first-time init. The failed call adds none, and neither does the
  // repeat with an unchanged configuration.
  EXPECT_EQ(events.size(), 6u);
}

TEST_F(VuBridgeTest, NullConfigurationIsRefusedWithAText) {
  char text[64];
  EXPECT_EQ(zorb_vu_init(nullptr, text, sizeof(text)), 0);
  EXPECT_STREQ(text, "zorvu: no configuration was given");
}

TEST_F(VuBridgeTest, MissingProviderFamilyFailsWithAClearText) {
  struct Case {
    bool withRecompiler;
    bool withInterpreter;
    u8 vu0Rec;
    u8 vu1Rec;
    const char* expected;  // null: success
  };
  // Only a family that some unit chose has to be present, so the last row succeeds without
  // interpreters. With both interpreters missing and both chosen, VU0 is the one reported.
  const Case cases[] = {
      {false, true, 0, 1, "zorvu: the VU1 recompiler is not part of this build; choose the interpreter for VU1"},
      {false, true, 1, 0, "zorvu: the VU0 recompiler is not part of this build; choose the interpreter for VU0"},
      {false, true, 0, 0, nullptr},
      {true, false, 0, 0, "zorvu: the VU0 interpreter is not part of this build"},
      {true, false, 1, 0, "zorvu: the VU1 interpreter is not part of this build"},
      {true, false, 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rec " << int(c.vu0Rec) << int(c.vu1Rec));
    forgetVuInitialisationForTesting();
    // Only the two providers are given here; the setup and memo hooks keep their defaults, so
    // these inits must work without them.
    registerVuRecompiler(c.withRecompiler ? VuRecompilerHooks{&rec0, &rec1} : VuRecompilerHooks{});
    registerVuInterpreter(c.withInterpreter ? &interp0 : nullptr, c.withInterpreter ? &interp1 : nullptr);
    zorb_vu_config config = interpreterConfig();
    config.vu0_recompiler = c.vu0Rec;
    config.vu1_recompiler = c.vu1Rec;
    char text[128];
    EXPECT_EQ(zorb_vu_init(&config, text, sizeof(text)), c.expected ? 0 : 1);
    EXPECT_STREQ(text, c.expected ? c.expected : "");
  }
}

TEST_F(VuBridgeTest, LaterInitResetsTheRecompilersOnlyWhenAnOptionChanged) {
  struct Case {
    const char* what;
    void (*change)(zorb_vu_config&);
    bool resets;
  };
  const Case cases[] = {
      {"nothing", [](zorb_vu_config&) {}, false},
      {"provider choice",
       [](zorb_vu_config& c) {
         c.vu1_recompiler = 1;
         c.vu0_recompiler = 1;
       },
       false},
      {"callback", [](zorb_vu_config& c) { c.gs_packet_user = &c; }, false},
      {"flag_shortcut", [](zorb_vu_config& c) { c.flag_shortcut = 1; }, true},
      {"runtime_i_register", [](zorb_vu_config& c) { c.runtime_i_register = 1; }, true},
      {"xgkick_timed", [](zorb_vu_config& c) { c.xgkick_timed = 1; }, true},
      {"vu1 clamp", [](zorb_vu_config& c) { c.vu1_clamp_mode = 2; }, true},
      {"vu0 clamp", [](zorb_vu_config& c) { c.vu0_clamp_mode = 1; }, true},
      // 7 is stored as 3, so asking for 7 again counts as a change.
      {"vu1 clamp 7 again", [](zorb_vu_config& c) { c.vu1_clamp_mode = 7; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forgetVuInitialisationForTesting();
    zorb_vu_config config = interpreterConfig();
    if (std::string(c.what) == "vu1 clamp 7 again") config.vu1_clamp_mode = 7;
    init(config);
    // Drops the events of the first init, so the list compared below comes from the second one
    // alone.
    events.clear();
    c.change(config);
    init(config);
    // The memo is reset before the recompilers, VU0 before VU1. The interpreters are not reset by
    // a later init.
    const std::vector<std::string> resets = {"memo.Reset", "mVU0.Reset", "mVU1.Reset"};
    EXPECT_EQ(events, c.resets ? resets : std::vector<std::string>{});
  }
}

TEST_F(VuBridgeTest, ProviderChoiceFollowsTheLatestInit) {
  zorb_vu_config config = interpreterConfig();
  init(config);
  interp1.script = runThenEnd(10, kVpuStatVu1Running);
  zorb_vu_execute(0, 100);
  config.vu1_recompiler = 1;
  init(config);
  rec1.script = runThenEnd(10, kVpuStatVu1Running);
  zorb_vu_execute(0, 100);
  // One run each: the first went to the interpreter, the second to the recompiler chosen in
  // between.
  EXPECT_EQ(interp1.budgets.size(), 1u);
  EXPECT_EQ(rec1.budgets.size(), 1u);
  EXPECT_EQ(vuSettings.vu1Dozoviiler, 1);
}

TEST_F(VuBridgeTest, ClampModesGiveTheirSwitches) {
  struct Case {
    s32 vu1Mode, vu0Mode;
    s32 storedVu1, storedVu0;
    std::array<bool, 3> vu1Switches, vu0Switches;  // overflow, extra, sign
  };
  // Modes are held to 0..3, and mode n turns on the first n switches. A negative VU0 mode is
  // stored as given and takes VU1's switches: in the row 7, -5 VU1 is stored as 3, so VU0 gets all
  // three. A negative VU1 mode simply becomes 0.
  const Case cases[] = {
      {0, 0, 0, 0, {false, false, false}, {false, false, false}},
      {2, -1, 2, -1, {true, true, false}, {true, true, false}},
      {3, 1, 3, 1, {true, true, true}, {true, false, false}},
      {7, -5, 3, -5, {true, true, true}, {true, true, true}},
      {-4, 9, 0, 3, {false, false, false}, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.vu1Mode << "/" << c.vu0Mode);
    zorb_vu_config config = interpreterConfig();
    config.vu1_clamp_mode = c.vu1Mode;
    config.vu0_clamp_mode = c.vu0Mode;
    init(config);
    EXPECT_EQ(vuBridge.config.vu1_clamp_mode, c.storedVu1);
    EXPECT_EQ(vuBridge.config.vu0_clamp_mode, c.storedVu0);
    EXPECT_EQ((std::array<bool, 3>{vuSettings.vu1ClampOverflow, vuSettings.vu1ClampExtra, vuSettings.vu1ClampSign}),
              c.vu1Switches);
    EXPECT_EQ((std::array<bool, 3>{vuSettings.vu0ClampOverflow, vuSettings.vu0ClampExtra, vuSettings.vu0ClampSign}),
              c.vu0Switches);
  }
}

TEST_F(VuBridgeTest, OptionBytesAndMxcsrWordsAreCopied) {
  zorb_vu_config config = interpreterConfig();
  config.runtime_i_register = 1;
  config.flag_shortcut = 2;
  config.xgkick_timed = 3;
  init(config);
  // The bytes keep their values and are not reduced to 0 or 1.
  EXPECT_EQ(vuSettings.runtimeIRegister, 1);
  EXPECT_EQ(vuSettings.flagShortcut, 2);
  EXPECT_EQ(vuSettings.xgkickTimed, 3);
  EXPECT_EQ(vuSettings.eeMxcsr, 0xFFC0u);
  EXPECT_EQ(vuSettings.vuMxcsr[0], 0xFFC0u);
  EXPECT_EQ(vuSettings.vuMxcsr[1], 0xFFC0u);
}

TEST_F(VuBridgeTest, RunExportsDoNothingBeforeInit) {
  // A script that would consume cycles and leave the unit running, so a run that slipped through
  // would show in the results.
  interp1.script = runForever;
  EXPECT_EQ(zorb_vu_execute(0, 100), 0u);
  EXPECT_EQ(zorb_vu_continue(100), 0u);
  EXPECT_EQ(zorb_vu_running(), 0);
  EXPECT_EQ(zorb_vu_vpu_stat(), 0u);
  zorb_vu0_micro_written(0, 16);
  zorb_vu_micro_written(0, 16);
  EXPECT_TRUE(interp1.budgets.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(VuBridgeTest, MicroUploadsReachTheRecompilerWhicheverProviderRuns) {
  init(interpreterConfig());
  events.clear();
  zorb_vu0_micro_written(0x40, 0x80);
  zorb_vu_micro_written(0x100, 0x200);
  // Both uploads arrive while the interpreters are chosen. This matters because a later init can
  // switch to the recompilers without resetting them, and they must not keep programs for
  // overwritten code. VU0's upload clears a range (0x40 is 64, 0x80 is 128); VU1's goes to the
  // memo hook.
  const std::vector<std::string> expected = {"mVU0.ClearRange(64,128)", "memo.OnMicroWritten"};
  EXPECT_EQ(events, expected);
}

TEST_F(VuBridgeTest, MemoryExportsGiveTheFourMemories) {
  EXPECT_EQ(zorb_vu0_code_mem(), vuMemory.vu0Micro);
  EXPECT_EQ(zorb_vu0_data_mem(), vuMemory.vu0Data);
  EXPECT_EQ(zorb_vu_code_mem(), vuMemory.vu1Micro);
  EXPECT_EQ(zorb_vu_data_mem(), vuMemory.vu1Data);
}

TEST_F(VuBridgeTest, SetTopMasksAndInitForgetsEarlierValues) {
  zorb_vu_set_top(0x1234, 0x5678);
  init(interpreterConfig());
  EXPECT_EQ(vuEeHardware.vif1.TOP.value, 0u);
  EXPECT_EQ(vuEeHardware.vif1.ITOP.value, 0u);
  zorb_vu_set_top(0x1234, 0x5678);
  // Both values keep their low 10 bits: 0x1234 & 0x3FF is 0x234, and 0x5678 & 0x3FF is 0x278.
  EXPECT_EQ(vuEeHardware.vif1.TOP.value, 0x234u);
  EXPECT_EQ(vuEeHardware.vif1.ITOP.value, 0x278u);
}

TEST_F(VuBridgeTest, Vu1RunsSliceBySliceUntilItEnds) {
  init(interpreterConfig());
  // 250 cycles in slices of 100 give 100, 100 and 50. The unused half of the third slice is not
  // counted.
  interp1.script = runThenEnd(250, kVpuStatVu1Running);
  EXPECT_EQ(zorb_vu_execute(0x40, 100), 100u);
  EXPECT_EQ(zorb_vu_running(), 1);
  EXPECT_EQ(zorb_vu_vpu_stat(), 0x100u);
  EXPECT_EQ(zorb_vu_continue(100), 100u);
  EXPECT_EQ(zorb_vu_continue(100), 50u);
  EXPECT_EQ(zorb_vu_running(), 0);
  EXPECT_EQ(zorb_vu_continue(100), 0u);
  // Three entries for four run calls: continuing an ended program does not reach the provider.
  EXPECT_EQ(interp1.budgets, (std::vector<u32>{100, 100, 100}));
  EXPECT_EQ(interp1.startPCs, (std::vector<u32>{0x40}));
  // Recorded on entry to each slice, so the main processor's count has moved on by what the
  // earlier slices used.
  EXPECT_EQ(interp1.eeCyclesSeen, (std::vector<u64>{0, 100, 200}));
}

TEST_F(VuBridgeTest, NewVu1ProgramForceStopsOneThatNeverEnds) {
  init(interpreterConfig());
  interp1.script = runForever;
  EXPECT_EQ(zorb_vu_execute(0, 1000), 1000u);
  // The old program gets 3,000,000 more cycles, then the new one starts.
  EXPECT_EQ(zorb_vu_execute(0x80, 500), 3000000u + 500u);
  EXPECT_EQ(interp1.budgets, (std::vector<u32>{1000, 3000000, 500}));
  // The finishing run sets no start address, because it goes on where the old program stands.
  EXPECT_EQ(interp1.startPCs, (std::vector<u32>{0, 0x80}));
  EXPECT_EQ(zorb_vu_running(), 1);
}

TEST_F(VuBridgeTest, Vu1ThatFinishesInItsLastSliceIsNotForceStopped) {
  init(interpreterConfig());
  interp1.script = runForever;
  zorb_vu_execute(0, 1000);
  // Finishing takes 500 more cycles; the new program then runs its own budget.
  interp1.script = [](VUContext& vu, u32 cycles) {
    // The finishing run is recognised by its budget; any other call is the new program, which just
    // uses what it gets.
    if (cycles == kVu1FinishBudget) {
      vu.cycle += 500;
      vpuStat() &= ~kVpuStatVu1Running;
    } else {
      vu.cycle += cycles;
    }
  };
  // Only the 500 cycles really used for finishing are counted, not the whole finishing budget.
  EXPECT_EQ(zorb_vu_execute(0, 300), 500u + 300u);
}

TEST_F(VuBridgeTest, StartAddressesAreHeldToTheUnitsMemory) {
  init(interpreterConfig());
  struct Case {
    u32 start;
    // Counted in 8-byte instruction pairs, while start addresses are in bytes.
    u32 tpcBefore;
    u32 vu0StartPC;
    u32 vu1StartPC;
  };
  // VU0 addresses are masked with 0xFFF and VU1's with 0x3FFF, so 0x1008 becomes 0x008 for VU0 and
  // stays for VU1. 0xFFFFFFFF means continue at TPC * 8: 5 gives 0x28, and 0x3FFF gives 0x1FFF8,
  // which is cut to 0xFF8 and 0x3FF8.
  const Case cases[] = {
      {0x1008, 0, 0x008, 0x1008},
      {0x4010, 0, 0x010, 0x0010},
      {0xFFFFFFFF, 0x5, 0x028, 0x028},
      // Continuing keeps TPC, held to the memory like any start.
      {0xFFFFFFFF, 0x3FFF, 0xFF8, 0x3FF8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.start << " tpc " << c.tpcBefore);
    interp0.startPCs.clear();
    interp1.startPCs.clear();
    vu0Regs.VI[REG_TPC].UL = c.tpcBefore;
    vu1Regs.VI[REG_TPC].UL = c.tpcBefore;
    // Even with no cycles to spend, the start address is handed to the provider and stored in TPC.
    zorb_vu_execute(c.start, 0);
    EXPECT_EQ(interp1.startPCs, (std::vector<u32>{c.vu1StartPC}));
    EXPECT_EQ(vu1Regs.VI[REG_TPC].UL, c.vu1StartPC / 8);

    std::array<float[4], 32> vf{};
    std::array<u16, 16> vi{};
    float acc[4] = {};
    u16 status = 0;
    u32 mac = 0, clip = 0, clipOut = 0, i = 0, q = 0;
    u32 r[4] = {};
    const zorb_vu0_regs regs{vf.data(), vi.data(), acc, &status, &mac, &clip, &clipOut, r, &i, &q};
    // Nonzero beforehand, so the call has to write the address itself.
    u32 pc = 1, stat = 1;
    zorb_vu0_call(&regs, c.start, 0, 0, &pc, &stat);
    EXPECT_EQ(interp0.startPCs, (std::vector<u32>{c.vu0StartPC}));
    EXPECT_EQ(pc, c.vu0StartPC);
  }
}

TEST_F(VuBridgeTest, NewVu1StartClearsItsStopAndKickBitsButNotVu0s) {
  init(interpreterConfig());
  vpuStat() = 0x1607;  // VU1 D and T stop, XGKICK; VU0 running with D and T stop
  zorb_vu_execute(0xFFFFFFFF, 0);
  // The new start removes 0x1600 and sets VU1's running bit 0x100; VU0's 0x007 stays untouched.
  EXPECT_EQ(vpuStat(), 0x0107u);
  EXPECT_EQ(zorb_vu_vpu_stat(), 0x0100u);  // never VU0's bits
}

TEST_F(VuBridgeTest, FbrstShadowBelongsToTheThreadThatSetIt) {
  init(interpreterConfig());
  // The script's single cycle is used up by the first run, so the second one ends at once without
  // consuming any.
  interp1.script = runThenEnd(1, kVpuStatVu1Running);
  zorb_vu_set_fbrst(0xFFFF);
  zorb_vu_execute(0, 10);
  std::thread other([] { zorb_vu_execute(0, 10); });
  other.join();
  // 0xFFFF is kept only as 0xC0C, and the other thread sees its own shadow, which starts at 0. The
  // join puts its entry second.
  EXPECT_EQ(interp1.fbrstSeen, (std::vector<u32>{0xC0C, 0}));
}

struct Vu0Registers {
  std::array<float[4], 32> vf{};
  std::array<u16, 16> vi{};
  float acc[4] = {};
  u16 status = 0;
  u32 mac = 0, clip = 0, clipOut = 0, i = 0, q = 0;
  u32 r[4] = {};
  // The pointers lead into this object, so it must stay alive and in place until the call has
  // written its results back.
  zorb_vu0_regs view() { return {vf.data(), vi.data(), acc, &status, &mac, &clip, &clipOut, r, &i, &q}; }
};

// Every vector component gets a different value, n * 4 + c + 0.5, so a swapped register or
// component shows: vf[31][2] is 126.5.
Vu0Registers sampleRegisters() {
  Vu0Registers regs;
  for (int n = 0; n < 32; ++n)
    for (int c = 0; c < 4; ++c) regs.vf[n][c] = static_cast<float>(n * 4 + c) + 0.5f;
  for (int n = 0; n < 16; ++n) regs.vi[n] = static_cast<u16>(0x1000 + n);
  regs.acc[0] = -1.0f;
  regs.acc[3] = 2.0f;
  regs.status = 0x41;
  regs.mac = 0x1234;
  regs.clip = 0xABCDEF;
  regs.clipOut = 0xDEAD;
  regs.r[0] = 0x3F812345;
  regs.r[1] = 0x55;
  regs.i = 0x40490FDB;
  regs.q = 0x3F800000;
  return regs;
}

TEST_F(VuBridgeTest, Vu0CallCopiesRegistersInAndOut) {
  init(interpreterConfig());
  // Marked beforehand to show that copying Q in fills recPendingQ but leaves this field alone.
  vu0Regs.pendingQ.UL = 0x77;
  interp0.script = [](VUContext& vu, u32) {
    // What the program sees.
    EXPECT_EQ(vu.VF[0].F[0], 0.0f);
    EXPECT_EQ(vu.VF[0].F[3], 1.0f);
    EXPECT_EQ(vu.VF[31].F[2], 126.5f);
    EXPECT_EQ(vu.VI[0].UL, 0u);
    EXPECT_EQ(vu.VI[15].UL, 0x100Fu);
    EXPECT_EQ(vu.ACC.F[0], -1.0f);
    EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, 0x41u);
    EXPECT_EQ(vu.statusFlag, 0x41u);
    EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x1234u);
    EXPECT_EQ(vu.macFlag, 0x1234u);
    EXPECT_EQ(vu.VI[REG_CLIP_FLAG].UL, 0xABCDEFu);
    EXPECT_EQ(vu.clipFlag, 0xABCDEFu);
    for (int n = 0; n < 4; ++n) {
      // All four flag instances start from the host's flags, the status one converted: 0x41
      // becomes 0x808.
      EXPECT_EQ(vu.microStatusFlags[n], 0x808u);
      EXPECT_EQ(vu.microMacFlags[n], 0x1234u);
      EXPECT_EQ(vu.microClipFlags[n], 0xABCDEFu);
    }
    EXPECT_EQ(vu.VI[REG_R].UL, 0x3F812345u);
    EXPECT_EQ(vu.VI[REG_I].UL, 0x40490FDBu);
    EXPECT_EQ(vu.VI[REG_Q].UL, 0x3F800000u);
    EXPECT_EQ(vu.recPendingQ, 0x3F800000u);
    EXPECT_EQ(vu.pendingQ.UL, 0x77u);  // left as it was
    // What the program leaves.
    vu.VF[0].F[0] = 9.0f;  // no program can, but VF0 is reported as its constant
    vu.VF[7].F[1] = -3.25f;
    vu.VI[0].UL = 5;
    vu.VI[3].UL = 0x12345;  // reported as its low 16 bits
    vu.ACC.F[2] = 8.0f;
    vu.VI[REG_STATUS_FLAG].UL = 0x1FFFF;
    vu.VI[REG_MAC_FLAG].UL = 0x8888;
    vu.VI[REG_CLIP_FLAG].UL = 0x3F;
    vu.VI[REG_R].UL = 0x3F800001;
    vu.VI[REG_I].UL = 0x11;
    vu.VI[REG_Q].UL = 0x22;
    vu.VI[REG_TPC].UL = 0x1F;
    vu.cycle += 12;
    vpuStat() &= ~kVpuStatVu0Running;
  };
  Vu0Registers regs = sampleRegisters();
  regs.vf[0][0] = 7.0f;  // the host's VF0 is not read
  regs.vi[0] = 9;
  const zorb_vu0_regs view = regs.view();
  u32 pc = 0, status = 0;
  EXPECT_EQ(zorb_vu0_call(&view, 0, 100, 0, &pc, &status), 0u);
  // TPC counts pairs, so 0x1F comes back as the byte address 0xF8.
  EXPECT_EQ(pc, 0x1Fu * 8);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(regs.vf[0][0], 0.0f);
  EXPECT_EQ(regs.vf[0][3], 1.0f);
  EXPECT_EQ(regs.vf[7][1], -3.25f);
  // A register the program left alone returns with the host's value, 31 * 4 + 3 + 0.5.
  EXPECT_EQ(regs.vf[31][3], 127.5f);
  EXPECT_EQ(regs.vi[0], 0);
  EXPECT_EQ(regs.vi[3], 0x2345);
  EXPECT_EQ(regs.vi[15], 0x100F);
  EXPECT_EQ(regs.acc[2], 8.0f);
  // The host's field has 16 bits, so 0x1FFFF comes back as 0xFFFF.
  EXPECT_EQ(regs.status, 0xFFFF);
  EXPECT_EQ(regs.mac, 0x8888u);
  EXPECT_EQ(regs.clip, 0x3Fu);
  EXPECT_EQ(regs.clipOut, 0x3Fu);
  // R goes in from the first word alone but is written back to all four.
  EXPECT_EQ(std::vector<u32>(regs.r, regs.r + 4), std::vector<u32>(4, 0x3F800001));
  EXPECT_EQ(regs.i, 0x11u);
  EXPECT_EQ(regs.q, 0x22u);
}

TEST_F(VuBridgeTest, Vu0CallBeforeInitOnlyCopiesInAndOut) {
  interp0.script = runForever;
  Vu0Registers regs = sampleRegisters();
  const zorb_vu0_regs view = regs.view();
  // Both start at 1, so the zeros expected below must have been written by the call.
  u32 pc = 1, status = 1;
  EXPECT_EQ(zorb_vu0_call(&view, 0, 100, 0, &pc, &status), 0u);
  EXPECT_TRUE(interp0.budgets.empty());
  EXPECT_EQ(pc, 0u);
  EXPECT_EQ(status, 0u);
  const Vu0Registers given = sampleRegisters();
  // The round trip already applies the fixed rules without a run: VF0 and VI0 come back as their
  // constants, clip also lands in clipOut, and the first R word fills all four.
  EXPECT_EQ(regs.vf[0][0], 0.0f);
  EXPECT_EQ(regs.vf[0][3], 1.0f);
  EXPECT_EQ(regs.vf[9][2], given.vf[9][2]);
  EXPECT_EQ(regs.vi[0], 0);
  EXPECT_EQ(regs.vi[9], given.vi[9]);
  EXPECT_EQ(regs.status, 0x41);
  EXPECT_EQ(regs.clip, 0xABCDEFu);
  EXPECT_EQ(regs.clipOut, 0xABCDEFu);
  EXPECT_EQ(std::vector<u32>(regs.r, regs.r + 4), std::vector<u32>(4, 0x3F812345));
  EXPECT_EQ(regs.i, given.i);
  EXPECT_EQ(regs.q, given.q);
}

TEST_F(VuBridgeTest, StatusFlagEntersTheRecompilerLayout) {
  const struct {
    u32 status, micro;
  } cases[] = {
      {0x041, 0x808},      // Z and ZS
      {0x002, 0x1000},     // S
      {0x080, 0x10},       // SS
      {0x03C, 0xF0000},    // U, O, I, D
      {0xF00, 0x3C00000},  // US, OS, IS, DS
      {0xFFF, 0x3CF1818},
  };
  for (const auto& c : cases) EXPECT_EQ(statusToMicroStatus(c.status), c.micro) << c.status;
}

TEST_F(VuBridgeTest, Vu0LoopRunsUntilTheProgramEndsAcrossMBitReturns) {
  init(interpreterConfig());
  // Each Execute stops after 30 cycles (as after an M bit); the program ends at 100.
  auto end = runThenEnd(100, kVpuStatVu0Running);
  interp0.script = [end](VUContext& vu, u32 cycles) { end(vu, std::min<u32>(cycles, 30)); };
  Vu0Registers regs = sampleRegisters();
  const zorb_vu0_regs view = regs.view();
  u32 pc = 0, status = 0;
  zorb_vu0_call(&view, 0, 1000, 0x4, &pc, &status);
  // While the running bit is set, the provider is called again with what is left of the budget:
  // 1000 - 30 is 970, and so on. The fourth call uses the last 10 of the program's 100 cycles and
  // clears the bit.
  EXPECT_EQ(interp0.budgets, (std::vector<u32>{1000, 970, 940, 910}));
  EXPECT_EQ(interp0.fbrstSeen, (std::vector<u32>(4, 0x4)));
  EXPECT_EQ(interp0.eeCyclesSeen, (std::vector<u64>{0, 30, 60, 90}));
  EXPECT_EQ(status, 0u);
}

TEST_F(VuBridgeTest, Vu0LoopStopsAfterTheCallCapAndTheNextCallForceStops) {
  init(interpreterConfig());
  // The budget never shrinks, so only the cap on the number of Execute calls can end the loop.
  interp0.script = [](VUContext&, u32) {};  // consumes nothing and never ends
  Vu0Registers regs = sampleRegisters();
  const zorb_vu0_regs view = regs.view();
  u32 pc = 0, status = 0;
  EXPECT_EQ(zorb_vu0_call(&view, 0, 10, 0, &pc, &status), 1u);  // still running
  EXPECT_EQ(interp0.budgets.size(), 0x100000u);
  interp0.budgets.clear();
  EXPECT_EQ(zorb_vu0_call(&view, 0, 10, 0, &pc, &status), 1u);
  // The old program gets a full capped loop of its own, and the new one then gets another, which
  // makes twice 0x100000.
  EXPECT_EQ(interp0.budgets.size(), 0x200000u);  // finishing loop, then the new one
}

TEST_F(VuBridgeTest, Vu0CallFinishesARunningProgramWithTheCallsBudget) {
  init(interpreterConfig());
  interp0.script = runForever;
  Vu0Registers regs = sampleRegisters();
  const zorb_vu0_regs view = regs.view();
  u32 pc = 0, status = 0;
  zorb_vu0_call(&view, 0, 40, 0, &pc, &status);
  // Forgets the first call, whose program is still running, so the list shows only what the second
  // call does.
  interp0.budgets.clear();
  vpuStat() |= kVpuStatVu0DStop | kVpuStatVu1Running;
  EXPECT_EQ(zorb_vu0_call(&view, 0, 40, 0, &pc, &status), 1u);
  // The first 40 go to the old program and the second 40 to the new one. Unlike VU1, which has a
  // fixed finishing budget, VU0 finishes with the budget of the call.
  EXPECT_EQ(interp0.budgets, (std::vector<u32>{40, 40}));
  EXPECT_EQ(status, 1u);  // D stop cleared; VU1's bits never shown
}

TEST_F(VuBridgeTest, Vu0EndInterruptIsTakenAndVu1sIsKept) {
  init(interpreterConfig());
  interp0.script = [](VUContext& vu, u32) {
    vu.cycle += 1;
    intcRaise(6);
    intcRaise(7);
    vpuStat() &= ~kVpuStatVu0Running;
  };
  Vu0Registers regs = sampleRegisters();
  const zorb_vu0_regs view = regs.view();
  u32 pc = 0, status = 0;
  zorb_vu0_call(&view, 0, 40, 0, &pc, &status);
  // The call takes bit 6 itself and must leave bit 7 pending for whoever asks later.
  EXPECT_EQ(intcTakePending(~0u), 1u << 7);
}

TEST_F(VuBridgeTest, VuCodeRunsWithVuMxcsrAndTheHostsIsRestored) {
  init(interpreterConfig());
  interp1.script = runThenEnd(5, kVpuStatVu1Running);
  // Kept apart from the value under test, so this thread's own mode can be put back whatever the
  // bridge restores.
  const u32 original = readMxcsr();
  const u32 host = 0x1F80 | 0x2000;  // round down, exceptions masked
  writeMxcsr(host);
  zorb_vu_execute(0, 10);
  const u32 after = readMxcsr();
  // Put back before the checks, so gtest and the following tests do not run with the altered
  // rounding.
  writeMxcsr(original);
  EXPECT_EQ(interp1.mxcsrSeen, (std::vector<u32>{0xFFC0}));
  EXPECT_EQ(after, host);
  // The thread's record holds the host's value found on entry, the same one that is back in the
  // register afterwards.
  EXPECT_EQ(vuThread().hostMxcsr, host);
}

}  // namespace
