// Loads and stores compiled through the opcode table and run against the
// interpreter's handlers, on both units: random registers, random memory,
// runs of several instructions in one routine (so cached and updated VI
// pointers carry over), immediates compiled in and read at run time.
#include "vu/microvu/mvu_load_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#if MVU_LISTING
#include "tests/vu/microvu/mvu_listing.h"
#endif
#include "tests/vu/vu_test_encoder.h"
#include "tests/vu/vu_test_support.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_memory.h"

namespace {

using mvutest::encodingName;
using mvutest::encodings;

constexpr u32 kT3 = 0x80000000u;

struct MemoryCase {
  const char* name;
  u32 opcode;
  void (*interp[2])();
  bool integerLoad;      // ILW, ILWR: one lane of the mask is read
  int preDecrementBase;  // LQD 11 (is), SQD 16 (it); 0 otherwise
};

const MemoryCase kCases[] = {
    {"LQ", 0u << 25, {vu0OpLQ, vu1OpLQ}, false, 0},
    {"SQ", 1u << 25, {vu0OpSQ, vu1OpSQ}, false, 0},
    {"ILW", 4u << 25, {vu0OpILW, vu1OpILW}, true, 0},
    {"ISW", 5u << 25, {vu0OpISW, vu1OpISW}, false, 0},
    {"LQI", kT3 | 13 << 6 | 60, {vu0OpLQI, vu1OpLQI}, false, 0},
    {"SQI", kT3 | 13 << 6 | 61, {vu0OpSQI, vu1OpSQI}, false, 0},
    {"LQD", kT3 | 13 << 6 | 62, {vu0OpLQD, vu1OpLQD}, false, 11},
    {"SQD", kT3 | 13 << 6 | 63, {vu0OpSQD, vu1OpSQD}, false, 16},
    {"ILWR", kT3 | 15 << 6 | 62, {vu0OpILWR, vu1OpILWR}, true, 0},
    {"ISWR", kT3 | 15 << 6 | 63, {vu0OpISWR, vu1OpISWR}, false, 0},
};

// A random word of the case's form, outside the forms where the two engines
// knowingly differ (known_differences_test.cpp): integer loads get one lane,
// pre-decrements a base other than VI0.
u32 RandomWord(const MemoryCase& c, std::mt19937& rng) {
  u32 fields = rng() & ((c.opcode >> 25) == 64 ? 0x01FFF800u : 0x01FFFFFFu);
  if (rng() % 4 == 0) fields &= ~(15u << 11);  // is / fs = 0
  if (c.integerLoad) fields = (fields & ~(15u << 21)) | (8u >> (rng() % 4)) << 21;
  if (c.preDecrementBase != 0 && ((fields >> c.preDecrementBase) & 15) == 0) {
    fields |= (1 + rng() % 15) << c.preDecrementBase;
  }
  return c.opcode | fields;
}

class MvuLoadStore : public vutest::VuModeTest {
 protected:
  void TearDown() override {
    vuSettings.runtimeIRegister = 0;
    VuModeTest::TearDown();
  }

  static VUContext& Context(int unit) { return unit == 0 ? vu0Context() : vu1Regs; }
  static u8* Data(int unit) { return unit == 0 ? vuMemory.vu0Data : vuMemory.vu1Data; }
  static u32 DataBytes(int unit) { return unit == 0 ? kVu0DataSize : kVu1DataSize; }
  static u8* Micro(int unit) { return unit == 0 ? vuMemory.vu0Micro : vuMemory.vu1Micro; }

  // VF0 and VI0 back to their fixed values: VU0's window can overwrite
  // VU1's slots of them, which the interpreter then reads and generated
  // code, knowing the values, does not.
  static void RandomState(std::mt19937& rng) {
    for (int unit = 0; unit < 2; ++unit) {
      VUContext& vu = Context(unit);
      vu.VF[0] = VuVector{.F = {0, 0, 0, 1}};
      vu.VI[0] = VuIntSlot{};
      mvutest::randomViAndVf(vu, rng);
      for (u32 i = 0; i < DataBytes(unit); i += 4) {
        const u32 w = rng();
        std::memcpy(Data(unit) + i, &w, 4);
      }
    }
  }

