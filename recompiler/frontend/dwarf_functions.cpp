#include "frontend/dwarf_functions.h"

#include <cstdio>
#include <optional>
#include <dwarf.h>
#include <libdwarf.h>

#include "frontend/input_file.h"

namespace {

constexpr Dwarf_Unsigned kMax32 = 0xFFFFFFFFu;

// One open DWARF reader. Every call hands libdwarf an error slot (without
// one it aborts the process on bad input); errors are released at once.
struct DwarfSession {
  Dwarf_Debug dbg = nullptr;
  Dwarf_Error err = nullptr;

  bool ok(int rc) {
    if (rc == DW_DLV_ERROR && err) {
      dwarf_dealloc(dbg, err, DW_DLA_ERROR);
    }
    err = nullptr;
    return rc == DW_DLV_OK;
  }
};

struct Range {
  bool ok = false;
  uint32_t low = 0, high = 0;
};

// DWARF 5 range lists (.debug_rnglists): libdwarf applies the bases and
// gives every entry as absolute [begin, end).
bool readRangeList5(DwarfSession& d, Dwarf_Attribute attr, Dwarf_Half form, Dwarf_Unsigned* lo, Dwarf_Unsigned* hi) {
  Dwarf_Unsigned value = 0;
  if (form == DW_FORM_rnglistx) {
    if (!d.ok(dwarf_formudata(attr, &value, &d.err))) return false;
  } else {
    Dwarf_Off offset = 0;
    if (!d.ok(dwarf_global_formref(attr, &offset, &d.err))) return false;
    value = offset;
  }
  Dwarf_Rnglists_Head head = nullptr;
  Dwarf_Unsigned count = 0, globalOffset = 0;
  if (!d.ok(dwarf_rnglists_get_rle_head(attr, form, value, &head, &count, &globalOffset, &d.err))) return false;
  bool any = false;
  for (Dwarf_Unsigned i = 0; i < count; ++i) {
    unsigned length = 0, code = 0;
    Dwarf_Unsigned raw1 = 0, raw2 = 0, begin = 0, end = 0;
    Dwarf_Bool unavailable = false;
    if (!d.ok(dwarf_get_rnglists_entry_fields_a(head, i, &length, &code, &raw1, &raw2, &unavailable, &begin, &end,
                                                &d.err))) {
      break;
    }
    if (code == DW_RLE_end_of_list) break;
    if (code == DW_RLE_base_address || code == DW_RLE_base_addressx || unavailable) continue;
    if (begin >= end) continue;
    if (!any || begin < *lo) *lo = begin;
    if (!any || end > *hi) *hi = end;
    any = true;
  }
  dwarf_dealloc_rnglists_head(head);
  return any;
}

// DWARF 2..4 range lists (.debug_ranges): entries are relative to the base
// address, which starts as the unit's and is moved by selection entries.
bool readRangeList4(DwarfSession& d, Dwarf_Die die, Dwarf_Attribute attr, Dwarf_Addr base, Dwarf_Unsigned* lo,
                    Dwarf_Unsigned* hi) {
  Dwarf_Off offset = 0;
  if (!d.ok(dwarf_global_formref(attr, &offset, &d.err))) return false;
  Dwarf_Ranges* list = nullptr;
  Dwarf_Signed count = 0;
  Dwarf_Unsigned bytes = 0;
  Dwarf_Off realOffset = 0;
  if (!d.ok(dwarf_get_ranges_b(d.dbg, offset, die, &realOffset, &list, &count, &bytes, &d.err))) return false;
  bool any = false;
  for (Dwarf_Signed i = 0; i < count; ++i) {
    const Dwarf_Ranges& r = list[i];
    if (r.dwr_type == DW_RANGES_END) break;
    if (r.dwr_type == DW_RANGES_ADDRESS_SELECTION) {
      base = r.dwr_addr2;
      continue;
    }
    const Dwarf_Unsigned begin = base + r.dwr_addr1, end = base + r.dwr_addr2;
    if (begin >= end) continue;
    if (!any || begin < *lo) *lo = begin;
    if (!any || end > *hi) *hi = end;
    any = true;
  }
  dwarf_ranges_dealloc(d.dbg, list, count);
  return any;
}

Range getSubprogramRange(DwarfSession& d, Dwarf_Die die, Dwarf_Addr unitBase) {
  Range out;
  Dwarf_Addr low = 0;
  // Only entries with a low address count; one with nothing but a range
  // list (code split into parts) is left to the code scans.
  if (!d.ok(dwarf_lowpc(die, &low, &d.err))) return out;

  Dwarf_Addr high = 0;
  Dwarf_Half form = 0;
  enum Dwarf_Form_Class formClass = DW_FORM_CLASS_UNKNOWN;
  if (d.ok(dwarf_highpc_b(die, &high, &form, &formClass, &d.err))) {
    if (formClass == DW_FORM_CLASS_CONSTANT) high += low;
    if (low > kMax32 || high > kMax32 || low >= high) return out;
    return {true, uint32_t(low), uint32_t(high)};
  }

  Dwarf_Attribute ranges = nullptr;
  if (!d.ok(dwarf_attr(die, DW_AT_ranges, &ranges, &d.err))) {
    if (low > kMax32) return out;
    return {true, uint32_t(low), uint32_t(low + 4)};
  }
  Dwarf_Half version = 0, offsetSize = 0, rangesForm = 0;
  Dwarf_Unsigned lo = 0, hi = 0;
  bool any = false;
  if (d.ok(dwarf_whatform(ranges, &rangesForm, &d.err)) && d.ok(dwarf_get_version_of_die(die, &version, &offsetSize))) {
    any = (version >= 5 || rangesForm == DW_FORM_rnglistx) ? readRangeList5(d, ranges, rangesForm, &lo, &hi)
                                                           : readRangeList4(d, die, ranges, unitBase, &lo, &hi);
  }
  dwarf_dealloc(d.dbg, ranges, DW_DLA_ATTR);
  if (!any || lo > kMax32 || hi > kMax32 || lo >= hi) return out;
  return {true, uint32_t(lo), uint32_t(hi)};
}

// Strings that libdwarf returns point into its own copy of the sections and
// are not released by the caller.
std::string ownName(DwarfSession& d, Dwarf_Die die) {
  for (Dwarf_Half attribute : {Dwarf_Half(DW_AT_linkage_name), Dwarf_Half(DW_AT_MIPS_linkage_name)}) {
    Dwarf_Attribute attr = nullptr;
    if (!d.ok(dwarf_attr(die, attribute, &attr, &d.err))) continue;
    char* text = nullptr;
    const bool have = d.ok(dwarf_formstring(attr, &text, &d.err)) && text;
    std::string name = have ? std::string(text) : std::string();
    dwarf_dealloc(d.dbg, attr, DW_DLA_ATTR);
    if (have) return name;
  }
  char* text = nullptr;
  if (d.ok(dwarf_diename(die, &text, &d.err)) && text) return text;
  return {};
}

// The DIE that `attribute` of `die` refers to, or null.
Dwarf_Die referencedDie(DwarfSession& d, Dwarf_Die die, Dwarf_Half attribute) {
  Dwarf_Attribute attr = nullptr;
  if (!d.ok(dwarf_attr(die, attribute, &attr, &d.err))) return nullptr;
  Dwarf_Off offset = 0;
  Dwarf_Die target = nullptr;
  if (d.ok(dwarf_global_formref(attr, &offset, &d.err))) {
    if (!d.ok(dwarf_offdie_b(d.dbg, offset, true, &target, &d.err))) target = nullptr;
  }
  dwarf_dealloc(d.dbg, attr, DW_DLA_ATTR);
  return target;
}

// The subprogram's linkage name, else its name. A definition outside its
// class or namespace (and a concrete copy of an inlined function) carries
// neither itself but refers to the declaration that does; that reference
// is followed a few steps.
std::string getSubprogramName(DwarfSession& d, Dwarf_Die die) {
  std::string name = ownName(d, die);
  Dwarf_Die current = die;
  for (int hop = 0; hop < 4 && name.empty(); ++hop) {
    Dwarf_Die next = referencedDie(d, current, DW_AT_specification);
    if (!next) next = referencedDie(d, current, DW_AT_abstract_origin);
    if (current != die) dwarf_dealloc(d.dbg, current, DW_DLA_DIE);
    current = next;
    if (!current) break;
    name = ownName(d, current);
  }
  if (current && current != die) dwarf_dealloc(d.dbg, current, DW_DLA_DIE);
  return name;
}

void handleSubprogram(DwarfSession& d, Dwarf_Die die, Dwarf_Addr unitBase, const SectionIndex& sections,
                      std::vector<Function>& functions) {
  const Range range = getSubprogramRange(d, die, unitBase);
  if (!range.ok || !sections.inCode(range.low)) return;
  Function f;
  f.name = getSubprogramName(d, die);
  if (f.name.empty()) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "sub_%08X", range.low);
    f.name = buffer;
  }
  f.start = range.low;
  f.end = range.high;
  functions.push_back(std::move(f));
}

