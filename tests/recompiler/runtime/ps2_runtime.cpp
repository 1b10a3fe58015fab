#include "ps2_runtime.h"

#include "ps2_runtime_macros.h"
#include "ps2_stubs.h"

PS2Runtime::PS2Runtime() : memory_(kRdramSize, 0) {}

uint8_t PS2Runtime::Load8(uint8_t* rdram, R5900Context*, uint32_t address) { return READ8(address); }
uint16_t PS2Runtime::Load16(uint8_t* rdram, R5900Context*, uint32_t address) { return READ16(address); }
uint32_t PS2Runtime::Load32(uint8_t* rdram, R5900Context*, uint32_t address) { return READ32(address); }
uint64_t PS2Runtime::Load64(uint8_t* rdram, R5900Context*, uint32_t address) { return READ64(address); }
__m128i PS2Runtime::Load128(uint8_t* rdram, R5900Context*, uint32_t address) { return READ128(address); }
void PS2Runtime::Store8(uint8_t* rdram, R5900Context*, uint32_t address, uint8_t value) { WRITE8(address, value); }
void PS2Runtime::Store16(uint8_t* rdram, R5900Context*, uint32_t address, uint16_t value) { WRITE16(address, value); }
void PS2Runtime::Store32(uint8_t* rdram, R5900Context*, uint32_t address, uint32_t value) { WRITE32(address, value); }
void PS2Runtime::Store64(uint8_t* rdram, R5900Context*, uint32_t address, uint64_t value) { WRITE64(address, value); }
void PS2Runtime::Store128(uint8_t* rdram, R5900Context*, uint32_t address, __m128i value) { WRITE128(address, value); }

void PS2Runtime::SignalException(R5900Context*, int) { ++exceptionsSignalled; }
void PS2Runtime::handleSyscall(uint8_t*, R5900Context*, uint32_t) { ++syscalls; }
void PS2Runtime::handleBreak(uint8_t*, R5900Context* ctx) {
    throw std::runtime_error("guest BREAK at pc " + std::to_string(ctx->pc));
}
void PS2Runtime::handleTrap(uint8_t*, R5900Context*) { ++traps; }
void PS2Runtime::handleTLBR(uint8_t*, R5900Context*) {}
void PS2Runtime::handleTLBWI(uint8_t*, R5900Context*) {}
void PS2Runtime::handleTLBWR(uint8_t*, R5900Context*) {}
void PS2Runtime::handleTLBP(uint8_t*, R5900Context*) {}
void PS2Runtime::clearLLBit(R5900Context* ctx) { ctx->llbit = 0; }

// The generated function returns and the caller's run loop continues at
// ctx->pc, looking the address up in the function table; the return address
// of a call is a registered resume point of the calling function.
bool PS2Runtime::dispatchGuestBranch(uint8_t*, R5900Context* ctx, uint32_t target, uint32_t, uint32_t,
                                     GuestBranchKind, const char*) {
    ctx->pc = target;
    return false;
}
bool PS2Runtime::eeCheckpointDue() { return false; }

void PS2Runtime::kickGifDmaChainFromMMIO(uint8_t* rdram, R5900Context*, uint32_t pcr, uint32_t stat, uint32_t tadr,
                                         uint32_t chcr) {
    // The registers are only remembered: there is no GS behind them here.
    WRITE32(0x1000E020u, pcr);
    WRITE32(0x1000E010u, stat);
    WRITE32(0x1000A030u, tadr);
    WRITE32(0x1000A000u, chcr);
}
void PS2Runtime::executeVU0Microprogram(uint8_t*, R5900Context* ctx, uint32_t address) { ctx->vu0_pc = address; }
void PS2Runtime::vu0StartMicroProgram(uint8_t*, R5900Context* ctx, uint32_t address) { ctx->vu0_pc = address; }

void ps2_stubs::TODO_NAMED(const char* name, uint8_t*, R5900Context*, PS2Runtime*) {
    throw std::runtime_error(std::string("no runtime handler for ") + name);
}
