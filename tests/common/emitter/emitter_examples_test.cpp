// The emitter's documented byte sequences, written out by hand: the choices
// that the golden rows cannot show on their own (the whole prologue, what
// is not written at all, where the base address wins over RIP), and the
// address arithmetic.
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "tests/common/emitter/emitter_test_support.h"

namespace {

using namespace x86Emitter;
using emitter_test::AddressAsPointer;
using emitter_test::Hex;
using emitter_test::Packed;

// Shared by the tests, each of which starts writing at its first byte. Bytes from earlier examples
// stay behind, so only as many as the current scope wrote may be compared. The code is read back
// as data and not executed.
alignas(64) u8 buffer[4096];

// One row of the table: a call to the emitter and the bytes it has to produce.
struct Example {
  const char* what;
  // Selects the encoding for the same call: false gives the legacy SSE form, true the VEX form.
  // ADDPS of xmm2 and xmm3 into xmm1 takes a copy and an add in the first and a single instruction
  // in the second.
  bool avx;
  const char* expected;  // spaced hex; "" = nothing written
  // A plain function pointer, so the lambdas in the rows cannot capture anything. They reach the
  // output position through the emitter's own state, which the surrounding scope has set up.
  void (*emit)();
};

// Runs one example in a scope of its own, so that its AVX choice and base address do not reach the
// next. The hex string is built before the scope ends, while Written() still refers to this
// example.
std::string Emitted(const Example& e, const void* base = nullptr) {
  emitter_test::EmitScope scope(buffer, e.avx, base);
  e.emit();
  return Hex(buffer, scope.Written());
}

// Built once on first use. For the jump rows, displacements count from the end of the instruction:
// a target 3 bytes behind the start of a two-byte jump is -5, or FB. A target 200 bytes ahead is
// 195 (C3) after the five-byte E9 form and 194 (C2) after the six-byte conditional form.
const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      {"[rbp] takes a disp8 of 0", false, "8B 45 00", [] { EmitMovRegMem(eax, Mem(4, rbp)); }},
      {"[r13] takes REX.B and a disp8 of 0", false, "41 8B 45 00", [] { EmitMovRegMem(eax, Mem(4, r13)); }},
      {"[rsp] is 04 24", false, "8B 04 24", [] { EmitMovRegMem(eax, Mem(4, rsp)); }},
      {"[r12] is 04 24 with REX.B", false, "41 8B 04 24", [] { EmitMovRegMem(eax, Mem(4, r12)); }},
      {"[rax*2] without base has a disp32 of 0", false, "8B 04 45 00 00 00 00",
       [] {
         // SIB 45 is scale 01 (times 2), index 000 (rax) and base 101, which under mod 00 means
         // "no base" and obliges the encoder to write four displacement bytes even for 0.
         EmitMovRegMem(eax, Address{NoRegister, rax, 2, 0}.Reduced().WithSize(4));
       }},
      {"[r9*4+8] without base: SIB 8D, REX.X, disp32", false, "42 8B 04 8D 08 00 00 00",
       [] {
         // The 8 would fit in one byte, but the form without a base has only a 32-bit
         // displacement.
         EmitMovRegMem(eax, Address{NoRegister, r9, 4, 8}.Reduced().WithSize(4));
       }},
      {"spl as source carries a bare REX", false, "40 88 E0", [] { EmitMovRegReg(al, spl); }},
      {"sil as ModRM.reg of a memory form carries a bare REX", false, "40 88 31",
       [] { EmitMovMemReg(Mem(1, rcx), sil); }},
      {"dil in ModRM.reg of a register pair carries a bare REX", false, "40 00 F9",
       [] { EmitAluRegReg(ADD, cl, dil); }},
      {"LEA rax, [rcx] is a move", false, "48 89 C8", [] { EmitLea(rax, Mem(0, rcx), false); }},
      {"LEA rax, [rcx+8] is a move and an add", false, "48 89 C8 48 83 C0 08",
       [] { EmitLea(rax, Mem(0, rcx, 8), false); }},
      {"LEA rax, [rcx+8] keeping the flags is a real LEA", false, "48 8D 41 08",
       [] { EmitLea(rax, Mem(0, rcx, 8), true); }},
      {"LEA rax, [rax] writes nothing", false, "", [] { EmitLea(rax, Mem(0, rax), false); }},
      {"LEA rax, [rcx+rax] adds the base to the index it already holds", false, "48 01 C8",
       [] {
         // ADD changes the flags, so this shortcut is open only because the last argument, which
         // asks to keep them, is false.
         EmitLea(rax, Address{rcx, rax, 1, 0}.Reduced(), false);
       }},
      {"VMOVAPS [rsp], xmm6", true, "C5 F8 29 34 24", [] { EmitStoreXmm(kMovapsSet, Mem(16, rsp), xmm6); }},
      {"VMOVAPS [rsp+32], xmm8", true, "C5 78 29 44 24 20", [] { EmitStoreXmm(kMovapsSet, Mem(16, rsp, 32), xmm8); }},
      {"PUSH r12", false, "41 54", [] { EmitPush(r12); }},
      {"POP rbx", false, "5B", [] { EmitPop(rbx); }},
      {"TEST eax, imm is A9", false, "A9 00 08 00 00", [] { EmitTestRegImm(eax, 0x800); }},
      {"TEST ecx, imm is F7 C1", false, "F7 C1 00 08 00 00", [] { EmitTestRegImm(ecx, 0x800); }},
      {"TEST word [mem], imm is 66 F7 /0 with two bytes", false, "66 F7 00 08 00",
       [] { EmitTestMemImm(Mem(2, rax), 8); }},
      {"MOV between one register twice writes nothing", false, "", [] { EmitMovRegReg(ecx, ecx); }},
      {"MOV between sizes of one number is a move", false, "48 89 C0", [] { EmitMovRegReg(eax, rax); }},
      {"shift by 0 writes nothing", false, "", [] { EmitShiftRegImm(SHL, eax, 0); }},
      {"shift by 1 is D1 without a count", false, "D1 E0", [] { EmitShiftRegImm(SHL, eax, 1); }},
      {"ADD eax, 1000", false, "05 E8 03 00 00", [] { EmitAluRegImm(ADD, eax, 1000); }},
      {"ADD eax, 100", false, "83 C0 64", [] { EmitAluRegImm(ADD, eax, 100); }},
      {"ADD al, 5", false, "04 05", [] { EmitAluRegImm(ADD, al, 5); }},
      {"an immediate of 0 is written like any other", false, "83 C1 00", [] { EmitAluRegImm(ADD, ecx, 0); }},
      {"MOV rax, 0", false, "31 C0", [] { EmitMovRegImm(rax, 0, false); }},
      {"MOV rax, 0 keeping the flags", false, "B8 00 00 00 00", [] { EmitMovRegImm(rax, 0, true); }},
      {"MOV rax, 0xFFFFFFFF", false, "B8 FF FF FF FF", [] { EmitMovRegImm(rax, 0xFFFFFFFF, false); }},
      {"MOV rax, -1", false, "48 C7 C0 FF FF FF FF", [] { EmitMovRegImm(rax, -1, false); }},
      {"MOV rax, 0x123456789", false, "48 B8 89 67 45 23 01 00 00 00",
       [] { EmitMovRegImm64(rax, 0x123456789ull, false); }},
      {"legacy ADDPS xmm1 = xmm2 + xmm1 exchanges its sources", false, "0F 58 CA",
       [] { EmitSIMD3(ADDPS, xmm1, xmm2, xmm1); }},
      {"legacy ADDPS xmm1 = xmm2 + xmm3 copies first", false, "0F 28 CA 0F 58 CB",
       [] { EmitSIMD3(ADDPS, xmm1, xmm2, xmm3); }},
      {"VEX ADDPS xmm1 = xmm2 + xmm3", true, "C5 E8 58 CB", [] { EmitSIMD3(ADDPS, xmm1, xmm2, xmm3); }},
      {"VEX ADDPS exchanges an extended second source", true, "C5 B0 58 C1",
       [] { EmitSIMD3(ADDPS, xmm0, xmm1, xmm9); }},
      {"VEX SUBPS cannot exchange: three-byte form", true, "C4 C1 70 5C C1",
       [] { EmitSIMD3(SUBPS, xmm0, xmm1, xmm9); }},
      {"MOVUPS set at an absolute 16-aligned address loads with 0F 28", false, "0F 28 04 25 00 00 FF 7F",
       [] { EmitLoadXmm(kMovupsSet, xmm0, IndirectOperand::Absolute(0x7FFF0000)); }},
      {"MOVUPS set at an address ending in 8 loads with 0F 10", false, "0F 10 04 25 08 00 FF 7F",
       [] { EmitLoadXmm(kMovupsSet, xmm0, IndirectOperand::Absolute(0x7FFF0008)); }},
      {"MOVUPS set through a base register loads with 0F 10", false, "0F 10 00",
       [] { EmitLoadXmm(kMovupsSet, xmm0, Mem(16, rax)); }},
      {"MoveXmm of one register twice writes nothing", false, "", [] { EmitMoveXmm(kMovapsSet, xmm3, xmm3); }},
      {"MoveXmm between xmm and ymm of one number is a move", true, "C5 FC 28 C0",
       [] { EmitMoveXmm(kMovapsSet, ymm0, xmm0); }},
      {"MOVSS with all three the same writes nothing", false, "", [] { EmitMovssReg(xmm4, xmm4, xmm4); }},
      {"MOVSS with both sources the same is a full copy", false, "0F 28 E5", [] { EmitMovssReg(xmm4, xmm5, xmm5); }},
      {"forward jump of size 1 patched 127 bytes on", false, "EB 7F",
       [] {
         const ForwardJump j(1, kAlways);
         u8* end = GetEmitPtr();
         // Pretends that 127 bytes of code follow the jump. That is the largest forward distance a
         // signed byte can hold, hence 7F.
         SetEmitPtr(end + 127);
         j.SetTarget(1);
         // Puts the output position back behind the two-byte jump; otherwise the skipped 127 bytes
         // would count as written and enter the comparison.
         SetEmitPtr(end);
       }},
      {"forward jump of size 4, conditional", false, "0F 84 10 00 00 00",
       [] {
         const ForwardJump j(4, kCondE);
         u8* end = GetEmitPtr();
         // The distance is taken from the end of the six-byte instruction, so 16 is stored
         // unchanged as 10 00 00 00.
         SetEmitPtr(end + 16);
         j.SetTarget(4);
         SetEmitPtr(end);
       }},
      {"jump 3 bytes behind its start", false, "EB FB", [] { EmitJccKnownTarget(kAlways, GetEmitPtr() - 3); }},
      {"jump 200 bytes ahead", false, "E9 C3 00 00 00", [] { EmitJccKnownTarget(kAlways, GetEmitPtr() + 200); }},
      {"conditional jump 200 bytes ahead", false, "0F 8D C2 00 00 00",
       [] { EmitJccKnownTarget(kCondGE, GetEmitPtr() + 200); }},
      {"crossed arguments: push, move, pop", false, "52 48 89 CA 59", [] { EmitSetCallArgs64(rdx, rcx); }},
      {"arguments in place: no move", false, "", [] { EmitSetCallArgs64(rcx, rdx); }},
      {"no first argument: no move at all", false, "", [] { EmitSetCallArgs64(NoRegister, r8); }},
      {"JMP rax", false, "FF E0", [] { EmitJumpOrCallReg(kJump, rax); }},
      {"CALL r9", false, "41 FF D1", [] { EmitJumpOrCallReg(kCall, r9); }},
  };
  return examples;
}

