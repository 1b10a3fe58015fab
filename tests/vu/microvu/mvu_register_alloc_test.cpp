// The VF side of the register allocator and the flushes: what it emits for
// the cases that matter (natively, as Zydis decodes it), and what that code
// leaves in the VU registers when it runs.
#include "vu/microvu/mvu_register_alloc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "common/assertion.h"
#include "tests/common/death_test_support.h"
#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#if MVU_LISTING
#include "tests/vu/microvu/mvu_listing.h"
#endif
#include "tests/vu/vu_test_support.h"
#include "vu/microvu/mvu_lane_moves.h"

namespace {

using namespace x86Emitter;
using mvutest::encodingName;
using mvutest::encodings;
using Lines = std::vector<std::string>;

// Gives each VF lane a distinct, predictable value, so a result tells both the register and the
// lane it came from: 7.25 can only be VF7.y. Tests either run the emitted code and read these
// registers back, or compare its listing without running it.
class MvuRegisterAlloc : public mvutest::UnitTest<0> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    // VFn = (n, n + 0.25, n + 0.5, n + 0.75); VF0 stays (0, 0, 0, 1).
    for (int n = 1; n < 32; ++n) vutest::setVector(vu(), n, n, n + 0.25f, n + 0.5f, n + 0.75f);
    vutest::setVector(vu(), 0, 0, 0, 0, 1);
    // ACC starts equal to VF31, that is (31, 31.25, 31.5, 31.75).
    vu().ACC = vu().VF[31];
  }

  static VUContext& vu() { return vu0Context(); }
  mvutest::Emitted emit(const std::function<void()>& body, bool avx = false) {
    return mvutest::emitRoutine(unit(), avx, body);
  }
#if MVU_LISTING
  // Emits but does not run the code, so the VU registers keep their start values and only the text
  // and the allocator's tables can be checked.
  Lines listingOf(const std::function<void()>& body) { return mvutest::listing(emit(body), unit()); }
#endif
};

// Exact comparison is enough here: quarters are exact in a float, and the code under test moves
// values without arithmetic.
void ExpectVector(const VuVector& v, float x, float y, float z, float w) {
  EXPECT_EQ(v.F[0], x);
  EXPECT_EQ(v.F[1], y);
  EXPECT_EQ(v.F[2], z);
  EXPECT_EQ(v.F[3], w);
}

#if MVU_LISTING
TEST_F(MvuRegisterAlloc, AReadRegisterStaysCached) {
  Register first, second;
  const Lines code = listingOf([&] {
    first = alloc().bindVF(5);
    // Releasing a register only allows it to be reused; its contents stay known. That is why the
    // second bind of VF5 emits no load and returns the same register.
    alloc().clearNeeded(first);
    second = alloc().bindVF(5);
    alloc().clearNeeded(second);
  });
  EXPECT_EQ(code, (Lines{"movaps xmm0, [VF5]"}));
  EXPECT_EQ(first, second);
}

