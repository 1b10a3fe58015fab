// The interpreter's opcode table: for each unit a set of instruction
// handlers and a set of register-usage decoders, each shaped like the VU
// opcode map (a main table per half of the pair and second-level tables for
// the groups that use a further field) and filled from the instruction rows
// (vu_instruction_set.h).
//
// Handlers and decoders have different signatures, so they live in
// separately typed arrays; calling a function through a pointer of another
// type would be undefined.
#pragma once

#include <cstdint>

#include "vu/vu_register_usage.h"

using VuOpHandler = void (*)();
using VuRegsDecoder = void (*)(VURegisterUsage&);

template <typename Entry>
struct VuOpcodeSet {
  Entry upper[64];    // upper word bits 0-5
  Entry fd00[32];     // upper bits 6-10, reached from UPPER 60
  Entry fd01[32];     // ... UPPER 61
  Entry fd10[32];     // ... UPPER 62
  Entry fd11[32];     // ... UPPER 63
  Entry lower[128];   // lower word bits 25-31
  Entry lowerOp[64];  // lower bits 0-5, reached from LOWER 64
  Entry t3_00[32];    // lower bits 6-10, reached from LowerOP 60
  Entry t3_01[32];    // ... LowerOP 61
  Entry t3_10[32];    // ... LowerOP 62
  Entry t3_11[32];    // ... LowerOP 63
};
static_assert(sizeof(VuOpcodeSet<VuOpHandler>) == 512 * sizeof(VuOpHandler));

struct InterpOpcodeTable {
  VuOpcodeSet<VuOpHandler> vu0;
  VuOpcodeSet<VuOpHandler> vu1;
  VuOpcodeSet<VuRegsDecoder> vu0Regs;
  VuOpcodeSet<VuRegsDecoder> vu1Regs;
};

extern const InterpOpcodeTable interpOpcodeTable;

// Unassigned slots hold an empty entry of their array's signature:
// emptyHook for handlers, interpEmptyRegs (leaves the record untouched) for
// decoders.
void interpEmptyRegs(VURegisterUsage& usage);
