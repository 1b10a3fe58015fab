// The fixed instruction forms of the emitter core, LEA with its shortening,
// and the loading of a host pointer into a register.
#pragma once

#include "common/emitter/operands.h"
#include "common/emitter/registers.h"
#include "common/types.h"

namespace x86Emitter {

// [41] 50+r / [41] 58+r; the register's size is not looked at.
void EmitPush(const Register& r64);
void EmitPop(const Register& r64);
void EmitRet();
// INC or DEC of a register: [66] REX FE/FF /0 or /1.
void EmitIncDec(bool decrement, const Register& r);
// TEST with an immediate of the operand's size (4 bytes for 8-byte operands).
void EmitTestMemImm(const IndirectOperand& m, s32 imm);
void EmitTestRegImm(const Register& r, s32 imm);

// Leaves the address of m in dest: an LEA, or a shorter equivalent (MOV of
// an immediate, MOV, ADD, SHL) unless the flags must survive.
void EmitLea(const Register& dest, const IndirectOperand& m, bool preserveFlags);

// dest = pointer: an LEA when a 32-bit displacement from RIP or (for a dest
// other than rbx) from BaseAddress reaches it, else MOV r64, imm64.
void EmitLoadPointer(const Register& dest, const void* pointer);

}  // namespace x86Emitter
