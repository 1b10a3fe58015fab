// The I register written from an I-bit pair's lower word: clamped at compile
// time under the overflow clamp, or read from micro memory at run time with
// the I-register option.
#include "vu/microvu/mvu_pair_emit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/vu/microvu/mvu_emit_harness.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/vu_context.h"
#include "vu/vu_memory.h"
#include "vu/vu_settings.h"

namespace {

TEST(MvuPairEmit, IbitImmediate) {
  struct Case {
    u32 value;
    bool clamp;
    u32 written;
  };
  const Case cases[] = {
      {0x7F800000, true, 0x7F7FFFFF},   // +infinity clamped
      {0x7F800000, false, 0x7F800000},  // clamp mode 0 keeps it
      {0xFFC00000, true, 0xFF7FFFFF},   // a NaN becomes the largest negative
      {0x3F800000, true, 0x3F800000},
  };
  const VuSettings saved = vuSettings;
  for (const Case& c : cases) {
    microVU& unit = mvutest::freshUnit(1);
    vuSettings.vu1ClampOverflow = c.clamp;
    vuSettings.runtimeIRegister = 0;
    std::memcpy(vuMemory.vu1Micro + 0x40, &c.value, 4);
    unit.compile.pairInfo[8] = mVUinstrInfo{};
    unit.compile.pairInfo[8].hasIbit = true;
    vu1Regs.VI[REG_I].UL = 0;
    mvutest::emitAndRun(unit, false, [&] {
      mVUsetPosition(unit, 0x44 / 4);
      mVUemitIbitImmediate(unit);
      EXPECT_EQ(unit.compile.wordIndex, 0x44u / 4);
    });
    EXPECT_EQ(vu1Regs.VI[REG_I].UL, c.written) << std::hex << c.value << c.clamp;
  }
  // With the option the word is read when the code runs, unclamped.
  microVU& unit = mvutest::freshUnit(0);
  vuSettings.vu0ClampOverflow = true;
  vuSettings.runtimeIRegister = 1;
  unit.compile.pairInfo[2] = mVUinstrInfo{};
  unit.compile.pairInfo[2].hasIbit = true;
  const mvutest::Emitted routine = mvutest::emitRoutine(unit, false, [&] {
    mVUsetPosition(unit, 0x14 / 4);
    mVUemitIbitImmediate(unit);
  });
  const u32 later = 0x7F800000;
  std::memcpy(vuMemory.vu0Micro + 0x10, &later, 4);
  mvutest::run(routine);
  EXPECT_EQ(vu0Regs.VI[REG_I].UL, later);
  vuSettings = saved;
}

}  // namespace
