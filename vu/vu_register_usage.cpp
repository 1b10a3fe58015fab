// Register-usage decoders. Each group has one body taking the instruction
// word; the vu0Regs*/vu1Regs* entries of the opcode table read the word
// from their unit's `code` field and forward.
#include "vu/vu_register_usage.h"

#include "vu/interp_context.h"
#include "vu/interp_handlers.h"
#include "vu/vu_instruction_set.h"

namespace {

// The fields the records take from the word (vu_instruction_set.h): VF
// numbers, VI numbers as a bit of the read and write sets, and component
// masks (x 8, y 4, z 2, w 1).
uint8_t fd(uint32_t c) { return static_cast<uint8_t>(vuword::fd(c)); }
uint8_t fs(uint32_t c) { return static_cast<uint8_t>(vuword::fs(c)); }
uint8_t ft(uint32_t c) { return static_cast<uint8_t>(vuword::ft(c)); }
uint32_t idBit(uint32_t c) { return 1u << vuword::id(c); }
uint32_t isBit(uint32_t c) { return 1u << vuword::is(c); }
uint32_t itBit(uint32_t c) { return 1u << vuword::it(c); }
uint8_t dest(uint32_t c) { return static_cast<uint8_t>(vuword::dest(c)); }
// Selectors 0 to 3 pick x, y, z, w: 0 gives 8 and 3 gives 1.
uint8_t bcMask(uint32_t c) { return static_cast<uint8_t>(8 >> vuword::bc(c)); }
uint8_t fsfMask(uint32_t c) { return static_cast<uint8_t>(8 >> vuword::fsf(c)); }
uint8_t ftfMask(uint32_t c) { return static_cast<uint8_t>(8 >> vuword::ftf(c)); }
constexpr uint8_t kXyz = 0xE;
constexpr uint8_t kW = 0x1;

// Fills the pipe and VF fields but leaves viReadSet, viWriteSet and latency alone. Callers OR
// their bits in, so the record has to arrive cleared. The stall length comes from kFmacLatency,
// not from the record.
void fmac(VURegisterUsage& u, uint8_t d, uint8_t dm, uint8_t s0, uint8_t m0, uint8_t s1, uint8_t m1) {
  u.pipe = kPipeFmac;
  u.vfDest = d;
  u.vfDestMask = dm;
  u.vfSrc0 = s0;
  u.vfSrc0Mask = m0;
  u.vfSrc1 = s1;
  u.vfSrc1Mask = m1;
}

// Upper groups.
void regsADD(uint32_t c, VURegisterUsage& u) { fmac(u, fd(c), dest(c), fs(c), dest(c), ft(c), dest(c)); }
// Only the broadcast component of ft counts as read, so a pending write to its other components
// causes no stall.
void regsADDbc(uint32_t c, VURegisterUsage& u) { fmac(u, fd(c), dest(c), fs(c), dest(c), ft(c), bcMask(c)); }
void regsADDi(uint32_t c, VURegisterUsage& u) {
  fmac(u, fd(c), dest(c), fs(c), dest(c), 0, 0);
  u.viReadSet |= kUsageI;
}
// The Q bit only records the read: pipeTestUpper compares VF sources alone, so a division in
// flight does not delay this group. WAITQ does the waiting.
void regsADDq(uint32_t c, VURegisterUsage& u) {
  fmac(u, fd(c), dest(c), fs(c), dest(c), 0, 0);
  u.viReadSet |= kUsageQ;
}
// The result goes to the accumulator, which has no VF number. Destination 0 with mask 0 matches no
// later read, so accumulator use never stalls.
void regsADDA(uint32_t c, VURegisterUsage& u) { fmac(u, 0, 0, fs(c), dest(c), ft(c), dest(c)); }
void regsADDAbc(uint32_t c, VURegisterUsage& u) { fmac(u, 0, 0, fs(c), dest(c), ft(c), bcMask(c)); }
void regsADDAi(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), dest(c), 0, 0);
  u.viReadSet |= kUsageI;
}
void regsADDAq(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), dest(c), 0, 0);
  u.viReadSet |= kUsageQ;
}
// The outer product works on x, y and z whatever the word's dest field says.
void regsOPMULA(uint32_t c, VURegisterUsage& u) { fmac(u, 0, 0, fs(c), kXyz, ft(c), kXyz); }
void regsOPMSUB(uint32_t c, VURegisterUsage& u) { fmac(u, fd(c), kXyz, fs(c), kXyz, ft(c), kXyz); }
void regsFTOI(uint32_t c, VURegisterUsage& u) { fmac(u, ft(c), dest(c), fs(c), dest(c), 0, 0); }
// Compares xyz of fs with w of ft. The clip flag is read as well as written because each new
// result is shifted in beside the older ones.
void regsCLIP(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), kXyz, ft(c), kW);
  u.viWriteSet |= kUsageClip;
  u.viReadSet |= kUsageClip;
}
void regsNOP(uint32_t, VURegisterUsage& u) { u.pipe = kPipeNone; }

