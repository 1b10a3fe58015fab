/*
 * Maps the cache as private anonymous memory, then takes all access away from the last page of
 * each half. The caller gets a fully guarded region or none.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "vu/code_cache.h"

size_t codeCacheGuardBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

CodeRegion allocateExecutableRegion(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return {nullptr, static_cast<u32>(errno)};
  u8* base = static_cast<u8*>(p);
  const size_t guard = codeCacheGuardBytes();
  for (u8* end : {base + size / 2, base + size}) {
    if (mprotect(end - guard, guard, PROT_NONE) != 0) {
      // Saved before munmap, which may overwrite errno.
      const u32 error = static_cast<u32>(errno);
      munmap(p, size);
      return {nullptr, error};
    }
  }
  return {p, 0};
}
