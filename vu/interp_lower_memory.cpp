// Loads, stores and register moves. They copy bits unchanged.
#include <cstddef>
#include <cstring>

#include "vu/interp_fields.h"
#include "vu/interp_handlers.h"

using namespace vuword;

// The window is 1 KB of VU1's record from its start: it must hold the
// vector and integer registers and nothing else, so that no guest store
// through it can reach the record's memory pointers or pipeline state.
constexpr u32 kRegisterWindowBytes = 0x400;
static_assert(offsetof(VUContext, VF) == 0 && sizeof(VUContext::VF) == 0x200);
static_assert(offsetof(VUContext, VI) == 0x200 && sizeof(VUContext::VI) == 0x200);
static_assert(offsetof(VUContext, VI) + sizeof(VUContext::VI) == kRegisterWindowBytes);
static_assert(offsetof(VUContext, mem) >= kRegisterWindowBytes && offsetof(VUContext, micro) >= kRegisterWindowBytes);

namespace {

// Quadword address to the bytes it names. VU1: 16 KB data memory. VU0: 4 KB
// data memory, except that byte addresses with bit 14 set reach VU1's
// register file (VF0-VF31, then the VI slots), repeating every 1 KB.
u8* quadword(VUContext& vu, u16 qwAddress) {
  const u32 byte = static_cast<u16>(qwAddress * 16u);
  if (vu.index == 1) return vu.mem + (byte & 0x3FFF);
  if (byte & 0x4000) return reinterpret_cast<u8*>(&interpVu1()) + (byte & (kRegisterWindowBytes - 1));
  return vu.mem + (byte & 0xFFF);
}

u32 loadWord(const u8* q, int k) {
  u32 w;
  std::memcpy(&w, q + 4 * k, 4);
  return w;
}
void storeWord(u8* q, int k, u32 w) { std::memcpy(q + 4 * k, &w, 4); }

bool selected(u32 c, int k) { return c & (1u << (24 - k)); }

void loadVector(VUContext& vu, u16 address) {
  const u32 c = vu.code;
  if (ft(c) == 0) return;
  const u8* q = quadword(vu, address);
  for (int k = 0; k < 4; ++k)
    if (selected(c, k)) vu.VF[ft(c)].UL[k] = loadWord(q, k);
}

void storeVector(VUContext& vu, u16 address) {
  const u32 c = vu.code;
  u8* q = quadword(vu, address);
  const VuVector v = vu.VF[fs(c)];
  for (int k = 0; k < 4; ++k)
    if (selected(c, k)) storeWord(q, k, v.UL[k]);
}

u16 offsetAddress(const VUContext& vu, u32 base) { return static_cast<u16>(viGet(vu, base) + imm11(vu.code)); }

void LQBody(VUContext& vu) { loadVector(vu, offsetAddress(vu, is(vu.code))); }
void LQDBody(VUContext& vu) {
  const u32 base = is(vu.code);
  viBackupRecord(vu, base);
  viSet(vu, base, static_cast<u16>(viGet(vu, base) - 1));
  loadVector(vu, viGet(vu, base));
}
void LQIBody(VUContext& vu) {
  const u32 base = is(vu.code);
  viBackupRecord(vu, base);
  loadVector(vu, viGet(vu, base));
  viSet(vu, base, static_cast<u16>(viGet(vu, base) + 1));
}
void SQBody(VUContext& vu) { storeVector(vu, offsetAddress(vu, it(vu.code))); }
void SQDBody(VUContext& vu) {
  const u32 base = it(vu.code);
  viBackupRecord(vu, base);
  viSet(vu, base, static_cast<u16>(viGet(vu, base) - 1));
  storeVector(vu, viGet(vu, base));
}
void SQIBody(VUContext& vu) {
  const u32 base = it(vu.code);
  viBackupRecord(vu, base);
  storeVector(vu, viGet(vu, base));
  viSet(vu, base, static_cast<u16>(viGet(vu, base) + 1));
}

// Integer loads keep the last selected component's low half.
void loadInteger(VUContext& vu, u16 address) {
  const u32 c = vu.code;
  if (it(c) == 0) return;
  const u8* q = quadword(vu, address);
  for (int k = 0; k < 4; ++k)
    if (selected(c, k)) viSet(vu, it(c), static_cast<u16>(loadWord(q, k)));
}
void storeInteger(VUContext& vu, u16 address) {
  const u32 c = vu.code;
  u8* q = quadword(vu, address);
  const u32 value = viGet(vu, it(c));
  for (int k = 0; k < 4; ++k)
    if (selected(c, k)) storeWord(q, k, value);
}
void ILWBody(VUContext& vu) { loadInteger(vu, offsetAddress(vu, is(vu.code))); }
void ILWRBody(VUContext& vu) { loadInteger(vu, viGet(vu, is(vu.code))); }
void ISWBody(VUContext& vu) { storeInteger(vu, offsetAddress(vu, is(vu.code))); }
void ISWRBody(VUContext& vu) { storeInteger(vu, viGet(vu, is(vu.code))); }

template <typename Value>
void writeSelected(VUContext& vu, Value value) {
  const u32 c = vu.code;
  if (ft(c) == 0) return;
  for (int k = 0; k < 4; ++k)
    if (selected(c, k)) vu.VF[ft(c)].UL[k] = value(k);
}

void MOVEBody(VUContext& vu) {
  const VuVector s = vu.VF[fs(vu.code)];
  writeSelected(vu, [&](int k) { return s.UL[k]; });
}
void MR32Body(VUContext& vu) {
  const VuVector s = vu.VF[fs(vu.code)];  // taken whole: ft = fs rotates in place
  writeSelected(vu, [&](int k) { return s.UL[(k + 1) & 3]; });
}
void MFIRBody(VUContext& vu) {
  const u32 v = static_cast<u32>(static_cast<s32>(static_cast<s16>(viGet(vu, is(vu.code)))));
  writeSelected(vu, [&](int) { return v; });
}
void MTIRBody(VUContext& vu) {
  const u32 c = vu.code;
  if (it(c) == 0) return;
  viBackupRecord(vu, it(c));
  viSet(vu, it(c), static_cast<u16>(vu.VF[fs(c)].UL[fsf(c)]));
}
void MFPBody(VUContext& vu) {
  const u32 p = vu.VI[REG_P].UL;
  writeSelected(vu, [&](int) { return p; });
}

}  // namespace

VU_BIND_HANDLER(LQ)
VU_BIND_HANDLER(LQD)
VU_BIND_HANDLER(LQI)
VU_BIND_HANDLER(SQ)
VU_BIND_HANDLER(SQD)
VU_BIND_HANDLER(SQI)
VU_BIND_HANDLER(ILW)
VU_BIND_HANDLER(ILWR)
VU_BIND_HANDLER(ISW)
VU_BIND_HANDLER(ISWR)
VU_BIND_HANDLER(MOVE)
VU_BIND_HANDLER(MR32)
VU_BIND_HANDLER(MFIR)
VU_BIND_HANDLER(MTIR)
VU_BIND_HANDLER(MFP)
