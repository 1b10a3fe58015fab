// What the interpreter's handlers share besides the word's fields
// (vuword, vu_instruction_set.h): 16-bit VI access, the unit selection of
// the handler twins (each mnemonic has one body taking the unit's record,
// and the vu0Op*/vu1Op* entries bind it to a unit) and the VI backup.
#pragma once

#include "common/types.h"
#include "vu/interp_context.h"
#include "vu/vu_instruction_set.h"

// 16-bit integer registers in the low half of their slot's first word.
inline u16 viGet(const VUContext& vu, u32 n) { return vu.VI[n].US[0]; }
inline void viSet(VUContext& vu, u32 n, u16 value) {
  if (n != 0) vu.VI[n].US[0] = value;
}

template <int Unit>
inline VUContext& unitVu() {
  if constexpr (Unit == 0)
    return interpVu0();
  else
    return interpVu1();
}

// Defines vu0Op<m> and vu1Op<m> from a body `m##Body(VUContext&)`.
#define VU_BIND_HANDLER(m)                  \
  void vu0Op##m() { m##Body(interpVu0()); } \
  void vu1Op##m() { m##Body(interpVu1()); }

// VI backup: a conditional branch right after an integer write to one of
// its operands still sees the value from before the write. A chain of
// writes to one register keeps the value from before the first of them.
inline void viBackupRecord(VUContext& vu, u32 n) {
  if (vu.viBackupCycles != 0 && vu.viRegNumber == n) {
    vu.viBackupCycles = 2;
    return;
  }
  vu.viRegNumber = n;
  vu.viOldValue = viGet(vu, n);
  vu.viBackupCycles = 2;
}
