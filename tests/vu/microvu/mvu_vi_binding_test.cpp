// The VI side of the register allocator: the backup word that a following
// branch reads, VI0, zero extension, copies into eax and the stores through
// rcx, run and (natively) as emitted.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#if MVU_LISTING
#include "tests/vu/microvu/mvu_listing.h"
#endif
#include "tests/vu/vu_test_support.h"
#include "vu/microvu/mvu_register_alloc.h"

namespace {

using namespace x86Emitter;
using Lines = std::vector<std::string>;

constexpr u16 kVi3 = 0x3333;
constexpr u16 kVi5 = 0x5555;
constexpr u32 kUnstored = 0x0099;  // a dirty value not yet in the VUContext
constexpr u32 kWritten = 0x4242;   // what the instruction writes

class MvuViBinding : public mvutest::UnitTest<1> {
 public:
  void SetUp() override {
    UnitTest::SetUp();
    // VI1 to VI15 get distinct values that fit in 16 bits, from 0x1111 up to 0xFFFF, so a read of
    // the wrong register shows in the result.
    for (int n = 1; n < 16; ++n) vu().VI[n].UL = 0x1111u * static_cast<u32>(n);
    vu().VI[3].UL = kVi3;
    vu().VI[5].UL = kVi5;
    // The low half, 0xBEEF, matches no expected backup, so a routine that stores nothing there
    // fails the comparison.
    unit_->viBackup = 0xDEADBEEF;
  }
  static VUContext& vu() { return vu1Regs; }

