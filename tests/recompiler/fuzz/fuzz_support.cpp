/*
 * Gives the fuzz targets a way to report a broken promise, a file that lives in memory, and a
 * writer for 32-bit little-endian ELF images. A target builds or receives bytes, puts them in a
 * MemoryFile with set(), and passes path() to code that expects a file name. The ELF writer
 * collects section bytes and names first, because the header needs the offsets that result.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void broken(const std::string& what) {
  std::fprintf(stderr, "broken: %s\n", what.c_str());
  // Aborting ends the process with a signal, which the fuzzer records as a crash along with the
  // input.
  std::abort();
}

MemoryFile::MemoryFile(const char* name) {
  fd_ = memfd_create(name, MFD_CLOEXEC);
  if (fd_ < 0) broken("memfd_create failed");
  // The file has no name in a directory; this path reaches it through the open descriptor, so it
  // works as long as the object lives.
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { close(fd_); }

void MemoryFile::set(std::string_view bytes) {
  // Emptied first, or a shorter input would keep the tail of the longer one before it.
  if (ftruncate(fd_, 0) != 0) broken("ftruncate failed");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n <= 0) broken("pwrite failed");
    // pwrite() may take fewer bytes than asked, so the loop goes on from what was written.
    done += size_t(n);
  }
}

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void put16(std::string& out, uint16_t value) {
  out.push_back(char(value & 0xFF));
  out.push_back(char(value >> 8));
}

void put32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(char((value >> shift) & 0xFF));
}

// The fields add up to 16 bytes, the entry size a 32-bit symbol table has to state.
std::string elfSymbol(uint32_t name, uint32_t value, uint32_t size, uint8_t info, uint16_t section) {
  std::string out;
  put32(out, name);
  put32(out, value);
  put32(out, size);
  out.push_back(char(info));
  out.push_back(0);
  put16(out, section);
  return out;
}

std::string buildElf32(const std::vector<ElfSectionSpec>& sections, uint32_t entry, uint16_t type) {
  constexpr uint32_t kHeaderSize = 52, kSectionHeaderSize = 40, kShtNobits = 8, kShtStrtab = 3;
  auto indexOf = [&](const std::string& name) -> uint32_t {
    if (name.empty()) return 0;
    // Numbers are one higher than positions in the list because header 0 is the null section. The
    // first match wins if a name is repeated.
    for (size_t i = 0; i < sections.size(); ++i)
      if (sections[i].name == name) return uint32_t(i + 1);
    return 0;
  };

  // Layout: [Ehdr][section bytes, 4-aligned each][.shstrtab][Shdr x n]
  std::string body;
  // The leading NUL makes name offset 0 the empty name, which the null section uses.
  std::string names(1, '\0');
  std::vector<uint32_t> offsets, nameOffsets;
  for (const ElfSectionSpec& s : sections) {
    while (body.size() % 4) body.push_back(0);
    // After a first section of 5 bytes at offset 52, padding brings the body to 8 and the next
    // section starts at 60.
    offsets.push_back(kHeaderSize + uint32_t(body.size()));
    if (s.type != kShtNobits) body += s.bytes;
    nameOffsets.push_back(uint32_t(names.size()));
    names += s.name;
    names.push_back(0);
  }
  const uint32_t shstrNameOffset = uint32_t(names.size());
  // The table holds its own name too, so this must come before its size is taken.
  names += ".shstrtab";
  names.push_back(0);
  const uint32_t shstrOffset = kHeaderSize + uint32_t(body.size());
  body += names;
  while (body.size() % 4) body.push_back(0);
  const uint32_t shoff = kHeaderSize + uint32_t(body.size());
  // Two more than the caller's list, for the null section and .shstrtab. Three sections give 5
  // headers, with .shstrtab at index 4.
  const uint16_t shnum = uint16_t(sections.size() + 2);

  // The literal is split because the E of ELF is a hex digit and would otherwise be read as part
  // of the \x7f escape.
  std::string out(
      "\x7f"
      "ELF\x01\x01\x01",
      7);
  out.resize(16, '\0');
  put16(out, type);
  put16(out, 8);  // EM_MIPS
  put32(out, 1);
  put32(out, entry);
  put32(out, 0);  // no program headers
  put32(out, shoff);
  put32(out, 0x20924001);  // the R5900's e_flags
  put16(out, kHeaderSize);
  put16(out, 32);
  put16(out, 0);
  put16(out, kSectionHeaderSize);
  put16(out, shnum);
  put16(out, uint16_t(shnum - 1));
  out += body;

  auto header = [&](uint32_t name, uint32_t shType, uint32_t flags, uint32_t address, uint32_t offset, uint32_t size,
                    uint32_t link, uint32_t info, uint32_t entrySize) {
    // Ten words make the 40 bytes of one section header; the constant 4 is the alignment.
    for (uint32_t field : {name, shType, flags, address, offset, size, link, info, 4u, entrySize}) put32(out, field);
  };
  header(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (size_t i = 0; i < sections.size(); ++i) {
    const ElfSectionSpec& s = sections[i];
    const uint32_t size = s.type == kShtNobits ? s.nobitsSize : uint32_t(s.bytes.size());
    header(nameOffsets[i], s.type, s.flags, s.address, offsets[i], size, indexOf(s.link), indexOf(s.info), s.entrySize);
  }
  header(shstrNameOffset, kShtStrtab, 0, 0, shstrOffset, uint32_t(names.size()), 0, 0, 0);
  return out;
}

}  // namespace fuzz
