#include "r5900/r5900_opcodes.h"

#include <array>

namespace r5900 {
namespace {

using table::kTable;
using table::FN;
using table::OP;

constexpr size_t kRows = std::size(kTable);

// Every row is well formed: the primary opcode is part of the key, the key
// lies within the mask and the match sets no bit outside the mask.
constexpr bool rowsWellFormed() {
  for (const Opcode& o : kTable) {
    if ((o.key & OP) != OP || (o.key & ~o.mask) != 0 || (o.match & ~o.mask) != 0 || o.mnemonic.empty() ||
        o.id == Id::Invalid || o.id == Id::Count) {
      return false;
    }
  }
  return true;
}
static_assert(rowsWellFormed());

// No word matches two rows: two rows overlap exactly when their matches agree
// on every bit that both masks fix.
constexpr bool rowsDisjoint() {
  for (size_t i = 0; i < kRows; ++i) {
    for (size_t j = i + 1; j < kRows; ++j) {
      const Opcode& a = kTable[i];
      const Opcode& b = kTable[j];
      if (((a.match ^ b.match) & a.mask & b.mask) == 0) return false;
    }
  }
  return true;
}
static_assert(rowsDisjoint());

// Every name has a row, and the rows of one name agree on its key fields, so
// a name stands for one set of words whichever of its rows is asked.
constexpr bool namesCovered() {
  // The first row of each name by index (kRows: none yet); an index, not
  // a pointer, since the sanitizers' pointer checks are no constant
  // expressions.
  std::array<size_t, kIdCount> first{};
  first.fill(kRows);
  for (size_t i = 0; i < kRows; ++i) {
    const Opcode& row = kTable[i];
    size_t& seen = first[static_cast<size_t>(row.id)];
    if (seen == kRows) {
      seen = i;
    } else if (kTable[seen].key != row.key || (kTable[seen].match & row.key) != (row.match & row.key)) {
      return false;
    }
  }
  for (size_t id = 1; id < kIdCount; ++id) {
    if (first[id] == kRows) return false;
  }
  return true;
}
static_assert(namesCovered());

// Rows grouped by primary opcode and function field: a row whose key holds
// the function field joins the bucket of its function, any other row every
// bucket of its opcode. Table order is kept inside a bucket.
constexpr size_t kBuckets = 64 * 64;
constexpr size_t bucketOf(uint32_t word) { return ((word >> 26) << 6) | (word & 63); }

constexpr size_t indexSize() {
  size_t n = 0;
  for (const Opcode& row : kTable) n += (row.key & FN) == FN ? 1 : 64;
  return n;
}

struct OpcodeIndex {
  std::array<uint16_t, indexSize()> rows{};
  std::array<uint16_t, kBuckets + 1> begin{};
};

constexpr OpcodeIndex buildIndex() {
  OpcodeIndex index;
  std::array<uint16_t, kBuckets> count{};
  for (const Opcode& row : kTable) {
    const size_t base = bucketOf(row.match) & ~size_t(63);
    if ((row.key & FN) == FN) {
      ++count[bucketOf(row.match)];
    } else {
      for (size_t f = 0; f < 64; ++f) ++count[base + f];
    }
  }
  for (size_t b = 0; b < kBuckets; ++b) index.begin[b + 1] = static_cast<uint16_t>(index.begin[b] + count[b]);
  std::array<uint16_t, kBuckets> next{};
  for (size_t b = 0; b < kBuckets; ++b) next[b] = index.begin[b];
  for (size_t i = 0; i < kRows; ++i) {
    const Opcode& row = kTable[i];
    const size_t base = bucketOf(row.match) & ~size_t(63);
    if ((row.key & FN) == FN) {
      index.rows[next[bucketOf(row.match)]++] = static_cast<uint16_t>(i);
    } else {
      for (size_t f = 0; f < 64; ++f) index.rows[next[base + f]++] = static_cast<uint16_t>(i);
    }
  }
  return index;
}
constexpr OpcodeIndex kIndex = buildIndex();
static_assert(kIndex.begin[kBuckets] == indexSize());

bool isR5900Match(const Opcode& row, uint32_t word) {
  return (row.flags & kNotR5900) == 0 && (word & row.mask) == row.match;
}

}  // namespace

const Opcode* lookup(uint32_t word) {
  const size_t bucket = bucketOf(word);
  for (uint16_t k = kIndex.begin[bucket]; k < kIndex.begin[bucket + 1]; ++k) {
    const Opcode& row = kTable[kIndex.rows[k]];
    if (isR5900Match(row, word)) return &row;
  }
  return nullptr;
}

Identity identify(uint32_t word) {
  const size_t bucket = bucketOf(word);
  const Opcode* named = nullptr;
  for (uint16_t k = kIndex.begin[bucket]; k < kIndex.begin[bucket + 1]; ++k) {
    const Opcode& row = kTable[kIndex.rows[k]];
    if (isR5900Match(row, word)) return {&row, row.id};
    if (!named && row.named(word)) named = &row;
  }
  return {nullptr, named ? named->id : Id::Invalid};
}

OpcodeTable allOpcodes() { return {kTable, kRows}; }

}  // namespace r5900