  // vi cached clean, or dirty holding kUnstored.
  void cacheClean(s32 vi) { alloc().clearNeededGpr(alloc().bindVI(vi)); }
  // The immediate move is emitted code. When the routine runs, kUnstored is therefore only in the
  // host register, while VUContext still holds the old VI value.
  void cacheDirty(s32 vi) {
    const Register r = alloc().bindVI(-1, vi);
    EmitMovRegImm(r, kUnstored, false);
    alloc().clearNeededGpr(r);
  }
};

// read and write are the VI numbers handed to bindVI, with -1 for none. setUp runs during
// emission, so whatever it emits becomes the start of the same routine.
struct BackupCase {
  const char* what;
  void (*setUp)(MvuViBinding&);
  s32 read, write;
  u32 wantBackup;
};

TEST_F(MvuViBinding, TheBackupWordGetsTheOldValueOnceOnEveryPath) {
  const BackupCase cases[] = {
      {"read = write, cached clean", [](MvuViBinding& t) { t.cacheClean(5); }, 5, 5, kVi5},
      {"read = write, cached dirty", [](MvuViBinding& t) { t.cacheDirty(5); }, 5, 5, kUnstored},
      {"read = write, not cached", [](MvuViBinding&) {}, 5, 5, kVi5},
      {"read cached, write not cached", [](MvuViBinding& t) { t.cacheClean(3); }, 3, 5, kVi5},
      {"read cached, write cached dirty",
       [](MvuViBinding& t) {
         t.cacheClean(3);
         t.cacheDirty(5);
       },
       3, 5, kUnstored},
      {"read cached, write cached clean",
       [](MvuViBinding& t) {
         t.cacheClean(3);
         t.cacheClean(5);
       },
       3, 5, kVi5},
      {"nothing cached", [](MvuViBinding&) {}, 3, 5, kVi5},
      {"read not cached, write cached dirty", [](MvuViBinding& t) { t.cacheDirty(5); }, 3, 5, kUnstored},
      {"no read, write not cached", [](MvuViBinding&) {}, -1, 5, kVi5},
      {"no read, write cached dirty", [](MvuViBinding& t) { t.cacheDirty(5); }, -1, 5, kUnstored},
      {"read VI0", [](MvuViBinding&) {}, 0, 5, kVi5},
      {"read only: the value read", [](MvuViBinding&) {}, 3, -1, kVi3},
      {"read only, cached dirty", [](MvuViBinding& t) { t.cacheDirty(3); }, 3, -1, kUnstored},
  };
  for (const BackupCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The routine of an earlier row leaves 0x4242 in VI5 and its own value in viBackup, so the
    // starting values are needed again for each row.
    SetUp();
    const mvutest::Emitted e = mvutest::emitRoutine(unit(), false, [&] {
      c.setUp(*this);
      // The third argument requests the backup. The fourth, which requests zero extension, stays
      // off here.
      const Register r = alloc().bindVI(c.read, c.write, true, false);
      // Overwriting the bound register right after the bind means a backup taken too late would
      // hold 0x4242 instead of the old value.
      if (c.write > 0) EmitMovRegImm(r, kWritten, false);
      alloc().clearNeededGpr(r);
      // The written value reaches VUContext only through this flush; without it the VI check below
      // would still see the old value.
      alloc().flushAllRegs(true);
    });
    mvutest::run(e);
    EXPECT_EQ(unit().viBackup & 0xFFFF, c.wantBackup);
    if (c.write > 0) {
      EXPECT_EQ(vu().VI[c.write].UL & 0xFFFF, kWritten);
    }
    // Rows with a dirty register are left out: in the read-only dirty row the flush stores 0x0099
    // into VI3, so kVi3 would be the wrong expectation.
    if (c.read > 0 && c.read != c.write && c.wantBackup != kUnstored) {
      EXPECT_EQ(vu().VI[c.read].UL, c.read == 3 ? kVi3 : kVi5) << "the source is left alone";
    }
#if MVU_LISTING
    // Storing the same value twice would pass the value check, so the emitted lines that name the
    // backup word are counted too.
    const Lines code = mvutest::listing(e, unit());
    EXPECT_EQ(
        std::count_if(code.begin(), code.end(), [](const std::string& l) { return l.find("[viBackup]") != l.npos; }),
        1);
#endif
  }
}

TEST_F(MvuViBinding, WritingVI0GivesAZeroedRegisterThatIsNeverStored) {
  mvutest::emitAndRun(unit(), false, [&] {
    const Register r = alloc().bindVI(3, 0, false, false);
    // The add makes the register non-zero: 7 from a zeroed start, or 0x333A had it kept VI3.
    // Either one would show if it were stored to VI0 or VI3.
    EmitAluRegImm(ADD, r, 7);
    alloc().clearNeededGpr(r);
    alloc().flushAllRegs(true);
  });
  EXPECT_EQ(vu().VI[0].UL, 0u);
  EXPECT_EQ(vu().VI[3].UL, kVi3);
}

TEST_F(MvuViBinding, CopiesIntoEaxExtendBySign) {
  // Bit 15 is set, so the two extensions differ: 0xFFFF8001 signed and 0x00008001 unsigned.
  vu().VI[4].UL = 0x8001;
  mvutest::emitAndRun(unit(), false, [&] {
    alloc().copyVIToGpr(eax, 4, true);
    EmitMovMemReg(IndirectOperand::Absolute(&mvutest::scratch.words[0]).WithSize(4), eax);
    alloc().copyVIToGpr(eax, 4, false);
    EmitMovMemReg(IndirectOperand::Absolute(&mvutest::scratch.words[1]).WithSize(4), eax);
    alloc().copyVIToGpr(eax, 0, false);
    EmitMovMemReg(IndirectOperand::Absolute(&mvutest::scratch.words[2]).WithSize(4), eax);
  });
  EXPECT_EQ(mvutest::scratch.words[0], 0xFFFF8001u);
  EXPECT_EQ(mvutest::scratch.words[1], 0x8001u);
  EXPECT_EQ(mvutest::scratch.words[2], 0u);
}

TEST_F(MvuViBinding, StoresThroughRcxAddTheIndexAndTheOffset) {
  u32* const quad = &mvutest::scratch.words[8];
  std::fill(quad, quad + 8, 0u);
  // The first store records its offset here and the second leaves it alone, so 4 is expected and
  // not 12.
  s32 first = -1;
  mvutest::emitAndRun(unit(), false, [&] {
    // Binding with neither a read nor a write gives a plain work register tied to no VI.
    const Register index = alloc().bindVI(-1, -1);
    const Register value = alloc().bindVI(-1, -1);
    EmitMovRegImm(index, 16, false);  // the second quadword
    EmitMovRegImm(value, 0x12345678, false);
    const mVUstoreVIWord store(first, quad, index, value);
    // With the index at 16 the stores land at bytes 20 and 28, which are words 5 and 7 of the
    // eight.
    store(4);
    store(12);
  });
  EXPECT_EQ(first, 4);
  const u32 want[8] = {0, 0, 0, 0, 0, 0x12345678, 0, 0x12345678};
  EXPECT_TRUE(std::equal(quad, quad + 8, want));
}

#if MVU_LISTING
// The expected text names host registers, so it depends on the allocator handing them out in the
// order edx, ebp, esi, edi from a fresh start.
TEST_F(MvuViBinding, EmittedForms) {
  struct Case {
    const char* what;
    std::function<void(MvuViBinding&)> emit;
    Lines want;
  };
  const Case cases[] = {
      {"VI0 written", [](MvuViBinding& t) { t.alloc().bindVI(0, 0); }, {"xor edx, edx"}},
      {"the unstored value of a dirty VI5 is its old value; edx gets the copy",
       [](MvuViBinding& t) {
         t.alloc().bindVI(-1, -1);  // edx
         t.alloc().bindVI(-1, -1);  // ebp
         t.cacheClean(3);           // esi
         t.alloc().bindVI(-1, 5);   // edi, dirty
         // Releasing all four lets the last bind choose among them. It takes edx for the copy, and
         // edi is saved to the backup word without a store to VI5.
         for (s32 g : {2, 5, 6, 7}) t.alloc().clearNeededGpr(Register{4, g});
         t.alloc().bindVI(3, 5, true, false);
       },
       {"movzx esi, [VI3]", "mov [viBackup], edi", "mov edx, esi"}},
      {"a write with no read and nothing cached fetches the old value",
       [](MvuViBinding& t) { t.alloc().bindVI(-1, 5, true, false); },
       {"movzx edx, [VI5]", "mov [viBackup], edx"}},
      {"a copy is zero-extended once, on its first zero-extended read",
       [](MvuViBinding& t) {
         t.cacheClean(2);
         // VI6 becomes a copy of VI2 in ebp. The first extending read then adds the movzx, and the
         // second finds it done and emits nothing.
         t.alloc().clearNeededGpr(t.alloc().bindVI(2, 6, false, false));
         t.alloc().clearNeededGpr(t.alloc().bindVI(6, -1, false, true));
         t.alloc().clearNeededGpr(t.alloc().bindVI(6, -1, false, true));
       },
       {"movzx edx, [VI2]", "mov ebp, edx", "movzx ebp, bp"}},
      {"VI0 into eax binds nothing",
       [](MvuViBinding& t) {
         t.alloc().copyVIToGpr(eax, 0, false);
         // Register 2, edx, is still the first pick and holds no VI, which shows that the copy
         // left the allocator untouched.
         EXPECT_EQ(t.alloc().pickGpr(-1), 2);
         EXPECT_EQ(t.alloc().gpr[2].heldVI, -1);
       },
       {"xor eax, eax"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The routine is only emitted and listed here, never run, so the rows compare instruction text
    // and not results.
    EXPECT_EQ(mvutest::listing(mvutest::emitRoutine(unit(), false, [&] { c.emit(*this); }), unit()), c.want);
  }
}
#endif

}  // namespace
