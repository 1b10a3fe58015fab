/*
 * Asks the allocator which caller-saved registers are live, then emits their saves before a host
 * call and their restores after it. Both sides work out the set afresh, so the allocator state
 * must not change in between.
 */
#include "vu/microvu/mvu_live_regs.h"

#include "common/assertion.h"
#include "common/assertion_platform.h"
#include "common/emitter/core_forms.h"
#include "common/emitter/general_forms.h"
#include "common/emitter/simd_forms.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_register_alloc.h"

using namespace x86Emitter;

namespace {

constexpr s32 kCallerSavedGprs[] = {0, 1, 2, 8, 9, 10, 11};  // rax rcx rdx r8-r11
constexpr s32 kCallerSavedXmms = 6;                          // xmm0-xmm5
constexpr s32 kShadowBytes = 32;

struct LiveSet {
  s32 gprs[7];
  s32 gprCount = 0;
  s32 xmms[kCallerSavedXmms];
  s32 xmmCount = 0;
  // An odd number of pushes is padded by 8, so pushes and frame add up to a multiple of 16: 3 GPRs
  // and 2 XMMs give 24 + 72 = 96.
  s32 FrameBytes() const { return kShadowBytes + 16 * xmmCount + 8 * (gprCount & 1); }
};

LiveSet LiveAcrossCall(const mVUregAlloc& alloc) {
  LiveSet live;
  for (s32 g : kCallerSavedGprs) {
    if (alloc.gpr[g].heldVI >= 0 || alloc.gpr[g].needed) live.gprs[live.gprCount++] = g;
  }
  for (s32 x = 0; x < kCallerSavedXmms; ++x) {
    const mVUxmmEntry& e = alloc.xmm[x];
    // Tested before needed, so a VF holder is saved even while in use.
    if (e.heldVF >= 0) {
      live.xmms[live.xmmCount++] = x;
    } else if (e.needed) {
      reportAssertionFailure(__FILE__, __LINE__, "mVUpushLiveRegs",
                             "an XMM temporary in use would not survive a host call");
      terminateProcessNow(kAssertionAbortExitCode);
    }
  }
  return live;
}

// Slots follow the position in the live set, not the register number: xmm1 and xmm4 take rsp + 32
// and rsp + 48.
IndirectOperand SaveSlot(s32 i) { return Mem(16, rsp, kShadowBytes + 16 * i); }

}  // namespace

void mVUpushLiveRegs(microVU& mVU) {
  const LiveSet live = LiveAcrossCall(*mVU.allocator);
  for (s32 i = 0; i < live.gprCount; ++i) EmitPush(Register{8, live.gprs[i]});
  EmitAluRegImm(SUB, rsp, live.FrameBytes());
  for (s32 i = 0; i < live.xmmCount; ++i) {
    EmitStoreXmm(kMovapsSet, SaveSlot(i), XmmRegisterList[live.xmms[i]]);
  }
}

void mVUpopLiveRegs(microVU& mVU) {
  const LiveSet live = LiveAcrossCall(*mVU.allocator);
  for (s32 i = live.xmmCount - 1; i >= 0; --i) {
    EmitLoadXmm(kMovapsSet, XmmRegisterList[live.xmms[i]], SaveSlot(i));
  }
  // The pushed registers lie above the frame, which must go before the pops.
  EmitAluRegImm(ADD, rsp, live.FrameBytes());
  for (s32 i = live.gprCount - 1; i >= 0; --i) EmitPop(Register{8, live.gprs[i]});
}