  struct Snapshot {
    VuVector vf[2][32];
    VuIntSlot vi[2][32];
    std::vector<u8> data[2];
  };
  static Snapshot Take() {
    Snapshot s;
    for (int unit = 0; unit < 2; ++unit) {
      std::memcpy(s.vf[unit], Context(unit).VF, sizeof s.vf[unit]);
      std::memcpy(s.vi[unit], Context(unit).VI, sizeof s.vi[unit]);
      s.data[unit].assign(Data(unit), Data(unit) + DataBytes(unit));
    }
    return s;
  }
  static void Restore(const Snapshot& s) {
    for (int unit = 0; unit < 2; ++unit) {
      std::memcpy(Context(unit).VF, s.vf[unit], sizeof s.vf[unit]);
      std::memcpy(Context(unit).VI, s.vi[unit], sizeof s.vi[unit]);
      std::memcpy(Data(unit), s.data[unit].data(), DataBytes(unit));
    }
  }
  // VF and VI of both units (VU0's window reaches VU1's) and both memories.
  static void ExpectSame(const Snapshot& got, const Snapshot& want) {
    for (int unit = 0; unit < 2; ++unit) {
      for (int r = 0; r < 32; ++r)
        for (int k = 0; k < 4; ++k) {
          ASSERT_EQ(got.vf[unit][r].UL[k], want.vf[unit][r].UL[k]) << "VU" << unit << " VF" << r << " lane " << k;
          ASSERT_EQ(std::memcmp(&got.vi[unit][r], &want.vi[unit][r], 16), 0) << "VU" << unit << " VI slot " << r;
        }
      for (u32 i = 0; i < DataBytes(unit); ++i)
        ASSERT_EQ(got.data[unit][i], want.data[unit][i]) << "VU" << unit << " data byte " << i;
    }
  }

