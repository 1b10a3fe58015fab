// The macroblock header codes that VDEC decodes, against the standard's
// tables as typed in mpeg2_code_lists, and the result words VDEC reports.
#include <gtest/gtest.h>

#include <string>

#include "ipu/vlc_header_tables.h"
#include "mpeg2_code_lists.h"

namespace {

using namespace ipu;

using mpeg2codes::Code;

// The 32-bit window that begins with `bits` and goes on with `tail`.
u32 windowOf(const std::string& bits, u32 tail) {
  u32 w = 0;
  for (int i = 0; i < 32; ++i) {
    const u32 b = i < static_cast<int>(bits.size()) ? u32(bits[i] - '0') : (tail >> (31 - i)) & 1;
    w = (w << 1) | b;
  }
  return w;
}
u32 windowOf(const char* text, u32 tail = 0) { return windowOf(mpeg2codes::codeBits(text), tail); }

constexpr u32 kTails[] = {0x00000000u, 0xFFFFFFFFu, 0x3C96A55Au};

TEST(IpuAddressIncrementCodes, EveryCodeGivesLengthAndIncrement) {
  for (const Code& c : mpeg2codes::addressIncrement) {
    const u32 length = static_cast<u32>(mpeg2codes::codeBits(c.bits).size());
    for (u32 tail : kTails) {
      for (bool mpeg1 : {false, true}) {
        const VlcDecoded d = decodeAddressIncrement(windowOf(c.bits, tail), mpeg1);
        EXPECT_EQ(d.result, (length << 16) | u32(c.value)) << c.bits;
        EXPECT_EQ(d.bits, length) << c.bits;
      }
    }
  }
}

TEST(IpuAddressIncrementCodes, EscapeStuffingAndInvalidCodes) {
  const u32 escape = windowOf(mpeg2codes::macroblockEscape.bits);
  const u32 stuffing = windowOf(mpeg2codes::macroblockStuffing.bits);
  struct Case {
    u32 window;
    bool mpeg1;
    u32 result, bits;
  } cases[] = {
      {escape, false, 0xB0023, 11},
      {escape, true, 0xB0023, 11},
      {stuffing, true, 0xB0022, 11},
      {stuffing, false, 0, 0},  // stuffing exists in MPEG-1 only
      {windowOf("0000 0000 000"), false, 0, 0},
      {windowOf("0000 0010 111"), true, 0, 0},
      {windowOf("0000 0001 001"), true, 0, 0},
  };
  for (const Case& c : cases) {
    const VlcDecoded d = decodeAddressIncrement(c.window, c.mpeg1);
    EXPECT_EQ(d.result, c.result) << std::hex << c.window;
    EXPECT_EQ(d.bits, c.bits) << std::hex << c.window;
  }
}

// Every window that begins with no code of Table B-1 gives 0.
TEST(IpuAddressIncrementCodes, WindowsWithoutACodeGiveZero) {
  for (u32 top16 = 0; top16 < 0x10000; ++top16) {
    const u32 w = top16 << 16;
    bool isCode = false;
    for (const Code& c : mpeg2codes::addressIncrement) {
      const std::string bits = mpeg2codes::codeBits(c.bits);
      isCode |= (w >> (32 - bits.size())) == std::stoul(bits, nullptr, 2);
    }
    isCode |= (w >> 21) == 8;  // macroblock_escape
    const VlcDecoded d = decodeAddressIncrement(w, false);
    ASSERT_EQ(d.result != 0, isCode) << std::hex << w;
  }
}

// With frame_pred_frame_dct set (as VDEC sets it) nothing follows the code:
// I and P give the modes alone, P and B frame motion where motion is coded,
// and B carries its code length.
TEST(IpuMacroblockTypeCodes, EveryCodeOfTablesB2ToB4) {
  struct Table {
    const std::vector<Code>* codes;
    int pictureCodingType;
  } tables[] = {
      {&mpeg2codes::macroblockTypeI, 1}, {&mpeg2codes::macroblockTypeP, 2}, {&mpeg2codes::macroblockTypeB, 3}};
  for (const Table& t : tables) {
    for (const Code& c : *t.codes) {
      const u32 length = static_cast<u32>(mpeg2codes::codeBits(c.bits).size());
      u32 expected = u32(c.value);
      if (t.pictureCodingType == 2 && (c.value & kMbMotionForward)) expected |= 0x80;
      if (t.pictureCodingType == 3) expected |= 0x80 | (length << 16);
      for (u32 tail : kTails) {
        const VlcDecoded d = decodeMacroblockType(windowOf(c.bits, tail), t.pictureCodingType, true);
        EXPECT_EQ(d.result, expected) << t.pictureCodingType << " " << c.bits;
        EXPECT_EQ(d.bits, length) << t.pictureCodingType << " " << c.bits;
      }
    }
  }
}

// Without frame_pred_frame_dct the motion type (two bits) and dct_type (one
// bit) follow the code where the standard has them.
TEST(IpuMacroblockTypeCodes, MotionTypeAndDctTypeBits) {
  struct Case {
    const char* bits;
    int pct;
    bool framePred;
    u32 result, taken;
  } cases[] = {
      {"1 1", 1, false, 0x21, 2},          // intra, field DCT
      {"01 0", 1, false, 0x11, 3},         // intra + quant, frame DCT
      {"1 10 1", 2, false, 0xAA, 4},       // MC coded: motion type 2, field DCT
      {"001 01", 2, false, 0x48, 5},       // MC not coded: motion type 1, no dct_type
      {"01 1", 2, false, 0x22, 3},         // no MC, coded: dct_type only
      {"0001 1 0", 2, false, 0x01, 6},     // intra: dct_type, no motion type
      {"10 11", 3, false, 0x200CC, 4},     // interpolated, not coded: motion type 3
      {"11 01 1", 3, false, 0x2006E, 5},   // interpolated coded: motion 1, field DCT
      {"0001 1 1", 3, false, 0x50021, 6},  // intra: dct_type only
      {"10", 3, true, 0x2008C, 2},         // frame prediction: frame motion
      {"00", 1, false, 0, 0},              // invalid I code
      {"0000 00", 2, false, 0, 0},         // invalid P code
      {"0000 00", 3, true, 0, 0},          // invalid B code
      {"1", 4, true, 0x10001, 1},          // D picture
      {"0", 4, true, 0, 1},
      {"1", 0, true, 0, 0},  // no such picture coding type
      {"1", 5, true, 0, 0},
  };
  for (const Case& c : cases) {
    const VlcDecoded d = decodeMacroblockType(windowOf(c.bits), c.pct, c.framePred);
    EXPECT_EQ(d.result, c.result) << c.bits << " pct " << c.pct;
    EXPECT_EQ(d.bits, c.taken) << c.bits << " pct " << c.pct;
  }
}

// motion_code: negative values are their 32-bit two's complement (no
// length); others carry the code length without the sign bit.
TEST(IpuMotionCodes, EveryCodeOfTableB10) {
  for (const Code& c : mpeg2codes::motionCode) {
    const u32 length = static_cast<u32>(mpeg2codes::codeBits(c.bits).size());
    const u32 lengthWithoutSign = c.value == 0 ? 1 : length - 1;
    const u32 expected = c.value < 0 ? static_cast<u32>(c.value) : (lengthWithoutSign << 16) | u32(c.value);
    for (u32 tail : kTails) {
      const VlcDecoded d = decodeMotionCode(windowOf(c.bits, tail));
      EXPECT_EQ(d.result, expected) << c.bits;
      EXPECT_EQ(d.bits, length) << c.bits;
    }
  }
}

// The long motion table in full, as laid out by index (top 10 bits):
// {magnitude - 1, length}; the first twelve windows are not codes.
TEST(IpuMotionCodes, LongTableByIndex) {
  VlcEntry expected[48];
  auto fill = [&](int from, int to, int value, int length) {
    for (int i = from; i <= to; ++i) expected[i] = {static_cast<s8>(value), static_cast<u8>(length)};
  };
  fill(0, 11, 0, 10);
  fill(12, 12, 15, 10);
  fill(13, 13, 14, 10);
  fill(14, 14, 13, 10);
  fill(15, 15, 12, 10);
  fill(16, 16, 11, 10);
  fill(17, 17, 10, 10);
  fill(18, 19, 9, 9);
  fill(20, 21, 8, 9);
  fill(22, 23, 7, 9);
  fill(24, 31, 6, 7);
  fill(32, 39, 5, 7);
  fill(40, 47, 4, 7);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(headerVlcTables.motionCodeLong[i].value, expected[i].value) << i;
    EXPECT_EQ(headerVlcTables.motionCodeLong[i].length, expected[i].length) << i;
  }
}

TEST(IpuMotionCodes, ResultWords) {
  struct Case {
    const char* bits;
    u32 result;
  } cases[] = {
      {"1", 0x10000}, {"010", 0x20001}, {"011", 0xFFFFFFFF}, {"0000 110", 0x60004}, {"0000 111", 0xFFFFFFFC},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeMotionCode(windowOf(c.bits)).result, c.result) << c.bits;
}

TEST(IpuDmvectorCodes, EveryCodeOfTableB11) {
  for (const Code& c : mpeg2codes::dmvector) {
    const u32 length = static_cast<u32>(mpeg2codes::codeBits(c.bits).size());
    const u32 expected = c.value < 0 ? static_cast<u32>(c.value) : (length << 16) | u32(c.value);
    for (u32 tail : kTails) {
      const VlcDecoded d = decodeDmvector(windowOf(c.bits, tail));
      EXPECT_EQ(d.result, expected) << c.bits;
      EXPECT_EQ(d.bits, length) << c.bits;
    }
  }
}

}  // namespace
