// Register-usage decoders. Each group has one body taking the instruction
// word; the vu0Regs*/vu1Regs* entries of the opcode table read the word
// from their unit's `code` field and forward.
#include "vu/vu_register_usage.h"

#include "vu/interp_context.h"
#include "vu/interp_handlers.h"

namespace {

// Instruction fields:
//   [31..25 op][24..21 dest xyzw][20..16 ft/it][15..11 fs/is][10..6 fd/id][5..0]
//   fsf = bits 21-22, ftf = bits 23-24 (0 x .. 3 w), bc = bits 0-1.
uint8_t fd(uint32_t c) { return (c >> 6) & 0x1F; }
uint8_t fs(uint32_t c) { return (c >> 11) & 0x1F; }
uint8_t ft(uint32_t c) { return (c >> 16) & 0x1F; }
uint32_t idBit(uint32_t c) { return 1u << ((c >> 6) & 0xF); }
uint32_t isBit(uint32_t c) { return 1u << ((c >> 11) & 0xF); }
uint32_t itBit(uint32_t c) { return 1u << ((c >> 16) & 0xF); }
uint8_t dest(uint32_t c) { return (c >> 21) & 0xF; }
uint8_t bcMask(uint32_t c) { return 8 >> (c & 3); }
uint8_t fsfMask(uint32_t c) { return 8 >> ((c >> 21) & 3); }
uint8_t ftfMask(uint32_t c) { return 8 >> ((c >> 23) & 3); }
constexpr uint8_t kXyz = 0xE;
constexpr uint8_t kW = 0x1;

void fmac(VURegisterUsage& u, uint8_t d, uint8_t dm, uint8_t s0, uint8_t m0,
          uint8_t s1, uint8_t m1) {
  u.pipe = kPipeFmac;
  u.vfDest = d;
  u.vfDestMask = dm;
  u.vfSrc0 = s0;
  u.vfSrc0Mask = m0;
  u.vfSrc1 = s1;
  u.vfSrc1Mask = m1;
}

// Upper groups.
void regsADD(uint32_t c, VURegisterUsage& u) {
  fmac(u, fd(c), dest(c), fs(c), dest(c), ft(c), dest(c));
}
void regsADDbc(uint32_t c, VURegisterUsage& u) {
  fmac(u, fd(c), dest(c), fs(c), dest(c), ft(c), bcMask(c));
}
void regsADDi(uint32_t c, VURegisterUsage& u) {
  fmac(u, fd(c), dest(c), fs(c), dest(c), 0, 0);
  u.viReadSet |= kUsageI;
}
void regsADDq(uint32_t c, VURegisterUsage& u) {
  fmac(u, fd(c), dest(c), fs(c), dest(c), 0, 0);
  u.viReadSet |= kUsageQ;
}
void regsADDA(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), dest(c), ft(c), dest(c));
}
void regsADDAbc(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), dest(c), ft(c), bcMask(c));
}
void regsADDAi(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), dest(c), 0, 0);
  u.viReadSet |= kUsageI;
}
void regsADDAq(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), dest(c), 0, 0);
  u.viReadSet |= kUsageQ;
}
void regsOPMULA(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), kXyz, ft(c), kXyz);
}
void regsOPMSUB(uint32_t c, VURegisterUsage& u) {
  fmac(u, fd(c), kXyz, fs(c), kXyz, ft(c), kXyz);
}
void regsFTOI(uint32_t c, VURegisterUsage& u) {
  fmac(u, ft(c), dest(c), fs(c), dest(c), 0, 0);
}
void regsCLIP(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), kXyz, ft(c), kW);
  u.viWriteSet |= kUsageClip;
  u.viReadSet |= kUsageClip;
}
void regsNOP(uint32_t, VURegisterUsage& u) { u.pipe = kPipeNone; }

// Lower groups: vector moves and loads.
void regsMOVE(uint32_t c, VURegisterUsage& u) {
  if (ft(c) == 0) {
    u.pipe = kPipeNone;
    return;
  }
  fmac(u, ft(c), dest(c), fs(c), dest(c), 0, 0);
}
void regsMR32(uint32_t c, VURegisterUsage& u) {
  // x reads y, y reads z, z reads w, w reads x.
  uint8_t d = dest(c);
  fmac(u, ft(c), d, fs(c), static_cast<uint8_t>(((d >> 1) | (d << 3)) & 0xF), 0, 0);
}
void regsMFIR(uint32_t c, VURegisterUsage& u) {
  fmac(u, ft(c), dest(c), 0, 0, 0, 0);
  u.viReadSet |= isBit(c);
}
void regsMTIR(uint32_t c, VURegisterUsage& u) {
  fmac(u, 0, 0, fs(c), fsfMask(c), 0, 0);
  u.viWriteSet |= itBit(c);
}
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