TEST(EmitterExamples, WriteTheDocumentedBytes) {
  for (const Example& e : Examples()) {
    // A row that expects nothing compares two empty strings, so a single stray byte fails it.
    // EXPECT lets the remaining rows run after a failure, and the row's text tells which one it
    // was.
    EXPECT_EQ(Emitted(e), Packed(e.expected)) << e.what;
  }
}

// The opcode number holds its bytes in writing order from the low end: 0x1738 gives 38, then 17.
// For 0x00B7 the low byte is neither 38 nor 3A, so the zero above it is left out. A prefix of 0 is
// not written either.
TEST(EmitterExamples, EscapedOpcodesWriteSecondByteOnlyFor38And3A) {
  const Example cases[] = {
      {"0F B7", false, "0F B7", [] { EmitEscapedOpcode(0, 0xB7); }},
      {"66 0F 38 17", false, "66 0F 38 17", [] { EmitEscapedOpcode(0x66, 0x1738); }},
      {"0F 3A 21", false, "0F 3A 21", [] { EmitEscapedOpcode(0, 0x213A); }},
  };
  for (const Example& e : cases) EXPECT_EQ(Emitted(e), Packed(e.expected)) << e.what;
}

TEST(EmitterExamples, InvertConditionFlipsTheLowBit) {
  // -1 is no condition code and has no opposite. Flipping its low bit would turn it into -2, so it
  // has to pass through unchanged.
  EXPECT_EQ(InvertCondition(-1), -1);
  EXPECT_EQ(InvertCondition(kCondE), kCondNE);
  EXPECT_EQ(InvertCondition(kCondL), kCondGE);
  // Checks the direction from an odd code to an even one: G is 15 and LE is 14, while the two
  // pairs above go from even to odd.
  EXPECT_EQ(InvertCondition(kCondG), kCondLE);
}

