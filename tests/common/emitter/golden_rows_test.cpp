// Golden rows: one emitter call per row against the bytes GNU as gives for
// the row's text (assembled at build time, golden_bytes.inc). Where x86 has
// several encodings, the text pins the emitter's choice with {disp8},
// {load} or {store}, or names the operands in the order that gives it (a
// commutative VEX operation with its sources exchanged).
//
// Operands that depend on where the row is emitted: ROWSTART in a text is
// the row's first byte; [rip+d] is reached through Ctx::Rip; rbx-relative
// rows run with BaseAddress set and reach rbx + d through Ctx::Rbx.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/emitter/emitter_test_support.h"

namespace {

using namespace x86Emitter;
using emitter_test::AddressAsPointer;

// Ties the text of a row to the bytes the assembler made of it. The text is the key by which the
// test finds the entry, so it must agree with Row::text character for character, including spacing
// and prefixes such as {disp8}, {load} or {store}.
struct GoldenBytes {
  const char* text;
  // Two uppercase hex digits per byte with nothing between them, the form emitter_test::Hex
  // prints. The test relies on this twice: it compares the strings as they are, and it halves the
  // digit count to get the row's length. For mov rax, rcx the string "4889C8" has 6 digits and so
  // stands for 3 bytes.
  const char* hex;
};

// The order of the entries has no effect, because the test copies them into a map keyed by text.
// Several rows may share one entry: addps xmm1, xmm2 is produced once through EmitSIMD2 and once
// through EmitSIMD3 with the sources exchanged, and both must give the same bytes.
const GoldenBytes kGolden[] = {
#include "golden_bytes.inc"
};

// Where the base address lies relative to the row's buffer, which settles how an absolute operand
// can be reached. With None there is no base, leaving RIP and the 32-bit address. With Near both
// RIP and rbx reach addresses around the base. With Far such addresses are beyond RIP, so rbx is
// the remaining way. BaseFor turns the choice into an address.
enum class Base { None, Near, Far };

// The emitter state one row needs. The test hands both parts to EmitScope before the row runs, so
// a row never sets the switch or the base address itself.
struct Env {
  bool avx;
  Base base;
};
constexpr Env kSse{false, Base::None};
// The flag selects VEX for instructions that have both forms, but it does not decide the encoding
// of every row. The ldmxcsr row under kAvx still expects the legacy instruction, and vzeroupper,
// which exists only as VEX, is expected under kSse as well.
constexpr Env kAvx{true, Base::None};
// The rbx-relative operands of the Near rows keep their displacement within one byte, from -0x80
// to 0x40. RIP would reach these addresses too, but with a four-byte displacement, so the rows
// prove that the shorter rbx form is preferred. A displacement of 0 still occupies its byte, which
// is why that row's text is pinned with {disp8}.
constexpr Env kSseNear{false, Base::Near};
// The rbx-relative operands of the Far rows need four displacement bytes. -0x81 is the first value
// below the one-byte range, and 1000 lies well above its upper end of 127. The movabs row for
// kFarPointer checks the opposite case, a base address that is set but too far from the pointer to
// help.
constexpr Env kSseFar{false, Base::Far};
constexpr Env kAvxNear{true, Base::Near};
constexpr Env kAvxFar{true, Base::Far};

// Where a row is emitted and how long GNU as says it is.
struct Ctx {
  // The row's first byte, which the texts call ROWSTART. Relative jumps and RIP operands encode
  // distances from here, so the bytes match the assembler's wherever the buffer happens to be
  // loaded.
  u8* start;
  // Taken from the assembler's bytes, not from what the emitter writes, because a row has to
  // compute its RIP operands before anything has been emitted. If the emitter then writes another
  // length, the displacement differs as well and the row fails.
  size_t length;
  // The same pointer that EmitScope installs as the base address, or null for Base::None. Rows
  // that go through Rbx therefore need a Near or Far environment.
  const u8* base;

