#include "ps2_runtime.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "ps2_runtime_macros.h"
#include "ps2_stubs.h"

namespace {

constexpr uint32_t kIoBase = 0x10000000u, kIoSize = 0x10000u;
constexpr uint32_t kVuBase = 0x11000000u, kVuSize = 0x10000u;
constexpr uint32_t kGsBase = 0x12000000u, kGsSize = 0x2000u;
constexpr uint32_t kRomBase = 0x1FC00000u, kRomSize = 0x400000u;

// The deepest chain of calls that dispatchGuestBranch runs nested on the
// host stack; deeper calls go back through the run loop.
constexpr int kMaxNestedCalls = 2000;

// Linux system calls served for test programs, with the MIPS convention:
// number in $v0, arguments in $a0..$a2, result in $v0 and the error flag in
// $a3. The n32 numbers serve the guest test programs, the o32 ones the
// bundled example.
constexpr uint32_t kSysWrite = 6001, kSysExit = 6058, kSysExitGroup = 6205;
constexpr uint32_t kSysWriteO32 = 4004, kSysExitO32 = 4001;
constexpr uint64_t kEBADF = 9, kEFAULT = 14, kENOSYS = 89;

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

template <typename T>
T readBytes(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

}  // namespace

PS2Runtime::PS2Runtime()
    : memory_(static_cast<uint8_t*>(std::calloc(kRdramSize + kScratchpadSize + kMemoryPadding, 1))),
      ioRegisters_(kIoSize + kMemoryPadding, 0),
      vuMemory_(kVuSize + kMemoryPadding, 0),
      gsRegisters_(kGsSize + kMemoryPadding, 0),
      romZeros_(16, 0),
      romDiscard_(16, 0) {
  if (!memory_) throw std::bad_alloc();
}

uint8_t* PS2Runtime::hostBytes(const PS2Runtime* runtime, uint8_t* rdram, uint32_t address, bool forWrite) {
  if (uint8_t* p = ps2HostPointer(rdram, address)) return p;
  // Devices sit at physical addresses, reached through the same segments
  // as RAM (user 0 and 1, kernel 0 and 1).
  const bool mapped = (0x33u >> (address >> 29)) & 1u;
  const uint32_t physical = address & 0x1FFFFFFFu;
  const auto inside = [&](uint32_t base, uint32_t size) {
    return mapped && physical >= base && physical - base < size;
  };
  // The buffers are never resized, so their addresses are fixed.
  auto* self = const_cast<PS2Runtime*>(runtime);
  if (inside(kIoBase, kIoSize)) return self->ioRegisters_.data() + (physical - kIoBase);
  if (inside(kVuBase, kVuSize)) return self->vuMemory_.data() + (physical - kVuBase);
  if (inside(kGsBase, kGsSize)) return self->gsRegisters_.data() + (physical - kGsBase);
  if (inside(kRomBase, kRomSize)) return forWrite ? self->romDiscard_.data() : self->romZeros_.data();
  return nullptr;
}

void ps2GuestAccessFault(const R5900Context* ctx, uint32_t address, uint32_t bytes, bool forWrite) {
  throw std::runtime_error("guest " + std::string(forWrite ? "write" : "read") + " of " + std::to_string(bytes) +
                           " bytes at " + hex(address) + " outside guest memory (pc " + hex(ctx ? ctx->pc : 0) + ")");
}

// The bytes behind a device window, or the error naming the address and
// the instruction that made the access.
uint8_t* PS2Runtime::deviceBytes(uint32_t address, uint32_t bytes, bool forWrite, R5900Context* ctx) {
  if (uint8_t* p = hostBytes(this, memory_.get(), address, forWrite)) return p;
  ps2GuestAccessFault(ctx, address, bytes, forWrite);
}

uint8_t PS2Runtime::Load8(uint8_t*, R5900Context* ctx, uint32_t address) {
  return readBytes<uint8_t>(deviceBytes(address, 1, false, ctx));
}
uint16_t PS2Runtime::Load16(uint8_t*, R5900Context* ctx, uint32_t address) {
  return readBytes<uint16_t>(deviceBytes(address, 2, false, ctx));
}
uint32_t PS2Runtime::Load32(uint8_t*, R5900Context* ctx, uint32_t address) {
  return readBytes<uint32_t>(deviceBytes(address, 4, false, ctx));
}
uint64_t PS2Runtime::Load64(uint8_t*, R5900Context* ctx, uint32_t address) {
  return readBytes<uint64_t>(deviceBytes(address, 8, false, ctx));
}
__m128i PS2Runtime::Load128(uint8_t*, R5900Context* ctx, uint32_t address) {
  return readBytes<__m128i>(deviceBytes(address, 16, false, ctx));
}
void PS2Runtime::Store8(uint8_t*, R5900Context* ctx, uint32_t address, uint8_t value) {
  std::memcpy(deviceBytes(address, 1, true, ctx), &value, 1);
}
void PS2Runtime::Store16(uint8_t*, R5900Context* ctx, uint32_t address, uint16_t value) {
  std::memcpy(deviceBytes(address, 2, true, ctx), &value, 2);
}
void PS2Runtime::Store32(uint8_t*, R5900Context* ctx, uint32_t address, uint32_t value) {
  std::memcpy(deviceBytes(address, 4, true, ctx), &value, 4);
}
void PS2Runtime::Store64(uint8_t*, R5900Context* ctx, uint32_t address, uint64_t value) {
  std::memcpy(deviceBytes(address, 8, true, ctx), &value, 8);
}
void PS2Runtime::Store128(uint8_t*, R5900Context* ctx, uint32_t address, __m128i value) {
  std::memcpy(deviceBytes(address, 16, true, ctx), &value, 16);
}

void PS2Runtime::SignalException(R5900Context*, int) { ++exceptionsSignalled; }

void PS2Runtime::handleSyscall(uint8_t* rdram, R5900Context* ctx, uint32_t) {
  ++syscalls;
  const uint32_t number = ctx->gpr[2].u32[0];
  switch (number) {
    case kSysWrite:
    case kSysWriteO32: systemWrite(rdram, ctx); return;
    case kSysExit:
    case kSysExitO32:
    case kSysExitGroup: std::fflush(stdout); throw GuestExit{ctx->gpr[4].s32[0] & 0xFF};
    default:
      ctx->gpr[2].u64[0] = kENOSYS;
      ctx->gpr[7].u64[0] = 1;
      return;
  }
}

// write(fd, buffer, count) to the host's standard output or error only.
void PS2Runtime::systemWrite(uint8_t* rdram, R5900Context* ctx) {
  const uint32_t fd = ctx->gpr[4].u32[0], buffer = ctx->gpr[5].u32[0], count = ctx->gpr[6].u32[0];
  std::FILE* out = fd == 1 ? stdout : fd == 2 ? stderr : nullptr;
  uint64_t result = count, failed = 0;
  if (!out) {
    result = kEBADF;
    failed = 1;
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = ps2HostPointer(rdram, buffer + i);
      if (!p) {
        result = kEFAULT;
        failed = 1;
        break;
      }
      std::fputc(*p, out);
    }
  }
  ctx->gpr[2].u64[0] = result;
  ctx->gpr[7].u64[0] = failed;
}

