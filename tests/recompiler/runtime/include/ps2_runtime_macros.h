#pragma once

// Register, memory, arithmetic, FPU, MMI and VU0 helpers that the generated
// code spells by name. The memory macros use the generated functions'
// parameters rdram, ctx and runtime by name.

#include "ps2_runtime.h"

#include <algorithm>
#include <climits>

// ---- registers -------------------------------------------------------------
// Register 0 reads as zero because nothing ever writes it.
#define GPR_U32(ctx, r) ((uint32_t)(ctx)->gpr[(r)].u32[0])
#define GPR_S32(ctx, r) ((int32_t)(ctx)->gpr[(r)].s32[0])
#define GPR_U64(ctx, r) ((uint64_t)(ctx)->gpr[(r)].u64[0])
#define GPR_S64(ctx, r) ((int64_t)(ctx)->gpr[(r)].s64[0])
#define GPR_VEC(ctx, r) ((ctx)->gpr[(r)].v)

// A 32-bit result (MFC1, CFC1, MFSA, the links of JAL, JALR and the
// BxxAL branches, CFC2) fills the 64-bit register sign-extended, as on every
// 64-bit MIPS; SET_GPR_ZE32 is the zero-extending writer of LBU, LHU, LWU.
#define SET_GPR_U32(ctx, r, val) \
    do { if ((r) != 0) (ctx)->gpr[(r)].s64[0] = (int64_t)(int32_t)(uint32_t)(val); } while (0)
#define SET_GPR_S32(ctx, r, val) \
    do { if ((r) != 0) (ctx)->gpr[(r)].s64[0] = (int64_t)(int32_t)(val); } while (0)
#define SET_GPR_ZE32(ctx, r, val) \
    do { if ((r) != 0) (ctx)->gpr[(r)].u64[0] = (uint64_t)(uint32_t)(val); } while (0)
#define SET_GPR_U64(ctx, r, val) \
    do { if ((r) != 0) (ctx)->gpr[(r)].u64[0] = (uint64_t)(val); } while (0)
#define SET_GPR_S64(ctx, r, val) \
    do { if ((r) != 0) (ctx)->gpr[(r)].s64[0] = (int64_t)(val); } while (0)
#define SET_GPR_VEC(ctx, r, val) \
    do { if ((r) != 0) (ctx)->gpr[(r)].v = (val); } while (0)

// ---- 32-bit arithmetic -----------------------------------------------------
#define ADD32(a, b) ((uint32_t)((uint32_t)(a) + (uint32_t)(b)))
#define SUB32(a, b) ((uint32_t)((uint32_t)(a) - (uint32_t)(b)))
#define ADD32_OV(a, b, res, ov)                                                  \
    do {                                                                         \
        uint32_t ps2_a_ = (uint32_t)(a), ps2_b_ = (uint32_t)(b);                 \
        (res) = ps2_a_ + ps2_b_;                                                 \
        (ov) = ((~(ps2_a_ ^ ps2_b_) & (ps2_a_ ^ (uint32_t)(res))) >> 31) != 0;   \
    } while (0)
#define SUB32_OV(a, b, res, ov)                                                  \
    do {                                                                         \
        uint32_t ps2_a_ = (uint32_t)(a), ps2_b_ = (uint32_t)(b);                 \
        (res) = ps2_a_ - ps2_b_;                                                 \
        (ov) = (((ps2_a_ ^ ps2_b_) & (ps2_a_ ^ (uint32_t)(res))) >> 31) != 0;    \
    } while (0)
#define SLL32(v, s) ((uint32_t)((uint32_t)(v) << ((s) & 31)))
#define SRL32(v, s) ((uint32_t)((uint32_t)(v) >> ((s) & 31)))
#define SRA32(v, s) ((int32_t)((int32_t)(v) >> ((s) & 31)))

inline uint64_t Ps2HiLoToU64(uint64_t hi, uint64_t lo) { return ((uint64_t)(uint32_t)hi << 32) | (uint32_t)lo; }
inline uint64_t Ps2SignExt32ToU64(uint32_t v) { return (uint64_t)(int64_t)(int32_t)v; }