TEST(EmitterExamples, PrologueOfTheEntryRoutinesInLegacySse) {
  // Base address in RIP reach: LEA rbx, [rip + d].
  emitter_test::EmitScope scope(buffer, false, buffer + 0x1000);
  { const ScopedStackFrame frame(false, true, 0); }
  // Eight pushes take 64 bytes and the return address 8, so ADD rsp, -8 is needed to reach a
  // multiple of 16, which the MOVAPS saves require. Then come 160 bytes for xmm6 to xmm15 and 32
  // bytes below them. The text stops after the LEA's opcode and ModRM byte, because its
  // displacement is checked separately.
  const std::string prologue = Packed(
      "55 53 41 54 41 55 41 56 41 57 57 56 48 83 C4 F8 48 81 EC A0 00 00 00 "
      "0F 29 34 24 0F 29 7C 24 10 44 0F 29 44 24 20 44 0F 29 4C 24 30 "
      "44 0F 29 54 24 40 44 0F 29 5C 24 50 44 0F 29 64 24 60 44 0F 29 6C 24 70 "
      "44 0F 29 B4 24 80 00 00 00 44 0F 29 BC 24 90 00 00 00 48 83 EC 20 48 8D 1D");
  const std::string written = Hex(buffer, scope.Written());
  // ASSERT rather than EXPECT: the displacement is read from a position worked out from this text,
  // which would be meaningless after a mismatch.
  ASSERT_EQ(written.substr(0, prologue.size()), prologue);
  // The LEA's displacement reaches the base address from its own end.
  const size_t leaEnd = prologue.size() / 2 + 4;
  s32 displacement;
  std::memcpy(&displacement, buffer + leaEnd - 4, 4);
  // The expected text covers 93 bytes and the displacement four more, so the LEA ends at 97 and
  // must hold 4096 - 97 = 3999.
  EXPECT_EQ(buffer + leaEnd + displacement, buffer + 0x1000);
  // Undoes the prologue in reverse: the 32 bytes, the xmm registers, the 160 bytes, the pad of 8,
  // then the pops from rsi back to rbp.
  const std::string epilogue = Packed(
      "48 83 C4 20 0F 28 34 24 0F 28 7C 24 10 44 0F 28 44 24 20 44 0F 28 4C 24 30 "
      "44 0F 28 54 24 40 44 0F 28 5C 24 50 44 0F 28 64 24 60 44 0F 28 6C 24 70 "
      "44 0F 28 B4 24 80 00 00 00 44 0F 28 BC 24 90 00 00 00 48 81 C4 A0 00 00 00 "
      "48 83 C4 08 5E 5F 41 5F 41 5E 41 5D 41 5C 5B 5D");
  // Two hex digits stand for one byte. Comparing the whole rest also shows that the frame writes
  // no RET; the string ends with the last pop.
  EXPECT_EQ(written.substr(2 * leaEnd), epilogue);
}

