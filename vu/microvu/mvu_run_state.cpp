#include "vu/microvu/mvu_run_state.h"

#include "common/emitter/x86_emitter.h"
#include "vu/microvu/mvu_emit_operands.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_context.h"

using namespace x86Emitter;

namespace {

void copy16(const void* from, void* to) {
  EmitLoadXmm(kMovapsSet, xmm0, absolute(from, 16));
  EmitStoreXmm(kMovapsSet, absolute(to, 16), xmm0);
}

}  // namespace

void mVUemitLoadRunState(microVU& unit) {
  VUContext& vu = mVUcontext(unit);
  EmitLoadXmm(kMovapsSet, xmm0, absolute(&vu.VI[REG_P], 16));
  EmitLoadXmm(kMovapsSet, xmm15, absolute(&vu.VI[REG_Q], 16));
  EmitMovssLoad(xmm1, absolute(&vu.recPendingQ, 4));
  EmitShufps(xmm15, xmm15, xmm0, 0x00);  // Q, Q, P, P
  EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xE1);
  EmitMovssReg(xmm15, xmm15, xmm1);
  EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xE1);  // Q, pending Q, P, P
  if (unit.index == 1) {
    EmitMovssLoad(xmm1, absolute(&vu.recPendingP, 4));
    EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0x1B);
    EmitMovssReg(xmm15, xmm15, xmm1);
    EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0x1B);  // Q, pending Q, P, pending P
  }
  copy16(vu.microMacFlags, unit.macInstances);
  copy16(vu.microClipFlags, unit.clipInstances);
  for (int i = 0; i < 4; ++i) {
    EmitMovRegMem(statusRegister(i), absolute(&vu.microStatusFlags[i], 4));
  }
}

void mVUemitStoreRunState(microVU& unit) {
  VUContext& vu = mVUcontext(unit);
  // Lane 0 to Q, lane 1 to pending Q; on VU1 lane 2 to P and lane 3 to
  // pending P. Each shuffle pair restores the lane order.
  EmitMovssStore(absolute(&vu.VI[REG_Q], 4), xmm15);
  EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xE1);
  EmitMovssStore(absolute(&vu.recPendingQ, 4), xmm15);
  EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xE1);
  if (unit.index == 1) {
    EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xC6);  // P, pending Q, Q, pending P
    EmitMovssStore(absolute(&vu.VI[REG_P], 4), xmm15);
    EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0x87);  // pending P, pending Q, P, Q
    EmitMovssStore(absolute(&vu.recPendingP, 4), xmm15);
    EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0x27);  // Q, pending Q, P, pending P
  }
  copy16(unit.macInstances, vu.microMacFlags);
  copy16(unit.clipInstances, vu.microClipFlags);
  for (int i = 0; i < 4; ++i) {
    EmitMovMemReg(absolute(&vu.microStatusFlags[i], 4), statusRegister(i));
  }
}