// Lower groups: vector moves and loads.
void regsMOVE(uint32_t c, VURegisterUsage& u) {
  // A move to VF0 has no effect, so it takes no pipe and does not wait for its source.
  if (ft(c) == 0) {
    u.pipe = kPipeNone;
    return;
  }
  fmac(u, ft(c), dest(c), fs(c), dest(c), 0, 0);
}
void regsMR32(uint32_t c, VURegisterUsage& u) {
  // x reads y, y reads z, z reads w, w reads x.
  uint8_t d = dest(c);
  // Rotates the mask to the components read: dest x and w (9) gives (4 | 72) & 15 = 12, which is x
  // and y.
  fmac(u, ft(c), d, fs(c), static_cast<uint8_t>(((d >> 1) | (d << 3)) & 0xF), 0, 0);
}
void regsMFIR(uint32_t c, VURegisterUsage& u) {
  fmac(u, ft(c), dest(c), 0, 0, 0, 0);
  u.viReadSet |= isBit(c);
}
// Reads a single component. The VI write is recorded in the FMAC entry, not in the integer-load
// ring.
void regsMTIR(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), fsfMask(c), 0, 0);
  u.viWriteSet |= itBit(c);
}
// The P bit alone causes no stall in pipeTestLower; WAITP does the waiting.
void regsMFP(uint32_t c, VURegisterUsage& u) {
  fmac(u, ft(c), dest(c), 0, 0, 0, 0);
  u.viReadSet |= kUsageP;
}
void regsLQ(uint32_t c, VURegisterUsage& u) {
  fmac(u, ft(c), dest(c), 0, 0, 0, 0);
  u.viReadSet |= isBit(c);
}
void regsLQI(uint32_t c, VURegisterUsage& u) {
  fmac(u, ft(c), dest(c), 0, 0, 0, 0);
  u.viWriteSet |= isBit(c);
  u.viReadSet |= isBit(c);
}
// fs names the stored vector, so the base register comes from `it` here, not from `is` as in the
// loads.
void regsSQ(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), dest(c), 0, 0);
  u.viReadSet |= itBit(c);
}
void regsSQI(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), dest(c), 0, 0);
  u.viWriteSet |= itBit(c);
  u.viReadSet |= itBit(c);
}

// Random numbers.
void regsRINIT(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), fsfMask(c), 0, 0);
  u.viWriteSet |= kUsageR;
}
// R is in both sets because the new value is mixed with the old one.
void regsRXOR(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), fsfMask(c), 0, 0);
  u.viWriteSet |= kUsageR;
  u.viReadSet |= kUsageR;
}
void regsRGET(uint32_t c, VURegisterUsage& u) {
  fmac(u, ft(c), dest(c), 0, 0, 0, 0);
  u.viReadSet |= kUsageR;
}
void regsRNEXT(uint32_t c, VURegisterUsage& u) {
  fmac(u, ft(c), dest(c), 0, 0, 0, 0);
  u.viWriteSet |= kUsageR;
  u.viReadSet |= kUsageR;
}

// Flag instructions.
void regsFSAND(uint32_t c, VURegisterUsage& u) {
  // With no VF operand there is no stall, yet the FMAC pipe still makes pipeIssueLower capture the
  // flags in the pair's entry.
  fmac(u, 0, 0, 0, 0, 0, 0);
  u.viWriteSet |= itBit(c);
  u.viReadSet |= kUsageStatus;
}
void regsFSSET(uint32_t, VURegisterUsage& u) {
  fmac(u, 0, 0, 0, 0, 0, 0);
  u.viWriteSet |= kUsageStatus;
}
void regsFMAND(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, 0, 0, 0, 0);
  u.viWriteSet |= itBit(c);
  u.viReadSet |= isBit(c) | kUsageMac;
}
void regsFCAND(uint32_t, VURegisterUsage& u) {
  fmac(u, 0, 0, 0, 0, 0, 0);
  // The result register is fixed at VI1; the word names none.
  u.viWriteSet |= 1u << 1;
  u.viReadSet |= kUsageClip;
}
void regsFCSET(uint32_t, VURegisterUsage& u) {
  fmac(u, 0, 0, 0, 0, 0, 0);
  u.viWriteSet |= kUsageClip;
}
void regsFCGET(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, 0, 0, 0, 0);
  u.viWriteSet |= itBit(c);
  u.viReadSet |= kUsageClip;
}

