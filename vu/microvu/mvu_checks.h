// Broken invariants of the recompiler go to the bridge's assertion handler,
// also in release builds: continuing would run or emit wrong code.
#pragma once

#include "common/assertion.h"

#define MVU_CHECK(condition, message)                                                \
  do {                                                                               \
    if (!(condition)) reportAssertionFailure(__FILE__, __LINE__, __func__, message); \
  } while (0)
