// Integer, flag, random-number and VIF-register instructions.
#include "vu/interp_fields.h"
#include "vu/interp_handlers.h"
#include "vu/ee_state.h"

using namespace vuword;

namespace {

// Integer arithmetic: records the backup for its destination, then writes
// 16 bits (wrapping). Nothing at all happens for a VI0 destination.
template <typename Op>
void integerOp(VUContext& vu, u32 dst, Op op) {
  if (dst == 0) return;
  // Recorded while dst still holds its old value, which viSet on the next line overwrites.
  viBackupRecord(vu, dst);
  // op runs before the write, so an instruction may name its destination as a source too. The cast
  // drops the carry or borrow: 0xFFFF + 1 stores 0, and 0 - 1 stores 0xFFFF.
  viSet(vu, dst, static_cast<u16>(op()));
}

void IADDBody(VUContext& vu) {
  const u32 c = vu.code;
  integerOp(vu, id(c), [&] { return viGet(vu, is(c)) + viGet(vu, it(c)); });
}
void ISUBBody(VUContext& vu) {
  const u32 c = vu.code;
  integerOp(vu, id(c), [&] { return viGet(vu, is(c)) - viGet(vu, it(c)); });
}
void IANDBody(VUContext& vu) {
  const u32 c = vu.code;
  integerOp(vu, id(c), [&] { return viGet(vu, is(c)) & viGet(vu, it(c)); });
}
void IORBody(VUContext& vu) {
  const u32 c = vu.code;
  integerOp(vu, id(c), [&] { return viGet(vu, is(c)) | viGet(vu, it(c)); });
}
void IADDIBody(VUContext& vu) {
  const u32 c = vu.code;
  integerOp(vu, it(c), [&] { return viGet(vu, is(c)) + imm5(c); });
}
void IADDIUBody(VUContext& vu) {
  const u32 c = vu.code;
  integerOp(vu, it(c), [&] { return viGet(vu, is(c)) + imm15(c); });
}
void ISUBIUBody(VUContext& vu) {
  const u32 c = vu.code;
  integerOp(vu, it(c), [&] { return viGet(vu, is(c)) - imm15(c); });
}

// Flag instructions read the committed registers VI16-VI18.
u32 statusReg(const VUContext& vu) { return vu.VI[REG_STATUS_FLAG].UL; }
u32 macReg(const VUContext& vu) { return vu.VI[REG_MAC_FLAG].UL; }
u32 clipReg(const VUContext& vu) { return vu.VI[REG_CLIP_FLAG].UL; }

// Unlike integerOp, the flag handlers from here to FCGET write their VI result without recording a
// backup.
void FSANDBody(VUContext& vu) { viSet(vu, it(vu.code), static_cast<u16>(imm12(vu.code) & statusReg(vu) & 0xFFF)); }
void FSEQBody(VUContext& vu) { viSet(vu, it(vu.code), (statusReg(vu) & 0xFFF) == imm12(vu.code) ? 1 : 0); }
void FSORBody(VUContext& vu) { viSet(vu, it(vu.code), static_cast<u16>((imm12(vu.code) | statusReg(vu)) & 0xFFF)); }
// Writes the working statusFlag, not VI16, so the readers above see the change only once it is
// committed. With statusFlag 0x0C5 and an immediate of 0xF00, 0x05 is kept and the result is
// 0xF05.
void FSSETBody(VUContext& vu) {
  // Only the sticky bits are replaced.
  vu.statusFlag = (vu.statusFlag & 0x3F) | (imm12(vu.code) & 0xFC0);
}
void FMANDBody(VUContext& vu) { viSet(vu, it(vu.code), static_cast<u16>(viGet(vu, is(vu.code)) & macReg(vu))); }
// The MAC register is cut to 16 bits because the VI operand has no more; a higher bit left in
// would make equality impossible.
void FMEQBody(VUContext& vu) { viSet(vu, it(vu.code), (macReg(vu) & 0xFFFF) == viGet(vu, is(vu.code)) ? 1 : 0); }
void FMORBody(VUContext& vu) { viSet(vu, it(vu.code), static_cast<u16>(viGet(vu, is(vu.code)) | macReg(vu))); }
// The 24-bit immediate leaves no room for a destination field, so the result goes to VI1.
void FCANDBody(VUContext& vu) { viSet(vu, 1, (clipReg(vu) & imm24(vu.code)) ? 1 : 0); }
void FCEQBody(VUContext& vu) { viSet(vu, 1, (clipReg(vu) & 0xFFFFFF) == imm24(vu.code) ? 1 : 0); }
// Gives 1 when register and immediate together cover all 24 bits: 0xFFF000 with 0x000FFF does.
void FCORBody(VUContext& vu) { viSet(vu, 1, ((clipReg(vu) | imm24(vu.code)) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0); }
void FCSETBody(VUContext& vu) { vu.clipFlag = imm24(vu.code); }
// Returns the low 12 clip bits only; the upper 12 can be tested through FCAND, FCEQ or FCOR.
void FCGETBody(VUContext& vu) { viSet(vu, it(vu.code), static_cast<u16>(clipReg(vu) & 0xFFF)); }

// R is a float in [1, 2): exponent 0x3F800000 and 23 bits of a linear
// feedback shift register with taps at bits 22 and 4 feeding bit 0.
constexpr u32 kRMantissa = 0x7FFFFF;
constexpr u32 kROne = 0x3F800000;

// Sign and exponent of the source are discarded, so 2.0 (0x40000000) gives R = 1.0. A zero
// mantissa stays zero under RNEXT, because both taps then feed back 0.
void RINITBody(VUContext& vu) {
  const u32 src = vu.VF[fs(vu.code)].UL[fsf(vu.code)];
  vu.VI[REG_R].UL = (src & kRMantissa) | kROne;
}
void RXORBody(VUContext& vu) {
  const u32 src = vu.VF[fs(vu.code)].UL[fsf(vu.code)];
  vu.VI[REG_R].UL = ((src ^ vu.VI[REG_R].UL) & kRMantissa) | kROne;
}
// Has no check for VF0: callers must return first when ft is 0, or the constant register would be
// overwritten.
void writeR(VUContext& vu) {
  const u32 c = vu.code;
  VuVector& d = vu.VF[ft(c)];
  const u32 r = vu.VI[REG_R].UL;
  if (destX(c)) d.UL[0] = r;
  if (destY(c)) d.UL[1] = r;
  if (destZ(c)) d.UL[2] = r;
  if (destW(c)) d.UL[3] = r;
}
void RNEXTBody(VUContext& vu) {
  // With ft = 0 the register does not advance either.
  if (ft(vu.code) == 0) return;
  const u32 r = vu.VI[REG_R].UL;
  // For R = 0x3F800010, bit 22 is 0 and bit 4 is 1, so 1 is fed in and R becomes 0x3F800021. The
  // mask drops what the shift pushes into the exponent.
  const u32 bit = ((r >> 22) ^ (r >> 4)) & 1;
  vu.VI[REG_R].UL = (((r << 1) | bit) & kRMantissa) | kROne;
  // Runs after the advance, so the destination receives the new value, where RGET delivers the
  // current one.
  writeR(vu);
}
void RGETBody(VUContext& vu) {
  if (ft(vu.code) == 0) return;
  writeR(vu);
}

// VIF registers: VU1 reads VIF1's block, VU0 VIF0's (whose ITOP nothing
// writes).
const VifRegisterBlock& vifOf(const VUContext& vu) { return vu.index == 1 ? vuEeHardware.vif1 : vuEeHardware.vif0; }
void XTOPBody(VUContext& vu) { viSet(vu, it(vu.code), static_cast<u16>(vifOf(vu).TOP.value)); }
void XITOPBody(VUContext& vu) { viSet(vu, it(vu.code), static_cast<u16>(vifOf(vu).ITOP.value)); }

}  // namespace

// XTOP is bound by hand at the end because only VU1 has a handler for it.
VU_BIND_HANDLER(IADD)
VU_BIND_HANDLER(ISUB)
VU_BIND_HANDLER(IAND)
VU_BIND_HANDLER(IOR)
VU_BIND_HANDLER(IADDI)
VU_BIND_HANDLER(IADDIU)
VU_BIND_HANDLER(ISUBIU)
VU_BIND_HANDLER(FSAND)
VU_BIND_HANDLER(FSEQ)
VU_BIND_HANDLER(FSOR)
VU_BIND_HANDLER(FSSET)
VU_BIND_HANDLER(FMAND)
VU_BIND_HANDLER(FMEQ)
VU_BIND_HANDLER(FMOR)
VU_BIND_HANDLER(FCAND)
VU_BIND_HANDLER(FCEQ)
VU_BIND_HANDLER(FCOR)
VU_BIND_HANDLER(FCSET)
VU_BIND_HANDLER(FCGET)
VU_BIND_HANDLER(RINIT)
VU_BIND_HANDLER(RXOR)
VU_BIND_HANDLER(RNEXT)
VU_BIND_HANDLER(RGET)
VU_BIND_HANDLER(XITOP)
void vu1OpXTOP() { XTOPBody(interpVu1()); }
