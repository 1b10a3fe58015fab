#pragma once

#include <cstdint>
#include <vector>

#include "records/elf_types.h"

// Answers "which section holds this address" by binary search instead of a
// walk over the section list, with the list's tie rule: where sections
// overlap, the one that comes first in the list wins.
class AddressIndex {
 public:
  // Adds the section at `listIndex` of the list; call build() after the last.
  void add(const Section& section, uint32_t listIndex);
  void build();
  // List index of the first added section holding `address`, or -1.
  int64_t find(uint32_t address) const;

 private:
  struct Interval {
    uint64_t begin, end;  // [begin, end)
    uint32_t listIndex;
  };
  std::vector<Interval> added_;
  // Elementary pieces: from `begin` to the next piece's begin the winner
  // is `listIndex` (-1 for none).
  std::vector<std::pair<uint64_t, int64_t>> pieces_;
};

// The section questions of discovery, each indexed once per run.
class SectionIndex {
 public:
  explicit SectionIndex(const std::vector<Section>& sections);

  const std::vector<Section>& sections() const { return sections_; }
  // First code section (in list order) holding the address.
  const Section* codeSectionAt(uint32_t address) const;
  bool inCode(uint32_t address) const { return codeSectionAt(address) != nullptr; }
  // First section of any kind holding the address.
  const Section* sectionAt(uint32_t address) const;
  // The word at `address` from the first section that is not BSS, has
  // bytes and holds all four bytes; sections named "LOAD..." (built from
  // segments) are tried only after all others.
  bool readDataWord(uint32_t address, uint32_t* value) const;

 private:
  const Section* at(const AddressIndex& index, uint32_t address) const;
  bool readFrom(const AddressIndex& index, bool loadNames, uint32_t address, uint32_t* value) const;

  const std::vector<Section>& sections_;
  AddressIndex code_;
  AddressIndex any_;
  AddressIndex dataNamed_;
  AddressIndex dataLoad_;
};

// Word of a section at a byte offset; false when the section has no bytes
// or the four bytes do not all lie inside it.
inline bool readSectionWord(const Section& s, int64_t offset, uint32_t* value) {
  if (!s.data || offset < 0 || offset + 4 > int64_t(s.size)) return false;
  const uint8_t* p = s.data + offset;
  *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return true;
}

inline bool sectionHolds(const Section& s, uint32_t address) {
  return s.address <= address && uint64_t(address) < uint64_t(s.address) + s.size;
}
