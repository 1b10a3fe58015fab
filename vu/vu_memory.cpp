/*
 * Defines the one VU memory block, zero-filled at start as static storage.
 */
#include "vu/vu_memory.h"

VUMemoryBlock vuMemory;
