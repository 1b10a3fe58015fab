// The built library as the host sees it: linked by name, reached only
// through its exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "external/zorvu/shim/zorbridge.h"

namespace {

TEST(ZorvuLibraryTest, LoadsAndGivesItsVersionAndFourMemories) {
  EXPECT_EQ(zorb_abi_version(), 1u);
  uint8_t* const memories[] = {zorb_vu0_code_mem(), zorb_vu0_data_mem(), zorb_vu_code_mem(), zorb_vu_data_mem()};
  const uint32_t sizes[] = {0x1000, 0x1000, 0x4000, 0x4000};
  // One page-aligned block, the memories back to back in this order.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(memories[0]) % 4096, 0u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(memories[i], memories[i - 1] + sizes[i - 1]);
  for (int i = 0; i < 4; ++i) {
    memories[i][0] = static_cast<uint8_t>(0xA0 + i);
    memories[i][sizes[i] - 1] = static_cast<uint8_t>(0xB0 + i);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(memories[i][0], 0xA0 + i);
    EXPECT_EQ(memories[i][sizes[i] - 1], 0xB0 + i);
  }
}

TEST(ZorvuLibraryTest, RunExportsAnswerZeroBeforeInit) {
  EXPECT_EQ(zorb_vu_execute(0, 100), 0u);
  EXPECT_EQ(zorb_vu_continue(100), 0u);
  EXPECT_EQ(zorb_vu_running(), 0);
  EXPECT_EQ(zorb_vu_vpu_stat(), 0u);
}

// Instruction words in the console's micro-instruction formats. A pair is
// the lower word at its address and the upper word after it.
constexpr uint32_t kNop = 0x000002FF;   // upper NOP
constexpr uint32_t kNopL = 0x8000033C;  // lower NOP
constexpr uint32_t kEBit = 1u << 30;
// ADD.xyzw fd, fs, ft: dest [24:21], ft [20:16], fs [15:11], fd [10:6], 0x28.
constexpr uint32_t addXyzw(uint32_t fd, uint32_t fs, uint32_t ft) {
  return (0xFu << 21) | (ft << 16) | (fs << 11) | (fd << 6) | 0x28;
}
// IADDIU it, is, imm15: 0x08 in [31:25], imm[14:11] in [24:21], it [20:16],
// is [15:11], imm[10:0].
constexpr uint32_t iaddiu(uint32_t it, uint32_t is, uint32_t imm) {
  return (0x08u << 25) | ((imm >> 11) << 21) | (it << 16) | (is << 11) | (imm & 0x7FF);
}
// XGKICK is: special lower op 0x6FC with the register in [15:11].
constexpr uint32_t xgkick(uint32_t is) { return 0x80000000u | (is << 11) | 0x6FC; }

void writePairs(uint8_t* micro, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  for (size_t n = 0; n < pairs.size(); ++n) {
    std::memcpy(micro + n * 8, &pairs[n].first, 4);
    std::memcpy(micro + n * 8 + 4, &pairs[n].second, 4);
  }
}

struct Packet {
  const uint8_t* data;
  uint32_t size;
  uint32_t qword;
  std::vector<uint8_t> bytes;
};
std::vector<Packet> packets;

void onPacket(void* user, const uint8_t* data, uint32_t size, uint32_t qword) {
  EXPECT_EQ(user, &packets);
  packets.push_back({data, size, qword, std::vector<uint8_t>(data, data + size)});
}

zorb_vu_config interpreterConfig() {
  zorb_vu_config c{};
  c.vu1_clamp_mode = 1;
  c.vu0_clamp_mode = -1;
  c.gs_packet = onPacket;
  c.gs_packet_user = &packets;
  return c;
}

class ZorvuLibraryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const zorb_vu_config config = interpreterConfig();
    char text[160];
    ASSERT_EQ(zorb_vu_init(&config, text, sizeof(text)), 1) << text;
    packets.clear();
  }
};

TEST_F(ZorvuLibraryRun, Vu0CallAddsTheHostsVectors) {
  writePairs(zorb_vu0_code_mem(), {{kNopL, addXyzw(3, 1, 2) | kEBit}, {kNopL, kNop}});
  zorb_vu0_micro_written(0, 16);
  float vf[32][4] = {};
  const float a[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  const float b[4] = {0.5f, 0.25f, -3.0f, 10.0f};
  std::memcpy(vf[1], a, 16);
  std::memcpy(vf[2], b, 16);
  uint16_t vi[16] = {};
  float acc[4] = {};
  uint16_t status = 0;
  uint32_t mac = 0, clip = 0, clipOut = 0, i = 0, q = 0, r[4] = {};
  const zorb_vu0_regs regs{vf, vi, acc, &status, &mac, &clip, &clipOut, r, &i, &q};
  uint32_t pc = 0, stat = 0;
  EXPECT_EQ(zorb_vu0_call(&regs, 0, 1000, 0, &pc, &stat), 0u);
  EXPECT_EQ(stat, 0u);
  EXPECT_EQ(pc, 16u);  // after the E-bit pair's delay slot
  for (int c = 0; c < 4; ++c) EXPECT_EQ(vf[3][c], a[c] + b[c]) << c;
  EXPECT_EQ(vf[0][3], 1.0f);
}

TEST_F(ZorvuLibraryRun, Vu1XgkickHandsThePacketToTheHost) {
  // Packet at VU1 data address 0x100: an IMAGE tag with EOP and two quadwords.
  uint8_t* data = zorb_vu_data_mem();
  const uint64_t tag = 2 | (1u << 15) | (uint64_t{2} << 58);
  std::memset(data + 0x100, 0, 48);
  std::memcpy(data + 0x100, &tag, 8);
  for (int n = 16; n < 48; ++n) data[0x100 + n] = static_cast<uint8_t>(n);
  // The kick sits in the E-bit pair, so the end of the program sends the
  // whole packet at once.
  writePairs(zorb_vu_code_mem(), {{iaddiu(1, 0, 0x10), kNop}, {kNopL, kNop}, {xgkick(1), kNop | kEBit}, {kNopL, kNop}});
  zorb_vu_micro_written(0, 32);
  zorb_vu_set_fbrst(0);
  zorb_vu_execute(0, 1000);
  EXPECT_EQ(zorb_vu_running(), 0);
  EXPECT_EQ(zorb_vu_vpu_stat(), 0u);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size, 48u);
  EXPECT_EQ(packets[0].qword, 0x10u);
  EXPECT_EQ(packets[0].bytes, std::vector<uint8_t>(data + 0x100, data + 0x130));
  // Straight from VU1 memory unless the load-time switch turned that off.
  const char* inPlace = std::getenv("ZORVU_XGKICK_INPLACE");
  const bool expectInPlace = inPlace == nullptr || inPlace[0] != '0';
  EXPECT_EQ(packets[0].data == data + 0x100, expectInPlace);
}

