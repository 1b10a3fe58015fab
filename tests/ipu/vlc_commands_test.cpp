// VDEC and FDEC through the exports: the result words, what they consume
// (TOP holds the 32 bits after the code), waiting for input, and every code
// of the standard's tables.
#include <string>
#include <vector>

#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "ipu/mpeg_decoder_state.h"
#include "tests/ipu/bit_writer.h"
#include "tests/ipu/ipu_fixture.h"
#include "tests/ipu/mpeg2_code_lists.h"

namespace ipu_test {
namespace {

using namespace ipu;

constexpr u32 kAfter = 0xC0DEF00D;  // the bits that follow every code below

u32 vdecWord(u32 table, u32 fb = 0) { return 3u << 28 | table << 26 | fb; }
constexpr u32 kFdec = 4u << 28;

class IpuVlcCommandTest : public IpuCoreTest {
 protected:
  // Puts `code` followed by kAfter into the input FIFO and runs VDEC.
  u32 vdec(const std::string& code, u32 table, u32 ctrl = 0) {
    host.write32(kCtrl, ctrl);
    const std::vector<uint8_t> q = BitWriter().bits(code.c_str()).value(kAfter, 32).quadwords(0x55);
    host.pushInput(q.data(), static_cast<uint32_t>(q.size() / 16));
    host.clearRecord();
    host.write32(kCmd, vdecWord(table));
    EXPECT_EQ(host.read32(kCtrl) & kCtrlBusy, 0u) << code;
    EXPECT_EQ(host.read64(kCmd) >> 63, 0u);
    EXPECT_EQ(host.read64(kTop) >> 63, 0u);
    EXPECT_EQ(host.ipuInterrupts(), 1);
    return host.read32(kCmd);
  }
  bool ecd() { return (host.read32(kCtrl) & kCtrlEcd) != 0; }
  u32 top() { return host.read32(kTop); }
};

TEST_F(IpuVlcCommandTest, ResultWords) {
  constexpr u32 mp1 = kCtrlMp1;
  auto pct = [](u32 type) { return type << kCtrlPctShift; };
  struct Case {
    const char* code;
    u32 table, ctrl, result;
  } cases[] = {
      {"1", 0, 0, 0x10001},
      {"0000 0001 000", 0, 0, 0xB0023},  // macroblock_escape
      {"0000 0001 111", 0, 0, 0},        // stuffing is MPEG-1 only
      {"0000 0001 111", 0, mp1, 0xB0022},
      {"0000 0011 000", 0, 0, 0xB0021},  // increment 33
      {"1", 2, 0, 0x10000},
      {"010", 2, 0, 0x20001},
      {"011", 2, 0, 0xFFFFFFFF},
      {"0000 110", 2, 0, 0x60004},
      {"0000 111", 2, 0, 0xFFFFFFFC},
      {"11", 3, 0, 0xFFFFFFFF},
      {"10", 3, 0, 0x20001},
      {"0", 3, 0, 0x10000},
      {"10", 1, pct(3), 0x2008C},  // B: interpolated, not coded, frame motion
      {"1", 1, pct(1), 0x01},      // I: no length
      {"01", 1, pct(1), 0x11},
      {"1", 1, 0, 0x01},         // PCT 0 decodes as an I picture
      {"001", 1, pct(2), 0x88},  // P: motion forward, frame motion
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(vdec(c.code, c.table, c.ctrl), c.result) << c.code << " table " << c.table;
    EXPECT_EQ(ecd(), c.result == 0) << c.code;
    // A code that matched was consumed; one that did not left the stream.
    const u32 codeBits = static_cast<u32>(mpeg2codes::codeBits(c.code).size());
    const u64 stream = static_cast<u64>(std::stoul(mpeg2codes::codeBits(c.code), nullptr, 2)) << 32 | kAfter;
    EXPECT_EQ(top(), c.result == 0 ? static_cast<u32>(stream >> codeBits) : kAfter) << c.code;
  }
}

TEST_F(IpuVlcCommandTest, PictureTypeZeroBecomesI) {
  vdec("1", 1, 0);
  EXPECT_EQ(s.decoder.pictureCodingType, 1);
  EXPECT_EQ(s.decoder.framePredFrameDct, 1);
}

TEST_F(IpuVlcCommandTest, DPictureMacroblockTypeLogsEachTime) {
  EXPECT_EQ(vdec("1", 1, 4u << kCtrlPctShift), 0x10001u);
  EXPECT_EQ(top(), kAfter);
  const std::vector<std::string> lines = host.logLines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], " Rare MPEG command! ");
}