TEST(EmitterExamples, PrologueLoadsTheBaseAddressByImmediateWhenNothingReachesIt) {
  const struct {
    const char* what;
    // The large value has to lie more than 2 GB from the buffer, or a RIP-relative LEA could reach
    // it as in the test above.
    u64 base;
    const char* load;
  } cases[] = {
      {"below 2 GB: a 32-bit move", 0x12345678, "BB 78 56 34 12"},
      {"far away: a 64-bit move", 0x123456789ABCull, "48 BB BC 9A 78 56 34 12 00 00"},
  };
  for (const auto& c : cases) {
    emitter_test::EmitScope scope(buffer, false, AddressAsPointer(c.base));
    // Stays alive to the end of the loop body, so no epilogue has been written yet and the load of
    // rbx is the last code in the buffer.
    const ScopedStackFrame frame(false, true, 0);
    const std::string written = Hex(buffer, scope.Written());
    const std::string load = Packed(c.load);
    EXPECT_EQ(written.substr(written.size() - load.size()), load) << c.what;
    // The address must still be set once rbx is loaded, since later operands are encoded relative
    // to rbx on the strength of it.
    EXPECT_EQ(GetBaseAddress(), AddressAsPointer(c.base)) << "base address restored";
  }
}

TEST(EmitterExamples, StackFrameVariants) {
  {
    // Frame pointer: MOV rbp, rsp after the push, LEAVE at the end.
    emitter_test::EmitScope scope(buffer, false, nullptr);
    { const ScopedStackFrame frame(true, false, 0); }
    const std::string written = Hex(buffer, scope.Written());
    EXPECT_EQ(written.substr(0, 8), Packed("55 48 89 E5"));
    // The last two hex digits are the last byte, LEAVE, which restores both rsp and rbp.
    EXPECT_EQ(written.substr(written.size() - 2), "C9");
  }
  {
    // Neither flag: rbp is not saved, the pad is 0 and ADD rsp, 0 is still
    // written (and no rbx load without a base address).
    emitter_test::EmitScope scope(buffer, true, nullptr);
    const ScopedStackFrame frame(false, false, 0);
    EXPECT_EQ(frame.Padding(), 0);
    // Seven pushes make 56 bytes, and with the return address 64, already a multiple of 16. That
    // is why no padding is needed here, unlike the frame that also saves rbp.
    EXPECT_EQ(frame.Offset(), 64);
    const std::string written = Hex(buffer, scope.Written());
    // These 16 bytes end with the REX prefix of the next instruction, which shows that the
    // addition of 0 is followed directly by more code.
    EXPECT_EQ(written.substr(0, 32), Packed("53 41 54 41 55 41 56 41 57 57 56 48 83 C4 00 48"));
    EXPECT_EQ(written.substr(written.size() - 8), Packed("48 83 EC 20"));
  }
}

