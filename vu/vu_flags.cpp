/*
 * Forms the interpreter's flag words from raw float bits and later commits them to the VI control
 * registers. The per-component functions edit only their own bits of macFlag, so statusFromMac has
 * to run after them to summarise the whole word. The commit functions take captured values, not
 * the working words, which may have moved on by then.
 */
#include "vu/vu_flags.h"

#include "vu/vu_settings.h"

namespace {

// Bit of the component within each four-bit group: x 3, y 2, z 1, w 0.
u32 macUpdate(VUContext& vu, u32 r, int shift) {
  const u32 z = 1u << shift, s = 0x10u << shift, u = 0x100u << shift, o = 0x1000u << shift;
  u32 mac = vu.macFlag & ~(z | s | u | o);
  const u32 sign = r & 0x80000000u;
  const u32 exponent = (r >> 23) & 0xFF;
  if (sign) mac |= s;
  if ((r & 0x7FFFFFFFu) == 0) {
    mac |= z;
  } else if (exponent == 0) {
    // A denormal counts as both zero and underflow: 0x80000001 sets Z, S and U and is returned as
    // 0x80000000.
    mac |= z | u;
    r = sign;
  } else if (exponent == 255) {
    mac |= o;
    // The O bit is set whether or not the clamp is on; without it the infinity or NaN is returned
    // unchanged.
    const bool clamp = vu.index == 1 ? vuSettings.vu1ClampOverflow : vuSettings.vu0ClampOverflow;
    if (clamp) r = sign | 0x7F7FFFFFu;
  }
  vu.macFlag = mac;
  return r;
}

}  // namespace

u32 macUpdateX(VUContext& vu, u32 r) { return macUpdate(vu, r, 3); }
u32 macUpdateY(VUContext& vu, u32 r) { return macUpdate(vu, r, 2); }
u32 macUpdateZ(VUContext& vu, u32 r) { return macUpdate(vu, r, 1); }
u32 macUpdateW(VUContext& vu, u32 r) { return macUpdate(vu, r, 0); }

void macClearX(VUContext& vu) { vu.macFlag &= ~kMacX; }
void macClearY(VUContext& vu) { vu.macFlag &= ~kMacY; }
void macClearZ(VUContext& vu) { vu.macFlag &= ~kMacZ; }
void macClearW(VUContext& vu) { vu.macFlag &= ~kMacW; }

void statusFromMac(VUContext& vu) {
  const u32 mac = vu.macFlag;
  // Only bits 0-3 are formed here; the sticky copies arise in commitFmacFlags.
  vu.statusFlag = ((mac & 0x000F) ? 0x1u : 0u) | ((mac & 0x00F0) ? 0x2u : 0u) | ((mac & 0x0F00) ? 0x4u : 0u) |
                  ((mac & 0xF000) ? 0x8u : 0u);
}

void clipFlagPush(VUContext& vu, u32 judgement) {
  vu.clipFlag = ((vu.clipFlag << 6) | (judgement & 0x3F)) & 0x00FFFFFFu;
}

void commitFmacFlags(VUContext& vu, const VuFmacEntry& entry) {
  u32& status = vu.VI[REG_STATUS_FLAG].UL;
  if (entry.viWriteSet & (1u << 18)) vu.VI[REG_CLIP_FLAG].UL = entry.clip;
  if (entry.viWriteSet & (1u << 16)) {
    // FSSET: the sticky bits come from the captured word; I and D stay.
    status = (entry.status & 0xFCF) | (status & 0x030);
  } else {
    // Z, S, U, O replaced; their sticky copies collect them.
    status = ((((entry.status & 0xF) << 6) | status) & 0xFF0) | (entry.status & 0xF);
  }
  vu.VI[REG_MAC_FLAG].UL = entry.mac;
}

void commitFdivStatus(VUContext& vu, u32 capturedStatus) {
  u32& status = vu.VI[REG_STATUS_FLAG].UL;
  status = (status & 0xFCF) | (capturedStatus & 0xC30);
}
