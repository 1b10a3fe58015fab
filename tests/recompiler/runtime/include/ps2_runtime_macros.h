#pragma once

// Register, memory, arithmetic, FPU, MMI and VU0 helpers that the generated
// code spells by name. The memory macros use the generated functions'
// parameters rdram, ctx and runtime by name.

#include "ps2_runtime.h"

#include <algorithm>
#include <climits>

// ---- registers -------------------------------------------------------------
// The low 64 bits of a register are always read and written as the one
// member u64[0], whatever the width the instruction uses: the compiler then
// sees one memory location per register and can keep it in a host register
// through a loop (reads of a narrower member of the same bytes would make it
// store and reload the register around each access). Register numbers are
// literals in generated code, so register 0 folds to a constant zero and is
// never loaded; nothing writes it.
#define GPR_U64(ctx, r) ((r) == 0 ? (uint64_t)0 : (uint64_t)(ctx)->gpr[(r)].u64[0])
#define GPR_U32(ctx, r) ((uint32_t)GPR_U64(ctx, r))
#define GPR_S32(ctx, r) ((int32_t)(uint32_t)GPR_U64(ctx, r))
#define GPR_S64(ctx, r) ((int64_t)GPR_U64(ctx, r))
#define GPR_VEC(ctx, r) ((r) == 0 ? _mm_setzero_si128() : (ctx)->gpr[(r)].v)

// A 32-bit result (MFC1, CFC1, MFSA, the links of JAL, JALR and the
// BxxAL branches, CFC2) fills the 64-bit register sign-extended, as on every
// 64-bit MIPS; SET_GPR_ZE32 is the zero-extending writer of LBU, LHU, LWU.
#define SET_GPR_U32(ctx, r, val)                                                        \
  do {                                                                                  \
    if ((r) != 0) (ctx)->gpr[(r)].u64[0] = (uint64_t)(int64_t)(int32_t)(uint32_t)(val); \
  } while (0)
#define SET_GPR_S32(ctx, r, val)                                              \
  do {                                                                        \
    if ((r) != 0) (ctx)->gpr[(r)].u64[0] = (uint64_t)(int64_t)(int32_t)(val); \
  } while (0)
#define SET_GPR_ZE32(ctx, r, val)                                     \
  do {                                                                \
    if ((r) != 0) (ctx)->gpr[(r)].u64[0] = (uint64_t)(uint32_t)(val); \
  } while (0)
#define SET_GPR_U64(ctx, r, val)                            \
  do {                                                      \
    if ((r) != 0) (ctx)->gpr[(r)].u64[0] = (uint64_t)(val); \
  } while (0)
#define SET_GPR_S64(ctx, r, val)                                     \
  do {                                                               \
    if ((r) != 0) (ctx)->gpr[(r)].u64[0] = (uint64_t)(int64_t)(val); \
  } while (0)
#define SET_GPR_VEC(ctx, r, val)             \
  do {                                       \
    if ((r) != 0) (ctx)->gpr[(r)].v = (val); \
  } while (0)

// ---- 32-bit arithmetic -----------------------------------------------------
#define ADD32(a, b) ((uint32_t)((uint32_t)(a) + (uint32_t)(b)))
#define SUB32(a, b) ((uint32_t)((uint32_t)(a) - (uint32_t)(b)))
#define ADD32_OV(a, b, res, ov)                                            \
  do {                                                                     \
    uint32_t ps2_a_ = (uint32_t)(a), ps2_b_ = (uint32_t)(b);               \
    (res) = ps2_a_ + ps2_b_;                                               \
    (ov) = ((~(ps2_a_ ^ ps2_b_) & (ps2_a_ ^ (uint32_t)(res))) >> 31) != 0; \
  } while (0)
#define SUB32_OV(a, b, res, ov)                                           \
  do {                                                                    \
    uint32_t ps2_a_ = (uint32_t)(a), ps2_b_ = (uint32_t)(b);              \
    (res) = ps2_a_ - ps2_b_;                                              \
    (ov) = (((ps2_a_ ^ ps2_b_) & (ps2_a_ ^ (uint32_t)(res))) >> 31) != 0; \
  } while (0)