#if !defined(_WIN32)
// The host's callback calls back into the library from inside the kick.
// Without a prompt set (a host cannot set one) the assertion ends the
// process; on Windows it would ask in a message box, so this runs natively.
void reenterFromCallback(void*, const uint8_t*, uint32_t, uint32_t) { zorb_vu_execute(0, 1000); }

TEST_F(ZorvuLibraryRun, ReenteringFromTheCallbackIsAFailedAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8_t* data = zorb_vu_data_mem();
  const uint64_t tag = 2 | (1u << 15) | (uint64_t{2} << 58);
  std::memset(data + 0x100, 0, 48);
  std::memcpy(data + 0x100, &tag, 8);
  writePairs(zorb_vu_code_mem(), {{iaddiu(1, 0, 0x10), kNop}, {kNopL, kNop}, {xgkick(1), kNop | kEBit}, {kNopL, kNop}});
  zorb_vu_micro_written(0, 32);
  EXPECT_EXIT(
      {
        zorb_vu_config config = interpreterConfig();
        config.gs_packet = reenterFromCallback;
        zorb_vu_init(&config, nullptr, 0);
        zorb_vu_execute(0, 1000);
      },
      ::testing::ExitedWithCode(0xDE),
      "assertion failed in function zorb_vu_execute: called from inside the GS packet callback");
}
#endif

// What the recompiler translates so far (runs of NOP pairs ending at an E
// bit's delay slot) runs through the exports, and ends as the interpreter
// ends it: same cycles, same stop address, same status.
struct RunResult {
  uint32_t vu1Cycles, vu1More, vu1Stat;
  int vu1RunningAfterFirst;
  uint32_t vu0Pc, vu0Stat;
  bool operator==(const RunResult&) const = default;
};

RunResult runNopPrograms() {
  // VU1: 40 pairs from 0x80, started with no cycle to spend, then continued.
  std::vector<std::pair<uint32_t, uint32_t>> pairs(0x80 / 8 + 40, {kNopL, kNop});
  pairs[pairs.size() - 2].second |= kEBit;
  writePairs(zorb_vu_code_mem(), pairs);
  zorb_vu_micro_written(0, static_cast<uint32_t>(pairs.size() * 8));
  zorb_vu_set_fbrst(0);
  RunResult r{};
  r.vu1Cycles = zorb_vu_execute(0x80, 0);
  r.vu1RunningAfterFirst = zorb_vu_running();
  r.vu1More = zorb_vu_continue(1000);
  r.vu1Stat = zorb_vu_vpu_stat();
  // VU0: 6 pairs.
  writePairs(zorb_vu0_code_mem(),
             {{kNopL, kNop}, {kNopL, kNop}, {kNopL, kNop}, {kNopL, kNop}, {kNopL, kNop | kEBit}, {kNopL, kNop}});
  zorb_vu0_micro_written(0, 48);
  float vf[32][4] = {};
  uint16_t vi[16] = {};
  float acc[4] = {};
  uint16_t status = 0;
  uint32_t mac = 0, clip = 0, clipOut = 0, i = 0, q = 0, rr[4] = {};
  const zorb_vu0_regs regs{vf, vi, acc, &status, &mac, &clip, &clipOut, rr, &i, &q};
  zorb_vu0_call(&regs, 0, 1000, 0, &r.vu0Pc, &r.vu0Stat);
  return r;
}

TEST_F(ZorvuLibraryRun, RecompiledNopProgramsEndAsInterpretedOnes) {
  const RunResult interpreted = runNopPrograms();
  EXPECT_EQ(interpreted.vu1Cycles, 0u);
  EXPECT_EQ(interpreted.vu1RunningAfterFirst, 1);
  EXPECT_EQ(interpreted.vu1More, 40u);
  EXPECT_EQ(interpreted.vu0Pc, 48u);

  zorb_vu_config config = interpreterConfig();
  config.vu1_recompiler = 1;
  config.vu0_recompiler = 1;
  char text[160];
  ASSERT_EQ(zorb_vu_init(&config, text, sizeof(text)), 1) << text;
  EXPECT_EQ(runNopPrograms(), interpreted);
  // Again from the compiled programs.
  EXPECT_EQ(runNopPrograms(), interpreted);
  const zorb_vu_config back = interpreterConfig();
  ASSERT_EQ(zorb_vu_init(&back, text, sizeof(text)), 1) << text;
}

}  // namespace
