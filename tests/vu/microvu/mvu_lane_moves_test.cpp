// Lane-masked loads, merges and stores, run against memory for every xyzw
// mask in both encodings, with registers on both sides of xmm8 (the VEX
// forms differ there).
#include "vu/microvu/mvu_lane_moves.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/vu/microvu/mvu_emit_harness.h"
#if MVU_LISTING
#include "tests/vu/microvu/mvu_listing.h"
#endif
#include "vu/vu_context.h"
#include "vu/vu_thread_state.h"

namespace {

using namespace x86Emitter;
using mvutest::encodingName;
using mvutest::encodings;
using mvutest::scratch;

// scratch words: 0-3 source vector, 4-7 guard, 8-11 destination vector,
// 12-15 guard, 16-19 a register's image, 20-23 a second vector.
constexpr u32 kSentinel = 0x5E5E5E5E;
// Each word differs from every other and from the sentinel, so a failed comparison shows which
// lane or vector the wrong value came from.
constexpr u32 kSource[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
constexpr u32 kOther[4] = {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD};

IndirectOperand Words(int at) { return IndirectOperand::Absolute(&scratch.words[at]); }

// The mask runs opposite to memory: bit 3 is lane 0 (x) and bit 0 is lane 3 (w). Mask 2 shifted
// right by 3 - 2 leaves 1, so it selects lane 2.
bool HasLane(s32 mask, int lane) { return (mask >> (3 - lane)) & 1; }

// Must run before each emitted routine, because a destination word left over from the previous
// mask could otherwise hide a missing or stray store.
void FillScratch() {
  for (u32& w : scratch.words) w = kSentinel;
  for (int k = 0; k < 4; ++k) {
    scratch.words[k] = kSource[k];
    scratch.words[20 + k] = kOther[k];
  }
}

std::string Describe(bool avx, s32 mask, bool flag, const Register& a, const Register& b) {
  return std::string(encodingName(avx)) + " mask " + std::to_string(mask) + (flag ? " lane-0 source" : "") + " xmm" +
         std::to_string(a.number) + "/xmm" + std::to_string(b.number);
}

const Register kRegisters[] = {xmm3, xmm12};

TEST(MvuLaneMoves, StoresWriteExactlyTheMaskedWords) {
  microVU& unit = mvutest::freshUnit(0);
  for (bool avx : encodings()) {
    for (const Register& reg : kRegisters) {
      for (s32 mask = 0; mask < 16; ++mask) {
        for (bool flag : {true, false}) {
          // Multi-lane masks still run once, with the flag set, and must then store each lane from
          // its own position.
          if (!flag && !mVUisSingleLane(mask)) continue;  // the flag matters for one lane
          SCOPED_TRACE(Describe(avx, mask, flag, reg, reg));
          FillScratch();
          mvutest::emitAndRun(unit, avx, [&] {
            EmitLoadXmm(kMovapsSet, reg, Words(0).WithSize(16));
            mVUstoreLanes(reg, Words(8), mask, flag);
          });
          for (int k = 0; k < 4; ++k) {
            // For mask 4 (y) word 9 must receive 0x11111111 with the flag, as the value sits in
            // lane 0, and 0x22222222 without it. Words outside the mask keep the sentinel.
            const u32 want = !HasLane(mask, k) ? kSentinel : (flag && mVUisSingleLane(mask)) ? kSource[0] : kSource[k];
            EXPECT_EQ(scratch.words[8 + k], want) << "lane " << k;
            // The guards catch a store that is wider than the masked lanes or starts at the wrong
            // offset.
            EXPECT_EQ(scratch.words[4 + k], kSentinel) << "guard before, word " << k;
            EXPECT_EQ(scratch.words[12 + k], kSentinel) << "guard after, word " << k;
          }
        }
      }
    }
  }
}

TEST(MvuLaneMoves, LoadsTakeOneLaneIntoLaneZeroOrTheWholeVector) {
  microVU& unit = mvutest::freshUnit(0);
  for (bool avx : encodings()) {
    for (const Register& reg : kRegisters) {
      for (s32 mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(Describe(avx, mask, false, reg, reg));
        FillScratch();
        mvutest::emitAndRun(unit, avx, [&] {
          // Filling the register first makes lanes that the load fails to overwrite or clear
          // visible as kOther words.
          EmitLoadXmm(kMovapsSet, reg, Words(20).WithSize(16));  // stale content
          mVUloadLanes(reg, Words(0), mask);
          EmitStoreXmm(kMovapsSet, Words(16).WithSize(16), reg);
        });
        for (int k = 0; k < 4; ++k) {
          u32 want = kSource[k];
          // The helper gives a byte offset, so dividing by 4 yields the word. Mask 2 gives 8 / 4 =
          // 2: lane 0 must hold 0x33333333, and the other lanes must be zero.
          if (mVUisSingleLane(mask)) want = k == 0 ? kSource[mVUsingleLaneOffset(mask) / 4] : 0;
          EXPECT_EQ(scratch.words[16 + k], want) << "lane " << k;
        }
      }
    }
  }
}

TEST(MvuLaneMoves, MergesReplaceOnlyTheMaskedLanes) {
  microVU& unit = mvutest::freshUnit(0);
  // The pairs cover both registers below xmm8, only the source above, only the destination above,
  // and both above, since each operand has its own extension bit in the encoding.
  const std::pair<Register, Register> pairs[] = {{xmm1, xmm2}, {xmm2, xmm9}, {xmm9, xmm2}, {xmm10, xmm11}};
  for (bool avx : encodings()) {
    for (const auto& [dst, src] : pairs) {
      for (s32 mask = 0; mask < 16; ++mask) {
        for (bool flag : {true, false}) {
          // Unlike the store test, nothing is skipped here: multi-lane masks run with both flag
          // values and must give the same result.
          SCOPED_TRACE(Describe(avx, mask, flag, dst, src));
          FillScratch();
          mvutest::emitAndRun(unit, avx, [&] {
            EmitLoadXmm(kMovapsSet, dst, Words(20).WithSize(16));
            EmitLoadXmm(kMovapsSet, src, Words(0).WithSize(16));
            mVUmergeLanes(dst, src, mask, flag);
            EmitStoreXmm(kMovapsSet, Words(16).WithSize(16), dst);
          });
          for (int k = 0; k < 4; ++k) {
            // Mask 4 with the flag puts 0x11111111 into lane 1 and leaves lanes 0, 2 and 3 as
            // kOther; without the flag lane 1 gets 0x22222222.
            const u32 want = !HasLane(mask, k) ? kOther[k] : (flag && mVUisSingleLane(mask)) ? kSource[0] : kSource[k];
            EXPECT_EQ(scratch.words[16 + k], want) << "lane " << k;
          }
        }
      }
    }
  }
}

#if MVU_LISTING
TEST(MvuLaneMoves, EmittedForms) {
  microVU& unit = mvutest::freshUnit(0);
  VUContext& vu = vu0Context();
  // The operand lies in the VU0 context because the listing names addresses from the context of
  // the unit it is given.
  const IndirectOperand vf3 = IndirectOperand::Absolute(&vu.VF[3]);
  struct Case {
    const char* what;
    std::function<void()> emit;
    std::vector<std::string> want;
  };
  // Blend immediates count lanes from bit 0, so mask 0xD (1101) becomes 0xb (1011). The shuffle
  // 0xc9 brings lanes 1 and 2 into the low half, which one 8-byte store then writes at offset 4.
  // For yzw, the high half goes to offset 8 and lane 1 is extracted to offset 4.
  const Case cases[] = {
      {"a z load reads word 2 into lane 0", [&] { mVUloadLanes(xmm0, vf3, 2); }, {"movss xmm0, [VF3+8]"}},
      {"an xz load reads the whole vector", [&] { mVUloadLanes(xmm0, vf3, 0xA); }, {"movaps xmm0, [VF3]"}},
      {"a y merge from lane 0 inserts", [&] { mVUmergeLanes(xmm1, xmm2, 4, true); }, {"insertps xmm1, xmm2, 0x10"}},
      {"a y merge from lane y blends", [&] { mVUmergeLanes(xmm1, xmm2, 4, false); }, {"blendps xmm1, xmm2, 0x2"}},
      {"an xyw merge blends with the reversed mask",
       [&] { mVUmergeLanes(xmm1, xmm2, 0xD, true); },
       {"blendps xmm1, xmm2, 0xb"}},
      {"an empty merge emits nothing", [&] { mVUmergeLanes(xmm1, xmm2, 0, true); }, {}},
      {"a merge into itself emits nothing", [&] { mVUmergeLanes(xmm1, xmm1, 5, true); }, {}},
      {"an empty store emits nothing", [&] { mVUstoreLanes(xmm1, vf3, 0, true); }, {}},
      {"a yz store shuffles first",
       [&] { mVUstoreLanes(xmm1, vf3, 6, true); },
       {"pshufd xmm1, xmm1, 0xc9", "movlps [VF3+4], xmm1"}},
      {"a yzw store",
       [&] { mVUstoreLanes(xmm1, vf3, 7, true); },
       {"movhps [VF3+8], xmm1", "extractps [VF3+4], xmm1, 0x1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole list is compared, so an extra instruction or a changed order fails too, and an
    // empty list demands that nothing was emitted.
    EXPECT_EQ(mvutest::listing(mvutest::emitRoutine(unit, false, c.emit), unit), c.want);
  }
}
#endif

}  // namespace
