/*
 * Expands short lists of codes, at compile time, into the directly indexed tables that
 * lookupDcSize and lookupDct read. Each sub-table is filled from a list with an index width and a
 * first index, and a code shorter than that width covers all the entries that begin with it. The
 * number of entries filled is kept beside the tables and checked by static_assert, so a row that
 * is lost stops the build. The finished tables are then copied into the two exported constants.
 */
#include "ipu/vlc_block_tables.h"

#include <array>

#include "ipu/vlc_table_builder.h"

namespace ipu {

namespace {

// dct_dc_size: {length, code, size}.
// Code tables laid out as the standard prints them: four rows a line, columns aligned.
// clang-format off
constexpr auto kLumaDcSize = std::to_array<CodeRow>({
    {3, 0b100, 0},        {2, 0b00, 1},          {2, 0b01, 2},         {3, 0b101, 3},
    {3, 0b110, 4},        {4, 0b1110, 5},        {5, 0b11110, 6},      {6, 0b111110, 7},
    {7, 0b1111110, 8},    {8, 0b11111110, 9},    {9, 0b111111110, 10}, {9, 0b111111111, 11},
});
constexpr auto kChromaDcSize = std::to_array<CodeRow>({
    {2, 0b00, 0},           {2, 0b01, 1},           {2, 0b10, 2},          {3, 0b110, 3},
    {4, 0b1110, 4},         {5, 0b11110, 5},        {6, 0b111110, 6},      {7, 0b1111110, 7},
    {8, 0b11111110, 8},     {9, 0b111111110, 9},    {10, 0b1111111110, 10}, {10, 0b1111111111, 11},
});
// clang-format on

constexpr auto kMakeDcSize = [](const CodeRow& r) { return DcSizeEntry{static_cast<u8>(r.first), r.length}; };

// Carries the fill counts along with the tables, so that the assertions below can check them
// during compilation.
struct BuiltDcSize {
  DcSizeTables tables{};
  int lumaShort, lumaLong, chromaShort, chromaLong;
};

constexpr BuiltDcSize buildDcSize() {
  // The empty braces zero the tables and counts; entry 31 of the short tables keeps that zero,
  // since no code of five bits or fewer is 11111.
  BuiltDcSize b{};
  // The two numbers are the index width and the index of entry 0, and must agree with the shift
  // and subtraction in lookupDcSize. The 3-bit code 100, for example, fills entries 16 to 19, its
  // two free bits taking each value.
  b.lumaShort = fillCodeTable(b.tables.lumaShort, 5, 0, kLumaDcSize, kMakeDcSize);
  // Windows that start with 11111 have top 9 bits from 0x1F0 to 0x1FF, hence 16 entries. The codes
  // of 6, 7, 8, 9 and 9 bits fill 8 + 4 + 2 + 1 + 1 of them.
  b.lumaLong = fillCodeTable(b.tables.lumaLong, 9, 0x1F0, kLumaDcSize, kMakeDcSize);
  b.chromaShort = fillCodeTable(b.tables.chromaShort, 5, 0, kChromaDcSize, kMakeDcSize);
  // Chroma codes reach 10 bits, one more than luma, so the same prefix 11111 spans 32 entries from
  // 0x3E0 on.
  b.chromaLong = fillCodeTable(b.tables.chromaLong, 10, 0x3E0, kChromaDcSize, kMakeDcSize);
  return b;
}
constexpr BuiltDcSize kDcSize = buildDcSize();
// Entry 31 of each short table (five one bits) leads to the long table and
// stays empty; the long tables are full.
static_assert(kDcSize.lumaShort == 31 && kDcSize.chromaShort == 31);
static_assert(kDcSize.lumaLong == 16 && kDcSize.chromaLong == 32);

// DCT coefficients: {length without sign, code, run, level}.
constexpr u8 EOB = kDctEndOfBlock;
// Both markers sit in the run field above 31, the largest run in the lists, so the run alone tells
// them from a coefficient.
constexpr u8 ESC = kDctEscape;

// Table B-14 codes of at most 10 bits, except its two codes for run 0,
// level 1 and end of block, which depend on the position in the block.
// Code tables laid out as the standard prints them: rows grouped by code length, columns aligned.
// clang-format off
constexpr auto kB14Short = std::to_array<CodeRow>({
    {3, 0b011, 1, 1},         {4, 0b0100, 0, 2},        {4, 0b0101, 2, 1},
    {5, 0b00101, 0, 3},       {5, 0b00111, 3, 1},       {5, 0b00110, 4, 1},
    {6, 0b000110, 1, 2},      {6, 0b000111, 5, 1},      {6, 0b000101, 6, 1},
    {6, 0b000100, 7, 1},      {7, 0b0000110, 0, 4},     {7, 0b0000100, 2, 2},
    {7, 0b0000111, 8, 1},     {7, 0b0000101, 9, 1},     {6, 0b000001, ESC, 0},
    {8, 0b00100110, 0, 5},    {8, 0b00100001, 0, 6},    {8, 0b00100101, 1, 3},
    {8, 0b00100100, 3, 2},    {8, 0b00100111, 10, 1},   {8, 0b00100011, 11, 1},
    {8, 0b00100010, 12, 1},   {8, 0b00100000, 13, 1},   {10, 0b0000001010, 0, 7},
    {10, 0b0000001100, 1, 4}, {10, 0b0000001011, 2, 3}, {10, 0b0000001111, 4, 2},
    {10, 0b0000001001, 5, 2}, {10, 0b0000001110, 14, 1}, {10, 0b0000001101, 15, 1},
    {10, 0b0000001000, 16, 1},
});
// A block that is coded at all has a first coefficient, so end of block cannot occur here and a
// single 1 bit is enough for run 0, level 1. It fills the eight entries for top bits 1000 to 1111.
constexpr auto kB14FirstCoefficient = joinCodeRows(kB14Short, std::to_array<CodeRow>({{1, 0b1, 0, 1}}));
// From the second coefficient on, end of block is possible, so the leading 1 needs a second bit to
// choose: 10 ends the block, 11 is run 0, level 1. Each fills four entries.
constexpr auto kB14LaterCoefficient =
    joinCodeRows(kB14Short, std::to_array<CodeRow>({{2, 0b10, EOB, 0}, {2, 0b11, 0, 1}}));

// Table B-15 codes of at most 10 bits.
constexpr auto kB15Short = std::to_array<CodeRow>({
    {4, 0b0110, EOB, 0},      {2, 0b10, 0, 1},          {3, 0b010, 1, 1},
    {3, 0b110, 0, 2},         {5, 0b00101, 2, 1},       {4, 0b0111, 0, 3},
    {5, 0b00111, 3, 1},       {6, 0b000110, 4, 1},      {5, 0b00110, 1, 2},
    {6, 0b000111, 5, 1},      {7, 0b0000110, 6, 1},     {7, 0b0000100, 7, 1},
    {5, 0b11100, 0, 4},       {7, 0b0000111, 2, 2},     {7, 0b0000101, 8, 1},
    {7, 0b1111000, 9, 1},     {6, 0b000001, ESC, 0},    {5, 0b11101, 0, 5},
    {6, 0b000101, 0, 6},      {7, 0b1111001, 1, 3},     {8, 0b00100110, 3, 2},
    {7, 0b1111010, 10, 1},    {8, 0b00100001, 11, 1},   {8, 0b00100101, 12, 1},
    {8, 0b00100100, 13, 1},   {6, 0b000100, 0, 7},      {8, 0b00100111, 1, 4},
    {8, 0b11111100, 2, 3},    {8, 0b11111101, 4, 2},    {9, 0b000000100, 5, 2},
    {9, 0b000000101, 14, 1},  {9, 0b000000111, 15, 1},  {10, 0b0000001101, 16, 1},
    {7, 0b1111011, 0, 8},     {7, 0b1111100, 0, 9},     {8, 0b00100011, 0, 10},
    {8, 0b00100010, 0, 11},   {8, 0b00100000, 1, 5},    {10, 0b0000001100, 2, 4},
    {8, 0b11111010, 0, 12},   {8, 0b11111011, 0, 13},   {8, 0b11111110, 0, 14},
    {8, 0b11111111, 0, 15},
});

// Codes of 12 to 16 bits, the same in both tables (Table B-15 leaves six of
// the 12-bit codes unused; they decode as in Table B-14).
constexpr auto kLong = std::to_array<CodeRow>({
    // 12 bits: 0000 0001 xxxx
    {12, 0b000000011101, 0, 8},   {12, 0b000000011000, 0, 9},   {12, 0b000000010011, 0, 10},
    {12, 0b000000010000, 0, 11},  {12, 0b000000011011, 1, 5},   {12, 0b000000010100, 2, 4},
    {12, 0b000000011100, 3, 3},   {12, 0b000000010010, 4, 3},   {12, 0b000000011110, 6, 2},
    {12, 0b000000010101, 7, 2},   {12, 0b000000010001, 8, 2},   {12, 0b000000011111, 17, 1},
    {12, 0b000000011010, 18, 1},  {12, 0b000000011001, 19, 1},  {12, 0b000000010111, 20, 1},
    {12, 0b000000010110, 21, 1},
    // 13 bits: 0000 0000 1xxxx
    {13, 0b0000000011010, 0, 12}, {13, 0b0000000011001, 0, 13}, {13, 0b0000000011000, 0, 14},
    {13, 0b0000000010111, 0, 15}, {13, 0b0000000010110, 1, 6},  {13, 0b0000000010101, 1, 7},
    {13, 0b0000000010100, 2, 5},  {13, 0b0000000010011, 3, 4},  {13, 0b0000000010010, 5, 3},
    {13, 0b0000000010001, 9, 2},  {13, 0b0000000010000, 10, 2}, {13, 0b0000000011111, 22, 1},
    {13, 0b0000000011110, 23, 1}, {13, 0b0000000011101, 24, 1}, {13, 0b0000000011100, 25, 1},
    {13, 0b0000000011011, 26, 1},
    // 14 bits: 0000 0000 01xx xx, run 0, levels 16-31
    {14, 0b00000000011111, 0, 16}, {14, 0b00000000011110, 0, 17}, {14, 0b00000000011101, 0, 18},
    {14, 0b00000000011100, 0, 19}, {14, 0b00000000011011, 0, 20}, {14, 0b00000000011010, 0, 21},
    {14, 0b00000000011001, 0, 22}, {14, 0b00000000011000, 0, 23}, {14, 0b00000000010111, 0, 24},
    {14, 0b00000000010110, 0, 25}, {14, 0b00000000010101, 0, 26}, {14, 0b00000000010100, 0, 27},
    {14, 0b00000000010011, 0, 28}, {14, 0b00000000010010, 0, 29}, {14, 0b00000000010001, 0, 30},
    {14, 0b00000000010000, 0, 31},
    // 15 bits: 0000 0000 001x xxx
    {15, 0b000000000011000, 0, 32}, {15, 0b000000000010111, 0, 33}, {15, 0b000000000010110, 0, 34},
    {15, 0b000000000010101, 0, 35}, {15, 0b000000000010100, 0, 36}, {15, 0b000000000010011, 0, 37},
    {15, 0b000000000010010, 0, 38}, {15, 0b000000000010001, 0, 39}, {15, 0b000000000010000, 0, 40},
    {15, 0b000000000011111, 1, 8},  {15, 0b000000000011110, 1, 9},  {15, 0b000000000011101, 1, 10},
    {15, 0b000000000011100, 1, 11}, {15, 0b000000000011011, 1, 12}, {15, 0b000000000011010, 1, 13},
    {15, 0b000000000011001, 1, 14},
    // 16 bits: 0000 0000 0001 xxxx
    {16, 0b0000000000010011, 1, 15}, {16, 0b0000000000010010, 1, 16}, {16, 0b0000000000010001, 1, 17},
    {16, 0b0000000000010000, 1, 18}, {16, 0b0000000000010100, 6, 3},  {16, 0b0000000000011010, 11, 2},
    {16, 0b0000000000011001, 12, 2}, {16, 0b0000000000011000, 13, 2}, {16, 0b0000000000010111, 14, 2},
    {16, 0b0000000000010110, 15, 2}, {16, 0b0000000000010101, 16, 2}, {16, 0b0000000000011111, 27, 1},
    {16, 0b0000000000011110, 28, 1}, {16, 0b0000000000011101, 29, 1}, {16, 0b0000000000011100, 30, 1},
    {16, 0b0000000000011011, 31, 1},
});
// clang-format on

constexpr auto kMakeDct = [](const CodeRow& r) {
  // The row has its length first, the entry has it last; for the markers, first is EOB or ESC and
  // second is 0.
  return DctEntry{static_cast<u8>(r.first), static_cast<u8>(r.second), r.length};
};

struct BuiltDct {
  DctTables tables{};
  // One count per sub-table, in the storage order of DctTables.
  int counts[11];
};

// The same list serves several sub-tables, each taking just the codes that fall within its index
// range. Width and first index repeat the shifts and subtractions of lookupDct, so a change to
// either side needs the same change in the other.
constexpr BuiltDct buildDct() {
  BuiltDct b{};
  DctTables& t = b.tables;
  int* n = b.counts;
  // Top 4 bits from 0100 to 1111 give 12 entries. The code 011 has one free bit and lands on
  // indices 6 and 7, which are entries 2 and 3.
  n[0] = fillCodeTable(t.b14First, 4, 4, kB14FirstCoefficient, kMakeDct);
  n[1] = fillCodeTable(t.b14Next, 4, 4, kB14LaterCoefficient, kMakeDct);
  // The B-14 table stops at top byte 0x3F, because windows from 0x4000 on go to the two
  // position-dependent tables above. Escape, 000001, covers top bytes 4 to 7 and so entries 0 to
  // 3.
  n[2] = fillCodeTable(t.b14Bits8, 8, 4, kB14Short, kMakeDct);
  // B-15 does not depend on the position in the block, so one table covers top bytes 0x04 to 0xFF.
  n[3] = fillCodeTable(t.b15Bits8, 8, 4, kB15Short, kMakeDct);
  n[4] = fillCodeTable(t.b14Bits10, 10, 8, kB14Short, kMakeDct);
  // The three 9-bit codes of B-15 fill two entries each and the two 10-bit codes one each, which
  // makes eight.
  n[5] = fillCodeTable(t.b15Bits10, 10, 8, kB15Short, kMakeDct);
  // The codes of each length from 12 to 16 have the form 1xxxx after their leading zeros, so their
  // values run from 16 to 31. Each of these five sub-tables therefore holds the codes of exactly
  // its own length, one entry per code.
  n[6] = fillCodeTable(t.bits12, 12, 16, kLong, kMakeDct);
  n[7] = fillCodeTable(t.bits13, 13, 16, kLong, kMakeDct);
  n[8] = fillCodeTable(t.bits14, 14, 16, kLong, kMakeDct);
  n[9] = fillCodeTable(t.bits15, 15, 16, kLong, kMakeDct);
  n[10] = fillCodeTable(t.bits16, 16, 16, kLong, kMakeDct);
  return b;
}
constexpr BuiltDct kDct = buildDct();
// Every entry of every sub-table is written exactly once.
static_assert(kDct.counts[0] == 12 && kDct.counts[1] == 12);
// Top bytes 0x04 to 0x3F are 60 values, and 0x04 to 0xFF are 252.
static_assert(kDct.counts[2] == 60 && kDct.counts[3] == 252);
static_assert(kDct.counts[4] == 8 && kDct.counts[5] == 8);
static_assert(kDct.counts[6] == 16 && kDct.counts[7] == 16 && kDct.counts[8] == 16 && kDct.counts[9] == 16 &&
              kDct.counts[10] == 16);

}  // namespace

// The header's extern declaration gives these constants external linkage. Their initialisers are
// constant expressions, so the tables are ready before any dynamic initialisation runs.
const DcSizeTables dcSizeTables = kDcSize.tables;
const DctTables dctTables = kDct.tables;

}  // namespace ipu