// The lane mask has x in bit 3 and w in bit 0, so 8 is x, 4 is y, 2 is z and 1 is w. A single lane
// is fetched into the low lane from its own offset: mask 2 reads z at VF3+8, mask 1 reads w at
// VF0+12. With more than one lane, 0xA being x and z, the lanes have to keep their places, so the
// whole vector is loaded.
TEST_F(MvuRegisterAlloc, LoadsFetchOnlyWhatTheWriteNeeds) {
  struct Case {
    const char* what;
    s32 read, write, lanes;
    Lines want;
  };
  const Case cases[] = {
      {"one lane of a VF", 3, 7, 2, {"movss xmm0, [VF3+8]"}},
      {"two lanes load the whole vector", 3, 7, 0xA, {"movaps xmm0, [VF3]"}},
      {"VF0 without w is zero", 0, 7, 0xE, {"pxor xmm0, xmm0"}},
      {"VF0 with w is loaded", 0, 7, 0x1, {"movss xmm0, [VF0+12]"}},
      {"ACC by its lanes", kVfAcc, 7, 4, {"movss xmm0, [ACC+4]"}},
      {"I for one lane", kVfI, 0, 8, {"movss xmm0, [I]"}},
      {"I for several lanes is broadcast", kVfI, 0, 0xC, {"movss xmm0, [I]", "shufps xmm0, xmm0, 0x0"}},
      {"I read whole", kVfI, -1, 0, {"movss xmm0, [I]", "shufps xmm0, xmm0, 0x0"}},
      {"a temporary loads nothing", -1, -1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row that loads expects xmm0, which holds only because each emission starts with an
    // empty allocator.
    EXPECT_EQ(listingOf([&] { alloc().bindVF(c.read, c.write, c.lanes); }), c.want);
  }
}

TEST_F(MvuRegisterAlloc, IHeldInAGeneralRegisterIsMovedFromThere) {
  const Lines code = listingOf([&] {
    // When a general register holds I, that copy is used instead of the one in memory, so the load
    // becomes a movd; the broadcast to all lanes stays the same.
    alloc().gpr[9].heldVI = REG_I;  // as the I-bit immediates leave it
    alloc().bindVF(kVfI, 0, 15);
  });
  EXPECT_EQ(code, (Lines{"movd xmm0, r9d", "shufps xmm0, xmm0, 0x0"}));
}

TEST_F(MvuRegisterAlloc, ACachedLaneIsShuffledIntoANewRegisterAndStoredAtOnce) {
  s32 written = -1;
  const Lines code = listingOf([&] {
    alloc().clearNeeded(alloc().bindVF(3));
    // VF3 is already in xmm0, but the result goes to another register so that the cached copy
    // survives. The shuffle with 0x1 brings y down to the low lane, where a scalar store can write
    // it to VF7+4.
    const Register r = alloc().bindVF(3, 7, 4, true);
    written = r.number;
    EXPECT_EQ(alloc().xmm[r.number].heldVF, 7);
    EXPECT_EQ(alloc().xmm[r.number].dirtyLanes, 4);
    // The release is what emits the store. VF7 has no cached copy to merge into, and a register
    // with one valid lane cannot serve later reads of VF7, so it is emptied.
    alloc().clearNeeded(r);
  });
  EXPECT_EQ(code, (Lines{"movaps xmm0, [VF3]", "pshufd xmm1, xmm0, 0x1", "movss [VF7+4], xmm1"}));
  EXPECT_EQ(written, 1);
  EXPECT_EQ(alloc().xmm[1].heldVF, -1) << "emptied after its partial store";
  EXPECT_EQ(alloc().xmm[0].heldVF, 3) << "the cached copy stays";
}

TEST_F(MvuRegisterAlloc, APartialWriteIsMergedIntoTheCachedFullCopy) {
  const Lines code = listingOf([&] {
    alloc().clearNeeded(alloc().bindVF(7));
    alloc().clearNeeded(alloc().bindVF(2, 7, 0xA, true));
  });
  // The blend immediate numbers lanes from x in bit 0, the reverse of the allocator's mask: 0xA (x
  // and z) becomes 0x5.
  EXPECT_EQ(code, (Lines{"movaps xmm0, [VF7]", "movaps xmm1, [VF2]", "blendps xmm0, xmm1, 0x5"}));
  EXPECT_EQ(alloc().xmm[0].heldVF, 7);
  // All four lanes count as dirty although two were written, because the merged register holds a
  // complete VF7 and can be stored with one aligned move.
  EXPECT_EQ(alloc().xmm[0].dirtyLanes, 15) << "no store until a flush";
  EXPECT_EQ(alloc().xmm[1].heldVF, -1);
}

TEST_F(MvuRegisterAlloc, EvictionStoresTheDirtyVictimBeforeReusingIt) {
  const Lines code = listingOf([&] {
    alloc().clearNeeded(alloc().bindVF(30, 2, 15));                        // xmm0: VF2 written whole, stamp 1
    for (int n = 3; n <= 16; ++n) alloc().clearNeeded(alloc().bindVF(n));  // xmm1-xmm14
    // The 15 loads before this fill xmm0 to xmm14. The store of VF2 has to come before the new
    // load, since xmm0 holds the only copy of its new value.
    alloc().clearNeeded(alloc().bindVF(17));                               // no free register: xmm0 is the oldest
  });
  ASSERT_EQ(code.size(), 17u);
  EXPECT_EQ(code[15], "movaps [VF2], xmm0");
  EXPECT_EQ(code[16], "movaps xmm0, [VF17]");
}

// On Windows x64 a called function may overwrite xmm0 to xmm5, so this flush deals with those
// registers and leaves the rest alone.
TEST_F(MvuRegisterAlloc, CallerSavedFlushKeepsOnlyWhatTheInstructionStillNeeds) {
  // xmm3 in each state, with xmm0-xmm2 and xmm6 bound first.
  struct Case {
    const char* what;
    std::function<void(mVUregAlloc&)> bindXmm3;
    Lines stores;
    s32 heldAfter;
    bool neededAfter;
  };
  const Case cases[] = {
      {"needed clean copy", [](mVUregAlloc& a) { a.bindVF(4); }, {}, 4, true},
      {"needed temporary", [](mVUregAlloc& a) { a.bindVF(-1); }, {}, -1, true},
      {"needed full write: stored, which makes it a clean copy, then emptied",
       [](mVUregAlloc& a) { a.bindVF(20, 9, 15); },
       {"movaps [VF9], xmm3"},
       -1,
       false},
      {"released clean copy", [](mVUregAlloc& a) { a.clearNeeded(a.bindVF(4)); }, {}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lines code;
    emit([&] {
      for (int n = 1; n <= 3; ++n) alloc().bindVF(n);  // xmm0-xmm2, needed
      c.bindXmm3(alloc());
      alloc().bindVF(5);
      alloc().bindVF(6);
      // VF10 to VF17 land in xmm6 to xmm13, so one register is still free and nothing bound
      // earlier is evicted, not even a released xmm3.
      for (int n = 10; n <= 17; ++n) alloc().bindVF(n);  // xmm6 and up
      alloc().clearNeeded(xmm6);
      alloc().clearNeeded(xmm7);
      // Only the code from here on is listed, which leaves out the loads that set up the state.
      const u8* flushStart = GetEmitPtr();
      alloc().flushCallerSavedRegs(false);
      code = mvutest::listing({nullptr, flushStart, GetEmitPtr()}, unit());
    });
    EXPECT_EQ(code, c.stores);
    EXPECT_EQ(alloc().xmm[3].heldVF, c.heldAfter);
    // A temporary holds no VF, so its heldVF is -1 just like that of an emptied register; the
    // needed mark is what tells the two apart.
    EXPECT_EQ(alloc().xmm[3].needed != 0, c.neededAfter);
    EXPECT_EQ(alloc().xmm[0].heldVF, 1) << "needed clean copies stay";
    EXPECT_EQ(alloc().xmm[6].heldVF, 10) << "xmm6 and up are not touched, in use or not";
    EXPECT_EQ(alloc().xmm[7].heldVF, 11);
  }
}
#endif

TEST_F(MvuRegisterAlloc, PartialWritesReachMemoryByTheirLanes) {
  for (bool avx : encodings()) {
    SCOPED_TRACE(encodingName(avx));
    // The run for the previous encoding has changed VF7 and VF8, so the start values are set
    // again.
    SetUp();
    mvutest::emitAndRun(unit(), avx, [&] {
      // VF7.xz from VF2 through the cached copy of VF7, and VF8.y alone.
      alloc().clearNeeded(alloc().bindVF(7));
      // Takes x and z from VF2 and keeps y and w of VF7, giving (2, 7.25, 2.5, 7.75).
      alloc().clearNeeded(alloc().bindVF(2, 7, 0xA, true));
      // VF8 is not cached, so this partial write goes to memory by itself and the other three
      // lanes there must stay as they were.
      alloc().clearNeeded(alloc().bindVF(3, 8, 4, true));
      alloc().flushAllRegs(true);
    });
    ExpectVector(vu().VF[7], 2, 7.25f, 2.5f, 7.75f);
    ExpectVector(vu().VF[8], 8, 3.25f, 8.5f, 8.75f);
  }
}

TEST_F(MvuRegisterAlloc, AnEvictedFullWriteReachesMemoryWithoutAFlush) {
  for (bool avx : encodings()) {
    SCOPED_TRACE(encodingName(avx));
    SetUp();
    mvutest::emitAndRun(unit(), avx, [&] {
      alloc().clearNeeded(alloc().bindVF(30, 2, 15));  // VF2 = VF30, not stored yet
      // Fifteen reads: the first fourteen take the remaining registers and the last, VF17, evicts
      // xmm0. The body asks for no flush, so VF2 can reach memory only through that eviction.
      for (int n = 3; n <= 17; ++n) alloc().clearNeeded(alloc().bindVF(n));
    });
    ExpectVector(vu().VF[2], 30, 30.25f, 30.5f, 30.75f);
    EXPECT_EQ(alloc().xmm[0].heldVF, 17) << "the oldest register was the victim";
  }
}

TEST_F(MvuRegisterAlloc, FlushStoresFullWritesAndKeepsThemCachedWithoutRelease) {
  mvutest::emitAndRun(unit(), false, [&] {
    alloc().clearNeeded(alloc().bindVF(20, 9, 15));  // VF9 = VF20, dirty
    // Without release the register stays usable as a copy of VF9, and clearing its dirty lanes
    // keeps a later flush from storing it again.
    alloc().flushAllRegs(false);
  });
  ExpectVector(vu().VF[9], 20, 20.25f, 20.5f, 20.75f);
  EXPECT_EQ(alloc().xmm[0].heldVF, 9);
  EXPECT_EQ(alloc().xmm[0].dirtyLanes, 0) << "a clean copy now";
}

// Covers both a whole and a one-lane write to VF0, since the two take different store paths.
TEST_F(MvuRegisterAlloc, VF0IsNeverWritten) {
  mvutest::emitAndRun(unit(), false, [&] {
    alloc().clearNeeded(alloc().bindVF(5, 0, 15));
    alloc().clearNeeded(alloc().bindVF(6, 0, 4));
    alloc().flushAllRegs(true);
  });
  ExpectVector(vu().VF[0], 0, 0, 0, 1);
}

TEST_F(MvuRegisterAlloc, AWriteOfNoLanesLeavesTheDestinationUncached) {
  // An instruction with an empty mask binds its source for the destination:
  // the register must not pass for a cached copy of the destination, nor of
  // VF0 for a scratch copy.
  mvutest::emitAndRun(unit(), false, [&] {
    alloc().clearNeeded(alloc().bindVF(2, 5, 0, true));
    alloc().clearNeeded(alloc().bindVF(3, 0, 0, true));
    // Both binds here must load from memory again. If the register bound above still passed for
    // VF5, the first word would be 2 instead of 5.
    EmitStoreXmm(kMovapsSet, IndirectOperand::Absolute(&mvutest::scratch.words[0]).WithSize(16), alloc().bindVF(5));
    EmitStoreXmm(kMovapsSet, IndirectOperand::Absolute(&mvutest::scratch.words[4]).WithSize(16), alloc().bindVF(0));
    alloc().flushAllRegs(true);
  });
  EXPECT_EQ(vutest::flt(mvutest::scratch.words[0]), 5.0f) << "VF5 read as VF5, not VF2";
  EXPECT_EQ(vutest::flt(mvutest::scratch.words[3]), 5.75f);
  EXPECT_EQ(vutest::flt(mvutest::scratch.words[4]), 0.0f) << "VF0 read as VF0, not VF3";
  EXPECT_EQ(vutest::flt(mvutest::scratch.words[7]), 1.0f);
  ExpectVector(vu().VF[5], 5, 5.25f, 5.5f, 5.75f);
}

TEST_F(MvuRegisterAlloc, WriteBackAllStoresButKeepsTheTables) {
  mvutest::emitAndRun(unit(), false, [&] {
    alloc().clearNeeded(alloc().bindVF(20, 9, 15));
    alloc().clearNeeded(alloc().bindVF(21, kVfAcc, 15));
    const mVUregAlloc before = alloc();
    // Emits the stores while leaving the allocator's state as it was, stamps and dirty lanes
    // included, so a later flush stores the same registers once more.
    alloc().writeBackAllVF();
    EXPECT_EQ(std::memcmp(&before.xmm, &alloc().xmm, sizeof before.xmm), 0);
  });
  ExpectVector(vu().VF[9], 20, 20.25f, 20.5f, 20.75f);
  ExpectVector(vu().ACC, 21, 21.25f, 21.5f, 21.75f);
  EXPECT_EQ(alloc().xmm[0].dirtyLanes, 15);
}

TEST_F(MvuRegisterAlloc, ForgettingIStoresNothing) {
  vu().VI[REG_I].F = 2.0f;
  mvutest::emitAndRun(unit(), false, [&] {
    alloc().clearNeeded(alloc().bindVF(1, kVfI, 15));  // I written, not yet stored
    alloc().forgetVF(kVfI);
    alloc().flushAllRegs(true);
  });
  EXPECT_EQ(vu().VI[REG_I].F, 2.0f);
  EXPECT_EQ(alloc().countFreeXmms(), kAllocXmmCount);
}

TEST_F(MvuRegisterAlloc, VictimsPreferFreeThenOldestThenHigherIndex) {
  mVUregAlloc& a = alloc();
  // The stamps rise with the index, from 100 up, so register 0 is the oldest; the value 50 set
  // below is older than all of them.
  for (s32 i = 0; i < kAllocXmmCount; ++i) a.xmm[i] = {i, 0, 100 + i, 0, 0};
  EXPECT_EQ(a.pickXmm(-1), 0) << "oldest";
  a.xmm[4].lastUse = 50;
  a.xmm[9].lastUse = 50;
  EXPECT_EQ(a.pickXmm(-1), 9) << "equal stamps: the higher index";
  a.xmm[9].needed = 1;
  EXPECT_EQ(a.pickXmm(-1), 4);
  // Register 12 has stamp 112 and is still chosen over register 4 with stamp 50: being free
  // outranks age.
  a.xmm[12].heldVF = -1;
  EXPECT_EQ(a.pickXmm(-1), 12) << "a free register first";
  // Register 12 is still marked as holding nothing, yet it is refused too. The needed mark comes
  // before everything else, which is what protects temporaries.
  for (mVUxmmEntry& e : a.xmm) e.needed = 1;
  EXPECT_EQ(a.pickXmm(-1), -1);
}

TEST_F(MvuRegisterAlloc, GprVictimsKeepToTheAllocatableOnes) {
  mVUregAlloc& a = alloc();
  const s32 allocatable[] = {2, 5, 6, 7, 8, 9, 10, 11};  // with a base address: no ebx
  {
    // The empty routine is emitted only for its side effect on the allocator's tables.
    mvutest::emitRoutine(unit(), false, [] {});  // resets with the base address set
  }
  EXPECT_FALSE(a.gpr[3].allocatable);
  EXPECT_EQ(a.countFreeGprs(), 8) << "the reserved registers, as the preloading counts them";
  for (s32 g : allocatable) a.gpr[g] = {g, 10 + g, 0, 0, 0, 1};
  a.gpr[7].lastUse = 1000;
  for (s32 g : allocatable) a.gpr[g].needed = g != 7;
  EXPECT_EQ(a.pickGpr(-1), 7) << "the only one not in use, newest or not";
  a.gpr[7].needed = 1;
  EXPECT_EQ(a.pickGpr(-1), -1);
  // Even when it holds nothing, a register that is not allocatable is passed over.
  a.gpr[3].heldVI = -1;
  EXPECT_EQ(a.pickGpr(-1), -1) << "ebx is never a victim while the base address is set";

  // The base address has to be cleared before the reset, because the reset decides from it whether
  // ebx may be handed out.
  SetBaseAddress(nullptr);
  a.resetRegs(false);
  EXPECT_TRUE(a.gpr[3].allocatable);
  // The count drops from 8 to 7 as ebx joins the allocatable registers: 16 general registers less
  // the 9 that can now be handed out.
  EXPECT_EQ(a.countFreeGprs(), 7);
  EXPECT_EQ(a.pickGpr(-1), 2) << "edx first";
}

// --- Running out of registers ----------------------------------------------

using MvuRegisterAllocDeathTest = MvuRegisterAlloc;

TEST_F(MvuRegisterAllocDeathTest, NoVictimStopsInsteadOfEmittingWithRegisterMinusOne) {
  // In this style the child process runs the test again from its start, so the fixture's set-up is
  // repeated there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setAssertionPrompt(recordAndIgnore);
        mvutest::emitRoutine(unit(), false, [&] {
          // None of these temporaries is released, so all of the allocatable registers are in use
          // when VF4 is asked for. The assertion prompt ignores the failure, so the process has to
          // end by itself rather than return from the bind.
          for (s32 i = 0; i < kAllocXmmCount; ++i) alloc().bindVF(-1);
          alloc().bindVF(4);
          std::fprintf(stderr, "the allocator went on\n");
        });
      },
      exitedThroughTheAssertionPath, "mVUregAlloc::bindVF: every XMM register is in use by one instruction");
  EXPECT_EXIT(
      {
        setAssertionPrompt(recordAndIgnore);
        mvutest::emitRoutine(unit(), false, [&] {
          // Eight different VI registers use up the eight general registers available while the
          // base address is set; the read of VI12 then finds no victim.
          for (s32 i = 0; i < 8; ++i) alloc().bindVI(-1, 1 + i);
          alloc().bindVI(12);
          std::fprintf(stderr, "the allocator went on\n");
        });
      },
      exitedThroughTheAssertionPath, "mVUregAlloc::bindVI: every general register is in use by one instruction");
}

}  // namespace
