#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A small, bounds-checked reader of ELF files of either class (32/64 bit)
// and either byte order. It keeps the whole file in memory; the data
// pointers it hands out point into that copy and stay valid while the
// reader lives (it can be neither copied nor moved).
//
// Every offset and count that comes from the file is checked against the
// file size when the file is loaded, so a truncated or damaged file fails
// `load` instead of being read out of bounds.

constexpr uint16_t kElfMachineMips = 8;
constexpr uint16_t kElfTypeRelocatable = 1;

constexpr uint16_t kElfTypeExecutable = 2;

constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtStrtab = 3;
constexpr uint32_t kShtRela = 4;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShtRel = 9;
constexpr uint32_t kShtDynsym = 11;

constexpr uint64_t kShfWrite = 1;
constexpr uint64_t kShfAlloc = 2;
constexpr uint64_t kShfExecinstr = 4;

constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPfX = 1;
constexpr uint32_t kPfW = 2;
constexpr uint32_t kPfR = 4;

struct ElfSectionHeader {
  std::string name;  // from the section-name string table; empty when it has none
  uint32_t type = 0;
  uint64_t flags = 0;
  uint64_t address = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
  uint32_t info = 0;
  uint64_t entrySize = 0;
  // The section's file bytes (size bytes); null when the size is 0 or the
  // section is SHT_NOBITS.
  const uint8_t* data = nullptr;
};

struct ElfSegmentHeader {
  uint32_t type = 0;
  uint32_t flags = 0;
  uint64_t offset = 0;
  uint64_t virtualAddress = 0;
  uint64_t fileSize = 0;
  uint64_t memorySize = 0;
  const uint8_t* data = nullptr;  // fileSize bytes; null when fileSize is 0
};

struct ElfSymbolEntry {
  std::string name;         // empty when the string table or the name offset is unusable
  uint32_t nameOffset = 0;  // st_name
  // False when the name does not lie in the string table: its offset is
  // past the table, or no NUL ends it before the table does (`name` then
  // holds what the table has of it).
  bool nameInTable = true;
  uint64_t value = 0;
  uint64_t size = 0;
  uint8_t bind = 0;  // st_info >> 4
  uint8_t type = 0;  // st_info & 0xF
  uint16_t sectionIndex = 0;
};

// A stretch of the file: offset and size in bytes (size 0: none).
struct ElfFileRange {
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct ElfRelocationEntry {
  uint64_t offset = 0;
  uint32_t symbolIndex = 0;  // ELF32: r_info >> 8; ELF64: r_info >> 32
  uint32_t type = 0;         // ELF32: r_info & 0xFF; ELF64: r_info & 0xFFFFFFFF
  int64_t addend = 0;        // 0 for SHT_REL entries
};

class ElfReader {
 public:
  ElfReader() = default;
  ElfReader(const ElfReader&) = delete;
  ElfReader& operator=(const ElfReader&) = delete;

  // Reads the file and its headers. On failure the reader is empty again and
  // `error` (when given) says what was wrong and where.
  bool load(const std::string& path, std::string* error);
  bool loadBytes(std::vector<uint8_t> bytes, std::string* error);

  bool loaded() const { return loaded_; }
  bool is64() const { return is64_; }
  bool isBigEndian() const { return bigEndian_; }
  uint16_t machine() const { return machine_; }
  uint16_t type() const { return type_; }  // e_type: 1 relocatable, 2 executable, ...
  uint64_t entry() const { return entry_; }

  // In header order, section 0 included. Empty when the file has no section
  // header table.
  const std::vector<ElfSectionHeader>& sections() const { return sections_; }
  const std::vector<ElfSegmentHeader>& segments() const { return segments_; }
  // Where the file's own headers lie: the ELF header, and the program and
  // section header tables (size 0 when the file has none).
  ElfFileRange headerRange() const;
  ElfFileRange programHeaderTable() const { return programHeaders_; }
  ElfFileRange sectionHeaderTable() const { return sectionHeaders_; }
  // The bytes of one symbol table entry in this file's class: 16 or 24.
  size_t symbolSize() const;

  // Symbol tables: size / entrySize entries (none when entrySize is 0). The
  // name comes from the section the table links to.
  size_t symbolCount(const ElfSectionHeader& table) const;
  bool symbol(const ElfSectionHeader& table, size_t index, ElfSymbolEntry* out) const;

  // SHT_REL and SHT_RELA tables, counted the same way.
  size_t relocationCount(const ElfSectionHeader& table) const;
  bool relocation(const ElfSectionHeader& table, size_t index, ElfRelocationEntry* out) const;

 private:
  void clear();
  bool parseHeaders(std::string* error);
  uint16_t read16(size_t at) const;
  uint32_t read32(size_t at) const;
  uint64_t read64(size_t at) const;
  uint64_t readWord(size_t at) const;  // 4 or 8 bytes by class
  // The NUL-terminated string at an offset of a section; `whole` (when
  // given) tells whether the string lies in the section, terminator
  // included.
  std::string stringAt(uint32_t tableIndex, uint64_t nameOffset, bool* whole = nullptr) const;

  std::vector<uint8_t> bytes_;
  bool loaded_ = false;
  bool is64_ = false;
  bool bigEndian_ = false;
  uint16_t machine_ = 0;
  uint16_t type_ = 0;
  uint64_t entry_ = 0;
  std::vector<ElfSectionHeader> sections_;
  std::vector<ElfSegmentHeader> segments_;
  ElfFileRange programHeaders_;
  ElfFileRange sectionHeaders_;
};
