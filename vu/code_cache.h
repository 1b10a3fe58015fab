// The executable code cache: one readable, writable and executable region
// of 128 MB, reserved and committed at once by the first successful
// initialisation. It never grows, moves or is freed, so generated code may
// hold absolute addresses into it. Its two halves belong to VU0 and VU1; the
// last page of each half is a guard page that no access may touch, so that
// code running past its unit's end faults instead of overwriting the other
// unit's code or whatever lies beyond the cache.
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

// Platform layer (code_cache_posix.cpp, code_cache_win32.cpp). The region
// comes with the guard pages: the last page of each half inaccessible.
struct CodeRegion {
  void* base;     // null on failure
  u32 errorCode;  // the system's error code on failure
};
CodeRegion allocateExecutableRegion(size_t size);
// Bytes of one guard page.
size_t codeCacheGuardBytes();

// Test seams: another allocator (null restores the platform's), and forgetting
// the reservation so the first-call path can run again.
using CodeRegionAllocator = CodeRegion (*)(size_t size);
void setCodeRegionAllocatorForTesting(CodeRegionAllocator allocator);
void forgetCodeCacheForTesting();