  // The words as pairs 3, 4, ... of one routine; the interpreter runs them
  // in the same order from the same state.
  void Compare(int unit, const std::vector<std::pair<const MemoryCase*, u32>>& words, bool avx) {
    const Snapshot start = Take();
    for (const auto& [c, code] : words) {
      Context(unit).code = code;
      c->interp[unit]();
    }
    const Snapshot want = Take();
    Restore(start);

    microVU& mVU = mvutest::freshUnit(unit);
    mvutest::emitAndRun(mVU, avx, [&] {
      u32 pair = 3;
      for (const auto& [c, code] : words) {
        std::memcpy(Micro(unit) + pair * 8, &code, 4);  // read by run-time immediates
        mVU.code = code;
        mVU.compile.wordIndex = pair * 2;
        mVUcurrentPair(mVU) = mVUinstrInfo{};
        mVUdispatchLower(mVU, mVUpass::Analyse);
        mVUdispatchLower(mVU, mVUpass::Emit);
        ++pair;
      }
      mVU.allocator->flushAllRegs(true);
    });
    ExpectSame(Take(), want);
  }
};

TEST_F(MvuLoadStore, RunsOfRandomLoadsAndStoresMatchTheInterpreter) {
  std::mt19937 rng(0x130);
  for (int unit : {0, 1}) {
    for (bool avx : encodings()) {
      for (u8 runtimeI : {0, 1}) {
        vuSettings.runtimeIRegister = runtimeI;
        for (int n = 0; n < 150; ++n) {
          std::vector<std::pair<const MemoryCase*, u32>> words;
          std::string trace =
              "VU" + std::to_string(unit) + " " + encodingName(avx) + " runtime I " + std::to_string(runtimeI) + ":";
          for (int k = 0; k < 3; ++k) {
            const MemoryCase& c = kCases[rng() % std::size(kCases)];
            words.emplace_back(&c, RandomWord(c, rng));
            trace += std::string(" ") + c.name + " " + std::to_string(words.back().second);
          }
          SCOPED_TRACE(trace);
          RandomState(rng);
          Compare(unit, words, avx);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Addresses at the edges of both memories and of VU0's window, from VI0
// (compiled-in constants or run-time immediates) and from a register.
TEST_F(MvuLoadStore, WrapAndWindowEdges) {
  struct Edge {
    int unit;
    u32 code;
    u16 vi1;
  };
  using namespace enc;
  const Edge edges[] = {
      {1, LQ(XYZW, 2, 0, 0x7FF), 0},        // VI0 - 1: VU1's last quadword
      {1, LQ(XYZW, 2, 1, 0), 0x400},        // VU1 wraps 0x400 to 0
      {1, SQ(Y | W, 3, 1, 0x7FF), 0x3FF},   // 0x3FE, y and w only
      {0, LQ(XYZW, 2, 1, 0), 0x100},        // VU0 wraps 0x100 to 0
      {0, LQ(XYZW, 2, 1, 0), 0x400},        // VU1's VF0
      {0, LQ(XYZW, 2, 1, 0), 0x420},        // VU1's VI0 slot
      {0, LQ(XYZW, 2, 1, 0), 0x7FF},        // VU1's VI31 slot
      {0, LQ(XYZW, 2, 1, 0), 0x500},        // the window repeats
      {0, LQ(XYZW, 2, 0, 0x7FF), 0},        // VI0 - 1 reaches the window
      {0, ILW(Z, 2, 0, 0x421), 0},          // VI0 with bit 10: the general path
      {0, SQ(XYZW, 3, 1, 1), 0x420},        // overwrites VU1's VI1 slot
      {0, lower(5, XYZW, 2, 1, 0), 0x7E0},  // ISW into the window's slot 0x20 (VU1's VI0)
      {1, lower(5, 0, 2, 1, 0), 0x10},      // ISW with an empty mask stores nothing
      {1, ILW(Y, 2, 1, 0x3), 0x10},         // the y word's low half
  };
  for (bool avx : encodings()) {
    for (u8 runtimeI : {0, 1}) {
      vuSettings.runtimeIRegister = runtimeI;
      for (const Edge& e : edges) {
        SCOPED_TRACE("VU" + std::to_string(e.unit) + " " + std::to_string(e.code) + " runtime I " +
                     std::to_string(runtimeI) + " " + encodingName(avx));
        std::mt19937 rng(e.code);
        RandomState(rng);
        Context(e.unit).VI[1].UL = e.vi1;
        const MemoryCase* c = nullptr;
        for (const MemoryCase& k : kCases)
          if ((k.opcode >> 25) == (e.code >> 25)) c = &k;
        ASSERT_NE(c, nullptr);
        Compare(e.unit, {{c, e.code}}, avx);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// The post-increment and pre-decrement forms with VF0 or VI0: only the
// pointer moves, or only memory is touched.
// ISWR and ISW through a base register into a data memory that no 32-bit
// displacement reaches (a buffer of the host's far from the generated code):
// the words land where the interpreter puts them, and the memory's address
// is loaded once per instruction, not once per word.
TEST_F(MvuLoadStore, IndexedIntegerStoresFarFromTheCode) {
  constexpr size_t kBytes = 1 << 20;  // large enough to be mapped apart from the program
  std::vector<u8> far(kBytes + 16);
  u8* const memory = far.data() + (16 - reinterpret_cast<uintptr_t>(far.data()) % 16) % 16;
  if (!x86Emitter::Address::PointerNeedsTemporary(reinterpret_cast<s64>(memory))) {
    GTEST_SKIP() << "the host placed the buffer within reach of the code";
  }
  u8* const own = vu1Regs.mem;
  const struct {
    const char* name;
    u32 word;
    u32 at;  // byte address of the quadword
    u32 lanes;
  } kStores[] = {
      {"ISWR.xyzw VI3, (VI2)", kT3 | 15 << 6 | 63 | enc::XYZW << 21 | 3u << 16 | 2u << 11, 0x50, 0xF},
      {"ISW.xz VI3, 2(VI2)", 5u << 25 | (enc::X | enc::Z) << 21 | 3u << 16 | 2u << 11 | 2, 0x70, 0xA},
  };
  for (const auto& c : kStores) {
    SCOPED_TRACE(c.name);
    std::memset(memory, 0xAA, kVu1DataSize);
    vu1Regs.mem = memory;
    vu1Regs.VI[2].UL = 5;
    vu1Regs.VI[3].UL = 0xBEEF;
    microVU& mVU = mvutest::freshUnit(1);
    const mvutest::Emitted routine = mvutest::emitRoutine(mVU, false, [&] {
      mVU.code = c.word;
      mVU.compile.wordIndex = 6;
      mVUcurrentPair(mVU) = mVUinstrInfo{};
      mVUdispatchLower(mVU, mVUpass::Analyse);
      mVUdispatchLower(mVU, mVUpass::Emit);
      mVU.allocator->flushAllRegs(true);
    });
    mvutest::run(routine);
    vu1Regs.mem = own;
    for (u32 k = 0; k < 4; ++k) {
      u32 w = 0;
      std::memcpy(&w, memory + c.at + 4 * k, 4);
      EXPECT_EQ(w, (c.lanes & (8 >> k)) ? 0xBEEFu : 0xAAAAAAAAu) << "lane " << k;
    }
#if MVU_LISTING
    u32 addressLoads = 0;
    for (const std::string& line : mvutest::listing(routine, mVU)) {
      if (line.rfind("mov rcx, ", 0) == 0 || line.rfind("lea rcx, ", 0) == 0) ++addressLoads;
    }
    EXPECT_EQ(addressLoads, 1u);
#endif
  }
}

TEST_F(MvuLoadStore, PointerOnlyAndVi0Forms) {
  struct Case {
    const MemoryCase& form;
    int unit;
    u32 code;
    u16 wantVi1;  // VI1 afterwards, from 0x0010
  };
  const MemoryCase& lqi = kCases[4];
  const MemoryCase& lqd = kCases[6];
  const Case cases[] = {
      {lqi, 1, lqi.opcode | 15u << 21 | 0u << 16 | 1u << 11, 0x11},  // LQI vf0, (vi1++)
      {lqd, 1, lqd.opcode | 15u << 21 | 0u << 16 | 1u << 11, 0x0F},  // LQD vf0, (--vi1)
      {lqi, 1, lqi.opcode | 15u << 21 | 2u << 16 | 0u << 11, 0x10},  // LQI vf2, (vi0++)
      {lqi, 0, lqi.opcode | 15u << 21 | 0u << 16 | 1u << 11, 0x11},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    std::mt19937 rng(k.code);
    RandomState(rng);
    VUContext& vu = Context(k.unit);
    vu.VI[1].UL = 0x10;
    const VuVector vf0 = vu.VF[0];
    Compare(k.unit, {{&k.form, k.code}}, false);
    if (HasFatalFailure()) return;
    EXPECT_EQ(vu.VI[1].UL, k.wantVi1);
    EXPECT_EQ(std::memcmp(&vu.VF[0], &vf0, 16), 0);
    EXPECT_EQ(vu.VI[0].UL, 0u);
  }
}

// The analysis: pointer updates are VI writes of latency 1, integer loads of
// latency 4; stores mark the pair; VF0 targets leave only the pointer update.
TEST_F(MvuLoadStore, Analysis) {
  struct Case {
    u32 code;
    bool lowerIsNop, dropLowerVf, writesMemory;
    u8 viOut, viLatency;
    u8 vfOut;
  };
  const u32 lqi = kT3 | 13 << 6 | 60, sqd = kT3 | 13 << 6 | 63;
  using namespace enc;
  const Case cases[] = {
      {LQ(XYZW, 2, 1, 5), false, false, false, 0, 0, 2},
      {LQ(XYZW, 0, 1, 5), true, false, false, 0, 0, 0},
      {ILW(X, 3, 1, 5), false, false, false, 3, 4, 0},
      {ILW(X, 0, 1, 5), true, false, false, 0, 0, 0},
      {lqi | 15u << 21 | 2u << 16 | 1u << 11, false, false, false, 1, 1, 2},
      {lqi | 15u << 21 | 0u << 16 | 1u << 11, false, true, false, 1, 1, 0},
      {lqi | 15u << 21 | 0u << 16 | 0u << 11, true, false, false, 0, 0, 0},
      {lqi | 15u << 21 | 2u << 16 | 0u << 11, false, false, false, 0, 0, 2},
      {SQ(XYZW, 2, 1, 5), false, false, true, 0, 0, 0},
      {sqd | 15u << 21 | 4u << 16 | 2u << 11, false, false, true, 4, 1, 0},
      {lower(5, XYZW, 2, 1, 0), false, false, true, 0, 0, 0},
  };
  microVU& mVU = mvutest::freshUnit(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    mVU.code = c.code;
    mVU.compile.wordIndex = 6;
    mVU.compile.pairHazard = mVUpairHazard{};
    mVUcurrentPair(mVU) = mVUinstrInfo{};
    mVUdispatchLower(mVU, mVUpass::Analyse);
    const mVUinstrInfo& info = mVUcurrentPair(mVU);
    EXPECT_EQ(info.lowerIsNop, c.lowerIsNop);
    EXPECT_EQ(info.dropLowerVf, c.dropLowerVf);
    EXPECT_EQ(info.writesMemory, c.writesMemory);
    EXPECT_EQ(info.lowViOut.reg, c.viOut);
    EXPECT_EQ(mVU.compile.pairHazard.viCycles, c.viLatency);
    EXPECT_EQ(info.lowVfOut.reg, c.vfOut);
  }
}

}  // namespace