  // The absolute address that [rip + d] names in a row whose memory operand
  // is followed by `trailing` more bytes (an immediate, or later
  // instructions of the row).
  s64 Rip(s64 d, s64 trailing = 0) const {
    // The processor counts a RIP displacement from the end of the instruction, so a
    // one-instruction row adds its whole length: mov eax, [rip+0x100] has 6 bytes and names start
    // + 6 + 0x100. An immediate belongs to that length, so mov DWORD PTR [rip+0x40], 0x1 leaves
    // trailing at 0. In mov ecx, [rip+0x20]; call the row has 11 bytes, and trailing = 5 takes the
    // call off again, giving start + 6 + 0x20.
    return static_cast<s64>(reinterpret_cast<u64>(start) + length) - trailing + d;
  }
  // Gives the plain number base + d and no hint that rbx is meant. The emitter has to find out by
  // itself that the address lies close to its base. Under Near, Rbx(0x10) is start + 0x10010 and
  // must come out as [rbx+0x10].
  s64 Rbx(s64 d) const { return static_cast<s64>(reinterpret_cast<u64>(base)) + d; }
  // Jump and call targets, not to be confused with the free function At, which builds a memory
  // operand. The targets are encoded but not jumped to, so they may lie outside the buffer, as
  // start + 0x1000 does with its 1024 bytes.
  const void* At(s64 offsetFromStart) const {
    // The sum is formed on unsigned integers, where a negative offset wraps round to the right
    // result: -3 becomes 2^64 - 3, and adding it to start gives start - 3. Pointer arithmetic
    // would not be defined this far outside the buffer.
    return AddressAsPointer(reinterpret_cast<u64>(start) + static_cast<u64>(offsetFromStart));
  }
};

// One emitter call and what it is checked against. Nothing in a row depends on an address until
// emit runs with a Ctx, so the table can be built before the buffer and the base are known.
struct Row {
  // Serves as the lookup key into the golden bytes and as the label of a failure. It may hold
  // several instructions separated by semicolons, whose bytes then follow each other in one
  // string.
  const char* text;
  Env env;
  // A plain function pointer, which a lambda converts to only when it captures nothing. Everything
  // that varies with the place of emission must therefore come in through the Ctx argument.
  void (*emit)(const Ctx&);
};

// Wraps the emitter call in a lambda whose parameter is named c. The rows use that name directly,
// as in c.Rip(0x100), so renaming it here breaks them. The cast to void keeps the many rows that
// need no address from raising an unused parameter warning.
#define ROW(text, env, ...)       \
  Row {                           \
    text, env, [](const Ctx& c) { \
      (void)c;                    \
      __VA_ARGS__;                \
    }                             \
  }

// The operand [r + d] with its size in bytes: 16 for an XMM operand and 32 for a YMM one. The LEA
// rows pass 0, since LEA only computes the address and accesses no memory.
IndirectOperand At(s32 size, const Register& r, s64 d = 0) { return Mem(size, r, d); }
// Fills the address exactly as the row gives it and leaves the rewriting to Reduced, so these rows
// test that step too. Factor 5 on r11 without a base must come out as [r11+r11*4+0x40], with the
// index also taking the base slot. Factor 0 counts as 1, as the row for [r8+r9*1] shows.
IndirectOperand Sib(s32 size, const Register& base, const Register& index, s32 factor, s64 d) {
  return Address{base, index, factor, d}.Reduced().WithSize(size);
}
// Names an address but not the way to reach it, which is the choice under test. The same helper
// must lead to [rip+0x100] for c.Rip(0x100), to [rbx+0x10] for c.Rbx(0x10) under a Near base, and
// to a bare 32-bit address for 0x7FFFF000.
IndirectOperand Abs(s32 size, s64 address) { return IndirectOperand::Absolute(address).WithSize(size); }

// A sign-extended 32-bit address far from every buffer of these tests, so
// that neither RIP nor rbx reaches it.
constexpr s64 kLowAbsolute = -0x7FFFEDCC;  // 0xFFFFFFFF80001234
// A heap-like pointer above 4 GB that nothing reaches.
constexpr u64 kFarPointer = 0x123456789ABCull;

// The table is built once, on the first call. To add a row, its text needs an entry in
// golden_bytes.inc, otherwise the test stops there and the rows after it are not checked. Where
// the assembler would pick another of several valid encodings, pin the text, not the emitter call.
const std::vector<Row>& Rows() {
  // Many rows sit on both sides of a limit. A short jump has 2 bytes and reaches 127 past its end,
  // so the target ROWSTART+0x81 still fits (0x81 - 2 = 127) while ROWSTART+0x82 needs the long
  // form. Displacements 0x7f and 0x80 do the same for memory operands. The Rel32 calls take a raw
  // displacement, so their rows subtract the instruction length themselves: 0x400 - 6 for a
  // conditional jump, 0x400 - 5 for an unconditional one.
  static const std::vector<Row> rows = {
      // --- MOV between registers: REX rules, byte registers, 16-bit prefix.
      ROW("mov rax, rcx", kSse, EmitMovRegReg(rax, rcx)),
      ROW("mov eax, r9d", kSse, EmitMovRegReg(eax, r9d)),
      ROW("mov r8, rsp", kSse, EmitMovRegReg(r8, rsp)),
      ROW("mov r11w, ax", kSse, EmitMovRegReg(Register{2, 11}, ax)),
      ROW("mov sil, al", kSse, EmitMovRegReg(sil, al)),
      ROW("mov al, dil", kSse, EmitMovRegReg(al, dil)),
      ROW("mov r12b, spl", kSse, EmitMovRegReg(r12b, spl)),
      ROW("mov bpl, r9b", kSse, EmitMovRegReg(bpl, r9b)),
      ROW("mov cl, ah", kSse, EmitMovRegReg(cl, ah)),
      ROW("mov sil, dil", kSse, EmitMovRegReg(rsi.Resized(1), rdi.Resized(1))),

      // --- Memory forms, through MOV reg, mem and MOV mem, reg.
      ROW("mov eax, DWORD PTR [rcx]", kSse, EmitMovRegMem(eax, At(4, rcx))),
      ROW("mov eax, DWORD PTR [rcx+0x7f]", kSse, EmitMovRegMem(eax, At(4, rcx, 0x7F))),
      ROW("mov eax, DWORD PTR [rcx-0x80]", kSse, EmitMovRegMem(eax, At(4, rcx, -0x80))),
      ROW("mov eax, DWORD PTR [rcx+0x80]", kSse, EmitMovRegMem(eax, At(4, rcx, 0x80))),
      ROW("mov rdx, QWORD PTR [rbp]", kSse, EmitMovRegMem(rdx, At(8, rbp))),
      ROW("mov r10d, DWORD PTR [r13]", kSse, EmitMovRegMem(r10d, At(4, r13))),
      ROW("mov ecx, DWORD PTR [rsp]", kSse, EmitMovRegMem(ecx, At(4, rsp))),
      ROW("mov ecx, DWORD PTR [r12]", kSse, EmitMovRegMem(ecx, At(4, r12))),
      ROW("mov ecx, DWORD PTR [rsp+0x10]", kSse, EmitMovRegMem(ecx, At(4, rsp, 0x10))),
      ROW("mov ecx, DWORD PTR [r12+0x1000]", kSse, EmitMovRegMem(ecx, At(4, r12, 0x1000))),
      ROW("mov eax, DWORD PTR [rax*2]", kSse, EmitMovRegMem(eax, Sib(4, NoRegister, rax, 2, 0))),
      ROW("mov eax, DWORD PTR [r9*4+0x8]", kSse, EmitMovRegMem(eax, Sib(4, NoRegister, r9, 4, 8))),
      ROW("mov eax, DWORD PTR [rax+rax*2]", kSse, EmitMovRegMem(eax, Sib(4, NoRegister, rax, 3, 0))),
      ROW("mov eax, DWORD PTR [r11+r11*4+0x40]", kSse, EmitMovRegMem(eax, Sib(4, NoRegister, r11, 5, 0x40))),
      ROW("mov eax, DWORD PTR [rcx+rcx*8-0x4]", kSse, EmitMovRegMem(eax, Sib(4, NoRegister, rcx, 9, -4))),
      ROW("mov eax, DWORD PTR [rax+rcx*8+0x10]", kSse, EmitMovRegMem(eax, Sib(4, rax, rcx, 8, 0x10))),
      ROW("mov eax, DWORD PTR [r13+r14*2]", kSse, EmitMovRegMem(eax, Sib(4, r13, r14, 2, 0))),
      ROW("mov eax, DWORD PTR [rbp+rbx*1+0x1234]", kSse, EmitMovRegMem(eax, Sib(4, rbp, rbx, 1, 0x1234))),
      ROW("mov eax, DWORD PTR [rsp+r12*4+0x200]", kSse, EmitMovRegMem(eax, Sib(4, rsp, r12, 4, 0x200))),
      ROW("mov r15, QWORD PTR [r8+r9*1]", kSse, EmitMovRegMem(r15, Sib(8, r8, r9, 0, 0))),
      ROW("mov QWORD PTR [rdi+0x8], rax", kSse, EmitMovMemReg(At(8, rdi, 8), rax)),
      ROW("mov WORD PTR [rsi], r9w", kSse, EmitMovMemReg(At(2, rsi), Register{2, 9})),
      ROW("mov BYTE PTR [rax], sil", kSse, EmitMovMemReg(At(1, rax), sil)),
      ROW("mov BYTE PTR [r10+0x3], dl", kSse, EmitMovMemReg(At(1, r10, 3), dl)),
      ROW("mov dil, BYTE PTR [rcx]", kSse, EmitMovRegMem(dil, At(1, rcx))),
      // Absolute operands: RIP-relative, rbx-relative, [disp32] with SIB.
      ROW("mov eax, DWORD PTR [rip+0x100]", kSse, EmitMovRegMem(eax, Abs(4, c.Rip(0x100)))),
      ROW("mov r9, QWORD PTR [rip-0x2000]", kSse, EmitMovRegMem(r9, Abs(8, c.Rip(-0x2000)))),
      ROW("mov eax, DWORD PTR [0xffffffff80001234]", kSse, EmitMovRegMem(eax, Abs(4, kLowAbsolute))),
      ROW("mov DWORD PTR [0x7ffff000], r12d", kSse, EmitMovMemReg(Abs(4, 0x7FFFF000), r12d)),
      ROW("mov eax, DWORD PTR [rbx+0x10]", kSseNear, EmitMovRegMem(eax, Abs(4, c.Rbx(0x10)))),
      ROW("mov eax, DWORD PTR [rbx-0x80]", kSseNear, EmitMovRegMem(eax, Abs(4, c.Rbx(-0x80)))),
      ROW("{disp8} mov eax, DWORD PTR [rbx]", kSseNear, EmitMovRegMem(eax, Abs(4, c.Rbx(0)))),
      ROW("mov eax, DWORD PTR [rbx+0x3e8]", kSseFar, EmitMovRegMem(eax, Abs(4, c.Rbx(1000)))),
      ROW("mov eax, DWORD PTR [rbx-0x81]", kSseFar, EmitMovRegMem(eax, Abs(4, c.Rbx(-0x81)))),

      // --- MOV with immediates.
      ROW("xor eax, eax", kSse, EmitMovRegImm(rax, 0, false)),
      ROW("mov eax, 0x0", kSse, EmitMovRegImm(rax, 0, true)),
      ROW("mov eax, 0xffffffff", kSse, EmitMovRegImm(rax, 0xFFFFFFFF, false)),
      ROW("mov rax, -1", kSse, EmitMovRegImm(rax, -1, false)),
      ROW("mov r9d, 0x123", kSse, EmitMovRegImm(r9, 0x123, false)),
      ROW("mov r10, -5", kSse, EmitMovRegImm(r10, -5, true)),
      ROW("mov ecx, 0xfffffffb", kSse, EmitMovRegImm(ecx, -5, false)),
      ROW("mov ax, 0x1234", kSse, EmitMovRegImm(ax, 0x1234, false)),
      ROW("mov sil, 0x5", kSse, EmitMovRegImm(sil, 5, false)),
      ROW("mov al, 0x5", kSse, EmitMovRegImm(al, 5, false)),
      ROW("xor r13d, r13d", kSse, EmitMovRegImm(r13, 0, false)),
      ROW("movabs rax, 0x123456789", kSse, EmitMovRegImm64(rax, 0x123456789ull, false)),
      ROW("movabs r15, 0x8000000000000000", kSse, EmitMovRegImm64(r15, 0x8000000000000000ull, false)),
      ROW("mov r15, -0x80000000", kSse, EmitMovRegImm64(r15, 0xFFFFFFFF80000000ull, false)),
      ROW("mov edx, 0x80000000", kSse, EmitMovRegImm64(rdx, 0x80000000ull, false)),
      ROW("mov DWORD PTR [rax], 0x12345678", kSse, EmitMovMemImm(At(4, rax), 0x12345678)),
      ROW("mov QWORD PTR [rsp+0x8], -1", kSse, EmitMovMemImm(At(8, rsp, 8), -1)),
      ROW("mov WORD PTR [r14], 0x1234", kSse, EmitMovMemImm(At(2, r14), 0x1234)),
      ROW("mov BYTE PTR [rcx+rdx*1], 0x7f", kSse, EmitMovMemImm(Sib(1, rcx, rdx, 1, 0), 0x7F)),
      ROW("mov DWORD PTR [rip+0x40], 0x1", kSse, EmitMovMemImm(Abs(4, c.Rip(0x40)), 1)),
      ROW("mov BYTE PTR [rip+0x40], 0x1", kSse, EmitMovMemImm(Abs(1, c.Rip(0x40)), 1)),

      // --- Group 1.
      ROW("add eax, 0x3e8", kSse, EmitAluRegImm(ADD, eax, 1000)),
      ROW("add eax, 0x64", kSse, EmitAluRegImm(ADD, eax, 100)),
      ROW("add al, 0x5", kSse, EmitAluRegImm(ADD, al, 5)),
      ROW("add cl, 0x5", kSse, EmitAluRegImm(ADD, cl, 5)),
      ROW("add rsp, -0x8", kSse, EmitAluRegImm(ADD, rsp, -8)),
      ROW("sub rsp, 0xa0", kSse, EmitAluRegImm(SUB, rsp, 160)),
      ROW("cmp r11d, 0x12345", kSse, EmitAluRegImm(CMP, r11d, 0x12345)),
      ROW("and ax, 0x12c", kSse, EmitAluRegImm(AND, ax, 300)),
      ROW("or spl, 0x1", kSse, EmitAluRegImm(OR, spl, 1)),
      ROW("xor r9b, 0x80", kSse, EmitAluRegImm(XOR, r9b, -128)),
      ROW("sub rax, 0x7fffffff", kSse, EmitAluRegImm(SUB, rax, 0x7FFFFFFF)),
      ROW("and ecx, 0xfffc00ff", kSse, EmitAluRegImm(AND, ecx, static_cast<s32>(0xFFFC00FF))),
      ROW("add DWORD PTR [rip+0x40], 0x3e8", kSse, EmitAluMemImm(ADD, Abs(4, c.Rip(0x40)), 1000)),
      ROW("add DWORD PTR [rip+0x40], 0x1", kSse, EmitAluMemImm(ADD, Abs(4, c.Rip(0x40)), 1)),
      ROW("cmp BYTE PTR [rbx+0x8], 0x40", kSseNear, EmitAluMemImm(CMP, Abs(1, c.Rbx(8)), 0x40)),
      ROW("and WORD PTR [rax], 0x1234", kSse, EmitAluMemImm(AND, At(2, rax), 0x1234)),
      ROW("or QWORD PTR [r12], -1", kSse, EmitAluMemImm(OR, At(8, r12), -1)),
      ROW("sub DWORD PTR [r13+r15*8+0x100], 0x200", kSse, EmitAluMemImm(SUB, Sib(4, r13, r15, 8, 0x100), 0x200)),
      ROW("add eax, ecx", kSse, EmitAluRegReg(ADD, eax, ecx)),
      ROW("xor r8d, r8d", kSse, EmitAluRegReg(XOR, r8d, r8d)),
      ROW("cmp rax, r15", kSse, EmitAluRegReg(CMP, rax, r15)),
      ROW("sub bl, dil", kSse, EmitAluRegReg(SUB, bl, dil)),
      ROW("or si, r8w", kSse, EmitAluRegReg(OR, si, Register{2, 8})),
      ROW("xor DWORD PTR [r14+rcx*4], eax", kSse, EmitAluMemReg(XOR, Sib(4, r14, rcx, 4, 0), eax)),
      ROW("add r9d, DWORD PTR [rip+0x10]", kSse, EmitAluRegMem(ADD, r9d, Abs(4, c.Rip(0x10)))),
      ROW("and al, BYTE PTR [rsi]", kSse, EmitAluRegMem(AND, al, At(1, rsi))),

      // --- Shifts and group 3.
      ROW("shl eax, 1", kSse, EmitShiftRegImm(SHL, eax, 1)),
      ROW("sar r10d, 0x5", kSse, EmitShiftRegImm(SAR, r10d, 5)),
      ROW("shr rcx, 0x1f", kSse, EmitShiftRegImm(SHR, rcx, 31)),
      ROW("shl ax, 0x2", kSse, EmitShiftRegImm(SHL, ax, 2)),
      ROW("shr sil, 0x3", kSse, EmitShiftRegImm(SHR, sil, 3)),
      ROW("shr r15b, 1", kSse, EmitShiftRegImm(SHR, r15b, 1)),
      ROW("not ecx", kSse, EmitUnaryReg(NOT, ecx)),
      ROW("not r9", kSse, EmitUnaryReg(NOT, r9)),
      ROW("not dil", kSse, EmitUnaryReg(NOT, dil)),

      // --- MOVZX, MOVSX, MOVSXD.
      ROW("movzx eax, WORD PTR [r13+0x2]", kSse, EmitMovExtendMem(ZeroExtend, eax, At(2, r13, 2))),
      ROW("movsx r10d, WORD PTR [rbx+0x10]", kSseNear, EmitMovExtendMem(SignExtend, r10d, Abs(2, c.Rbx(0x10)))),
      ROW("movzx rax, cx", kSse, EmitMovExtendReg(ZeroExtend, rax, cx)),
      ROW("movsx ecx, r9w", kSse, EmitMovExtendReg(SignExtend, ecx, Register{2, 9})),
      ROW("movzx r11d, r11w", kSse, EmitMovExtendReg(ZeroExtend, r11d, Register{2, 11})),
      ROW("movsxd rax, DWORD PTR [rcx+0x4]", kSse, EmitMovsxdMem(rax, At(4, rcx, 4))),
      ROW("movsxd r8, r9d", kSse, EmitMovsxdReg(r8, r9d)),

      // --- Fixed forms of the core.
      ROW("push r12", kSse, EmitPush(r12)),
      ROW("push rbp", kSse, EmitPush(rbp)),
      ROW("pop rbx", kSse, EmitPop(rbx)),
      ROW("pop r15", kSse, EmitPop(r15)),
      ROW("ret", kSse, EmitRet()),
      ROW("inc eax", kSse, EmitIncDec(false, eax)),
      ROW("dec r9d", kSse, EmitIncDec(true, r9d)),
      ROW("inc ax", kSse, EmitIncDec(false, ax)),
      ROW("dec sil", kSse, EmitIncDec(true, sil)),
      ROW("inc rcx", kSse, EmitIncDec(false, rcx)),
      ROW("test eax, 0x800", kSse, EmitTestRegImm(eax, 0x800)),
      ROW("test ecx, 0x800", kSse, EmitTestRegImm(ecx, 0x800)),
      ROW("test al, 0x1", kSse, EmitTestRegImm(al, 1)),
      ROW("test r9, 0x10", kSse, EmitTestRegImm(r9, 0x10)),
      ROW("test r10w, 0x8", kSse, EmitTestRegImm(Register{2, 10}, 8)),
      ROW("test WORD PTR [rax], 0x8", kSse, EmitTestMemImm(At(2, rax), 8)),
      ROW("test BYTE PTR [rip+0x20], 0x4", kSse, EmitTestMemImm(Abs(1, c.Rip(0x20)), 4)),
      ROW("test DWORD PTR [rbx+0x100], 0x800", kSseFar, EmitTestMemImm(Abs(4, c.Rbx(0x100)), 0x800)),
      ROW("test DWORD PTR [rip+0x20], 0x1", kSse, EmitTestMemImm(Abs(4, c.Rip(0x20)), 1)),

      // --- LEA and its shortening, pointer loads.
      ROW("mov rax, rcx", kSse, EmitLea(rax, At(0, rcx), false)),
      ROW("mov rax, rcx; add rax, 0x8", kSse, EmitLea(rax, At(0, rcx, 8), false)),
      ROW("lea rax, [rcx+0x8]", kSse, EmitLea(rax, At(0, rcx, 8), true)),
      ROW("add rax, 0x8", kSse, EmitLea(rax, At(0, rax, 8), false)),
      ROW("mov edx, 0x1000", kSse, EmitLea(rdx, Abs(0, 0x1000), false)),
      ROW("xor edx, edx", kSse, EmitLea(rdx, Abs(0, 0), false)),
      ROW("mov rdx, -0x10", kSse, EmitLea(rdx, Abs(0, -0x10), true)),
      ROW("mov rcx, rax; shl rcx, 0x3", kSse, EmitLea(rcx, Sib(0, NoRegister, rax, 8, 0), false)),
      ROW("lea rcx, [rax*8+0x0]", kSse, EmitLea(rcx, Sib(0, NoRegister, rax, 8, 0), true)),
      ROW("lea rcx, [rax*8+0x10]", kSse, EmitLea(rcx, Sib(0, NoRegister, rax, 8, 0x10), false)),
      ROW("mov rax, rsp", kSse, EmitLea(rax, At(0, rsp), true)),
      ROW("mov rax, rsp; add rax, 0x20", kSse, EmitLea(rax, At(0, rsp, 0x20), false)),
      ROW("lea rax, [rsp+0x20]", kSse, EmitLea(rax, At(0, rsp, 0x20), true)),
      ROW("mov rax, rdx; add rax, rcx", kSse, EmitLea(rax, Sib(0, rdx, rcx, 1, 0), false)),
      ROW("add rax, rcx", kSse, EmitLea(rax, Sib(0, rcx, rax, 1, 0), false)),
      ROW("add rax, rax", kSse, EmitLea(rax, Sib(0, rax, rax, 1, 0), false)),
      ROW("lea r9, [rsp+rax*8+0x10]", kSse, EmitLea(r9, Sib(0, rsp, rax, 8, 0x10), false)),
      ROW("lea eax, [rcx+rdx*1+0x4]", kSse, EmitLea(eax, Sib(0, rcx, rdx, 1, 4), false)),
      ROW("lea rdx, [rip+0x1000]", kSse, EmitLea(rdx, Abs(0, c.Rip(0x1000)), false)),
      ROW("lea rdx, [rip+0x1000]", kSse, EmitLoadPointer(rdx, AddressAsPointer(c.Rip(0x1000)))),
      ROW("lea rcx, [rbx+0x40]", kSseNear, EmitLoadPointer(rcx, AddressAsPointer(c.Rbx(0x40)))),
      ROW("lea rcx, [rbx+0x12345678]", kSseFar, EmitLoadPointer(rcx, AddressAsPointer(c.Rbx(0x12345678)))),
      ROW("movabs rax, 0x123456789abc", kSse, EmitLoadPointer(rax, AddressAsPointer(kFarPointer))),
      ROW("movabs rbx, 0x123456789abc", kSseFar, EmitLoadPointer(rbx, AddressAsPointer(kFarPointer))),

      // --- Jumps and calls.
      ROW("jmp ROWSTART-0x3", kSse, EmitJccKnownTarget(kAlways, c.At(-3))),
      ROW("je ROWSTART+0x40", kSse, EmitJccKnownTarget(kCondE, c.At(0x40))),
      ROW("jmp ROWSTART+0xc8", kSse, EmitJccKnownTarget(kAlways, c.At(200))),
      ROW("jl ROWSTART+0xc8", kSse, EmitJccKnownTarget(kCondL, c.At(200))),
      ROW("jg ROWSTART-0x1000", kSse, EmitJccKnownTarget(kCondG, c.At(-0x1000))),
      ROW("jmp ROWSTART+0x81", kSse, EmitJccKnownTarget(kAlways, c.At(0x81))),
      ROW("jmp ROWSTART+0x82", kSse, EmitJccKnownTarget(kAlways, c.At(0x82))),
      ROW("jne ROWSTART+0x400", kSse, EmitJneRel32(0x400 - 6)),
      ROW("je ROWSTART+0x400", kSse, EmitJeRel32(0x400 - 6)),
      ROW("jmp ROWSTART+0x400", kSse, EmitJccRel32(kAlways, 0x400 - 5)),
      ROW("call ROWSTART+0x1000", kSse, EmitCallOrJumpRel(kCall, c.At(0x1000))),
      ROW("jmp ROWSTART+0x10", kSse, EmitCallOrJumpRel(kJump, c.At(0x10))),
      ROW("jmp rax", kSse, EmitJumpOrCallReg(kJump, rax)),
      ROW("call r9", kSse, EmitJumpOrCallReg(kCall, r9)),
      ROW("call rax", kSse, EmitJumpOrCallReg(kCall, eax)),
      ROW("jmp QWORD PTR [rip+0x80]", kSse, EmitJumpOrCallMem(kJump, Abs(8, c.Rip(0x80)))),
      ROW("call QWORD PTR [r12+0x8]", kSse, EmitJumpOrCallMem(kCall, At(8, r12, 8))),
      ROW("jmp QWORD PTR [r10*8+0x1000]", kSse, EmitJumpOrCallMem(kJump, Sib(8, NoRegister, r10, 8, 0x1000))),
      ROW("push rdx; mov rdx, rcx; pop rcx; call ROWSTART+0x1000", kSse,
          detail::EmitCallWithRegArgs64(c.At(0x1000), rdx, rcx)),
      ROW("call ROWSTART+0x1000", kSse, detail::EmitCallWithRegArgs64(c.At(0x1000), rcx, rdx)),
      ROW("mov rdx, rcx; mov rcx, rsi; call ROWSTART+0x1000", kSse,
          detail::EmitCallWithRegArgs64(c.At(0x1000), rsi, rcx)),
      ROW("mov rcx, r8; mov rdx, r9; call ROWSTART+0x1000", kSse, detail::EmitCallWithRegArgs64(c.At(0x1000), r8, r9)),
      ROW("push rdx; mov edx, ecx; pop rcx; call ROWSTART+0x1000", kSse,
          detail::EmitCallWithRegArgs(c.At(0x1000), edx, ecx)),
      ROW("mov ecx, eax; call ROWSTART+0x1000", kSse, detail::EmitCallWithRegArgs(c.At(0x1000), eax, NoRegister)),
      ROW("mov ecx, DWORD PTR [rip+0x20]; call ROWSTART+0x1000", kSse,
          detail::EmitCallWithPtrArg(c.At(0x1000), Abs(4, c.Rip(0x20, 5)))),
      ROW("xor ecx, ecx; call ROWSTART+0x1000", kSse, detail::EmitCallWithImmArgs(c.At(0x1000), 0, NoRegister)),
      ROW("mov rdx, r10; mov ecx, 0x7; call ROWSTART+0x1000", kSse, detail::EmitCallWithImmArgs(c.At(0x1000), 7, r10)),
      ROW("movabs rax, 0x123456789abc; call rax", kSse,
          detail::EmitCallWithRegArgs64(AddressAsPointer(kFarPointer), NoRegister, NoRegister)),
      ROW("lea rax, [rbx+0x123456]; call rax", kSseFar,
          detail::EmitCallWithRegArgs64(AddressAsPointer(c.Rbx(0x123456)), NoRegister, NoRegister)),

      // --- SIMD register forms, legacy SSE.
      ROW("addps xmm1, xmm2", kSse, EmitSIMD2(ADDPS, xmm1, xmm2)),
      ROW("movaps xmm1, xmm2; addps xmm1, xmm3", kSse, EmitSIMD3(ADDPS, xmm1, xmm2, xmm3)),
      ROW("addps xmm1, xmm2", kSse, EmitSIMD3(ADDPS, xmm1, xmm2, xmm1)),
      ROW("movaps xmm9, xmm10; subps xmm9, xmm11", kSse, EmitSIMD3(SUBPS, xmm9, xmm10, xmm11)),
      ROW("movdqa xmm8, xmm1; pand xmm8, xmm15", kSse, EmitSIMD3(PAND, xmm8, xmm1, xmm15)),
      ROW("movapd xmm0, xmm1; minpd xmm0, xmm2", kSse, EmitSIMD3(MINPD, xmm0, xmm1, xmm2)),
      ROW("pxor xmm3, xmm3", kSse, EmitSIMD2(PXOR, xmm3, xmm3)),
      ROW("pcmpgtd xmm12, xmm4", kSse, EmitSIMD2(PCMPGTD, xmm12, xmm4)),
      ROW("pminsd xmm1, xmm9", kSse, EmitSIMD2(PMINSD, xmm1, xmm9)),
      ROW("pminud xmm10, xmm2", kSse, EmitSIMD2(PMINUD, xmm10, xmm2)),
      ROW("packsswb xmm0, xmm1", kSse, EmitSIMD2(PACKSSWB, xmm0, xmm1)),
      ROW("ptest xmm14, xmm3", kSse, EmitSIMD2(PTEST, xmm14, xmm3)),
      ROW("pshufd xmm15, xmm15, 0xe1", kSse, EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xE1)),
      ROW("pshufd xmm2, xmm9, 0x1b", kSse, EmitSIMD2Imm(PSHUFD, xmm2, xmm9, 0x1B)),
      ROW("movdqa xmm0, xmm3; pblendw xmm0, xmm4, 0xf0", kSse, EmitSIMD3Imm(PBLENDW, xmm0, xmm3, xmm4, 0xF0)),
      ROW("blendps xmm1, xmm2, 0x5", kSse, EmitSIMD3Imm(BLENDPS, xmm1, xmm1, xmm2, 5)),
      ROW("dpps xmm8, xmm9, 0x71", kSse, EmitSIMD3Imm(DPPS, xmm8, xmm8, xmm9, 0x71)),
      ROW("sqrtss xmm2, xmm13", kSse, EmitSIMD2(SQRTSS, xmm2, xmm13)),
      ROW("minps xmm0, xmm1", kSse, EmitSIMD2(MINPS, xmm0, xmm1)),
      ROW("minss xmm0, xmm1", kSse, EmitSIMD2(MINSS, xmm0, xmm1)),
      ROW("maxps xmm7, xmm8", kSse, EmitSIMD2(MAXPS, xmm7, xmm8)),
      ROW("maxss xmm7, xmm8", kSse, EmitSIMD2(MAXSS, xmm7, xmm8)),
      ROW("andps xmm1, xmm2", kSse, EmitSIMD2(ANDPS, xmm1, xmm2)),
      ROW("orps xmm1, xmm2", kSse, EmitSIMD2(ORPS, xmm1, xmm2)),
      ROW("xorps xmm11, xmm11", kSse, EmitSIMD2(XORPS, xmm11, xmm11)),
      ROW("addss xmm1, xmm2", kSse, EmitSIMD2(ADDSS, xmm1, xmm2)),
      ROW("movaps xmm4, xmm5; subss xmm4, xmm6", kSse, EmitSIMD3(SUBSS, xmm4, xmm5, xmm6)),
      ROW("mulps xmm1, xmm2", kSse, EmitSIMD2(MULPS, xmm1, xmm2)),
      ROW("mulss xmm14, xmm0", kSse, EmitSIMD2(MULSS, xmm14, xmm0)),
      ROW("divss xmm1, xmm2", kSse, EmitSIMD2(DIVSS, xmm1, xmm2)),
      ROW("movdqa xmm1, xmm2; psrld xmm1, 0x1", kSse, EmitSIMDShiftImm(PSRLD, xmm1, xmm2, 1)),
      ROW("psrad xmm9, 0x1f", kSse, EmitSIMDShiftImm(PSRAD, xmm9, xmm9, 31)),
      ROW("cmpps xmm1, xmm2, 0x5", kSse, EmitCmpPS(kCmpNLT, xmm1, xmm1, xmm2)),
      ROW("cmpss xmm1, xmm10, 0x0", kSse, EmitCmpSS(kCmpEQ, xmm1, xmm1, xmm10)),
      ROW("shufps xmm15, xmm0, 0x0", kSse, EmitShufps(xmm15, xmm15, xmm0, 0)),
      ROW("insertps xmm3, xmm4, 0x10", kSse, EmitInsertps(xmm3, xmm3, xmm4, 0x10)),
      ROW("cvtdq2ps xmm1, xmm9", kSse, EmitCvtdq2ps(xmm1, xmm9)),
      ROW("cvttps2dq xmm10, xmm2", kSse, EmitCvttps2dq(xmm10, xmm2)),
      ROW("movd xmm0, eax", kSse, EmitMovdFromGpr(xmm0, eax)),
      ROW("movd xmm9, r12d", kSse, EmitMovdFromGpr(xmm9, r12d)),
      ROW("movq xmm1, rcx", kSse, EmitMovdFromGpr(xmm1, rcx)),
      ROW("movd eax, xmm15", kSse, EmitMovdToGpr(eax, xmm15)),
      ROW("movq r8, xmm2", kSse, EmitMovdToGpr(r8, xmm2)),
      ROW("movmskps eax, xmm2", kSse, EmitMovmskps(eax, xmm2)),
      ROW("movmskps r9d, xmm12", kSse, EmitMovmskps(r9d, xmm12)),
      ROW("pmovmskb ecx, xmm1", kSse, EmitPmovmskb(ecx, xmm1)),
      ROW("movss xmm0, xmm1", kSse, EmitMovssReg(xmm0, xmm0, xmm1)),
      ROW("movaps xmm0, xmm2; movss xmm0, xmm1", kSse, EmitMovssReg(xmm0, xmm2, xmm1)),
      ROW("movaps xmm0, xmm1", kSse, EmitMovssReg(xmm0, xmm1, xmm1)),
      ROW("movaps xmm8, xmm2", kSse, EmitMoveXmm(kMovapsSet, xmm8, xmm2)),
      ROW("movaps xmm0, xmm9", kSse, EmitMoveXmm(kMovupsSet, xmm0, xmm9)),

      // --- SIMD memory forms, legacy SSE.
      ROW("addps xmm1, XMMWORD PTR [rax]", kSse, EmitSIMD3Mem(ADDPS, xmm1, xmm1, At(16, rax))),
      ROW("movaps xmm1, XMMWORD PTR [rax]; addps xmm1, xmm2", kSse, EmitSIMD3Mem(ADDPS, xmm1, xmm2, At(16, rax))),
      ROW("movaps xmm1, xmm2; subps xmm1, XMMWORD PTR [rax+0x10]", kSse,
          EmitSIMD3Mem(SUBPS, xmm1, xmm2, At(16, rax, 0x10))),
      ROW("movdqa xmm9, xmm2; pcmpgtd xmm9, XMMWORD PTR [rip+0x100]", kSse,
          EmitSIMD3Mem(PCMPGTD, xmm9, xmm2, Abs(16, c.Rip(0x100)))),
      ROW("pminsd xmm3, XMMWORD PTR [rbx+0x40]", kSseNear, EmitSIMD3Mem(PMINSD, xmm3, xmm3, Abs(16, c.Rbx(0x40)))),
      ROW("minps xmm12, XMMWORD PTR [r13+r9*4+0x20]", kSse,
          EmitSIMD3Mem(MINPS, xmm12, xmm12, Sib(16, r13, r9, 4, 0x20))),
      ROW("maxss xmm0, DWORD PTR [rbx+0x200]", kSseFar, EmitSIMD3Mem(MAXSS, xmm0, xmm0, Abs(4, c.Rbx(0x200)))),
      ROW("mulps xmm0, XMMWORD PTR [0xffffffff80001240]", kSse,
          EmitSIMD3Mem(MULPS, xmm0, xmm0, Abs(16, kLowAbsolute + 12))),
      ROW("cmpps xmm1, XMMWORD PTR [rip+0x20], 0x5", kSse, EmitCmpPSMem(kCmpNLT, xmm1, xmm1, Abs(16, c.Rip(0x20)))),
      ROW("extractps DWORD PTR [rip+0x20], xmm3, 0x1", kSse, EmitExtractpsMem(Abs(4, c.Rip(0x20)), xmm3, 1)),
      ROW("extractps DWORD PTR [rcx+0xc], xmm11, 0x3", kSse, EmitExtractpsMem(At(4, rcx, 12), xmm11, 3)),
      ROW("movss xmm2, DWORD PTR [rsp+0x8]", kSse, EmitMovssLoad(xmm2, At(4, rsp, 8))),
      ROW("movss DWORD PTR [r8+0x4], xmm10", kSse, EmitMovssStore(At(4, r8, 4), xmm10)),
      ROW("movd xmm1, DWORD PTR [rdx]", kSse, EmitMovdLoad(xmm1, At(4, rdx))),
      ROW("movlps QWORD PTR [rax+0x4], xmm3", kSse, EmitSIMDStoreForm(MOVLPS, At(8, rax, 4), xmm3)),
      ROW("movhps QWORD PTR [rax+0x8], xmm12", kSse, EmitSIMDStoreForm(MOVHPS, At(8, rax, 8), xmm12)),
      ROW("ldmxcsr DWORD PTR [rip+0x10]", kSse, EmitLdmxcsr(Abs(4, c.Rip(0x10)))),
      ROW("ldmxcsr DWORD PTR [r11]", kSse, EmitLdmxcsr(At(4, r11))),
      // Move sets: aligned only for an absolute 16-aligned operand.
      ROW("movaps xmm1, XMMWORD PTR [0x7fff0000]", kSse, EmitLoadXmm(kMovupsSet, xmm1, Abs(16, 0x7FFF0000))),
      ROW("movups xmm1, XMMWORD PTR [0x7fff0008]", kSse, EmitLoadXmm(kMovupsSet, xmm1, Abs(16, 0x7FFF0008))),
      ROW("movups xmm1, XMMWORD PTR [rax]", kSse, EmitLoadXmm(kMovupsSet, xmm1, At(16, rax))),
      ROW("movaps xmm1, XMMWORD PTR [rax]", kSse, EmitLoadXmm(kMovapsSet, xmm1, At(16, rax))),
      ROW("movups XMMWORD PTR [rsp+0x10], xmm9", kSse, EmitStoreXmm(kMovupsSet, At(16, rsp, 0x10), xmm9)),
      ROW("movaps XMMWORD PTR [0x7fff0000], xmm9", kSse, EmitStoreXmm(kMovupsSet, Abs(16, 0x7FFF0000), xmm9)),
      ROW("movaps XMMWORD PTR [rsp], xmm6", kSse, EmitStoreXmm(kMovapsSet, At(16, rsp), xmm6)),
      ROW("movaps XMMWORD PTR [rsp+0x90], xmm15", kSse, EmitStoreXmm(kMovapsSet, At(16, rsp, 0x90), xmm15)),

      // --- SIMD under AVX: two-byte VEX where W = 0, map 0F and no X or B.
      ROW("vaddps xmm1, xmm2, xmm3", kAvx, EmitSIMD3(ADDPS, xmm1, xmm2, xmm3)),
      ROW("vaddps xmm0, xmm9, xmm1", kAvx, EmitSIMD3(ADDPS, xmm0, xmm1, xmm9)),
      ROW("vsubps xmm0, xmm1, xmm9", kAvx, EmitSIMD3(SUBPS, xmm0, xmm1, xmm9)),
      ROW("vaddps xmm9, xmm10, xmm11", kAvx, EmitSIMD3(ADDPS, xmm9, xmm10, xmm11)),
      ROW("vaddps xmm10, xmm12, xmm11", kAvx, EmitSIMD3(ADDPS, xmm10, xmm12, xmm11)),
      ROW("vpand xmm8, xmm15, xmm1", kAvx, EmitSIMD3(PAND, xmm8, xmm15, xmm1)),
      ROW("vpandn xmm0, xmm1, xmm9", kAvx, EmitSIMD3(PANDN, xmm0, xmm1, xmm9)),
      ROW("vpminsd xmm1, xmm2, xmm9", kAvx, EmitSIMD3(PMINSD, xmm1, xmm2, xmm9)),
      ROW("vpminud xmm1, xmm2, xmm3", kAvx, EmitSIMD3(PMINUD, xmm1, xmm2, xmm3)),
      ROW("vpcmpeqd ymm0, ymm1, ymm2", kAvx, EmitSIMD3(PCMPEQD, ymm0, ymm1, ymm2)),
      ROW("vpand ymm0, ymm0, ymm3", kAvx, EmitSIMD3(PAND, ymm0, ymm0, ymm3)),
      ROW("vpmovmskb eax, ymm0", kAvx, EmitPmovmskb(eax, ymm0)),
      ROW("vptest xmm14, xmm3", kAvx, EmitSIMD2(PTEST, xmm14, xmm3)),
      ROW("vpshufd xmm15, xmm15, 0xe1", kAvx, EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xE1)),
      ROW("vpshufd xmm2, xmm9, 0x1b", kAvx, EmitSIMD2Imm(PSHUFD, xmm2, xmm9, 0x1B)),
      ROW("vblendps xmm1, xmm2, xmm3, 0x5", kAvx, EmitSIMD3Imm(BLENDPS, xmm1, xmm2, xmm3, 5)),
      ROW("vdpps xmm8, xmm9, xmm10, 0x71", kAvx, EmitSIMD3Imm(DPPS, xmm8, xmm9, xmm10, 0x71)),
      ROW("vminpd xmm0, xmm1, xmm2", kAvx, EmitSIMD3(MINPD, xmm0, xmm1, xmm2)),
      ROW("vsqrtss xmm2, xmm2, xmm13", kAvx, EmitSIMD2(SQRTSS, xmm2, xmm13)),
      ROW("vmulss xmm14, xmm14, xmm0", kAvx, EmitSIMD2(MULSS, xmm14, xmm0)),
      ROW("vdivss xmm1, xmm2, xmm3", kAvx, EmitSIMD3(DIVSS, xmm1, xmm2, xmm3)),
      ROW("vpsrld xmm1, xmm2, 0x1", kAvx, EmitSIMDShiftImm(PSRLD, xmm1, xmm2, 1)),
      ROW("vpsrad xmm9, xmm9, 0x1f", kAvx, EmitSIMDShiftImm(PSRAD, xmm9, xmm9, 31)),
      ROW("vpsrad xmm1, xmm10, 0x1f", kAvx, EmitSIMDShiftImm(PSRAD, xmm1, xmm10, 31)),
      ROW("vcmpps xmm1, xmm2, xmm3, 0x5", kAvx, EmitCmpPS(kCmpNLT, xmm1, xmm2, xmm3)),
      ROW("vcmpss xmm1, xmm1, xmm10, 0x0", kAvx, EmitCmpSS(kCmpEQ, xmm1, xmm1, xmm10)),
      ROW("vshufps xmm15, xmm15, xmm0, 0x0", kAvx, EmitShufps(xmm15, xmm15, xmm0, 0)),
      ROW("vinsertps xmm3, xmm3, xmm4, 0x30", kAvx, EmitInsertps(xmm3, xmm3, xmm4, 0x30)),
      ROW("vcvtdq2ps xmm1, xmm9", kAvx, EmitCvtdq2ps(xmm1, xmm9)),
      ROW("vcvttps2dq xmm10, xmm2", kAvx, EmitCvttps2dq(xmm10, xmm2)),
      ROW("vmovd xmm0, eax", kAvx, EmitMovdFromGpr(xmm0, eax)),
      ROW("vmovq xmm1, rcx", kAvx, EmitMovdFromGpr(xmm1, rcx)),
      ROW("vmovd eax, xmm15", kAvx, EmitMovdToGpr(eax, xmm15)),
      ROW("vmovq r8, xmm2", kAvx, EmitMovdToGpr(r8, xmm2)),
      ROW("vmovmskps eax, xmm2", kAvx, EmitMovmskps(eax, xmm2)),
      ROW("vmovss xmm0, xmm2, xmm1", kAvx, EmitMovssReg(xmm0, xmm2, xmm1)),
      ROW("{store} vmovss xmm0, xmm2, xmm9", kAvx, EmitMovssReg(xmm0, xmm2, xmm9)),
      ROW("{store} vmovaps xmm0, xmm9", kAvx, EmitMovssReg(xmm0, xmm9, xmm9)),
      ROW("{load} vmovaps xmm9, xmm0", kAvx, EmitMoveXmm(kMovapsSet, xmm9, xmm0)),
      ROW("{store} vmovaps xmm0, xmm9", kAvx, EmitMoveXmm(kMovapsSet, xmm0, xmm9)),
      ROW("vmovaps xmm0, xmm1", kAvx, EmitMoveXmm(kMovupsSet, xmm0, xmm1)),
      ROW("{load} vmovaps ymm1, ymm2", kAvx, EmitMoveXmm(kMovapsSet, ymm1, ymm2)),
      ROW("vzeroupper", kAvx, EmitVzeroupper()),
      ROW("vzeroupper", kSse, EmitVzeroupper()),
      // Three-byte VEX for X or B in the memory operand.
      ROW("vaddps xmm1, xmm2, XMMWORD PTR [r8]", kAvx, EmitSIMD3Mem(ADDPS, xmm1, xmm2, At(16, r8))),
      ROW("vaddps xmm1, xmm2, XMMWORD PTR [rax+r9*2]", kAvx, EmitSIMD3Mem(ADDPS, xmm1, xmm2, Sib(16, rax, r9, 2, 0))),
      ROW("vaddps xmm9, xmm2, XMMWORD PTR [rax+rcx*2+0x10]", kAvx,
          EmitSIMD3Mem(ADDPS, xmm9, xmm2, Sib(16, rax, rcx, 2, 0x10))),
      ROW("vmovaps XMMWORD PTR [rsp], xmm6", kAvx, EmitStoreXmm(kMovapsSet, At(16, rsp), xmm6)),
      ROW("vmovaps XMMWORD PTR [rsp+0x20], xmm8", kAvx, EmitStoreXmm(kMovapsSet, At(16, rsp, 0x20), xmm8)),
      ROW("vmovups XMMWORD PTR [rsp+0x20], xmm8", kAvx, EmitStoreXmm(kMovupsSet, At(16, rsp, 0x20), xmm8)),
      ROW("vmovaps xmm0, XMMWORD PTR [rbx+0x20]", kAvxNear, EmitLoadXmm(kMovupsSet, xmm0, Abs(16, c.Rbx(0x20)))),
      ROW("vmovups xmm0, XMMWORD PTR [rbx+0x28]", kAvxNear, EmitLoadXmm(kMovupsSet, xmm0, Abs(16, c.Rbx(0x28)))),
      ROW("vmovaps ymm0, YMMWORD PTR [rax]", kAvx, EmitLoadXmm(kMovapsSet, ymm0, At(32, rax))),
      ROW("vmovups YMMWORD PTR [rdx+0x40], ymm2", kAvx, EmitStoreXmm(kMovupsSet, At(32, rdx, 0x40), ymm2)),
      ROW("vcmpps xmm1, xmm2, XMMWORD PTR [rip+0x20], 0x5", kAvx,
          EmitCmpPSMem(kCmpNLT, xmm1, xmm2, Abs(16, c.Rip(0x20)))),
      ROW("vextractps DWORD PTR [rip+0x20], xmm3, 0x1", kAvx, EmitExtractpsMem(Abs(4, c.Rip(0x20)), xmm3, 1)),
      ROW("vmovss xmm12, DWORD PTR [rsp+0x8]", kAvx, EmitMovssLoad(xmm12, At(4, rsp, 8))),
      ROW("vmovss DWORD PTR [r8+0x4], xmm10", kAvx, EmitMovssStore(At(4, r8, 4), xmm10)),
      ROW("vmovd xmm1, DWORD PTR [rdx]", kAvx, EmitMovdLoad(xmm1, At(4, rdx))),
      ROW("vmovlps QWORD PTR [rax+0x4], xmm3", kAvx, EmitSIMDStoreForm(MOVLPS, At(8, rax, 4), xmm3)),
      ROW("vmovhps QWORD PTR [r10+0x8], xmm12", kAvx, EmitSIMDStoreForm(MOVHPS, At(8, r10, 8), xmm12)),
      ROW("vpcmpgtd xmm9, xmm2, XMMWORD PTR [rbx+0x1000]", kAvxFar,
          EmitSIMD3Mem(PCMPGTD, xmm9, xmm2, Abs(16, c.Rbx(0x1000)))),
      ROW("vmulps xmm0, xmm0, XMMWORD PTR [0xffffffff80001240]", kAvx,
          EmitSIMD3Mem(MULPS, xmm0, xmm0, Abs(16, kLowAbsolute + 12))),
      ROW("ldmxcsr DWORD PTR [rsp+0x4]", kAvx, EmitLdmxcsr(At(4, rsp, 4))),
  };
  // The reference stays valid until the program ends, because the vector is a function-local
  // static.
  return rows;
}