// ---- memory ----------------------------------------------------------------
// RAM and the scratchpad are read and written in place; every other address
// goes through the runtime's Load and Store, which serve the device windows
// and stop the program with a clear error anywhere else.
// The runtime path stays out of line, so that the inline code of every
// access is one compare and the access itself.
template <typename T>
[[gnu::noinline, gnu::cold]] T ps2MemReadDevice(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime,
                                                uint32_t address) {
    if (const uint8_t* p = ps2HostPointer(rdram, address)) {
        T value;
        std::memcpy(&value, p, sizeof(T));
        return value;
    }
    if constexpr (sizeof(T) == 1) return runtime->Load8(rdram, ctx, address);
    else if constexpr (sizeof(T) == 2) return runtime->Load16(rdram, ctx, address);
    else if constexpr (sizeof(T) == 4) return runtime->Load32(rdram, ctx, address);
    else if constexpr (sizeof(T) == 8) return runtime->Load64(rdram, ctx, address);
    else return runtime->Load128(rdram, ctx, address);
}
template <typename T>
[[gnu::noinline, gnu::cold]] void ps2MemWriteDevice(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime,
                                                    uint32_t address, T value) {
    if (uint8_t* p = ps2HostPointer(rdram, address)) {
        std::memcpy(p, &value, sizeof(T));
        return;
    }
    if constexpr (sizeof(T) == 1) runtime->Store8(rdram, ctx, address, value);
    else if constexpr (sizeof(T) == 2) runtime->Store16(rdram, ctx, address, value);
    else if constexpr (sizeof(T) == 4) runtime->Store32(rdram, ctx, address, value);
    else if constexpr (sizeof(T) == 8) runtime->Store64(rdram, ctx, address, value);
    else runtime->Store128(rdram, ctx, address, value);
}
template <typename T>
inline T ps2MemRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address) {
    if (address < PS2Runtime::kRdramSize) [[likely]] {
        T value;
        std::memcpy(&value, rdram + address, sizeof(T));
        return value;
    }
    return ps2MemReadDevice<T>(rdram, ctx, runtime, address);
}
template <typename T>
inline void ps2MemWrite(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, T value) {
    if (address < PS2Runtime::kRdramSize) [[likely]] {
        std::memcpy(rdram + address, &value, sizeof(T));
        return;
    }
    ps2MemWriteDevice<T>(rdram, ctx, runtime, address, value);
}

#define READ8(addr) ps2MemRead<uint8_t>(rdram, ctx, runtime, (addr))
#define READ16(addr) ps2MemRead<uint16_t>(rdram, ctx, runtime, (addr))
#define READ32(addr) ps2MemRead<uint32_t>(rdram, ctx, runtime, (addr))
#define READ64(addr) ps2MemRead<uint64_t>(rdram, ctx, runtime, (addr))
#define READ128(addr) ps2MemRead<__m128i>(rdram, ctx, runtime, (addr))
#define WRITE8(addr, val) ps2MemWrite<uint8_t>(rdram, ctx, runtime, (addr), (uint8_t)(val))
#define WRITE16(addr, val) ps2MemWrite<uint16_t>(rdram, ctx, runtime, (addr), (uint16_t)(val))
#define WRITE32(addr, val) ps2MemWrite<uint32_t>(rdram, ctx, runtime, (addr), (uint32_t)(val))
#define WRITE64(addr, val) ps2MemWrite<uint64_t>(rdram, ctx, runtime, (addr), (uint64_t)(val))
#define WRITE128(addr, val) ps2MemWrite<__m128i>(rdram, ctx, runtime, (addr), (val))
#define FAST_READ8(addr) READ8(addr)
#define FAST_READ16(addr) READ16(addr)
#define FAST_READ32(addr) READ32(addr)
#define FAST_READ64(addr) READ64(addr)
#define FAST_READ128(addr) READ128(addr)
#define FAST_WRITE8(addr, val) WRITE8(addr, val)
#define FAST_WRITE16(addr, val) WRITE16(addr, val)
#define FAST_WRITE32(addr, val) WRITE32(addr, val)
#define FAST_WRITE64(addr, val) WRITE64(addr, val)
#define FAST_WRITE128(addr, val) WRITE128(addr, val)

#define PS2_EXTRACT_EPI64_0(v) _mm_cvtsi128_si64(v)
#define PS2_EXTRACT_EPI64_1(v) _mm_cvtsi128_si64(_mm_unpackhi_epi64((v), (v)))

// ---- FPU and MMI -----------------------------------------------------------
#include "ps2_fpu.h"
#include "ps2_mmi.h"

// ---- VU0 macro mode --------------------------------------------------------
#include "ps2_vu0.h"
