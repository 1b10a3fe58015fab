// The executable code cache: one readable, writable and executable region
// of 128 MB, reserved and committed in one piece by the first successful
// initialisation. It never grows, moves or is freed, so generated code may
// hold absolute addresses into it.
#pragma once

#include <cstddef>
#include <string>

#include "common/types.h"

constexpr size_t kCodeCacheSize = 0x8000000;

// Reserves the cache once; later calls return true whatever size they ask.
// On failure fills *error (when given) and leaves the cache unreserved, so a
// later call tries again.
bool reserveCodeCache(size_t size, std::string* error);
u8* codeCacheBase();

struct ZorvuSysMemory {
  // Maps an offset of the recompilers' code address space to the cache:
  // 0x7000000 (VU0's start) up to and including 0xF000000 (VU1's end). Any
  // other offset is a broken invariant: it is reported, and refused with
  // null if the report returns.
  static u8* GetCodePtr(u32 offset);
};

// Platform layer (code_cache_posix.cpp, code_cache_win32.cpp).
struct CodeRegion {
  void* base;      // null on failure
  u32 errorCode;   // the system's error code on failure
};
CodeRegion allocateExecutableRegion(size_t size);

// Test seams: another allocator (null restores the platform's), and forgetting
// the reservation so the first-call path can run again.
using CodeRegionAllocator = CodeRegion (*)(size_t size);
void setCodeRegionAllocatorForTesting(CodeRegionAllocator allocator);
void forgetCodeCacheForTesting();
