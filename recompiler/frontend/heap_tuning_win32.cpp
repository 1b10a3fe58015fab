#ifdef _WIN32
#include "frontend/heap_tuning.h"

// The Windows heap commits in large steps already; nothing to prepare.
void tuneHeapForLargeRun() {}
#endif
