#pragma once

// Minimal runtime for the generated code, used only by the recompiler's
// tests: it declares every name the generated text calls, in the shapes the
// generated text writes them, backs guest memory with real bytes (32 MB of
// RAM and the 16 KB scratchpad) and serves the two system calls a test
// program needs to print and to end (write and exit of the Linux n32 and o32
// ABIs),
// so that recompiled guest programs can run and be compared with qemu.

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// One 128-bit general-purpose register of the R5900.
union Ps2Gpr {
  __m128i v;
  uint64_t u64[2];
  int64_t s64[2];
  uint32_t u32[4];
  int32_t s32[4];
};

struct R5900Context {
  // Integer unit.
  Ps2Gpr gpr[32];
  uint32_t pc = 0;
  uint32_t branch_pc = 0;
  bool in_delay_slot = false;
  uint32_t sa = 0;
  uint64_t hi = 0, lo = 0, hi1 = 0, lo1 = 0;
  uint32_t llbit = 0;
  uint32_t lladdr = 0;

  // FPU (COP1).
  float f[32] = {};
  float f_acc = 0.0f;
  uint32_t fcr31 = 0;

  // System control (COP0), in register-number order.
  uint32_t cop0_index = 0, cop0_random = 0, cop0_entrylo0 = 0, cop0_entrylo1 = 0;
  uint32_t cop0_context = 0, cop0_pagemask = 0, cop0_wired = 0, cop0_badvaddr = 0;
  uint32_t cop0_count = 0, cop0_entryhi = 0, cop0_compare = 0, cop0_status = 0;
  uint32_t cop0_cause = 0, cop0_epc = 0, cop0_prid = 0, cop0_config = 0;
  uint32_t cop0_badpaddr = 0, cop0_debug = 0, cop0_perf = 0, cop0_taglo = 0;
  uint32_t cop0_taghi = 0, cop0_errorepc = 0;

  // VU0 in macro mode (COP2).
  __m128 vu0_vf[32];
  __m128 vu0_acc;
  uint16_t vi[16] = {};
  uint16_t vu0_status = 0;
  uint32_t vu0_mac_flags = 0;
  uint32_t vu0_clip_flags = 0;
  __m128 vu0_r;
  float vu0_i = 0.0f;
  float vu0_q = 0.0f;
  uint32_t vu0_tpc = 0;
  uint32_t vu0_cmsar0 = 0, vu0_cmsar1 = 0;
  uint32_t vu0_fbrst = 0;
  uint32_t vu0_vpu_stat = 0;
  uint32_t vu0_pc = 0;

  R5900Context();
};

inline R5900Context::R5900Context() {
  std::memset(gpr, 0, sizeof(gpr));
  for (auto& r : vu0_vf) r = _mm_setzero_ps();
  vu0_vf[0] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
  vu0_acc = _mm_setzero_ps();
  vu0_r = _mm_setzero_ps();
}

// Thrown by the exit system call; the run loop turns it into the exit status.
struct GuestExit {
  int status;
};

enum Ps2Exception : int {
  EXCEPTION_INTEGER_OVERFLOW = 12,
};