// FDIV and EFU: the sources, the result register and the latency (the
// row's: the instructions of one class share it).
void fdiv(VURegisterUsage& u, uint8_t s0, uint8_t m0, uint8_t s1, uint8_t m1, int32_t latency) {
  u.pipe = kPipeFdiv;
  u.vfSrc0 = s0;
  u.vfSrc0Mask = m0;
  u.vfSrc1 = s1;
  u.vfSrc1Mask = m1;
  // pipeIssueLower starts the FDIV slot only when it finds this bit.
  u.viWriteSet |= kUsageQ;
  u.latency = latency;
}
void regsDIV(uint32_t c, VURegisterUsage& u) { fdiv(u, fs(c), fsfMask(c), ft(c), ftfMask(c), vuLatency(VuOp::DIV)); }
void regsSQRT(uint32_t c, VURegisterUsage& u) { fdiv(u, 0, 0, ft(c), ftfMask(c), vuLatency(VuOp::SQRT)); }
void regsRSQRT(uint32_t c, VURegisterUsage& u) {
  fdiv(u, fs(c), fsfMask(c), ft(c), ftfMask(c), vuLatency(VuOp::RSQRT));
}
// Takes the pipe without the Q bit: pipeTestLower waits for a division in flight and
// pipeIssueLower starts none.
void regsWAITQ(uint32_t, VURegisterUsage& u) { u.pipe = kPipeFdiv; }

void efu(VURegisterUsage& u, uint8_t s0, uint8_t m0, int32_t latency) {
  u.pipe = kPipeEfu;
  u.vfSrc0 = s0;
  u.vfSrc0Mask = m0;
  u.viWriteSet |= kUsageP;
  u.latency = latency;
}
// The groups down to EATANxy read the components chosen by dest; those from ESQRT to EEXP read the
// one picked by fsf.
void regsESADD(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), vuLatency(VuOp::ESADD)); }
void regsERSADD(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), vuLatency(VuOp::ERSADD)); }
void regsERLENG(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), vuLatency(VuOp::ERLENG)); }
void regsESUM(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), vuLatency(VuOp::ESUM)); }
void regsEATANxy(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), vuLatency(VuOp::EATANxy)); }
void regsESQRT(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), vuLatency(VuOp::ESQRT)); }
void regsERSQRT(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), vuLatency(VuOp::ERSQRT)); }
void regsESIN(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), vuLatency(VuOp::ESIN)); }
void regsEATAN(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), vuLatency(VuOp::EATAN)); }
void regsEEXP(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), vuLatency(VuOp::EEXP)); }
// Without the P bit nothing is issued, but pipeTestLower still waits, with the same one-cycle
// shortening as for a real EFU operation.
void regsWAITP(uint32_t, VURegisterUsage& u) {
  u.pipe = kPipeEfu;
  u.latency = 0;
}

// Integer unit. Only the integer loads have a latency (the row's) and enter
// the ring.
void ialu(VURegisterUsage& u, uint32_t writes, uint32_t reads, int32_t latency) {
  u.pipe = kPipeIalu;
  u.viWriteSet |= writes;
  u.viReadSet |= reads;
  // Zero keeps the instruction out of the ring, so a following branch does not wait for it.
  u.latency = latency;
}
void regsIADD(uint32_t c, VURegisterUsage& u) { ialu(u, idBit(c), isBit(c) | itBit(c), 0); }
void regsIADDI(uint32_t c, VURegisterUsage& u) { ialu(u, itBit(c), isBit(c), 0); }
void regsILW(uint32_t c, VURegisterUsage& u) { ialu(u, itBit(c), isBit(c), vuLatency(VuOp::ILW)); }
void regsISW(uint32_t c, VURegisterUsage& u) { ialu(u, 0, isBit(c) | itBit(c), 0); }
void regsXTOP(uint32_t c, VURegisterUsage& u) { ialu(u, itBit(c), 0, 0); }

// Branches and XGKICK.
void branch(VURegisterUsage& u, uint32_t writes, uint32_t reads) {
  u.pipe = kPipeBranch;
  u.viWriteSet |= writes;
  // pipeTestLower checks the read bits against pending integer loads, so a branch on a register
  // just loaded by ILW waits.
  u.viReadSet |= reads;
}
void regsB(uint32_t, VURegisterUsage& u) { branch(u, 0, 0); }
void regsBAL(uint32_t c, VURegisterUsage& u) { branch(u, itBit(c), 0); }
void regsJR(uint32_t c, VURegisterUsage& u) { branch(u, 0, isBit(c)); }
void regsIBEQ(uint32_t c, VURegisterUsage& u) { branch(u, 0, isBit(c) | itBit(c)); }
void regsJALR(uint32_t c, VURegisterUsage& u) { branch(u, itBit(c), isBit(c)); }
void regsXGKICK(uint32_t c, VURegisterUsage& u) {
  // pipeTestLower and pipeIssueLower have no case for this pipe, so XGKICK neither stalls nor
  // records work there.
  u.pipe = kPipeXgkick;
  u.viReadSet |= isBit(c);
}

}  // namespace

// The group ADD, for example, yields vu0RegsADD and vu1RegsADD. The unit's `code` must already
// hold the word of the half being decoded. A listed group without a regs body does not compile.
#define VU_DEFINE_DECODERS(g)                                                   \
  void vu0Regs##g(VURegisterUsage& usage) { regs##g(interpVu0().code, usage); } \
  void vu1Regs##g(VURegisterUsage& usage) { regs##g(interpVu1().code, usage); }
VU_REGS_GROUPS(VU_DEFINE_DECODERS)
#undef VU_DEFINE_DECODERS
