// Lays out code tables for one-window lookups at compile time.
//
// A table is indexed by the next indexBits stream bits minus a base. A code
// of length L <= indexBits fills every entry whose index begins with it. A
// longer code whose first indexBits bits land in the table either reserves
// that entry (the lookup goes on in another table there) or, where the
// decoder rejects every other window with that prefix before the lookup,
// fills it with its full length. The fill reports rows that overlap, meet a
// written entry or reach into the table only in part, and returns how many
// entries it wrote, so that a static_assert on the count stops the build on
// any typing error in a code list.
#pragma once

#include <array>
#include <cstddef>

#include "common/types.h"

namespace ipu {

struct CodeRow {
  u8 length;       // code bits (without a sign bit that may follow)
  u16 code;        // the code, right-aligned
  int first;       // payload, by table: value, or run
  int second = 0;  // level where a table has one
};

enum class LongCodes { Reserve, FillPrefix };

// Returns the number of entries written, or -1 on a conflict.
template <typename Entry, std::size_t N, std::size_t R, typename Make>
constexpr int fillCodeTable(Entry (&table)[N], int indexBits, int base, const std::array<CodeRow, R>& rows, Make make,
                            LongCodes longCodes = LongCodes::Reserve) {
  constexpr int kSize = static_cast<int>(N);
  enum Mark : u8 { Free, Written, Reserved };
  Mark marks[N] = {};
  int count = 0;
  for (const CodeRow& row : rows) {
    if (row.length > indexBits) {
      const int slot = (row.code >> (row.length - indexBits)) - base;
      if (slot < 0 || slot >= kSize) continue;
      if (marks[slot] == Written) return -1;
      if (longCodes == LongCodes::FillPrefix) {
        if (marks[slot] != Free) return -1;
        table[slot] = make(row);
        ++count;
        marks[slot] = Written;
      } else {
        marks[slot] = Reserved;
      }
      continue;
    }
    const int span = 1 << (indexBits - row.length);
    const int start = (row.code << (indexBits - row.length)) - base;
    if (start + span <= 0 || start >= kSize) continue;
    if (start < 0 || start + span > kSize) return -1;
    for (int i = start; i < start + span; ++i) {
      if (marks[i] != Free) return -1;
      marks[i] = Written;
      table[i] = make(row);
      ++count;
    }
  }
  return count;
}

template <std::size_t A, std::size_t B>
constexpr std::array<CodeRow, A + B> joinCodeRows(const std::array<CodeRow, A>& a, const std::array<CodeRow, B>& b) {
  std::array<CodeRow, A + B> out{};
  for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

}  // namespace ipu