#define SLL32(v, s) ((uint32_t)((uint32_t)(v) << ((s)&31)))
#define SRL32(v, s) ((uint32_t)((uint32_t)(v) >> ((s)&31)))
#define SRA32(v, s) ((int32_t)((int32_t)(v) >> ((s)&31)))

inline uint64_t Ps2HiLoToU64(uint64_t hi, uint64_t lo) { return ((uint64_t)(uint32_t)hi << 32) | (uint32_t)lo; }
inline uint64_t Ps2SignExt32ToU64(uint32_t v) { return (uint64_t)(int64_t)(int32_t)v; }

// ---- memory ----------------------------------------------------------------
// Guest memory is read and written through Ps2GuestCell, a union whose
// members have types that nothing else uses: char8_t (unlike char, it may
// not alias other objects) and enumerations for the wider words. All guest
// accesses thus share one alias set of their own: they stay ordered among
// themselves whatever their widths (a halfword store and an overlapping
// word load are never swapped; GCC and Clang define type punning through a
// union's members), while the compiler knows that no guest store changes a
// guest register, ctx->pc or the runtime's counters, and keeps registers in
// host registers across loads and stores. The union is packed, so any
// address is a valid access.
enum class Ps2GuestHalf : uint16_t {};
enum class Ps2GuestWord : uint32_t {};
enum class Ps2GuestDouble : uint64_t {};
struct [[gnu::packed]] Ps2GuestQuad {
  Ps2GuestDouble lo, hi;
};
union [[gnu::packed]] Ps2GuestCell {
  char8_t u8;
  Ps2GuestHalf u16;
  Ps2GuestWord u32;
  Ps2GuestDouble u64;
  Ps2GuestQuad u128;
};

template <typename T>
inline T ps2LoadGuest(const uint8_t* p) {
  const auto* cell = reinterpret_cast<const Ps2GuestCell*>(p);
  if constexpr (sizeof(T) == 1)
    return (T)cell->u8;
  else if constexpr (sizeof(T) == 2)
    return (T)cell->u16;
  else if constexpr (sizeof(T) == 4)
    return (T)cell->u32;
  else if constexpr (sizeof(T) == 8)
    return (T)cell->u64;
  else
    return _mm_set_epi64x((long long)cell->u128.hi, (long long)cell->u128.lo);
}
template <typename T>
inline void ps2StoreGuest(uint8_t* p, T value) {
  auto* cell = reinterpret_cast<Ps2GuestCell*>(p);
  if constexpr (sizeof(T) == 1)
    cell->u8 = (char8_t)value;
  else if constexpr (sizeof(T) == 2)
    cell->u16 = (Ps2GuestHalf)value;
  else if constexpr (sizeof(T) == 4)
    cell->u32 = (Ps2GuestWord)value;
  else if constexpr (sizeof(T) == 8)
    cell->u64 = (Ps2GuestDouble)value;
  else {
    cell->u128.lo = (Ps2GuestDouble)_mm_cvtsi128_si64(value);
    cell->u128.hi = (Ps2GuestDouble)_mm_extract_epi64(value, 1);
  }
}

// The first 32 MB of RAM are reached in place with one compare. Any other
// address asks the runtime's hostBytes (mirrors, scratchpad, devices),
// which has no memory effects for the compiler; an address where nothing
// is stops the program with a clear error, a call that never returns and so
// lies outside any loop. No call in a loop can touch the context, and the
// compiler may keep guest registers in host registers throughout.
template <typename T>
inline T ps2MemRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address) {
  if (address < PS2Runtime::kRdramSize) [[likely]]
    return ps2LoadGuest<T>(rdram + address);
  const uint8_t* p = PS2Runtime::hostBytes(runtime, rdram, address, false);
  if (!p) [[unlikely]]
    ps2GuestAccessFault(ctx, address, sizeof(T), false);
  return ps2LoadGuest<T>(p);
}
template <typename T>
inline void ps2MemWrite(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, T value) {
  if (address < PS2Runtime::kRdramSize) [[likely]] {
    ps2StoreGuest<T>(rdram + address, value);
    return;
  }
  uint8_t* p = PS2Runtime::hostBytes(runtime, rdram, address, true);
  if (!p) [[unlikely]]
    ps2GuestAccessFault(ctx, address, sizeof(T), true);
  ps2StoreGuest<T>(p, value);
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