TEST(EmitterExamples, AbsoluteOperandsPreferRbxNearTheBaseThenRip) {
  // Base address near the buffer: RIP would reach everything here.
  const u8* base = buffer + 0x800;
  // Every call starts again at the beginning of the buffer, so the bytes there belong to the
  // latest call.
  const auto encode = [&](s64 fromBase) {
    emitter_test::EmitScope scope(buffer, false, base);
    EmitMovRegMem(eax, IndirectOperand::Absolute(base + fromBase).WithSize(4));
    return Hex(buffer, scope.Written());
  };
  // 100 fits in a signed byte, so the rbx form takes three bytes where the RIP form would take
  // six.
  EXPECT_EQ(encode(100), Packed("8B 43 64")) << "[rbx + 100] wins over RIP";
  const std::string rip = encode(1000);
  ASSERT_EQ(rip.substr(0, 4), Packed("8B 05")) << "RIP-relative when it reaches";
  s32 displacement;
  // Reads the bytes of encode(1000), so no other encode may come in between. They start at 2,
  // behind the opcode and the ModRM byte.
  std::memcpy(&displacement, buffer + 2, 4);
  // The target is 2048 + 1000 = 3048 bytes into the buffer and the instruction ends at 6, which
  // gives 3042.
  EXPECT_EQ(buffer + 6 + displacement, base + 1000);

  // Base address out of RIP reach: [rbx + 1000].
  const u8* farBase = static_cast<const u8*>(AddressAsPointer(reinterpret_cast<u64>(buffer) + (1ull << 40)));
  emitter_test::EmitScope scope(buffer, false, farBase);
  EmitMovRegMem(eax, IndirectOperand::Absolute(farBase + 1000).WithSize(4));
  EXPECT_EQ(Hex(buffer, scope.Written()), Packed("8B 83 E8 03 00 00"));
}