// Entries are stored in tree order, so a next sibling always lies after the
// entry it is reached from. A damaged sibling link can point back instead;
// given a link to its own entry the library's sibling step never returns,
// and it follows the same links when it skips a subtree. So every link is
// checked before the library follows it. Answers the entry's offset when
// its link points back or cannot be read.
std::optional<Dwarf_Off> backwardSiblingLink(DwarfSession& d, Dwarf_Die die) {
  Dwarf_Attribute attr = nullptr;
  if (!d.ok(dwarf_attr(die, DW_AT_sibling, &attr, &d.err))) return std::nullopt;
  Dwarf_Off target = 0;
  Dwarf_Off own = 0;
  const bool read = d.ok(dwarf_global_formref(attr, &target, &d.err));
  d.ok(dwarf_dieoffset(die, &own, &d.err));
  dwarf_dealloc(d.dbg, attr, DW_DLA_ATTR);
  if (read && target > own) return std::nullopt;
  return own;
}

// Walks a unit's DIE and its descendants. The nesting is kept on an
// explicit stack so that deeply nested (or damaged) input cannot exhaust
// the call stack. Every DIE is released once its subtree is done. A sibling
// link that points back ends the walk of the whole unit, since skipping
// any enclosing entry would follow it again; the offset of that entry is
// answered.
std::optional<Dwarf_Off> walkDwarfDies(DwarfSession& d, Dwarf_Die unit, Dwarf_Addr unitBase,
                                       const SectionIndex& sections, std::vector<Function>& functions) {
  struct Level {
    Dwarf_Die die;
    bool childrenDone;
  };
  std::vector<Level> stack{{unit, false}};
  while (!stack.empty()) {
    Level& top = stack.back();
    if (!top.childrenDone) {
      top.childrenDone = true;
      Dwarf_Half tag = 0;
      if (d.ok(dwarf_tag(top.die, &tag, &d.err)) && tag == DW_TAG_subprogram) {
        handleSubprogram(d, top.die, unitBase, sections, functions);
      }
      Dwarf_Die child = nullptr;
      if (d.ok(dwarf_child(top.die, &child, &d.err))) stack.push_back({child, false});
      continue;
    }
    // The unit's own entry has no siblings: its walk is done.
    if (stack.size() == 1) break;
    if (const std::optional<Dwarf_Off> damaged = backwardSiblingLink(d, top.die)) {
      for (const Level& level : stack) dwarf_dealloc(d.dbg, level.die, DW_DLA_DIE);
      return damaged;
    }
    Dwarf_Die sibling = nullptr;
    const bool more = d.ok(dwarf_siblingof_b(d.dbg, top.die, true, &sibling, &d.err));
    dwarf_dealloc(d.dbg, top.die, DW_DLA_DIE);
    if (more) {
      top = {sibling, false};
    } else {
      stack.pop_back();
    }
  }
  for (const Level& level : stack) dwarf_dealloc(d.dbg, level.die, DW_DLA_DIE);
  return std::nullopt;
}

