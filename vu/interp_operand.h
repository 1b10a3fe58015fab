// Operand conversion of the interpreter's float arithmetic: a zero exponent
// reads as a zero of the same sign; an infinity or NaN reads as the largest
// finite value of its sign while VU0's overflow clamp is on (both units
// follow VU0's switch here).
#pragma once

#include "common/types.h"
#include "vu/vu_settings.h"

inline u32 normalizeOperand(u32 bits) {
  const u32 exponent = bits & 0x7F800000u;
  if (exponent == 0) return bits & 0x80000000u;
  if (exponent == 0x7F800000u && vuSettings.vu0ClampOverflow) return (bits & 0x80000000u) | 0x7F7FFFFFu;
  return bits;
}