// The processor adds a RIP displacement to the address of the next instruction. Immediate bytes
// that follow the displacement therefore have to be counted when it is written, although they are
// not in the buffer yet.
TEST(EmitterExamples, RipDisplacementCountsTrailingImmediateBytes) {
  const u8* target = buffer + 0x400;
  const auto displacementOf = [&](void (*emit)(const u8*), size_t dispAt) {
    emitter_test::EmitScope scope(buffer, false, nullptr);
    emit(target);
    s32 d;
    std::memcpy(&d, buffer + dispAt, 4);
    return d;
  };
  // ADD dword [rip], imm: 83 05 d32 ib, or 81 05 d32 id.
  const s32 withImm8 =
      displacementOf([](const u8* t) { EmitAluMemImm(ADD, IndirectOperand::Absolute(t).WithSize(4), 1); }, 2);
  const s32 withImm32 =
      displacementOf([](const u8* t) { EmitAluMemImm(ADD, IndirectOperand::Absolute(t).WithSize(4), 1000); }, 2);
  // The instruction ends at 7, so the displacement is 1024 - 7 = 1017. With the four-byte
  // immediate below it ends at 10 and the displacement is 1014.
  EXPECT_EQ(buffer + 2 + 4 + 1 + withImm8, target);
  EXPECT_EQ(buffer + 2 + 4 + 4 + withImm32, target);
  // CMPPS with a memory operand is one byte smaller than MOVAPS from it.
  const s32 cmpps = displacementOf(
      [](const u8* t) { EmitCmpPSMem(kCmpEQ, xmm1, xmm1, IndirectOperand::Absolute(t).WithSize(16)); }, 3);
  const s32 movaps =
      displacementOf([](const u8* t) { EmitLoadXmm(kMovapsSet, xmm1, IndirectOperand::Absolute(t).WithSize(16)); }, 3);
  // CMPPS ends with a byte for the predicate. It finishes at 8 and MOVAPS at 7, giving 1016 and
  // 1017.
  EXPECT_EQ(cmpps, movaps - 1);
}

TEST(EmitterExamples, PointerLoadsChooseLeaOrImmediate) {
  {
    emitter_test::EmitScope scope(buffer, false, nullptr);
    EmitLoadPointer(r10, buffer + 0x100);
    EXPECT_EQ(Hex(buffer, 3), Packed("4C 8D 15")) << "RIP-relative LEA";
  }
  {
    const u64 far = 0x123456789ABCull;
    emitter_test::EmitScope scope(buffer, false, nullptr);
    EmitLoadPointer(r10, AddressAsPointer(far));
    EXPECT_EQ(Hex(buffer, scope.Written()), Packed("49 BA BC 9A 78 56 34 12 00 00"));
  }
}

// --- Address arithmetic --------------------------------------------------

struct Reduction {
  const char* what;
  Address in;
  Register base, index;
  // The exponent that goes into the SIB byte, not the multiplier: 0 to 3 stand for times 1, 2, 4
  // and 8. Factor 9 thus becomes a base plus index with scale 3.
  s32 scale;
};

// Factors 3, 5 and 9 use the register as base and index at once. rsp goes into both slots because
// the SIB index value that would name it means "no index".
TEST(EmitterAddresses, ReduceIntoTheEncodersNormalForm) {
  const Reduction cases[] = {
      {"{none, rax, 3}: rax + rax*2", {NoRegister, rax, 3, 0}, rax, rax, 1},
      {"{none, r9, 5}: r9 + r9*4", {NoRegister, r9, 5, 0}, r9, r9, 2},
      {"{none, rcx, 9}: rcx + rcx*8", {NoRegister, rcx, 9, 0}, rcx, rcx, 3},
      {"{rax, none, 0, 8}: rax alone in the index slot", {rax, NoRegister, 0, 8}, NoRegister, rax, 0},
      {"{none, rsp, 0, 8}: rsp in both slots", {NoRegister, rsp, 0, 8}, rsp, rsp, 0},
      {"{rsp, none}: rsp in both slots", {rsp, NoRegister, 0, 0}, rsp, rsp, 0},
      {"{rax, rcx, 8}", {rax, rcx, 8, 0}, rax, rcx, 3},
      {"{rax, rcx, 0} and 1 both mean once", {rax, rcx, 0, 0}, rax, rcx, 0},
      {"{none, rdx, 4}: index only", {NoRegister, rdx, 4, 0}, NoRegister, rdx, 2},
  };
  for (const Reduction& c : cases) {
    const IndirectOperand m = c.in.Reduced();
    EXPECT_EQ(m.base, c.base) << c.what;
    EXPECT_EQ(m.index, c.index) << c.what;
    EXPECT_EQ(m.scale, c.scale) << c.what;
    EXPECT_EQ(m.displacement, c.in.displacement) << c.what;
    // The size stays 0 until WithSize supplies it.
    EXPECT_EQ(m.operandSize, 0) << c.what;
  }
}

