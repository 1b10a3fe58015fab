/*
 * Builds two lookup tables at compile time from one list of codes, and checks by their entry
 * counts that they cover each window except nine zero bits. A code shorter than its table's index
 * fills one entry for each value of the bits after it, so a lookup needs no search.
 */
#include "ipu/coded_block_pattern.h"

#include "ipu/vlc_table_builder.h"

namespace ipu {

namespace {

// Table B-9 for 4:2:0: {length, code, pattern}.
constexpr std::array<CodeRow, 64> kCbpCodes = {{
    {3, 0b111, 60},       {4, 0b1101, 4},       {4, 0b1100, 8},       {4, 0b1011, 16},      {4, 0b1010, 32},
    {5, 0b10011, 12},     {5, 0b10010, 48},     {5, 0b10001, 20},     {5, 0b10000, 40},     {5, 0b01111, 28},
    {5, 0b01110, 44},     {5, 0b01101, 52},     {5, 0b01100, 56},     {5, 0b01011, 1},      {5, 0b01010, 61},
    {5, 0b01001, 2},      {5, 0b01000, 62},     {6, 0b001111, 24},    {6, 0b001110, 36},    {6, 0b001101, 3},
    {6, 0b001100, 63},    {7, 0b0010111, 5},    {7, 0b0010110, 9},    {7, 0b0010101, 17},   {7, 0b0010100, 33},
    {7, 0b0010011, 6},    {7, 0b0010010, 10},   {7, 0b0010001, 18},   {7, 0b0010000, 34},   {8, 0b00011111, 7},
    {8, 0b00011110, 11},  {8, 0b00011101, 19},  {8, 0b00011100, 35},  {8, 0b00011011, 13},  {8, 0b00011010, 49},
    {8, 0b00011001, 21},  {8, 0b00011000, 41},  {8, 0b00010111, 14},  {8, 0b00010110, 50},  {8, 0b00010101, 22},
    {8, 0b00010100, 42},  {8, 0b00010011, 15},  {8, 0b00010010, 51},  {8, 0b00010001, 23},  {8, 0b00010000, 43},
    {8, 0b00001111, 25},  {8, 0b00001110, 37},  {8, 0b00001101, 26},  {8, 0b00001100, 38},  {8, 0b00001011, 29},
    {8, 0b00001010, 45},  {8, 0b00001001, 53},  {8, 0b00001000, 57},  {8, 0b00000111, 30},  {8, 0b00000110, 46},
    {8, 0b00000101, 54},  {8, 0b00000100, 58},  {9, 0b000000111, 31}, {9, 0b000000110, 47}, {9, 0b000000101, 55},
    {9, 0b000000100, 59}, {9, 0b000000011, 27}, {9, 0b000000010, 39}, {9, 0b000000001, 0},
}};

constexpr CbpEntry makeEntry(const CodeRow& row) { return {static_cast<u8>(row.first), row.length}; }

struct Built {
  CbpTables tables;
  int shortCount, longCount;
};

constexpr Built build() {
  // The zero start matters: no code reaches long9[0], so that entry stays pattern 0 with length 0.
  Built b{};
  // The 16 is the first window the table holds: code 111 covers windows 112 to 127, stored at 96
  // to 111.
  b.shortCount = fillCodeTable(b.tables.short7, 7, 16, kCbpCodes, makeEntry);
  b.longCount = fillCodeTable(b.tables.long9, 9, 0, kCbpCodes, makeEntry);
  return b;
}
constexpr Built kBuilt = build();
// Every 7-bit window from 0010000 on holds a code of up to 7 bits; the
// 9-bit table holds everything else but its entry 0.
static_assert(kBuilt.shortCount == 112, "coded_block_pattern: short table");
// The 28 eight-bit codes take two entries each and the 7 nine-bit codes one: 56 + 7 = 63.
static_assert(kBuilt.longCount == 63, "coded_block_pattern: long table");

}  // namespace

const CbpTables cbpTables = kBuilt.tables;

}  // namespace ipu
