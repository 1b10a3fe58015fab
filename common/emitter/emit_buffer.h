// Where the emitter writes: the calling thread's output pointer and base
// address, and the raw little-endian writers.
//
// Both values are per thread and null when a thread starts. While
// BaseAddress is set, generated routines hold it in rbx and absolute operands
// near it are encoded relative to rbx. No writer checks room: the code cache
// keeps a margin behind every unit's limit.
#pragma once

#include <cstring>

#include "common/types.h"

namespace x86Emitter {

extern thread_local u8* EmitPtr;
extern thread_local const u8* BaseAddress;

inline u8* GetEmitPtr() { return EmitPtr; }
inline void SetEmitPtr(u8* p) { EmitPtr = p; }
inline void AdvanceEmitPtr(u32 count) { EmitPtr += count; }
inline const u8* GetBaseAddress() { return BaseAddress; }
inline void SetBaseAddress(const void* p) { BaseAddress = static_cast<const u8*>(p); }

// Each stores at EmitPtr, advances it and returns where it wrote.
inline u8* Write8(u8 v) {
  u8* p = EmitPtr;
  *p = v;
  EmitPtr = p + 1;
  return p;
}
inline u8* Write16(u16 v) {
  u8* p = EmitPtr;
  std::memcpy(p, &v, 2);
  EmitPtr = p + 2;
  return p;
}
inline u8* Write32(u32 v) {
  u8* p = EmitPtr;
  std::memcpy(p, &v, 4);
  EmitPtr = p + 4;
  return p;
}
inline u8* Write64(u64 v) {
  u8* p = EmitPtr;
  std::memcpy(p, &v, 8);
  EmitPtr = p + 8;
  return p;
}

// An immediate of an operand size: one byte, two, or four for every other
// size (8-byte operands take a sign-extended 32-bit immediate).
inline void WriteImm(s32 operandSize, s32 value) {
  if (operandSize == 1) {
    Write8(static_cast<u8>(value));
  } else if (operandSize == 2) {
    Write16(static_cast<u16>(value));
  } else {
    Write32(static_cast<u32>(value));
  }
}

// Bytes that WriteImm writes for an operand size.
constexpr s32 ImmBytes(s32 operandSize) { return operandSize == 1 ? 1 : operandSize == 2 ? 2 : 4; }

constexpr bool FitsS8(s64 v) { return v >= -128 && v <= 127; }
constexpr bool FitsS32(s64 v) { return v >= -0x80000000LL && v <= 0x7FFFFFFFLL; }

// Distance from one address to another as a signed 64-bit number.
inline s64 Distance(const void* from, const void* to) {
  return static_cast<s64>(reinterpret_cast<u64>(to) - reinterpret_cast<u64>(from));
}

}  // namespace x86Emitter