// Every code of the standard's tables consumes exactly its bits (sign bit
// included for motion codes).
TEST_F(IpuVlcCommandTest, EveryCodeOfTheHeaderTables) {
  struct Table {
    const std::vector<mpeg2codes::Code>* codes;
    u32 table, ctrl;
  } tables[] = {
      {&mpeg2codes::addressIncrement, 0, 0},
      {&mpeg2codes::macroblockTypeI, 1, 1u << kCtrlPctShift},
      {&mpeg2codes::macroblockTypeP, 1, 2u << kCtrlPctShift},
      {&mpeg2codes::macroblockTypeB, 1, 3u << kCtrlPctShift},
      {&mpeg2codes::motionCode, 2, 0},
      {&mpeg2codes::dmvector, 3, 0},
  };
  for (const Table& t : tables) {
    for (const mpeg2codes::Code& c : *t.codes) {
      SetUp();
      const u32 result = vdec(c.bits, t.table, t.ctrl);
      EXPECT_EQ(top(), kAfter) << c.bits;
      if (t.table == 1) {
        EXPECT_EQ(result & 0x1F, u32(c.value)) << c.bits;  // the modes of Tables B-2 to B-4
      } else {
        EXPECT_EQ(static_cast<s16>(result & 0xFFFF), c.value) << c.bits;
      }
    }
  }
}

// 31 bits left and nothing more in the FIFO: VDEC waits, consuming nothing,
// and goes on when input arrives.
TEST_F(IpuVlcCommandTest, WaitsForInputBeforeTheCode) {
  const std::vector<uint8_t> q = BitWriter().value(0, 97).bits("1").value(kAfter >> 2, 30).quadwords();
  host.write32(kCmd, 0x00000061);  // BCLR with the bit pointer at 97
  host.pushInput(q.data(), 1);
  host.clearRecord();
  host.write32(kCmd, vdecWord(0));
  EXPECT_NE(host.read32(kCtrl) & kCtrlBusy, 0u);
  EXPECT_TRUE(s.flags.waitingForInput);
  EXPECT_EQ(host.read32(kBp) & 0x7F, 97u);
  const std::vector<uint8_t> more = BitWriter().value(kAfter & 3, 2).quadwords();
  host.pushInput(more.data(), 1);
  host.drain();
  EXPECT_EQ(host.read32(kCtrl) & kCtrlBusy, 0u);
  EXPECT_EQ(host.read32(kCmd), 0x10001u);
  EXPECT_EQ(top(), kAfter);
  EXPECT_EQ(host.ipuInterrupts(), 1);
}

// The code decodes, but fewer than 32 bits follow it: VDEC keeps its result
// and loads TOP once input arrives, without decoding again.
TEST_F(IpuVlcCommandTest, WaitsForInputBeforeTop) {
  const std::vector<uint8_t> q = BitWriter().value(0, 96).bits("010").value(kAfter >> 3, 29).quadwords();
  host.write32(kCmd, 0x00000060);
  host.pushInput(q.data(), 1);
  host.write32(kCmd, vdecWord(2));
  EXPECT_NE(host.read32(kCtrl) & kCtrlBusy, 0u);
  EXPECT_EQ(host.read32(kCmd), 0x20001u) << "the result shows while TOP waits";
  const std::vector<uint8_t> more = BitWriter().value(kAfter & 7, 3).bits("1").quadwords();
  host.pushInput(more.data(), 1);
  host.drain();
  EXPECT_EQ(host.read32(kCtrl) & kCtrlBusy, 0u);
  EXPECT_EQ(host.read32(kCmd), 0x20001u);
  EXPECT_EQ(top(), kAfter);
}

TEST_F(IpuVlcCommandTest, FdecShowsTheNextBitsWithoutConsumingThem) {
  const std::vector<uint8_t> q = BitWriter().value(0x3, 4).value(0x12345678, 32).value(0x9A, 8).quadwords();
  host.pushInput(q.data(), 1);
  host.write32(kCmd, kFdec | 4);  // skip 4 bits first
  EXPECT_EQ(host.read32(kCtrl) & kCtrlBusy, 0u);
  EXPECT_EQ(host.read32(kCmd), 0x12345678u);
  EXPECT_EQ(top(), 0x12345678u);
  EXPECT_EQ(host.read32(kBp) & 0x7F, 4u);
  host.write32(kCmd, kFdec | 8);
  EXPECT_EQ(host.read32(kCmd), 0x3456789Au);
}

}  // namespace
}  // namespace ipu_test