void PS2Runtime::handleBreak(uint8_t*, R5900Context* ctx) {
  throw std::runtime_error("guest BREAK at pc " + hex(ctx->pc));
}
void PS2Runtime::handleTrap(uint8_t*, R5900Context*) { ++traps; }
void PS2Runtime::handleTLBR(uint8_t*, R5900Context*) {}
void PS2Runtime::handleTLBWI(uint8_t*, R5900Context*) {}
void PS2Runtime::handleTLBWR(uint8_t*, R5900Context*) {}
void PS2Runtime::handleTLBP(uint8_t*, R5900Context*) {}
void PS2Runtime::clearLLBit(R5900Context* ctx) { ctx->llbit = 0; }

void PS2Runtime::runUntil(uint8_t* rdram, R5900Context* ctx, uint32_t stopAt) {
  while (ctx->pc != stopAt) {
    DozoviiledFunction function = functionLookup_ ? functionLookup_(ctx->pc) : nullptr;
    if (!function) throw std::runtime_error("no generated function at guest address " + hex(ctx->pc));
    function(rdram, ctx, this);
    ctx->gpr[0].u64[0] = 0;
    ctx->gpr[0].u64[1] = 0;
  }
}

// A jump hands the transfer back: the generated function returns and the
// run loop goes on at ctx->pc (a registered function or resume point). A
// call runs nested when a lookup is set, and the caller then continues
// after the call as if the callee had returned to it directly.
bool PS2Runtime::dispatchGuestBranch(uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t,
                                     uint32_t returnAddress, GuestBranchKind kind, const char*) {
  ctx->pc = target;
  const bool call = kind == GuestBranchKind::DirectCall || kind == GuestBranchKind::IndirectCall;
  if (!call || !functionLookup_ || callDepth_ >= kMaxNestedCalls) return false;
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(callDepth_);
  runUntil(rdram, ctx, returnAddress);
  return true;
}

void PS2Runtime::kickGifDmaChainFromMMIO(uint8_t*, R5900Context* ctx, uint32_t pcr, uint32_t stat, uint32_t tadr,
                                         uint32_t chcr) {
  // There is no GS behind the registers here: the kick is recorded and
  // the registers take the values the four stores would have written.
  gifKicks.push_back({pcr, stat, tadr, chcr});
  Store32(nullptr, ctx, 0x1000E020u, pcr);
  Store32(nullptr, ctx, 0x1000E010u, stat);
  Store32(nullptr, ctx, 0x1000A030u, tadr);
  Store32(nullptr, ctx, 0x1000A000u, chcr);
}
void PS2Runtime::executeVU0Microprogram(uint8_t*, R5900Context* ctx, uint32_t address) { ctx->vu0_pc = address; }
void PS2Runtime::vu0StartMicroProgram(uint8_t*, R5900Context* ctx, uint32_t address) { ctx->vu0_pc = address; }

void ps2_stubs::TODO_NAMED(const char* name, uint8_t*, R5900Context*, PS2Runtime*) {
  throw std::runtime_error(std::string("no runtime handler for ") + name);
}
