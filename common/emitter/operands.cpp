#include "common/emitter/operands.h"

#include "common/emitter/core_forms.h"
#include "common/emitter/emit_buffer.h"
#include "common/emitter/emitter_failure.h"

namespace x86Emitter {

namespace {

constexpr s32 kRspNumber = 4;

bool IsRsp(const Register& r) { return r.number == kRspNumber; }

// The factors 3, 5 and 9 are index * 2, 4, 8 with the index again as base.
bool IsCombinedFactor(s32 factor) { return factor == 3 || factor == 5 || factor == 9; }

[[noreturn]] void Unencodable(const char* message) {
  EmitterInvariantFailed("common/emitter/operands.cpp", __LINE__, "x86Emitter::Address", message);
}

// Adds register r to an address by number. The results must stay one x86
// addressing form: a register counted twice is an index with factor 2 (or
// one more than its factor), never a register that silently drops out.
Address AddRegister(Address a, const Register& r) {
  if (!a.index.IsNone() && a.index.number == r.number) {
    const s32 once = a.factor == 0 ? 1 : a.factor;  // factor 0 already means once
    a.factor = once + 1;
    if (a.factor > 9 || a.factor == 6 || a.factor == 7) {
      Unencodable("address register counted more often than a scale allows");
    }
    if (IsCombinedFactor(a.factor) && !a.base.IsNone()) {
      Unencodable("index * 3, 5 or 9 needs the base slot, which is taken");
    }
    return a;
  }
  if (!a.base.IsNone() && a.base.number == r.number) {
    if (a.index.IsNone()) {
      a.base = NoRegister;
      a.index = r;
      a.factor = 2;
      return a;
    }
    // base * 2 + index: the index becomes the base, when its factor is 1.
    if (a.factor > 1) Unencodable("two scaled registers in one address");
    a.base = a.index;
    a.index = r;
    a.factor = 2;
    return a;
  }
  if (!a.base.IsNone() && !a.index.IsNone()) Unencodable("third register added to an address");
  if (a.base.IsNone() && !a.index.IsNone() && IsCombinedFactor(a.factor)) {
    Unencodable("index * 3, 5 or 9 needs the base slot");
  }
  if (a.base.IsNone()) {
    a.base = r;
  } else {
    a.index = r;
  }
  return a;
}

}  // namespace

Address Register::Offset(s64 displacement) const { return {NoRegister, *this, 0, displacement}; }

Address Register::Plus(const Register& other) const { return {*this, other, 1, 0}; }

bool Address::PointerNeedsTemporary(s64 pointer) {
  if (FitsS32(pointer)) return false;
  const u8* base = BaseAddress;
  return base == nullptr || !FitsS32(pointer - static_cast<s64>(reinterpret_cast<u64>(base)));
}

Address Address::AddPointer(s64 pointer, const Register& temp) const {
  if (FitsS32(pointer)) {
    Address a = *this;
    a.displacement += pointer;
    return a;
  }
  const u8* base = BaseAddress;
  if (base != nullptr) {
    const s64 fromBase = pointer - static_cast<s64>(reinterpret_cast<u64>(base));
    if (FitsS32(fromBase)) {
      Address a = AddRegister(*this, BaseRegister);
      a.displacement += fromBase;
      return a;
    }
  }
  EmitLoadPointer(temp.Resized(8), reinterpret_cast<const void*>(static_cast<u64>(pointer)));
  return AddRegister(*this, temp.Resized(8));
}

IndirectOperand Address::FromFactor(const Register& base, const Register& index, s32 factor, s64 displacement) {
  IndirectOperand m;
  m.displacement = displacement;
  if (!index.IsNone() && IsRsp(index)) {
    // rsp in the index field means "no index": it can only be the lone
    // register of an address, and its scale has no effect.
    if (!base.IsNone()) Unencodable("rsp as index next to a base");
    if (factor > 1) Unencodable("rsp scaled as an index");
    m.base = index;
    m.index = index;
    m.scale = factor;
    return m;
  }
  if (index.IsNone()) {
    if (!base.IsNone() && IsRsp(base)) {
      m.base = base;
      m.index = base;
    } else {
      m.index = base;
    }
    return m;
  }
  m.index = index;
  switch (factor) {
    case 0:
    case 1:
      m.scale = 0;
      m.base = base;
      break;
    case 2:
      m.scale = 1;
      m.base = base;
      break;
    case 4:
      m.scale = 2;
      m.base = base;
      break;
    case 8:
      m.scale = 3;
      m.base = base;
      break;
    case 3:
    case 5:
    case 9:
      if (!base.IsNone()) Unencodable("index * 3, 5 or 9 next to a base");
      m.scale = factor == 3 ? 1 : factor == 5 ? 2 : 3;
      m.base = index;
      break;
    default: Unencodable("address factor has no x86 scale");
  }
  return m;
}

IndirectOperand Address::Reduced() const { return FromFactor(base, index, factor, displacement); }

}  // namespace x86Emitter
