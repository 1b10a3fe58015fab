// What trnsp's fuzz targets share: a file that lives in memory but has a
// path (the readers under test open paths), a small ELF32 writer for the
// images the targets build around their input, and the check that aborts
// on a broken promise so that libFuzzer keeps the input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

[[noreturn]] void broken(const std::string& what);
inline void check(bool ok, const std::string& what) {
  if (!ok) broken(what);
}

// A memfd with a /proc/self/fd path; its whole content is replaced by set.
class MemoryFile {
 public:
  explicit MemoryFile(const char* name);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void set(std::string_view bytes);
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// One section of a little-endian MIPS ELF32 image. `link` and `info` name
// other sections of the same list (empty: index 0).
struct ElfSectionSpec {
  std::string name;
  uint32_t type = 1;  // SHT_PROGBITS
  uint32_t flags = 0;
  uint32_t address = 0;
  std::string bytes;        // the file bytes (none for SHT_NOBITS)
  uint32_t nobitsSize = 0;  // the size of an SHT_NOBITS section
  std::string link, info;
  uint32_t entrySize = 0;
};

constexpr uint32_t kShfWrite = 1, kShfAlloc = 2, kShfExec = 4;

// Header, the sections' bytes, ".shstrtab" and the section headers.
std::string buildElf32(const std::vector<ElfSectionSpec>& sections, uint32_t entry, uint16_t type = 2);

// Little-endian fields for hand-built tables.
void put16(std::string& out, uint16_t value);
void put32(std::string& out, uint32_t value);

// An Elf32_Sym: name offset, value, size, info, section index.
std::string elfSymbol(uint32_t name, uint32_t value, uint32_t size, uint8_t info, uint16_t section);

}  // namespace fuzz
