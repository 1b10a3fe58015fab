// Instruction handlers and register-usage decoders of the VU interpreter.
//
// Every handler takes no argument: the step stores the instruction word in
// the unit's `code` field first. vu0Op* act on the calling thread's VU0
// record, vu1Op* on the static VU1 record. Decoders fill the usage record
// they are given from the same `code` field.
#pragma once

#include "vu/vu_instruction_set.h"
#include "vu/vu_register_usage.h"

#define VU_DECLARE_HANDLERS(m) \
  void vu0Op##m();             \
  void vu1Op##m();
VU_UPPER_MNEMONICS(VU_DECLARE_HANDLERS)
VU_LOWER_COMMON_MNEMONICS(VU_DECLARE_HANDLERS)
#undef VU_DECLARE_HANDLERS

#define VU_DECLARE_VU1_HANDLER(m) void vu1Op##m();
VU_VU1_ONLY_MNEMONICS(VU_DECLARE_VU1_HANDLER)
#undef VU_DECLARE_VU1_HANDLER

// The handler of VU0's slots of the idle instructions (NOP, WAITQ, WAITP);
// VU1's hold the empty entry.
void vu0OpNOP();

// Register-usage decoders, one per register-usage class of the rows
// (VU_REGS_GROUPS). The two units' decoders give identical records.
#define VU_DECLARE_DECODERS(g)             \
  void vu0Regs##g(VURegisterUsage& usage); \
  void vu1Regs##g(VURegisterUsage& usage);
VU_REGS_GROUPS(VU_DECLARE_DECODERS)
#undef VU_DECLARE_DECODERS