// Every row is emitted into this one buffer, starting at its first byte. The bytes are only
// compared and not run, so ordinary data memory is enough here, unlike the execution tests with
// their CodeArea.
u8* ScratchBuffer() {
  // The alignment matters to the rows that choose between aligned and unaligned moves. The Near
  // base is the buffer plus 0x10000 and so keeps the alignment: rbx+0x20 is a multiple of 16 and
  // expects vmovaps, rbx+0x28 is not and expects vmovups. The longest rows have four instructions,
  // at most 60 bytes given the x86 limit of 15 bytes each.
  alignas(64) static u8 buffer[1024];
  return buffer;
}

// Derives the base from the buffer's own address, so the distances between the two hold wherever
// the program is loaded. The result is used in address calculations and is not read through.
const u8* BaseFor(Base base, const u8* buffer) {
  // Works on an integer because both offsets lead far outside the buffer.
  const u64 at = reinterpret_cast<u64>(buffer);
  switch (base) {
    // Null means that there is no base, not a base at address 0. The row for [0x7ffff000] depends
    // on this: that address is within 32 bits of 0, yet its text has no rbx.
    case Base::None: return nullptr;
    // 64 KB above the buffer, well inside the 2 GB that RIP covers, but much too far for a
    // one-byte displacement from anywhere but rbx.
    case Base::Near: return reinterpret_cast<const u8*>(at + 0x10000);
    // 2^40 bytes, or 1 TB, above the buffer and so far beyond the reach of RIP. The suffix of 1ull
    // is needed, since shifting a 32-bit int by 40 is undefined.
    case Base::Far: return reinterpret_cast<const u8*>(at + (1ull << 40));
  }
  // Reached only for a value outside the enumeration. It gives the function a result on every
  // path, while the switch has no default, so that compilers can warn about an enumerator without
  // a case.
  return nullptr;
}

