/*
 * Gets the code region from VirtualAlloc, reserving and committing it in a single call.
 */
#include <windows.h>

#include "external/zorvu/shim/code_cache.h"

CodeRegion allocateExecutableRegion(size_t size) {
  void* p = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  if (p == nullptr) return {nullptr, static_cast<u32>(GetLastError())};
  return {p, 0};
}
