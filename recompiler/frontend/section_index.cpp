/*
 * Flattens overlapping sections into sorted, disjoint pieces, so that an address is looked up by
 * binary search. Sections are added first, then one build makes the pieces that lookups read. Four
 * such indexes cover code, all sections, named data and LOAD data; word reads try the index first
 * and walk the list only when the section found cannot supply the whole word.
 */
#include "frontend/section_index.h"

#include <algorithm>
#include <set>

void AddressIndex::add(const Section& section, uint32_t listIndex) {
  // An empty section would have its closing event sorted before its opening one, and the sweep
  // would erase an entry that is not in the set.
  if (section.size == 0) return;
  // The end is computed in 64 bits, so a section reaching the top of the address space ends at
  // 0x100000000 instead of wrapping to 0.
  added_.push_back({section.address, uint64_t(section.address) + section.size, listIndex});
}

// A sweep over the interval ends keeps the set of open sections; the
// smallest list index among them wins each elementary piece.
void AddressIndex::build() {
  std::vector<std::pair<uint64_t, int64_t>> events;  // (position, +index+1 opens / -(index+1) closes)
  events.reserve(added_.size() * 2);
  for (const Interval& i : added_) {
    // The added 1 gives list index 0 a sign too, which tells opening from closing.
    events.emplace_back(i.begin, int64_t(i.listIndex) + 1);
    events.emplace_back(i.end, -(int64_t(i.listIndex) + 1));
  }
  std::sort(events.begin(), events.end());
  std::multiset<uint32_t> open;
  pieces_.clear();
  for (size_t k = 0; k < events.size();) {
    const uint64_t position = events[k].first;
    for (; k < events.size() && events[k].first == position; ++k) {
      if (events[k].second > 0) {
        open.insert(uint32_t(events[k].second - 1));
      } else {
        open.erase(open.find(uint32_t(-events[k].second - 1)));
      }
    }
    // The winner is taken only after all events at this position. With section 0 at [0x100, 0x200)
    // and section 1 at [0x180, 0x300), the pieces are (0x100, 0), (0x200, 1) and (0x300, -1);
    // 0x180 adds none, as 0 still wins.
    const int64_t winner = open.empty() ? -1 : int64_t(*open.begin());
    if (pieces_.empty() || pieces_.back().second != winner) pieces_.emplace_back(position, winner);
  }
}

int64_t AddressIndex::find(uint32_t address) const {
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), uint64_t(address),
                             [](uint64_t a, const std::pair<uint64_t, int64_t>& p) { return a < p.first; });
  if (it == pieces_.begin()) return -1;
  return std::prev(it)->second;
}

// Keeps a reference to the list and stores positions in it, so the list must outlive this object
// and stay unchanged.
SectionIndex::SectionIndex(const std::vector<Section>& sections) : sections_(sections) {
  for (uint32_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    any_.add(s, i);
    if (s.isCode) code_.add(s, i);
    if (!s.isBss && s.data) {
      if (s.name.compare(0, 4, "LOAD") == 0) {
        dataLoad_.add(s, i);
      } else {
        dataNamed_.add(s, i);
      }
    }
  }
  code_.build();
  any_.build();
  dataNamed_.build();
  dataLoad_.build();
}

const Section* SectionIndex::at(const AddressIndex& index, uint32_t address) const {
  const int64_t i = index.find(address);
  return i < 0 ? nullptr : &sections_[size_t(i)];
}

const Section* SectionIndex::codeSectionAt(uint32_t address) const { return at(code_, address); }

const Section* SectionIndex::sectionAt(uint32_t address) const { return at(any_, address); }

bool SectionIndex::readFrom(const AddressIndex& index, bool loadNames, uint32_t address, uint32_t* value) const {
  const Section* s = at(index, address);
  if (!s) return false;
  if (readSectionWord(*s, int64_t(address) - s->address, value)) return true;
  // The first holder of the address ends before the word does; a later
  // section may still hold all four bytes.
  for (const Section& other : sections_) {
    if (other.isBss || !other.data) continue;
    if ((other.name.compare(0, 4, "LOAD") == 0) != loadNames) continue;
    if (sectionHolds(other, address) && readSectionWord(other, int64_t(address) - other.address, value)) {
      return true;
    }
  }
  return false;
}

bool SectionIndex::readDataWord(uint32_t address, uint32_t* value) const {
  return readFrom(dataNamed_, false, address, value) || readFrom(dataLoad_, true, address, value);
}