// For each row the test finds the expected bytes, derives the addresses from their length, emits
// under the row's environment and compares the hex texts. A wrong encoding is reported without
// stopping, so one run lists all the rows that differ. A missing entry or an unsuitable buffer
// address ends the test at once.
TEST(EmitterGolden, EveryRowMatchesTheAssembler) {
  // The keys are strings and not char pointers, which would be compared by address and would not
  // find an equal text stored elsewhere.
  std::map<std::string, std::string> golden;
  // Assigning through the index collapses repeated texts into one entry, where the last one read
  // stays.
  for (const GoldenBytes& g : kGolden) golden[g.text] = g.hex;
  u8* buffer = ScratchBuffer();
  // The buffer lies above 2 GB (in the program image), so that absolute rows
  // of small addresses are not reached by RIP and its own address is not a
  // 32-bit immediate; and the SIB [disp32] rows rely on neither RIP nor rbx
  // reaching their address.
  ASSERT_FALSE(FitsS32(static_cast<s64>(reinterpret_cast<u64>(buffer))));
  // Seen as a signed number the address is -0x7FFFEDCC, so a buffer above 2 GB is more than 2 GB
  // away from it. Were it closer, a RIP displacement could reach it, and the rows that expect the
  // bare 32-bit address could no longer hold.
  ASSERT_FALSE(FitsS32(Distance(buffer, AddressAsPointer(static_cast<u64>(kLowAbsolute)))));

  for (const Row& row : Rows()) {
    // Looks the row up with find, because the index operator would insert an empty string for an
    // unknown text and hide the missing entry.
    const auto expected = golden.find(row.text);
    // Must be an ASSERT and not an EXPECT: it leaves the test, while going on would dereference
    // the end iterator on the next line.
    ASSERT_NE(expected, golden.end()) << "no assembler bytes for: " << row.text;
    // Has to be complete before the row is emitted, as the row's operands are computed from it.
    // Two hex digits make one byte, so a string of 12 digits gives a length of 6.
    const Ctx ctx{buffer, expected->second.size() / 2, BaseFor(row.env.base, buffer)};
    // Points the emitter at the start of the buffer with the row's switch and base. The scope ends
    // with each pass of the loop and puts the previous state back, so that no row inherits the
    // settings of the one before it.
    emitter_test::EmitScope scope(buffer, row.env.avx, ctx.base);
    // Overwrites what earlier rows left in the buffer. Bytes of a longer predecessor may remain
    // behind the new ones, but they lie past Written and are not compared.
    row.emit(ctx);
    // Written is the distance the emit pointer has moved, so it must be read while the scope is
    // alive, before its destructor restores the old pointer. Comparing whole strings also catches
    // a row that is right at first but too short or too long.
    EXPECT_EQ(emitter_test::Hex(buffer, scope.Written()), expected->second)
        << row.text << (row.env.avx ? "  [VEX]" : "  [legacy SSE]");
  }
}

}  // namespace
