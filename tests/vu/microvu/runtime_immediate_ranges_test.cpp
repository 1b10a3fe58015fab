// With the I-register option a compiled program stays valid while only the
// immediates of its loads, stores and integer adds change, since those are
// read from micro memory at run time. What is compiled in must still count:
// a program rewritten in the same place that differs in a source register
// or in IADDI's function field has to run as written, not as the code
// compiled for the program before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "external/zorvu/shim/zorbridge.h"
#include "tests/vu/vu_test_encoder.h"

namespace {

using u32 = std::uint32_t;
using u8 = std::uint8_t;

// ISUBIU: IADDIU's encoding with opcode 0x09.
constexpr u32 ISUBIU(u32 it, u32 is, u32 imm15) { return enc::IADDIU(it, is, imm15) ^ (0x08u << 25) ^ (0x09u << 25); }

struct Vu0Run {
  uint16_t vi[16] = {};
  float vf[32][4] = {};
};

// Runs `lower` beside an E bit at address 0 of VU0, with VI1..VI15 = 0x10 *
// register number and data memory filled with a byte pattern.
Vu0Run runVu0(u32 lower) {
  u8* micro = zorb_vu0_code_mem();
  const u32 words[4] = {lower, enc::NOP() | enc::kE, enc::NOPL(), enc::NOP()};
  std::memcpy(micro, words, sizeof words);
  zorb_vu0_micro_written(0, sizeof words);
  u8* data = zorb_vu0_data_mem();
  for (u32 k = 0; k < 0x1000; ++k) data[k] = static_cast<u8>(k * 7 + 3);
  Vu0Run run;
  for (u32 r = 1; r < 16; ++r) run.vi[r] = static_cast<uint16_t>(0x10 * r);
  float acc[4] = {};
  uint16_t status = 0;
  uint32_t mac = 0, clip = 0, clipOut = 0, i = 0, q = 0, r[4] = {0x3F800000};
  const zorb_vu0_regs regs{run.vf, run.vi, acc, &status, &mac, &clip, &clipOut, r, &i, &q};
  u32 pc = 0, stat = 0;
  zorb_vu0_call(&regs, 0, 1000, 0, &pc, &stat);
  return run;
}

void initVu0(bool recompiled) {
  zorb_vu_config config{};
  config.vu0_recompiler = recompiled ? 1 : 0;
  config.runtime_i_register = 1;
  char error[256] = {};
  ASSERT_NE(zorb_vu_init(&config, error, sizeof error), 0) << error;
}

TEST(RuntimeImmediateRanges, ARewriteOfTheCompiledPartsOfTheLowHalfRunsAsWritten) {
  struct Row {
    const char* name;
    u32 first, second;  // the second rewrites the first in place
  };
  const Row rows[] = {
      {"IADDIU source register", enc::IADDIU(6, 2, 0x5000), enc::IADDIU(6, 5, 0x5000)},
      {"ISUBIU source register", ISUBIU(6, 2, 0x0003), ISUBIU(6, 5, 0x0003)},
      {"IADDI source register", enc::IADDI(6, 2, 1), enc::IADDI(6, 5, 1)},
      {"IADDI into IADD", enc::IADDI(6, 2, 1), enc::IADD(1, 2, 6)},
      {"ILW source register", enc::ILW(enc::X, 6, 2, 0x10), enc::ILW(enc::X, 6, 5, 0x10)},
      {"LQ source register", enc::LQ(enc::XYZW, 4, 2, 0x10), enc::LQ(enc::XYZW, 4, 5, 0x10)},
      {"an immediate's upper bits", enc::IADDIU(6, 2, 0x0001), enc::IADDIU(6, 2, 0x0701)},
      {"an immediate's low byte", enc::IADDIU(6, 2, 0x0001), enc::IADDIU(6, 2, 0x0042)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.first >> 16, row.second >> 16) << "the rows differ in the low half only";
    initVu0(false);
    const Vu0Run interpreted = runVu0(row.second);
    initVu0(true);
    runVu0(row.first);  // compiled and cached
    const Vu0Run recompiled = runVu0(row.second);
    EXPECT_EQ(std::memcmp(recompiled.vi, interpreted.vi, sizeof interpreted.vi), 0)
        << "VI6 " << recompiled.vi[6] << " against " << interpreted.vi[6];
    EXPECT_EQ(std::memcmp(recompiled.vf, interpreted.vf, sizeof interpreted.vf), 0);
  }
}

}  // namespace
