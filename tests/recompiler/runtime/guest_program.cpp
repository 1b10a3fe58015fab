/*
 * Puts an ELF program into guest memory and runs it to its exit. The loader reads the whole file,
 * checks the header, then copies each loadable segment and hands back the entry address, which the
 * caller passes on to the runner together with a function lookup. The runner sets up stack pointer
 * and program counter, and turns the exit exception into a plain return value.
 */
#include "guest_program.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// ELF32 header and program header fields, read at their offsets.
//   header: e_ident[16] e_type@16 e_machine@18 e_entry@24 e_phoff@28
//           e_phentsize@42 e_phnum@44
//   program header: p_type@0 p_offset@4 p_vaddr@8 p_filesz@16 p_memsz@20
constexpr uint32_t kPtLoad = 1;
constexpr uint16_t kMachineMips = 8;
// The stack starts below the top of RAM, clear of the program's segments.
constexpr uint32_t kStackTop = PS2Runtime::kRdramSize - 0x1000u;

// There is no bounds check, so callers must make sure that four bytes exist at this offset. The
// top byte is widened to unsigned before the shift, since as an int a byte of 0x80 or more would
// reach the sign bit.
uint32_t read32(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t read16(const std::vector<uint8_t>& b, std::size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

}  // namespace

// On failure the entry is left unset, but segments handled before the bad one are already in guest
// memory.
bool loadGuestElf(const std::string& path, PS2Runtime& runtime, uint32_t* entry, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size test must come first: 52 bytes is the ELF32 header, and the later tests index into
  // it. The magic is split in two literals because "\x7fE" would read E as another hex digit.
  if (file.size() < 52 ||
      std::memcmp(file.data(),
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      file[4] != 1 || file[5] != 1 || read16(file, 18) != kMachineMips) {
    *error = path + " is not a 32-bit little-endian MIPS ELF";
    return false;
  }
  const uint32_t phoff = read32(file, 28);
  const uint16_t phentsize = read16(file, 42), phnum = read16(file, 44);
  for (uint32_t i = 0; i < phnum; ++i) {
    // Computed in 64 bits so that a large table offset cannot wrap round and pass the range check.
    const uint64_t at = uint64_t(phoff) + uint64_t(i) * phentsize;
    if (phentsize < 32 || at + 32 > file.size()) {
      *error = path + ": program header " + std::to_string(i) + " lies outside the file";
      return false;
    }
    if (read32(file, at) != kPtLoad) continue;
    const uint32_t offset = read32(file, at + 4), vaddr = read32(file, at + 8);
    const uint32_t filesz = read32(file, at + 16), memsz = read32(file, at + 20);
    // The first test also keeps memsz - filesz, used below as a length, from wrapping.
    if (filesz > memsz || uint64_t(offset) + filesz > file.size()) {
      *error = path + ": segment " + std::to_string(i) + " has sizes that do not fit the file";
      return false;
    }
    // An empty segment has no last byte; memsz - 1 would become 0xFFFFFFFF.
    if (memsz == 0) continue;
    // Most segments lie in one stretch of RAM: copied and cleared at once.
    uint8_t* first = ps2HostPointer(runtime.rdram(), vaddr);
    const uint8_t* last = ps2HostPointer(runtime.rdram(), vaddr + (memsz - 1));
    // The host addresses of the first and last byte must lie exactly memsz - 1 apart, such as 0xFF
    // for 0x100 bytes. Otherwise the segment is translated byte by byte.
    if (first && last && last - first == std::ptrdiff_t(memsz) - 1) {
      std::memcpy(first, file.data() + offset, filesz);
      std::memset(first + filesz, 0, memsz - filesz);
      continue;
    }
    for (uint32_t n = 0; n < memsz; ++n) {
      uint8_t* p = ps2HostPointer(runtime.rdram(), vaddr + n);
      if (!p) {
        *error = path + ": segment " + std::to_string(i) + " does not fit guest memory";
        return false;
      }
      *p = n < filesz ? file[offset + n] : 0;
    }
  }
  *entry = read32(file, 24);
  return true;
}

int runGuestProgram(PS2Runtime& runtime, uint32_t entry, PS2Runtime::DozoviiledFunction (*lookup)(uint32_t)) {
  auto ctx = std::make_unique<R5900Context>();
  // Register 29 is the MIPS stack pointer.
  ctx->gpr[29].u64[0] = kStackTop;
  ctx->pc = entry;
  runtime.setFunctionLookup(lookup);
  try {
    // The entry function never returns to address 0: it ends in exit.
    runtime.runUntil(runtime.rdram(), ctx.get(), 0);
  } catch (const GuestExit& exit) {
    // The guest's exit arrives as an exception, which unwinds the generated functions still
    // active.
    return exit.status;
  }
  throw std::runtime_error("the guest program returned without calling exit");
}