// FDIV and EFU: the sources, the result register and the latency.
void fdiv(VURegisterUsage& u, uint8_t s0, uint8_t m0, uint8_t s1, uint8_t m1,
          int32_t latency) {
  u.pipe = kPipeFdiv;
  u.vfSrc0 = s0;
  u.vfSrc0Mask = m0;
  u.vfSrc1 = s1;
  u.vfSrc1Mask = m1;
  u.viWriteSet |= kUsageQ;
  u.latency = latency;
}
void regsDIV(uint32_t c, VURegisterUsage& u) { fdiv(u, fs(c), fsfMask(c), ft(c), ftfMask(c), 7); }
void regsSQRT(uint32_t c, VURegisterUsage& u) { fdiv(u, 0, 0, ft(c), ftfMask(c), 7); }
void regsRSQRT(uint32_t c, VURegisterUsage& u) { fdiv(u, fs(c), fsfMask(c), ft(c), ftfMask(c), 13); }
void regsWAITQ(uint32_t, VURegisterUsage& u) { u.pipe = kPipeFdiv; }

void efu(VURegisterUsage& u, uint8_t s0, uint8_t m0, int32_t latency) {
  u.pipe = kPipeEfu;
  u.vfSrc0 = s0;
  u.vfSrc0Mask = m0;
  u.viWriteSet |= kUsageP;
  u.latency = latency;
}
void regsESADD(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), 11); }
void regsERSADD(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), 18); }
void regsERLENG(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), 24); }
void regsESUM(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), 12); }
void regsEATANxy(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), dest(c), 54); }
void regsESQRT(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), 12); }
void regsERSQRT(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), 18); }
void regsESIN(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), 29); }
void regsEATAN(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), 54); }
void regsEEXP(uint32_t c, VURegisterUsage& u) { efu(u, fs(c), fsfMask(c), 44); }
void regsWAITP(uint32_t, VURegisterUsage& u) {
  u.pipe = kPipeEfu;
  u.latency = 0;
}

// Integer unit. Only the integer loads have a latency and enter the ring.
void ialu(VURegisterUsage& u, uint32_t writes, uint32_t reads, int32_t latency) {
  u.pipe = kPipeIalu;
  u.viWriteSet |= writes;
  u.viReadSet |= reads;
  u.latency = latency;
}
void regsIADD(uint32_t c, VURegisterUsage& u) { ialu(u, idBit(c), isBit(c) | itBit(c), 0); }
void regsIADDI(uint32_t c, VURegisterUsage& u) { ialu(u, itBit(c), isBit(c), 0); }
void regsILW(uint32_t c, VURegisterUsage& u) { ialu(u, itBit(c), isBit(c), 4); }
void regsISW(uint32_t c, VURegisterUsage& u) { ialu(u, 0, isBit(c) | itBit(c), 0); }
void regsXTOP(uint32_t c, VURegisterUsage& u) { ialu(u, itBit(c), 0, 0); }

// Branches and XGKICK.
void branch(VURegisterUsage& u, uint32_t writes, uint32_t reads) {
  u.pipe = kPipeBranch;
  u.viWriteSet |= writes;
  u.viReadSet |= reads;
}
void regsB(uint32_t, VURegisterUsage& u) { branch(u, 0, 0); }
void regsBAL(uint32_t c, VURegisterUsage& u) { branch(u, itBit(c), 0); }
void regsJR(uint32_t c, VURegisterUsage& u) { branch(u, 0, isBit(c)); }
void regsIBEQ(uint32_t c, VURegisterUsage& u) { branch(u, 0, isBit(c) | itBit(c)); }
void regsJALR(uint32_t c, VURegisterUsage& u) { branch(u, itBit(c), isBit(c)); }
void regsXGKICK(uint32_t c, VURegisterUsage& u) {
  u.pipe = kPipeXgkick;
  u.viReadSet |= isBit(c);
}

}  // namespace

#define VU_DEFINE_DECODERS(g)                                                  \
  void vu0Regs##g(VURegisterUsage& usage) { regs##g(interpVu0().code, usage); } \
  void vu1Regs##g(VURegisterUsage& usage) { regs##g(interpVu1().code, usage); }
VU_REGS_GROUPS(VU_DEFINE_DECODERS)
#undef VU_DEFINE_DECODERS
