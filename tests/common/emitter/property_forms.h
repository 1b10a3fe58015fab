// Random emitter calls for the property test: each form is one call with
// operands drawn within the emitter's limits, the instructions it must
// decode to, and its emission into a buffer. The sequence depends only on
// the seed, and every address in it is relative to the emission buffer, so
// both builds emit the same bytes for it.
#pragma once

#include <string>
#include <vector>

#include "common/emitter/x86_emitter.h"
#include "common/types.h"

namespace emitter_property {

using x86Emitter::IndirectOperand;
using x86Emitter::Register;

enum class Kind : u8 {
  MovRR,
  MovRM,
  MovMR,
  MovMI,
  MovRI,
  MovRI64,
  AluRI,
  AluMI,
  AluRR,
  AluMR,
  AluRM,
  Shift,
  Unary,
  ExtRM,
  ExtRR,
  MovsxdRM,
  MovsxdRR,
  IncDec,
  TestRI,
  TestMI,
  Push,
  Pop,
  JumpReg,
  JumpMem,
  Simd3,
  Simd3Mem,
  ShiftImm,
  MoveLoad,
  MoveStore,
  MoveXmm,
  MovssReg,
  MovdFrom,
  MovdTo,
  Movmskps,
  CmpPS,
  Shufps,
  Insertps,
  ExtractpsMem,
  Pshufd,
};

// Where BaseAddress points while the form is emitted.
enum class BaseMode : u8 { None, Near, Far };

// A memory operand: registers, or an absolute address given relative to the
// buffer, to the base address, or as a fixed 32-bit address.
struct MemSpec {
  enum class Where : u8 { Registers, NearBuffer, NearBase, Low32 } where = Where::Registers;
  IndirectOperand registers;  // normal form, when where == Registers
  s64 offset = 0;             // from the buffer or the base; the address for Low32
  s32 size = 4;
};

struct Form {
  Kind kind;
  bool avx = false;
  BaseMode base = BaseMode::None;
  Register r1 = x86Emitter::NoRegister;
  Register r2 = x86Emitter::NoRegister;
  Register r3 = x86Emitter::NoRegister;
  MemSpec mem;
  s64 imm = 0;
  u32 op = 0;  // the operation, instruction or flag the kind needs
};

// The SIMD operations the forms draw from.
struct SimdOp {
  const x86Emitter::SIMDInstruction* instruction;
  const char* name;  // legacy mnemonic; VEX adds "v"
  const char* copy;  // legacy copy ahead of it: movaps, movdqa, movapd
  bool commutative;
  s32 memoryBytes;  // operand size of its memory form
  bool withImm;
};
extern const SimdOp kSimdOps[];
extern const u32 kSimdOpCount;

struct EmitContext {
  u8* buffer;
  const u8* base;  // BaseAddress of the form
};

// The sequence both builds check: the Linux build decodes it, the Windows
// build compares its bytes with those the decoded run produced.
constexpr u64 kPropertySeed = 0x5EED0021;
constexpr u32 kPropertyCount = 60000;

std::vector<Form> MakeForms(u64 seed, u32 count);
// BaseAddress that the form runs with, for a buffer.
const u8* BaseFor(const Form& form, const u8* buffer);
IndirectOperand Resolve(const MemSpec& mem, const EmitContext& context);
// Emits at the buffer's start; returns the bytes written.
size_t EmitForm(const Form& form, u8* buffer);
std::string Describe(const Form& form);

}  // namespace emitter_property
