// Emitted code run by the processor: addresses computed by LEA (and what it
// is shortened into) and by the pointer loads, and a generated routine that
// calls a host function, against the calling conventions of both builds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/common/emitter/code_area.h"
#include "tests/common/emitter/emitter_test_support.h"

namespace {

using namespace x86Emitter;
using emitter_test::AddressAsPointer;
using emitter_test::CodeArea;

using TwoArgRoutine = HostFunction<u64, u64, u64>;

TwoArgRoutine AsRoutine(const u8* code) { return reinterpret_cast<TwoArgRoutine>(const_cast<u8*>(code)); }

// --- LEA --------------------------------------------------------------------

struct LeaCase {
  Register target;
  Register base;  // NoRegister for none
  Register index;
  s32 factor;
  s64 displacement;
  bool preserveFlags;
};

std::string Describe(const LeaCase& c) {
  char text[160];
  std::snprintf(text, sizeof(text), "lea r%d/%d, [r%d + r%d * %d + %lld]%s", c.target.number, c.target.size * 8,
                c.base.number, c.index.number, c.factor, static_cast<long long>(c.displacement),
                c.preserveFlags ? " keeping flags" : "");
  return text;
}

// The routine takes a in rcx and b in rdx, puts a into the base register
// and b into the index register (a into both when they are one register),
// runs the LEA and returns the target register (of a 32-bit target only the
// low half is the result).
const u8* EmitLeaRoutine(u8* at, const LeaCase& c) {
  emitter_test::EmitScope scope(at, false, nullptr);
  EmitMovRegReg(r10, rcx);
  EmitMovRegReg(r11, rdx);
  if (!c.index.IsNone()) EmitMovRegReg(c.index, r11);
  if (!c.base.IsNone()) EmitMovRegReg(c.base, r10);
  EmitLea(c.target, Address{c.base, c.index, c.factor, c.displacement}.Reduced(), c.preserveFlags);
  EmitMovRegReg(rax, c.target.Resized(8));
  EmitRet();
  return at;
}

u64 Expected(const LeaCase& c, u64 a, u64 b) {
  const bool shared = !c.base.IsNone() && c.base.number == c.index.number;
  const u64 baseValue = c.base.IsNone() ? 0 : a;
  const u64 indexValue = c.index.IsNone() ? 0 : (shared ? a : b);
  const u64 times = c.factor == 0 ? 1 : static_cast<u64>(c.factor);
  const u64 sum = baseValue + indexValue * times + static_cast<u64>(c.displacement);
  return c.target.size == 4 ? (sum & 0xFFFFFFFFull) : sum;
}

TEST(EmitterExecution, LeaAndItsShorteningsComputeTheAddress) {
  const Register regs[] = {rax, rcx, rdx, r8, r9};
  const s32 factors[] = {0, 1, 2, 4, 8, 3, 5, 9};
  const s64 displacements[] = {0, 8, -100, 0x12345678};
  std::vector<LeaCase> cases;
  for (const Register& target : regs) {
    for (const Register& base : {NoRegister, rax, rcx, r9}) {
      for (const Register& index : {NoRegister, rax, rcx, r8}) {
        for (s32 factor : factors) {
          const bool combined = factor == 3 || factor == 5 || factor == 9;
          if (index.IsNone() && factor > 1) continue;
          if (combined && !base.IsNone()) continue;  // not an x86 address
          for (s64 d : displacements) {
            for (bool keep : {false, true}) {
              cases.push_back({target, base, index, factor, d, keep});
              if (target.number == 1 && keep) cases.push_back({ecx, base, index, factor, d, keep});
            }
          }
        }
      }
    }
  }
  const u64 a = 0x0000123456789ABCull;
  const u64 b = 0x0000000000003210ull;
  u8* code = CodeArea();
  ASSERT_NE(code, nullptr);
  for (const LeaCase& c : cases) {
    const TwoArgRoutine routine = AsRoutine(EmitLeaRoutine(code, c));
    const u64 mask = c.target.size == 4 ? 0xFFFFFFFFull : ~0ull;
    EXPECT_EQ(routine(a, b) & mask, Expected(c, a, b)) << Describe(c);
  }
}

TEST(EmitterExecution, LeaIntoTheIndexRegisterKeepsTheIndex) {
  // lea rax, [rcx + rax]: moving rcx into rax first would give 2 * rcx.
  const LeaCase c{rax, rcx, rax, 1, 0, false};
  const TwoArgRoutine routine = AsRoutine(EmitLeaRoutine(CodeArea(), c));
  EXPECT_EQ(routine(1000, 7), 1007u);
}

// --- Pointer loads and AddPointer --------------------------------------------

alignas(64) u8 nearData[256];

// Loads `pointer` into `target` inside a frame whose rbx holds `base`, and
// returns it.
u64 RunPointerLoad(const void* base, const Register& target, const void* pointer) {
  u8* code = CodeArea();
  {
    emitter_test::EmitScope scope(code, false, base);
    {
      const ScopedStackFrame frame(false, true, 0);
      EmitLoadPointer(target, pointer);
      EmitMovRegReg(rax, target);
    }
    EmitRet();
  }
  return AsRoutine(code)(0, 0);
}

TEST(EmitterExecution, PointerLoadsLeaveThePointer) {
  const void* pointers[] = {nearData + 8,
                            nearData + 200,
                            AddressAsPointer(0x123456789ABCull),
                            AddressAsPointer(0x7FFFFFF0),
                            AddressAsPointer(0xFFFFFFFF80000000ull),
                            CodeArea() + 0x100000};
  for (const void* base : {static_cast<const void*>(nullptr), static_cast<const void*>(nearData)}) {
    for (const Register& target : {rcx, r10, rbx}) {
      for (const void* p : pointers) {
        EXPECT_EQ(RunPointerLoad(base, target, p), reinterpret_cast<u64>(p))
            << "pointer " << p << " into register " << target.number << (base ? " with a base address" : "");
      }
    }
  }
}

TEST(EmitterExecution, AddPointerAddressesTheSum) {
  // rcx = 24; address = [rcx + pointer] for pointers that fit 32 bits, lie
  // near the base address, or need the temporary; the LEA computes it.
  const s64 pointers[] = {0x1000, static_cast<s64>(reinterpret_cast<u64>(nearData)) + 16, 0x123456789ABCll};
  for (s64 p : pointers) {
    u8* code = CodeArea();
    {
      emitter_test::EmitScope scope(code, false, nearData);
      {
        const ScopedStackFrame frame(false, true, 0);
        EmitMovRegImm(rcx, 24, false);
        const Address sum = rcx.Offset(0).AddPointer(p, r11);
        EmitLea(rax, sum.Reduced(), false);
      }
      EmitRet();
    }
    EXPECT_EQ(AsRoutine(code)(0, 0), static_cast<u64>(p) + 24) << "pointer " << p;
  }
}

// --- Calling conventions -------------------------------------------------------

// The callee-saved registers of both conventions: rbx, rbp, rsi, rdi,
// r12-r15 (Windows and System V alike, rsi and rdi for Windows) and
// xmm6-xmm15 (Windows).
struct AbiProbe {
  u64 savedRsp;            // 0
  u64 savedRbp;            // 8
  u64 routine;             // 16
  u64 arg1;                // 24
  u64 arg2;                // 32
  u64 gprAfter[8];         // 40: rbx rbp rsi rdi r12 r13 r14 r15
  u8 xmmSentinel[10][16];  // 104: xmm6..xmm15 before
  u8 xmmAfter[10][16];     // 264: xmm6..xmm15 after
  u64 result;              // 424
};
static_assert(offsetof(AbiProbe, gprAfter) == 40);
static_assert(offsetof(AbiProbe, xmmSentinel) == 104);
static_assert(offsetof(AbiProbe, xmmAfter) == 264);
static_assert(offsetof(AbiProbe, result) == 424);

constexpr u64 kGprSentinels[8] = {0x1111111111111101ull, 0x2222222222222202ull, 0x3333333333333303ull,
                                  0x4444444444444404ull, 0x5555555555555505ull, 0x6666666666666606ull,
                                  0x7777777777777707ull, 0x8888888888888808ull};

// Calls probe->routine(arg1, arg2) with every callee-saved register holding
// a sentinel, and records what those registers hold afterwards. Written by
// hand so that the check does not depend on the emitter it checks.
void CallWithSentinels(AbiProbe* probe) {
  asm volatile(
      "movq %%rsp, 0(%%rax)\n\t"
      "movq %%rbp, 8(%%rax)\n\t"
      "subq $512, %%rsp\n\t"  // clear of the red zone
      "andq $-16, %%rsp\n\t"
      "pushq %%rax\n\t"
      "subq $8, %%rsp\n\t"
      "movdqu 104(%%rax), %%xmm6\n\t"
      "movdqu 120(%%rax), %%xmm7\n\t"
      "movdqu 136(%%rax), %%xmm8\n\t"
      "movdqu 152(%%rax), %%xmm9\n\t"
      "movdqu 168(%%rax), %%xmm10\n\t"
      "movdqu 184(%%rax), %%xmm11\n\t"
      "movdqu 200(%%rax), %%xmm12\n\t"
      "movdqu 216(%%rax), %%xmm13\n\t"
      "movdqu 232(%%rax), %%xmm14\n\t"
      "movdqu 248(%%rax), %%xmm15\n\t"
      "movabsq $0x1111111111111101, %%rbx\n\t"
      "movabsq $0x2222222222222202, %%rbp\n\t"
      "movabsq $0x3333333333333303, %%rsi\n\t"
      "movabsq $0x4444444444444404, %%rdi\n\t"
      "movabsq $0x5555555555555505, %%r12\n\t"
      "movabsq $0x6666666666666606, %%r13\n\t"
      "movabsq $0x7777777777777707, %%r14\n\t"
      "movabsq $0x8888888888888808, %%r15\n\t"
      "movq 24(%%rax), %%rcx\n\t"
      "movq 32(%%rax), %%rdx\n\t"
      "subq $32, %%rsp\n\t"
      "callq *16(%%rax)\n\t"
      "addq $32, %%rsp\n\t"
      "movq %%rax, %%rcx\n\t"
      "movq 8(%%rsp), %%rax\n\t"
      "movq %%rcx, 424(%%rax)\n\t"
      "movq %%rbx, 40(%%rax)\n\t"
      "movq %%rbp, 48(%%rax)\n\t"
      "movq %%rsi, 56(%%rax)\n\t"
      "movq %%rdi, 64(%%rax)\n\t"
      "movq %%r12, 72(%%rax)\n\t"
      "movq %%r13, 80(%%rax)\n\t"
      "movq %%r14, 88(%%rax)\n\t"
      "movq %%r15, 96(%%rax)\n\t"
      "movdqu %%xmm6, 264(%%rax)\n\t"
      "movdqu %%xmm7, 280(%%rax)\n\t"
      "movdqu %%xmm8, 296(%%rax)\n\t"
      "movdqu %%xmm9, 312(%%rax)\n\t"
      "movdqu %%xmm10, 328(%%rax)\n\t"
      "movdqu %%xmm11, 344(%%rax)\n\t"
      "movdqu %%xmm12, 360(%%rax)\n\t"
      "movdqu %%xmm13, 376(%%rax)\n\t"
      "movdqu %%xmm14, 392(%%rax)\n\t"
      "movdqu %%xmm15, 408(%%rax)\n\t"
      "movq 8(%%rax), %%rbp\n\t"
      "movq 0(%%rax), %%rsp\n\t"
      : "+a"(probe)
      :
      : "rbx", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "xmm0", "xmm1", "xmm2",
        "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15",
        "memory", "cc");
}

// What the host callee saw.
struct CalleeRecord {
  u64 first;
  u64 second;
  u32 stackMisalignment;  // rsp & 15 right before the call, stored by the routine
};
alignas(64) CalleeRecord calleeRecord;

// Clobbers every register the System V convention lets a callee change
// (rax, rcx, rdx, rsi, rdi, r8-r11, xmm0-xmm15): a host function of the
// other convention, one call below the Windows x64 callee.
__attribute__((noinline)) void ClobberSysvVolatile() {
  asm volatile(
      "movq $-1, %%rax\n\tmovq $-1, %%rcx\n\tmovq $-1, %%rdx\n\tmovq $-1, %%rsi\n\t"
      "movq $-1, %%rdi\n\tmovq $-1, %%r8\n\tmovq $-1, %%r9\n\tmovq $-1, %%r10\n\t"
      "movq $-1, %%r11\n\t"
      "pcmpeqd %%xmm0, %%xmm0\n\tpcmpeqd %%xmm1, %%xmm1\n\tpcmpeqd %%xmm2, %%xmm2\n\t"
      "pcmpeqd %%xmm3, %%xmm3\n\tpcmpeqd %%xmm4, %%xmm4\n\tpcmpeqd %%xmm5, %%xmm5\n\t"
      "pcmpeqd %%xmm6, %%xmm6\n\tpcmpeqd %%xmm7, %%xmm7\n\tpcmpeqd %%xmm8, %%xmm8\n\t"
      "pcmpeqd %%xmm9, %%xmm9\n\tpcmpeqd %%xmm10, %%xmm10\n\tpcmpeqd %%xmm11, %%xmm11\n\t"
      "pcmpeqd %%xmm12, %%xmm12\n\tpcmpeqd %%xmm13, %%xmm13\n\tpcmpeqd %%xmm14, %%xmm14\n\t"
      "pcmpeqd %%xmm15, %%xmm15\n\t" ::
          : "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
            "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory");
}

ZORVU_HOSTCALL u64 HostCallee(u64 first, u64 second) noexcept {
  calleeRecord.first = first;
  calleeRecord.second = second;
  ClobberSysvVolatile();
  return first * 3 + second;
}

// A routine as the recompiler writes them: the frame, every callee-saved
// register overwritten, the host callee called with its two arguments
// crossed (rdx as the first, rcx as the second), and the frame closed.
const u8* EmitCrossedCallRoutine(u8* at, bool avx) {
  emitter_test::EmitScope scope(at, avx, &calleeRecord);
  {
    const ScopedStackFrame frame(false, true, 0);
    for (const Register& r : {rbp, rsi, rdi, r12, r13, r14, r15}) {
      EmitMovRegImm64(r, 0xBADBADBADBAD0000ull + static_cast<u64>(r.number), false);
    }
    for (s32 n = 6; n <= 15; ++n) EmitSIMD2(PCMPEQD, XmmRegisterList[n], XmmRegisterList[n]);
    EmitMovRegReg(rax, rsp);
    EmitAluRegImm(AND, eax, 15);
    EmitMovMemReg(IndirectOperand::Absolute(&calleeRecord.stackMisalignment).WithSize(4), eax);
    EmitCallWithRegArgs64(HostCallee, rdx, rcx);
  }
  EmitRet();
  return at;
}

TEST(EmitterExecution, HostCallKeepsEveryCalleeSavedRegisterOfBothConventions) {
  for (bool avx : {false, true}) {
    if (avx && !__builtin_cpu_supports("avx")) continue;
    AbiProbe probe{};
    probe.routine = reinterpret_cast<u64>(EmitCrossedCallRoutine(CodeArea(), avx));
    probe.arg1 = 0x1000;
    probe.arg2 = 0x22;
    for (int i = 0; i < 10; ++i) {
      for (int b = 0; b < 16; ++b) probe.xmmSentinel[i][b] = static_cast<u8>(0x60 + 16 * i + b);
    }
    calleeRecord = {0, 0, 99};

    CallWithSentinels(&probe);

    const char* mode = avx ? "VEX" : "legacy SSE";
    EXPECT_EQ(calleeRecord.first, 0x22u) << mode << ": crossed arguments";
    EXPECT_EQ(calleeRecord.second, 0x1000u) << mode;
    EXPECT_EQ(probe.result, 0x22u * 3 + 0x1000u) << mode << ": result in rax";
    EXPECT_EQ(calleeRecord.stackMisalignment, 0u) << mode << ": rsp 16-aligned at the call";
    const char* names[8] = {"rbx", "rbp", "rsi", "rdi", "r12", "r13", "r14", "r15"};
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(probe.gprAfter[i], kGprSentinels[i]) << mode << ": " << names[i];
    }
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(std::memcmp(probe.xmmAfter[i], probe.xmmSentinel[i], 16), 0) << mode << ": xmm" << (6 + i);
    }
  }
}

}  // namespace
