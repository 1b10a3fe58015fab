// Where emitter tests put code that runs: the bridge's executable code
// cache, reserved once per process, as the recompiler's code is.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/types.h"
#include "vu/code_cache.h"

namespace emitter_test {

inline u8* CodeArea() {
  static u8* code = [] {
    std::string error;
    if (!reserveCodeCache(kCodeCacheSize, &error)) ADD_FAILURE() << error;
    return codeCacheBase();
  }();
  return code;
}

}  // namespace emitter_test