class PS2Runtime {
 public:
  using DozoviiledFunction = void (*)(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

  enum class GuestBranchKind { DirectCall, DirectJump, IndirectCall, IndirectJump, Return };

  // Main memory size of the guest (32 MB). The scratchpad (16 KB at
  // 0x70000000) lives in the same array right after it; a few bytes of
  // padding keep a straddling access at either end inside the array.
  static constexpr uint32_t kRdramSize = 32u * 1024u * 1024u;
  static constexpr uint32_t kScratchpadBase = 0x70000000u;
  static constexpr uint32_t kScratchpadSize = 16u * 1024u;
  static constexpr uint32_t kMemoryPadding = 16u;

  PS2Runtime();

  uint8_t* rdram() { return memory_.get(); }

  uint8_t Load8(uint8_t* rdram, R5900Context* ctx, uint32_t address);
  uint16_t Load16(uint8_t* rdram, R5900Context* ctx, uint32_t address);
  uint32_t Load32(uint8_t* rdram, R5900Context* ctx, uint32_t address);
  uint64_t Load64(uint8_t* rdram, R5900Context* ctx, uint32_t address);
  __m128i Load128(uint8_t* rdram, R5900Context* ctx, uint32_t address);
  void Store8(uint8_t* rdram, R5900Context* ctx, uint32_t address, uint8_t value);
  void Store16(uint8_t* rdram, R5900Context* ctx, uint32_t address, uint16_t value);
  void Store32(uint8_t* rdram, R5900Context* ctx, uint32_t address, uint32_t value);
  void Store64(uint8_t* rdram, R5900Context* ctx, uint32_t address, uint64_t value);
  void Store128(uint8_t* rdram, R5900Context* ctx, uint32_t address, __m128i value);

  void SignalException(R5900Context* ctx, int code);
  void handleSyscall(uint8_t* rdram, R5900Context* ctx, uint32_t code);
  void handleBreak(uint8_t* rdram, R5900Context* ctx);
  void handleTrap(uint8_t* rdram, R5900Context* ctx);
  void handleTLBR(uint8_t* rdram, R5900Context* ctx);
  void handleTLBWI(uint8_t* rdram, R5900Context* ctx);
  void handleTLBWR(uint8_t* rdram, R5900Context* ctx);
  void handleTLBP(uint8_t* rdram, R5900Context* ctx);
  void clearLLBit(R5900Context* ctx);

  // Hands a transfer that the generated code cannot follow itself to the
  // runtime. Gives false when the generated function is to return at once
  // (ctx->pc then holds the address to continue at).
  bool dispatchGuestBranch(uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t branchAddress,
                           uint32_t returnAddress, GuestBranchKind kind, const char* mnemonic);
  // Asked on every backward branch, so it stays inline, cheap and free of
  // calls; its counters have a type of their own (see CheckpointCount).
  bool eeCheckpointDue() {
    if (checkpointEvery_ == CheckpointCount{}) [[likely]]
      return false;
    checkpointLeft_ = CheckpointCount(uint64_t(checkpointLeft_) - 1);
    if (checkpointLeft_ != CheckpointCount{}) return false;
    checkpointLeft_ = checkpointEvery_;
    return true;
  }

  void kickGifDmaChainFromMMIO(uint8_t* rdram, R5900Context* ctx, uint32_t pcr, uint32_t stat, uint32_t tadr,
                               uint32_t chcr);
  void executeVU0Microprogram(uint8_t* rdram, R5900Context* ctx, uint32_t address);
  void vu0StartMicroProgram(uint8_t* rdram, R5900Context* ctx, uint32_t address);

  // Turns on nested calls: a direct or indirect call handed to
  // dispatchGuestBranch runs the callee (and whatever it jumps to) until
  // the call's return address, then lets the caller go on. Without it
  // every call returns to the run loop.
  void setFunctionLookup(DozoviiledFunction (*lookup)(uint32_t address)) { functionLookup_ = lookup; }
  // Runs generated functions from ctx->pc until ctx->pc equals stopAt.
  void runUntil(uint8_t* rdram, R5900Context* ctx, uint32_t stopAt);
  // eeCheckpointDue gives true on every n-th call (0: never).
  void setCheckpointEvery(uint64_t n) { checkpointEvery_ = checkpointLeft_ = CheckpointCount(n); }

  // The host bytes behind a guest address that is not in the first 32 MB
  // of RAM: the RAM mirrors, the scratchpad and the device windows; null
  // where nothing is. Boot ROM reads see zeros and ROM writes land in a
  // discard buffer. The answer depends only on the arguments and on
  // buffers fixed at construction, never on memory contents, hence
  // `const`: a call of it in a loop of generated code neither reads nor
  // writes memory as far as the compiler is concerned, so the guest
  // registers can stay in host registers around it.
  [[gnu::const]] static uint8_t* hostBytes(const PS2Runtime* runtime, uint8_t* rdram, uint32_t address, bool forWrite);

  // Devices behind the special address windows, reached only through
  // Load and Store: hardware registers, VU memories, GS registers, the
  // boot ROM (reads as zero, ignores writes).
  struct GifKick {
    uint32_t pcr, stat, tadr, chcr;
  };
  std::vector<GifKick> gifKicks;

  // Counters that tests read back.
  std::vector<std::string> handlerCalls;  // names of the handlers called, in order
  uint64_t exceptionsSignalled = 0;
  uint64_t syscalls = 0;
  uint64_t traps = 0;

 private:
  // Checkpoint counters. An enumeration is a type of its own for the
  // compiler's alias analysis: no guest register, context member or guest
  // memory access has it, so the check on every backward branch does not
  // make the compiler reload or store guest registers around it.
  enum class CheckpointCount : uint64_t {};

  uint8_t* deviceBytes(uint32_t address, uint32_t bytes, bool forWrite, R5900Context* ctx);
  void systemWrite(uint8_t* rdram, R5900Context* ctx);

  // Guest RAM and scratchpad, zeroed by the system page by page as the
  // guest first touches them: a program that uses a few megabytes does not
  // pay for clearing all 32.
  struct FreeMemory {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], FreeMemory> memory_;
  std::vector<uint8_t> ioRegisters_;  // 0x10000000, 64 KB
  std::vector<uint8_t> vuMemory_;     // 0x11000000, 64 KB: VU0 micro, VU0 data, VU1 micro, VU1 data
  std::vector<uint8_t> gsRegisters_;  // 0x12000000, 8 KB
  std::vector<uint8_t> romZeros_;     // what a boot ROM read returns; never written
  std::vector<uint8_t> romDiscard_;   // where a boot ROM write goes
  DozoviiledFunction (*functionLookup_)(uint32_t) = nullptr;
  CheckpointCount checkpointEvery_{};  // 0: never
  CheckpointCount checkpointLeft_{};   // calls until the next due checkpoint
  int callDepth_ = 0;
};

// Where a guest address lives in the host's memory: RAM (the 29-bit
// physical address of the user and kernel segments 0 and 1, 32 MB) or the
// scratchpad; null for anything else, which only the runtime's Load and
// Store serve (and refuse with an error when no device is there).
inline uint8_t* ps2HostPointer(uint8_t* rdram, uint32_t address) {
  if (address < PS2Runtime::kRdramSize) [[likely]]
    return rdram + address;
  if ((address & ~(PS2Runtime::kScratchpadSize - 1u)) == PS2Runtime::kScratchpadBase)
    return rdram + PS2Runtime::kRdramSize + (address - PS2Runtime::kScratchpadBase);
  // Segments by the top three bits: 0 and 1 (user), 4 and 5 (kernel 0/1).
  if (!((0x33u >> (address >> 29)) & 1u)) return nullptr;
  const uint32_t physical = address & 0x1FFFFFFFu;
  return physical < PS2Runtime::kRdramSize ? rdram + physical : nullptr;
}

inline uint32_t getRegU32(const R5900Context* ctx, int reg) { return reg == 0 ? 0u : (uint32_t)ctx->gpr[reg].u64[0]; }

// Stops the program: a guest access to an address where nothing is. Throws
// std::runtime_error naming the access, the address and ctx->pc.
[[noreturn, gnu::cold]] void ps2GuestAccessFault(const R5900Context* ctx, uint32_t address, uint32_t bytes,
                                                 bool forWrite);

// Records a store to a literal guest address; the test runtime only checks
// that the value lands in memory, so there is nothing to trace.
inline void ps2TraceGuestWrite(uint8_t* /*rdram*/, uint32_t /*address*/, uint32_t /*bytes*/, uint64_t /*lo*/,
                               uint64_t /*hi*/, const char* /*what*/, R5900Context* /*ctx*/) {}

// The function table that the generated "register_functions.cpp" defines:
// one slot per 4-byte guest word from the base up to the end.
extern const uint32_t g_trnspiledFunctionTableBase;
extern const uint32_t g_trnspiledFunctionTableEnd;
extern const uint32_t g_trnspiledFunctionTableSlotCount;
extern PS2Runtime::DozoviiledFunction g_trnspiledFunctionTable[];

// The generated function registered for a guest address; null when the
// address is outside the table, not a word address, or has no entry.
PS2Runtime::DozoviiledFunction lookupGeneratedFunction(uint32_t address);
