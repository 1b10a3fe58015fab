#pragma once

#include <cstdint>
#include <string>

// Records of the loaded guest image. Addresses and sizes are truncated to 32
// bits: the guest is a 32-bit machine even when its file is ELF64.

struct Section {
  std::string name;  // header name, or "LOAD<i>"/"LOAD<i>.bss" built from segments
  uint32_t address = 0;
  uint32_t size = 0;
  uint32_t offset = 0;      // file offset of the bytes
  bool isCode = false;      // holds R5900 code (not vector-unit microcode)
  bool isData = false;      // allocated and not executable
  bool isBss = false;       // no bytes in the file
  bool isReadOnly = false;  // not writable
  // The bytes inside the image the ElfParser owns; null for empty and BSS
  // sections. Valid while that parser lives.
  const uint8_t* data = nullptr;
};

struct Symbol {
  std::string name;  // never empty
  uint32_t address = 0;
  uint32_t size = 0;
  bool isFunction = false;   // STT_FUNC
  bool isUndefined = false;  // SHN_UNDEF
  bool isGlobal = false;     // defined and STB_GLOBAL (weak and local are not)
};

struct Relocation {
  uint32_t offset = 0;       // guest address the relocation patches
  uint32_t info = 0;         // (symbolIndex << 8) | (type & 0xFF), the ELF32 r_info form for both classes
  uint32_t symbolIndex = 0;  // index into the linked symbol table
  std::string symbolName;    // empty when the index is outside that table
  uint32_t type = 0;
  int32_t addend = 0;  // r_addend for RELA entries, 0 for REL entries
};
