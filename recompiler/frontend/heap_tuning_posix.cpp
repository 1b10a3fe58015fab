#ifndef _WIN32
#include "frontend/heap_tuning.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void tuneHeapForLargeRun() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  // Reserve the heap in one large step (address space only: pages are
  // backed when touched), keep large blocks in it instead of in separate
  // mappings, never hand its top back in the middle of the run, and let
  // the kernel back it with huge pages.
  constexpr std::size_t kPad = std::size_t(256) << 20;
  constexpr std::size_t kHugePage = std::size_t(2) << 20;
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_TOP_PAD, static_cast<int>(kPad));
  // Startup code has made the heap already; a block larger than what is
  // left of it makes it grow now, by the pad, and shows where it grows.
  void* probe = std::malloc(std::size_t(1) << 20);
  if (!probe) return;
  const auto first = reinterpret_cast<std::uintptr_t>(probe);
  std::free(probe);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  // Only the span the heap just grew by; another allocator (a sanitizer's)
  // keeps its blocks elsewhere and is left alone. A refusal (no
  // transparent huge pages) only costs speed.
  if (end > start && end - start <= kPad + (std::size_t(4) << 20))
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}
#endif
