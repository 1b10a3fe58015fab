// Field decoding shared by the interpreter's handlers, and the unit
// selection of the handler twins: each mnemonic has one body taking the
// unit's record, and the vu0Op*/vu1Op* entries bind it to a unit.
#pragma once

#include "common/types.h"
#include "vu/interp_context.h"

// Lower word:
//   [31..25 op][24..21 dest xyzw][20..16 ft/it][15..11 fs/is][10..6 fd/id][5..0]
namespace vufield {
inline u32 ft(u32 c) { return (c >> 16) & 0x1F; }
inline u32 fs(u32 c) { return (c >> 11) & 0x1F; }
inline u32 fd(u32 c) { return (c >> 6) & 0x1F; }
// VI numbers are the low four bits of their field.
inline u32 it(u32 c) { return (c >> 16) & 0xF; }
inline u32 is(u32 c) { return (c >> 11) & 0xF; }
inline u32 id(u32 c) { return (c >> 6) & 0xF; }
inline u32 dest(u32 c) { return (c >> 21) & 0xF; }
inline bool destX(u32 c) { return c & (1u << 24); }
inline bool destY(u32 c) { return c & (1u << 23); }
inline bool destZ(u32 c) { return c & (1u << 22); }
inline bool destW(u32 c) { return c & (1u << 21); }
inline u32 fsf(u32 c) { return (c >> 21) & 3; }
inline u32 ftf(u32 c) { return (c >> 23) & 3; }
// Signed immediates.
inline s32 imm5(u32 c) { return static_cast<s32>(c << 21) >> 27; }
inline s32 imm11(u32 c) { return static_cast<s32>(c << 21) >> 21; }
inline u32 imm12(u32 c) { return ((c >> 10) & 0x800) | (c & 0x7FF); }
inline u32 imm15(u32 c) { return ((c >> 10) & 0x7800) | (c & 0x7FF); }
inline u32 imm24(u32 c) { return c & 0xFFFFFF; }
}  // namespace vufield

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
#define VU_BIND_HANDLER(m)                                                     \
  void vu0Op##m() { m##Body(interpVu0()); }                                    \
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