// The unit headers of .debug_rnglists and .debug_loclists hold together:
//   [unit_length 4 (or 0xFFFFFFFF + 8)][version 2 = 5][address_size 1]
//   [segment_selector_size 1][offset_entry_count 4][offsets...]
// libdwarf reads every one of these headers as soon as it meets the first
// unit and does not survive all damaged ones, so a file whose headers do
// not add up is not handed to it.
bool listHeadersHold(const ElfSectionHeader& section) {
  if (!section.data) return true;
  const uint8_t* p = section.data;
  const uint64_t size = section.size;
  auto u32 = [&](uint64_t at) {
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
  };
  uint64_t at = 0;
  while (at < size) {
    if (size - at < 4) return false;
    uint64_t length = u32(at);
    uint64_t offsetSize = 4;
    at += 4;
    if (length == 0xFFFFFFFFu) {
      if (size - at < 8) return false;
      length = u32(at) | uint64_t(u32(at + 4)) << 32;
      offsetSize = 8;
      at += 8;
    } else if (length >= 0xFFFFFFF0u) {
      return false;
    }
    if (length > size - at || length < 8) return false;
    const uint32_t version = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8;
    const uint8_t addressSize = p[at + 2], segmentSize = p[at + 3];
    const uint64_t offsetCount = u32(at + 4);
    if (version != 5 || (addressSize != 4 && addressSize != 8) || segmentSize != 0) return false;
    if (offsetCount > (length - 8) / offsetSize) return false;
    at += length;
  }
  return true;
}

}  // namespace

