// Lookup in the generated function table. Kept apart from the rest of the
// runtime: only programs that link a generated "register_functions.cpp"
// pull it in.
#include "ps2_runtime.h"

PS2Runtime::DozoviiledFunction lookupGeneratedFunction(uint32_t address) {
  if (address % 4 != 0 || address < g_trnspiledFunctionTableBase || address >= g_trnspiledFunctionTableEnd)
    return nullptr;
  const uint32_t slot = (address - g_trnspiledFunctionTableBase) / 4;
  if (slot >= g_trnspiledFunctionTableSlotCount) return nullptr;
  return g_trnspiledFunctionTable[slot];
}
