/*
 * Turns the raw bytes of an ELF file into lists of sections and segments, then decodes single
 * symbols and relocations on request. `load` fetches the bytes and passes them to `loadBytes`,
 * which stores them and runs `parseHeaders`. The class and byte order found there steer the later
 * reads, through the layout tables and the `read16` to `readWord` helpers. Those helpers check no
 * bounds, so their callers first establish that the record fits. The `data` pointers of sections
 * and segments refer into `bytes_`, so that buffer must stay unchanged once they are set.
 */
#include "frontend/elf_reader.h"

#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "frontend/input_file.h"

namespace {

// e_ident: [7F 'E' 'L' 'F'][class][data][version][osabi]...
constexpr size_t kIdentClass = 4;
constexpr size_t kIdentData = 5;
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kDataLsb = 1;
constexpr uint8_t kDataMsb = 2;

// Sizes of the on-disk records that are read, per class.
struct Layout {
  size_t header;   // Elf32_Ehdr 52, Elf64_Ehdr 64
  size_t section;  // Elf32_Shdr 40, Elf64_Shdr 64
  size_t segment;  // Elf32_Phdr 32, Elf64_Phdr 56
  size_t symbol;   // Elf32_Sym 16, Elf64_Sym 24
  size_t rel;      // Elf32_Rel 8, Elf64_Rel 16 (RELA adds one word)
  size_t word;     // 4 or 8
};
constexpr Layout kLayout32{52, 40, 32, 16, 8, 4};
constexpr Layout kLayout64{64, 64, 56, 24, 16, 8};

const Layout& layoutOf(bool is64) { return is64 ? kLayout64 : kLayout32; }

// [offset, offset + size) lies inside a buffer of `limit` bytes, without
// overflowing.
bool inside(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

}  // namespace

// Drops the buffer together with the section and segment lists, because their `data` pointers
// would dangle if the lists outlived it.
void ElfReader::clear() {
  bytes_.clear();
  loaded_ = false;
  is64_ = false;
  bigEndian_ = false;
  machine_ = 0;
  type_ = 0;
  entry_ = 0;
  sections_.clear();
  segments_.clear();
  programHeaders_ = {};
  sectionHeaders_ = {};
}

bool ElfReader::load(const std::string& path, std::string* error) {
  // Clearing here as well as in `loadBytes` leaves the reader empty even when the file cannot be
  // read and `loadBytes` is never reached.
  clear();
  InputFileBytes file = readInputFile(path, std::numeric_limits<std::uintmax_t>::max());
  if (file.result != InputRead::Read) {
    if (error) {
      if (file.result == InputRead::Special) {
        *error = fmt::format("{}: {}", path, refusalReason(file.result, file.special));
      } else if (file.result == InputRead::ReadError) {
        *error = fmt::format("{}: read error", path);
      } else {
        *error = fmt::format("{}: not a readable file", path);
      }
    }
    return false;
  }
  std::string detail;
  if (!loadBytes(std::vector<uint8_t>(file.bytes.begin(), file.bytes.end()), &detail)) {
    if (error) *error = fmt::format("{}: {}", path, detail);
    return false;
  }
  return true;
}

bool ElfReader::loadBytes(std::vector<uint8_t> bytes, std::string* error) {
  clear();
  // The bytes must be in the member before parsing starts: the read helpers index `bytes_`, and
  // the `data` pointers are taken from it.
  bytes_ = std::move(bytes);
  std::string detail;
  if (!parseHeaders(&detail)) {
    // `parseHeaders` may fail after it has filled some sections or segments, so the partial result
    // is thrown away. The message survives because it is held in `detail`.
    clear();
    if (error) *error = detail;
    return false;
  }
  loaded_ = true;
  return true;
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of `at`
// matters. The bytes 00 08 give 8 in a big-endian file and 0x0800 in a little-endian one. The
// caller must ensure that both bytes exist.
uint16_t ElfReader::read16(size_t at) const {
  const uint8_t* p = bytes_.data() + at;
  return bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t ElfReader::read32(size_t at) const {
  const uint8_t* p = bytes_.data() + at;
  // Each byte is widened before its shift; a plain `uint8_t` would be promoted to signed int, and
  // 0x80 or more shifted by 24 does not fit there.
  if (bigEndian_) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// `read32` already puts each half in the file's byte order, so only the order of the two halves is
// left to choose.
uint64_t ElfReader::read64(size_t at) const {
  const uint64_t first = read32(at);
  const uint64_t second = read32(at + 4);
  return bigEndian_ ? first << 32 | second : second << 32 | first;
}

// A 32-bit word is zero-extended, so a caller that needs a signed value must narrow it again, as
// `relocation` does for the addend.
uint64_t ElfReader::readWord(size_t at) const { return is64_ ? read64(at) : read32(at); }

bool ElfReader::parseHeaders(std::string* error) {
  const uint64_t fileSize = bytes_.size();
  // The 16 bytes cover the whole of e_ident, which keeps the magic, class and data encoding
  // lookups inside the buffer. The size test comes first so that short input is never indexed.
  if (fileSize < 16 || bytes_[0] != 0x7F || bytes_[1] != 'E' || bytes_[2] != 'L' || bytes_[3] != 'F') {
    *error = "not an ELF file (no ELF magic)";
    return false;
  }
  const uint8_t elfClass = bytes_[kIdentClass];
  const uint8_t data = bytes_[kIdentData];
  if (elfClass != kClass32 && elfClass != kClass64) {
    *error = fmt::format("unknown ELF class {} at offset 4", elfClass);
    return false;
  }
  if (data != kDataLsb && data != kDataMsb) {
    *error = fmt::format("unknown ELF data encoding {} at offset 5", data);
    return false;
  }
  // Both flags must be set before the first multi-byte read, since `readWord` picks its width from
  // one and its byte order from the other.
  is64_ = elfClass == kClass64;
  bigEndian_ = data == kDataMsb;
  const Layout& L = layoutOf(is64_);
  if (fileSize < L.header) {
    *error = fmt::format("truncated ELF header ({} of {} bytes)", fileSize, L.header);
    return false;
  }

  // Ehdr after e_ident: type(2) machine(2) version(4) entry(w) phoff(w)
  // shoff(w) flags(4) ehsize(2) phentsize(2) phnum(2) shentsize(2) shnum(2)
  // shstrndx(2).
  const size_t w = L.word;
  type_ = read16(16);
  machine_ = read16(18);
  entry_ = readWord(24);
  const uint64_t phoff = readWord(24 + w);
  const uint64_t shoff = readWord(24 + 2 * w);
  // With 4-byte words this is 24 + 12 + 6 = 42, with 8-byte words 24 + 24 + 6 = 54. The last field
  // read, at `tail` + 8, then ends at 52 or 64, exactly the header size checked above.
  const size_t tail = 24 + 3 * w + 4 + 2;  // e_phentsize
  const uint16_t phentsize = read16(tail);
  const uint16_t phnum = read16(tail + 2);
  const uint16_t shentsize = read16(tail + 4);
  const uint16_t shnum = read16(tail + 6);
  const uint16_t shstrndx = read16(tail + 8);

  if (shoff != 0 && shnum != 0) {
    // Larger entries are accepted, because the loop steps by `shentsize` and reads only the known
    // fields. Smaller ones would let the last entry's fields run past the range checked next.
    if (shentsize < L.section) {
      *error = fmt::format("section header entry size {} is below {}", shentsize, L.section);
      return false;
    }
    // Both factors are 16-bit, so the 64-bit product cannot overflow.
    if (!inside(shoff, uint64_t(shnum) * shentsize, fileSize)) {
      *error =
          fmt::format("section header table at offset 0x{:x} ({} entries) runs past the end of the file", shoff, shnum);
      return false;
    }
    sectionHeaders_ = {shoff, uint64_t(shnum) * shentsize};
    sections_.resize(shnum);
    std::vector<uint32_t> nameOffsets(shnum);
    // The first section that does not fit the file; it is named in the
    // error once the names are known.
    std::optional<uint16_t> outside;
    for (uint16_t i = 0; i < shnum; ++i) {
      const size_t at = size_t(shoff + uint64_t(i) * shentsize);
      ElfSectionHeader& s = sections_[i];
      // Shdr: name(4) type(4) flags(w) addr(w) offset(w) size(w) link(4)
      // info(4) addralign(w) entsize(w)
      nameOffsets[i] = read32(at);
      s.type = read32(at + 4);
      s.flags = readWord(at + 8);
      s.address = readWord(at + 8 + w);
      s.offset = readWord(at + 8 + 2 * w);
      s.size = readWord(at + 8 + 3 * w);
      s.link = read32(at + 8 + 4 * w);
      s.info = read32(at + 12 + 4 * w);
      s.entrySize = readWord(at + 16 + 5 * w);
      // A SHT_NOBITS section takes up no file space, so its size may exceed the file and its
      // offset is not checked.
      if (s.type != kShtNobits && s.size != 0) {
        if (!inside(s.offset, s.size, fileSize)) {
          // The loop carries on after a misfit, since the section that holds the names may come
          // later and is needed for the message. The misfit's `data` stays null.
          if (!outside) outside = i;
          continue;
        }
        s.data = bytes_.data() + s.offset;
      }
    }
    // Names need a second pass because the string table can sit anywhere in the list, and
    // `stringAt` needs its `data` and size filled in. An unusable `shstrndx` just leaves the names
    // empty.
    for (uint16_t i = 0; i < shnum; ++i) sections_[i].name = stringAt(shstrndx, nameOffsets[i]);
    if (outside) {
      const ElfSectionHeader& s = sections_[*outside];
      *error = fmt::format(
          "section {} ({}) at offset 0x{:x} with size 0x{:x} runs past the end of the file "
          "(0x{:x} bytes)",
          *outside, s.name.empty() ? "no name" : s.name, s.offset, s.size, fileSize);
      return false;
    }
  }

  if (phoff != 0 && phnum != 0) {
    if (phentsize < L.segment) {
      *error = fmt::format("program header entry size {} is below {}", phentsize, L.segment);
      return false;
    }
    if (!inside(phoff, uint64_t(phnum) * phentsize, fileSize)) {
      *error =
          fmt::format("program header table at offset 0x{:x} ({} entries) runs past the end of the file", phoff, phnum);
      return false;
    }
    programHeaders_ = {phoff, uint64_t(phnum) * phentsize};
    segments_.resize(phnum);
    // Entries are stepped by the file's own `phentsize`, as with the sections. The two classes are
    // decoded separately because the flags field changes position, not only the word width.
    for (uint16_t i = 0; i < phnum; ++i) {
      const size_t at = size_t(phoff + uint64_t(i) * phentsize);
      ElfSegmentHeader& p = segments_[i];
      p.type = read32(at);
      if (is64_) {
        // Phdr64: type(4) flags(4) offset(8) vaddr(8) paddr(8) filesz(8) memsz(8) align(8)
        p.flags = read32(at + 4);
        p.offset = read64(at + 8);
        p.virtualAddress = read64(at + 16);
        p.fileSize = read64(at + 32);
        p.memorySize = read64(at + 40);
      } else {
        // Phdr32: type offset vaddr paddr filesz memsz flags align, 4 bytes each
        p.offset = read32(at + 4);
        p.virtualAddress = read32(at + 8);
        p.fileSize = read32(at + 16);
        p.memorySize = read32(at + 20);
        p.flags = read32(at + 24);
      }
      // A segment without file bytes, such as one that only reserves zeroed memory, keeps a null
      // `data`, and its offset is not checked.
      if (p.fileSize != 0) {
        if (!inside(p.offset, p.fileSize, fileSize)) {
          *error = fmt::format("segment {} at offset 0x{:x} with file size 0x{:x} runs past the end of the file", i,
                               p.offset, p.fileSize);
          return false;
        }
        p.data = bytes_.data() + p.offset;
      }
    }
  }
  // A file with neither table also gets here and loads with empty lists.
  return true;
}

// A NUL-terminated string at an offset of a section; cut at the section's
// end when the terminator is missing, empty when the section or the offset
// is unusable.
std::string ElfReader::stringAt(uint32_t tableIndex, uint64_t nameOffset, bool* whole) const {
  // Set first so that the early returns below report false too.
  if (whole) *whole = false;
  if (tableIndex >= sections_.size()) return {};
  const ElfSectionHeader& table = sections_[tableIndex];
  if (!table.data || nameOffset >= table.size) return {};
  const char* begin = reinterpret_cast<const char*>(table.data) + nameOffset;
  const char* end = reinterpret_cast<const char*>(table.data) + table.size;
  const char* p = begin;
  while (p != end && *p != '\0') ++p;
  // Stopping at `end` means no terminator was found: a 3-byte table holding NUL, 'a', 'b' read at
  // offset 1 returns "ab" with `whole` false.
  if (whole) *whole = p != end;
  return std::string(begin, p);
}

ElfFileRange ElfReader::headerRange() const { return {0, loaded_ ? layoutOf(is64_).header : 0}; }

size_t ElfReader::symbolSize() const { return layoutOf(is64_).symbol; }

size_t ElfReader::symbolCount(const ElfSectionHeader& table) const {
  // The division drops a trailing partial entry: size 40 with entry size 16 counts 2.
  return table.entrySize == 0 ? 0 : size_t(table.size / table.entrySize);
}

// `table` must come from this reader, because its `data` pointer is turned back into an offset in
// `bytes_`. When the result is false, `out` is left untouched.
bool ElfReader::symbol(const ElfSectionHeader& table, size_t index, ElfSymbolEntry* out) const {
  const Layout& L = layoutOf(is64_);
  if (!table.data || index >= symbolCount(table)) return false;
  const uint64_t entryOffset = uint64_t(index) * table.entrySize;
  // The index test alone is not enough, since the file chooses `entrySize`. With size 16 and entry
  // size 8, index 1 passes it, but a 16-byte symbol at offset 8 would overrun the table.
  if (!inside(entryOffset, L.symbol, table.size)) return false;
  const size_t at = size_t(table.data - bytes_.data() + entryOffset);
  const uint32_t nameOffset = read32(at);
  uint8_t info = 0;
  if (is64_) {
    // Sym64: name(4) info(1) other(1) shndx(2) value(8) size(8)
    info = bytes_[at + 4];
    out->sectionIndex = read16(at + 6);
    out->value = read64(at + 8);
    out->size = read64(at + 16);
  } else {
    // Sym32: name(4) value(4) size(4) info(1) other(1) shndx(2)
    out->value = read32(at + 4);
    out->size = read32(at + 8);
    info = bytes_[at + 12];
    out->sectionIndex = read16(at + 14);
  }
  // One byte holds both values: 0x12 gives bind 1 and type 2.
  out->bind = info >> 4;
  out->type = info & 0xF;
  out->nameOffset = nameOffset;
  out->name = stringAt(table.link, nameOffset, &out->nameInTable);
  return true;
}

size_t ElfReader::relocationCount(const ElfSectionHeader& table) const {
  return table.entrySize == 0 ? 0 : size_t(table.size / table.entrySize);
}

bool ElfReader::relocation(const ElfSectionHeader& table, size_t index, ElfRelocationEntry* out) const {
  const Layout& L = layoutOf(is64_);
  const bool hasAddend = table.type == kShtRela;
  // The section type, not `entrySize`, decides whether an addend is read, so a record needs 8 or
  // 12 bytes in a 32-bit file and 16 or 24 in a 64-bit one.
  const size_t entryBytes = L.rel + (hasAddend ? L.word : 0);
  if (!table.data || index >= relocationCount(table)) return false;
  const uint64_t entryOffset = uint64_t(index) * table.entrySize;
  if (!inside(entryOffset, entryBytes, table.size)) return false;
  const size_t at = size_t(table.data - bytes_.data() + entryOffset);
  // Rel: offset(w) info(w) [addend(w)]
  out->offset = readWord(at);
  const uint64_t info = readWord(at + L.word);
  if (is64_) {
    out->symbolIndex = uint32_t(info >> 32);
    out->type = uint32_t(info & 0xFFFFFFFFu);
  } else {
    // For example, 0x502 splits into symbol 5 and type 2.
    out->symbolIndex = uint32_t(info >> 8);
    out->type = uint32_t(info & 0xFF);
  }
  out->addend = 0;
  if (hasAddend) {
    const uint64_t raw = readWord(at + 2 * L.word);
    // Going through `int32_t` restores the sign that `readWord` lost in a 32-bit file: 0xFFFFFFFC
    // becomes -4 rather than 4294967292.
    out->addend = is64_ ? int64_t(raw) : int64_t(int32_t(uint32_t(raw)));
  }
  return true;
}
