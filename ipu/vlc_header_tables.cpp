/*
 * Builds the lookup tables for macroblock header codes at compile time and decodes one code from a
 * 32-bit window. The decoders leave the stream alone and return the result word with the number of
 * bits to take. They reject windows that have no code before they index a table, and some tables
 * rely on this because their index is shorter than their longest code. Changing a table's width or
 * first index therefore means changing its decoder as well.
 */
#include "ipu/vlc_header_tables.h"

#include <array>

#include "ipu/vlc_table_builder.h"

namespace ipu {

namespace {

// macroblock_address_increment: {length, code, increment - 1}.
// Code tables laid out as the standard prints them: rows grouped by code length, columns aligned.
// clang-format off
constexpr auto kAddressIncrement = std::to_array<CodeRow>({
    {1, 0b1, 0},               {3, 0b011, 1},             {3, 0b010, 2},
    {4, 0b0011, 3},            {4, 0b0010, 4},            {5, 0b00011, 5},
    {5, 0b00010, 6},           {7, 0b0000111, 7},         {7, 0b0000110, 8},
    {8, 0b00001011, 9},        {8, 0b00001010, 10},       {8, 0b00001001, 11},
    {8, 0b00001000, 12},       {8, 0b00000111, 13},       {8, 0b00000110, 14},
    {10, 0b0000010111, 15},    {10, 0b0000010110, 16},    {10, 0b0000010101, 17},
    {10, 0b0000010100, 18},    {10, 0b0000010011, 19},    {10, 0b0000010010, 20},
    {11, 0b00000100011, 21},   {11, 0b00000100010, 22},   {11, 0b00000100001, 23},
    {11, 0b00000100000, 24},   {11, 0b00000011111, 25},   {11, 0b00000011110, 26},
    {11, 0b00000011101, 27},   {11, 0b00000011100, 28},   {11, 0b00000011011, 29},
    {11, 0b00000011010, 30},   {11, 0b00000011001, 31},   {11, 0b00000011000, 32},
});

// macroblock_type as modes: {length, code, modes}.
constexpr auto kMacroblockTypeI = std::to_array<CodeRow>({
    {1, 0b1, kMbIntra},
    {2, 0b01, kMbQuant | kMbIntra},
});
constexpr auto kMacroblockTypeP = std::to_array<CodeRow>({
    {1, 0b1, kMbMotionForward | kMbPattern},
    {2, 0b01, kMbPattern},
    {3, 0b001, kMbMotionForward},
    {5, 0b00011, kMbIntra},
    {5, 0b00010, kMbQuant | kMbMotionForward | kMbPattern},
    {5, 0b00001, kMbQuant | kMbPattern},
    {6, 0b000001, kMbQuant | kMbIntra},
});
constexpr u32 kInterpolated = kMbMotionForward | kMbMotionBackward;
constexpr auto kMacroblockTypeB = std::to_array<CodeRow>({
    {2, 0b10, kInterpolated},
    {2, 0b11, kInterpolated | kMbPattern},
    {3, 0b010, kMbMotionBackward},
    {3, 0b011, kMbMotionBackward | kMbPattern},
    {4, 0b0010, kMbMotionForward},
    {4, 0b0011, kMbMotionForward | kMbPattern},
    {5, 0b00011, kMbIntra},
    {5, 0b00010, kMbQuant | kInterpolated | kMbPattern},
    {6, 0b000011, kMbQuant | kMbMotionForward | kMbPattern},
    {6, 0b000010, kMbQuant | kMbMotionBackward | kMbPattern},
    {6, 0b000001, kMbQuant | kMbIntra},
});

// motion_code magnitudes 1-16 without the sign bit: {length, code,
// magnitude - 1}; the short table's codes, then the long table's.
constexpr auto kMotionCodeShort = std::to_array<CodeRow>({
    {2, 0b01, 0}, {3, 0b001, 1}, {4, 0b0001, 2}, {6, 0b000011, 3},
});
constexpr auto kMotionCodeLong = std::to_array<CodeRow>({
    {7, 0b0000101, 4},        {7, 0b0000100, 5},        {7, 0b0000011, 6},
    {9, 0b000001011, 7},      {9, 0b000001010, 8},      {9, 0b000001001, 9},
    {10, 0b0000010001, 10},   {10, 0b0000010000, 11},   {10, 0b0000001111, 12},
    {10, 0b0000001110, 13},   {10, 0b0000001101, 14},   {10, 0b0000001100, 15},
});
// The windows 0000 0000, 0000 0001 and 0000 0010 lead no motion_code; their
// entries decode as magnitude 1 with length 10 (the second field).
constexpr auto kMotionCodeLongAll = joinCodeRows(kMotionCodeLong, std::to_array<CodeRow>({
    {8, 0b00000000, 0, 10}, {8, 0b00000001, 0, 10}, {8, 0b00000010, 0, 10},
}));

// dmvector: {length, code, value}.
constexpr auto kDmvector = std::to_array<CodeRow>({
    {1, 0b0, 0}, {2, 0b10, 1}, {2, 0b11, -1},
});

// The second field, where set, is the length the entry reports.
// clang-format on
constexpr auto kMakeEntry = [](const CodeRow& r) {
  // The value must be signed for the dmvector -1. In most rows the second field is 0, and the
  // entry reports the code's own length.
  return VlcEntry{static_cast<s8>(r.first), static_cast<u8>(r.second ? r.second : r.length)};
};

struct Built {
  HeaderVlcTables tables{};
  int counts[8];
};

// Where a table's index is shorter than a code, the decoder has rejected
// every other window with the code's prefix (00 for I, 000000 for P and B;
// only 000011 reaches entry 0 of the short motion table), so the code fills
// its prefix's entry.
constexpr Built build() {
  Built b{};
  HeaderVlcTables& t = b.tables;
  int* n = b.counts;
  constexpr auto fill = LongCodes::FillPrefix;
  // Increments 1 to 7 have codes of at most 5 bits, the smallest being 00010, so index 2 becomes
  // entry 0.
  n[0] = fillCodeTable(t.addressIncrementShort, 5, 2, kAddressIncrement, kMakeEntry);
  // The 11-bit indices 24 to 127 hold the remaining codes; 128 and above begin with 0001 or more
  // and belong to the short table.
  n[1] = fillCodeTable(t.addressIncrementLong, 11, 24, kAddressIncrement, kMakeEntry);
  // The 2-bit code 01 is longer than this 1-bit index, so it fills entry 0 and reports length 2.
  n[2] = fillCodeTable(t.macroblockTypeI, 1, 0, kMacroblockTypeI, kMakeEntry, fill);
  n[3] = fillCodeTable(t.macroblockTypeP, 5, 0, kMacroblockTypeP, kMakeEntry, fill);
  // A 6-bit index holds the longest B code in full, so no prefix filling is needed.
  n[4] = fillCodeTable(t.macroblockTypeB, 6, 0, kMacroblockTypeB, kMakeEntry);
  n[5] = fillCodeTable(t.motionCodeShort, 4, 0, kMotionCodeShort, kMakeEntry, fill);
  // Indices 0 to 47 end just below 000011, which the short table holds. The three filler rows take
  // entries 0 to 11.
  n[6] = fillCodeTable(t.motionCodeLong, 10, 0, kMotionCodeLongAll, kMakeEntry);
  n[7] = fillCodeTable(t.dmvector, 2, 0, kDmvector, kMakeEntry);
  return b;
}
constexpr Built kBuilt = build();
static_assert(kBuilt.counts[0] == 30 && kBuilt.counts[1] == 104);
static_assert(kBuilt.counts[2] == 2 && kBuilt.counts[3] == 32);
static_assert(kBuilt.counts[4] == 63);  // entry 0 (six zero bits) is never reached
static_assert(kBuilt.counts[5] == 8 && kBuilt.counts[6] == 48 && kBuilt.counts[7] == 4);

// Position 0 is the next stream bit, bit 31 of the window, so the count of bits already taken is
// also the position of the next field.
inline u32 bit(u32 window, u32 position) { return (window >> (31 - position)) & 1; }
inline u32 bits2(u32 window, u32 position) { return (window >> (30 - position)) & 3; }

}  // namespace

const HeaderVlcTables headerVlcTables = kBuilt.tables;

VlcDecoded decodeAddressIncrement(u32 c, bool mpeg1) {
  const HeaderVlcTables& t = headerVlcTables;
  const u32 h = c >> 16;
  const VlcEntry* e = nullptr;
  if (h >= 0x1000) {
    // For a window that starts with 011, the top 5 bits are 12 to 15, so entries 10 to 13 give
    // value 1 and length 3, and the result is 0x30002.
    e = &t.addressIncrementShort[(c >> 27) - 2];
  } else if (h >= 0x0300) {
    e = &t.addressIncrementLong[(c >> 21) - 24];
  } else {
    const u32 top11 = c >> 21;
    // Both special results keep the usual layout, length 11 in the upper half, with values 35 and
    // 34 that lie above the largest increment, 33.
    if (top11 == 8) return {0xB0023, 11};            // macroblock_escape
    if (top11 == 15 && mpeg1) return {0xB0022, 11};  // macroblock_stuffing
    return {0, 0};
  }
  return {(u32(e->length) << 16) | u32(e->value + 1), e->length};
}

VlcDecoded decodeMacroblockType(u32 c, int pictureCodingType, bool framePredFrameDct) {
  const HeaderVlcTables& t = headerVlcTables;
  switch (pictureCodingType) {
    case 1: {
      // Entry 0 stands for both 00 and 01, so 00, which is no code, has to be turned away here.
      if (c < 0x40000000) return {0, 0};
      const VlcEntry& e = t.macroblockTypeI[c >> 31];
      u32 modes = u32(e.value);
      u32 taken = e.length;
      // The bit after the code is dct_type; shifted by 5 it becomes kMbFieldDct, and the increment
      // adds it to the bits taken.
      if (!framePredFrameDct) modes |= bit(c, taken++) << 5;
      return {modes, taken};
    }
    case 2: {
      if (c < 0x04000000) return {0, 0};
      const VlcEntry& e = t.macroblockTypeP[c >> 27];
      u32 modes = u32(e.value);
      u32 taken = e.length;
      if (framePredFrameDct) {
        return {(modes & kMbMotionForward) ? modes | 0x80 : modes, taken};
      }
      // The motion type comes before dct_type in the stream, so these two steps must stay in this
      // order. A macroblock without forward motion has no motion type bits.
      if (modes & kMbMotionForward) {
        modes |= bits2(c, taken) << 6;
        taken += 2;
      }
      if (modes & (kMbIntra | kMbPattern)) modes |= bit(c, taken++) << 5;
      return {modes, taken};
    }
    case 3: {
      if (c < 0x04000000) return {0, 0};
      const VlcEntry& e = t.macroblockTypeB[c >> 26];
      u32 modes = u32(e.value);
      // Kept apart from taken, because the result reports the length of the code alone while the
      // caller must also skip the motion type and dct_type bits.
      const u32 length = e.length;
      u32 taken = length;
      // The code 10, for example, has modes 0x0C and gives 0x2008C.
      if (framePredFrameDct) return {(length << 16) | modes | 0x80, taken};
      if (!(modes & kMbIntra)) {
        modes |= bits2(c, taken) << 6;
        taken += 2;
      }
      if (modes & (kMbIntra | kMbPattern)) modes |= bit(c, taken++) << 5;
      return {(length << 16) | modes, taken};
    }
    case 4:  // D picture: one bit, intra when set
      return {(c >> 31) ? 0x10001u : 0u, 1};
    default: return {0, 0};
  }
}

VlcDecoded decodeMotionCode(u32 c) {
  const HeaderVlcTables& t = headerVlcTables;
  // A single 1 bit is motion code 0, which has no sign bit.
  if (c >> 31) return {0x10000, 1};
  const u32 h = c >> 16;
  // The short table serves windows with a bit set in the top four, and those starting with 000011,
  // the one code there that is longer than its index.
  const bool shortCode = (h & 0xF000) != 0 || (h & 0xFC00) == 0x0C00;
  const VlcEntry& e = shortCode ? t.motionCodeShort[c >> 28] : t.motionCodeLong[c >> 22];
  const s32 magnitude = e.value + 1;
  const bool negative = bit(c, e.length) != 0;
  const s32 value = negative ? -magnitude : magnitude;
  // The extra bit taken is the sign. Bits 0010 give 0x30002; bits 0011 give -2, or 0xFFFFFFFE,
  // whose upper bits are already ones and hide the length.
  return {static_cast<u32>(value) | (u32(e.length) << 16), u32(e.length) + 1};
}

VlcDecoded decodeDmvector(u32 c) {
  // Two bits cover all the codes, so every window matches: 0 gives 0x10000, 10 gives 0x20001 and
  // 11 gives 0xFFFFFFFF.
  const VlcEntry& e = headerVlcTables.dmvector[c >> 30];
  return {static_cast<u32>(s32(e.value)) | (u32(e.length) << 16), e.length};
}

}  // namespace ipu
