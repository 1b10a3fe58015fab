/*
 * Reserves and commits the cache in one call, then makes the last page of each half inaccessible;
 * a failure at either step gives a null base and the system's error code.
 */
#include <windows.h>

#include <initializer_list>

#include "vu/code_cache.h"

size_t codeCacheGuardBytes() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

CodeRegion allocateExecutableRegion(size_t size) {
  void* p = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  if (p == nullptr) return {nullptr, static_cast<u32>(GetLastError())};
  u8* base = static_cast<u8*>(p);
  const size_t guard = codeCacheGuardBytes();
  for (u8* end : {base + size / 2, base + size}) {
    DWORD previous;
    if (!VirtualProtect(end - guard, guard, PAGE_NOACCESS, &previous)) {
      const u32 error = static_cast<u32>(GetLastError());
      // MEM_RELEASE requires size 0 and frees the whole reservation.
      VirtualFree(p, 0, MEM_RELEASE);
      return {nullptr, error};
    }
  }
  return {p, 0};
}
