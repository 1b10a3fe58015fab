/*
 * Keeps one base pointer for the whole process: reserveCodeCache sets it through the platform's
 * allocator or a test's, and GetCodePtr turns recompiler offsets into addresses relative to it.
 * The reservation has to succeed before those addresses are usable.
 */
#include "vu/code_cache.h"

#include "common/assertion.h"

namespace {

constexpr u32 kCodeSpaceStart = 0x7000000;  // VU0's first 64 MB, then VU1's
constexpr u32 kCodeSpaceEnd = 0xF000000;

u8* cacheBase = nullptr;
CodeRegionAllocator allocator = nullptr;

}  // namespace

bool reserveCodeCache(size_t size, std::string* error) {
  if (cacheBase != nullptr) return true;
  const CodeRegion region = allocator ? allocator(size) : allocateExecutableRegion(size);
  if (region.base == nullptr) {
    if (error != nullptr) {
      *error = "VirtualAlloc of the microVU code cache failed (error " + std::to_string(region.errorCode) + ")";
    }
    return false;
  }
  // Set only on success, so a failed attempt leaves the null that lets a later call try again.
  cacheBase = static_cast<u8*>(region.base);
  return true;
}

u8* codeCacheBase() { return cacheBase; }

u8* ZorvuSysMemory::GetCodePtr(u32 offset) {
  if (offset < kCodeSpaceStart || offset > kCodeSpaceEnd) {
    reportAssertionFailure("external/zorvu/shim/ZorvuShims", 125, "ZorvuSysMemory::GetCodePtr",
                           "zorvu only provides microVU0/microVU1 code memory");
    // Continuing with a pointer outside the cache would let generated code
    // land on foreign memory.
    return nullptr;
  }
  // Offset 0xB000000 gives cacheBase + 0x4000000, the start of VU1's half.
  return cacheBase + (offset - kCodeSpaceStart);
}

void setCodeRegionAllocatorForTesting(CodeRegionAllocator a) { allocator = a; }

void forgetCodeCacheForTesting() { cacheBase = nullptr; }
