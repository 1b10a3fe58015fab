/*
 * Gets the code region from mmap and turns MAP_FAILED, which is not null, into a null base.
 */
#include <sys/mman.h>

#include <cerrno>

#include "external/zorvu/shim/code_cache.h"

CodeRegion allocateExecutableRegion(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
  if (p == MAP_FAILED) return {nullptr, static_cast<u32>(errno)};
  return {p, 0};
}
