// What the launcher's fuzz targets check beyond the sanitizers: a broken
// promise of a reader aborts the run, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}
