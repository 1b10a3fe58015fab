// Memory operands: the unreduced Address that address arithmetic builds, and
// the reduced IndirectOperand that the encoders take.
#pragma once

#include "common/emitter/registers.h"
#include "common/types.h"

namespace x86Emitter {

struct IndirectOperand;

// base + index * factor + displacement. Factor 0 and 1 both mean once;
// 2, 4, 8 scale the index; 3, 5, 9 mean index * 2, 4, 8 plus the index
// again as the base, so they need an Address without a base.
struct Address {
  Register base = NoRegister;
  Register index = NoRegister;
  s32 factor = 0;
  s64 displacement = 0;

  static Address FromPointer(const void* pointer) {
    return {NoRegister, NoRegister, 0, static_cast<s64>(reinterpret_cast<u64>(pointer))};
  }

  // This address plus a 64-bit host pointer: in the displacement when it
  // fits 32 bits, else as rbx plus the pointer's distance from BaseAddress,
  // else through `temp`, loaded with the pointer (code is emitted then).
  Address AddPointer(s64 pointer, const Register& temp) const;
  // Whether AddPointer needs its temporary for `pointer`: it fits neither a
  // 32-bit displacement nor one from BaseAddress.
  static bool PointerNeedsTemporary(s64 pointer);

  // The reduction into the encoders' normal form (operand size 0).
  static IndirectOperand FromFactor(const Register& base, const Register& index, s32 factor, s64 displacement);
  IndirectOperand Reduced() const;
};

// Normal form: no register (the displacement is an absolute address); one
// register in the index slot with scale 0 and no base (rsp instead stands in
// both slots); or base and index with the scale code 0-3.
struct IndirectOperand {
  s32 operandSize = 0;  // 0 untyped; else 1, 2, 4, 8, 16 or 32
  Register base = NoRegister;
  Register index = NoRegister;
  s32 scale = 0;
  s64 displacement = 0;

  static IndirectOperand Absolute(s64 address) { return {0, NoRegister, NoRegister, 0, address}; }
  static IndirectOperand Absolute(const void* address) {
    return Absolute(static_cast<s64>(reinterpret_cast<u64>(address)));
  }

  IndirectOperand WithSize(s32 size) const {
    IndirectOperand m = *this;
    m.operandSize = size;
    return m;
  }
  IndirectOperand Plus(s64 bytes) const {
    IndirectOperand m = *this;
    m.displacement += bytes;
    return m;
  }
  bool IsAbsolute() const { return base.IsNone() && index.IsNone(); }
};

// [register + displacement] and [register], sized.
inline IndirectOperand Mem(s32 size, const Register& reg, s64 displacement = 0) {
  return reg.Offset(displacement).Reduced().WithSize(size);
}

}  // namespace x86Emitter