// No scope is open here, since folding a small pointer into the displacement needs neither code
// nor the temporary r11: 8 + 0x1000 = 0x1008.
TEST(EmitterAddresses, AddPointerFittingIn32BitsChangesOnlyTheDisplacement) {
  const Address a{rax, rcx, 2, 8};
  const Address sum = a.AddPointer(0x1000, r11);
  EXPECT_EQ(sum.base, rax);
  EXPECT_EQ(sum.index, rcx);
  EXPECT_EQ(sum.factor, 2);
  EXPECT_EQ(sum.displacement, 0x1008);
}

TEST(EmitterAddresses, AddPointerNearTheBaseAddsRbx) {
  const u8* base = static_cast<const u8*>(AddressAsPointer(0x7F0000000000ull));
  emitter_test::EmitScope scope(buffer, false, base);
  // The pointer itself does not fit in 32 bits, but its distance from the base, 0x40, does.
  const s64 pointer = static_cast<s64>(reinterpret_cast<u64>(base)) + 0x40;

  const Address alone = rcx.Offset(4).AddPointer(pointer, r11);
  EXPECT_EQ(alone.base, rbx);
  EXPECT_EQ(alone.index, rcx);
  // Both displacements are folded into one: 4 + 0x40 = 0x44.
  EXPECT_EQ(alone.displacement, 0x44);

  // rbx already the base, index empty: rbx counted twice.
  const Address twice = Address{rbx, NoRegister, 0, 0}.AddPointer(pointer, r11);
  EXPECT_EQ(twice.base, NoRegister);
  EXPECT_EQ(twice.index, rbx);
  EXPECT_EQ(twice.factor, 2);

  // rbx already the index with factor 0 ("once"): twice, not once.
  const Address indexOnce = Address{NoRegister, rbx, 0, 0}.AddPointer(pointer, r11);
  EXPECT_EQ(indexOnce.index, rbx);
  // Factor 0 counts as one rbx, and the base adds another.
  EXPECT_EQ(indexOnce.factor, 2);

  // rbx the index with factor 2 and no base: factor 3, i.e. rbx + rbx*2.
  const Address thrice = Address{NoRegister, rbx, 2, 0}.AddPointer(pointer, r11);
  EXPECT_EQ(thrice.factor, 3);
  // No single scale gives 3, so the address becomes encodable only when Reduced() splits it into a
  // base and an index.
  EXPECT_EQ(thrice.Reduced().base, rbx);

  // rbx the base next to an index of factor 1: the index becomes the base.
  const Address swapped = Address{rbx, rsi, 1, 0}.AddPointer(pointer, r11);
  EXPECT_EQ(swapped.base, rsi);
  EXPECT_EQ(swapped.index, rbx);
  // rbx + rsi + rbx is regrouped as rsi + rbx*2, which needs just the two register slots.
  EXPECT_EQ(swapped.factor, 2);
  EXPECT_EQ(scope.Written(), 0u) << "no code for a base-relative pointer";
}

TEST(EmitterAddresses, AddPointerOutOfReachLoadsTheTemporary) {
  emitter_test::EmitScope scope(buffer, false, nullptr);
  // This call writes a MOV into r11 as a side effect, so it has to come before the instruction
  // that uses the address, and whatever r11 held is lost.
  const Address a = rcx.Offset(8).AddPointer(0x123456789ABCll, r11);
  EXPECT_EQ(Hex(buffer, scope.Written()), Packed("49 BB BC 9A 78 56 34 12 00 00"));
  // The temporary takes the base slot, moving rcx to the index; the offset of 8 remains in the
  // displacement and is not added to the loaded constant.
  EXPECT_EQ(a.base, r11);
  EXPECT_EQ(a.index, rcx);
  EXPECT_EQ(a.displacement, 8);
}

}  // namespace