bool hasDwarfSections(const ElfReader& reader) {
  for (const ElfSectionHeader& s : reader.sections()) {
    if (s.name.compare(0, 7, ".debug_") == 0 || s.name.compare(0, 8, ".zdebug_") == 0) return true;
  }
  return false;
}

std::vector<std::string> collectDwarfFunctions(const std::string& path, const ElfReader& reader,
                                               const SectionIndex& sections, std::vector<Function>& functions) {
  std::vector<std::string> damage;
  const bool relocatable = reader.type() == kElfTypeRelocatable;
  for (const ElfSectionHeader& s : reader.sections()) {
    if ((s.name == ".debug_rnglists" || s.name == ".debug_loclists") && !listHeadersHold(s)) return damage;
  }
  const OpenedInput input = openInputFile(path);
  if (input.result != InputOpen::Opened) return damage;
  const int fd = input.descriptor;
  DwarfSession d;
  // libdwarf keeps this switch for the whole process and reads it while
  // it loads sections; it is put back once the reader is set up.
  const int applied = dwarf_set_reloc_application(relocatable ? 1 : 0);
  const int rc = dwarf_init_b(fd, DW_DLC_READ, DW_GROUPNUMBER_BASE, nullptr, nullptr, &d.dbg, &d.err);
  if (rc != DW_DLV_OK) {
    dwarf_set_reloc_application(applied);
    if (rc == DW_DLV_ERROR && d.err) dwarf_dealloc(nullptr, d.err, DW_DLA_ERROR);
    closeInputFile(fd);
    return damage;
  }
  for (;;) {
    Dwarf_Unsigned headerLength = 0, typeOffset = 0, nextHeader = 0;
    Dwarf_Half version = 0, addressSize = 0, lengthSize = 0, extensionSize = 0, unitType = 0;
    Dwarf_Off abbrevOffset = 0;
    Dwarf_Sig8 signature{};
    if (!d.ok(dwarf_next_cu_header_d(d.dbg, true, &headerLength, &version, &abbrevOffset, &addressSize, &lengthSize,
                                     &extensionSize, &signature, &typeOffset, &nextHeader, &unitType, &d.err))) {
      break;
    }
    Dwarf_Die unit = nullptr;
    if (!d.ok(dwarf_siblingof_b(d.dbg, nullptr, true, &unit, &d.err))) continue;
    Dwarf_Addr unitBase = 0;
    if (!d.ok(dwarf_lowpc(unit, &unitBase, &d.err))) unitBase = 0;
    if (const std::optional<Dwarf_Off> damaged = walkDwarfDies(d, unit, unitBase, sections, functions)) {
      char offset[24];
      std::snprintf(offset, sizeof offset, "0x%llx", static_cast<unsigned long long>(*damaged));
      damage.push_back(path + ": the DWARF entry at .debug_info offset " + offset +
                       " has a sibling link that points back; the rest of its unit is not read");
    }
  }
  dwarf_set_reloc_application(applied);
  Dwarf_Error finishError = nullptr;  // the handle is gone with it; nothing left to release
  dwarf_finish(d.dbg, &finishError);
  closeInputFile(fd);
  return damage;
}
