// Branches and jumps. While a lower handler runs, TPC holds the byte address
// of the delay slot (the current pair plus 8); the step moves TPC to the
// target after the delay slot has run.
#include "vu/interp_fields.h"
#include "vu/interp_handlers.h"

using namespace vuword;

namespace {

// Hands the target to the step. A branch met in the delay slot of a taken
// one is remembered and taken after one pair at the first target.
void takeBranch(VUContext& vu, u32 target) {
  if (vu.branch == 1) {
    vu.delayBranchTarget = target;
    vu.takeDelayBranch = 1;
  } else {
    vu.branch = 2;
    vu.branchTarget = target;
  }
}

u32 relativeTarget(const VUContext& vu) {
  return (vu.VI[REG_TPC].UL + static_cast<u32>(imm11(vu.code)) * 8) & microMask(vu);
}

// BAL and JALR link the pair after the delay slot, in pairs; in the delay
// slot of a taken branch that is the pair after the first branch's target.
void link(VUContext& vu) {
  const u32 base = vu.branch == 1 ? vu.branchTarget : vu.VI[REG_TPC].UL;
  viSet(vu, it(vu.code), static_cast<u16>((base + 8) / 8));
}

// A conditional branch right after an integer write to one of its operands
// sees the value from before the write.
u16 branchOperand(const VUContext& vu, u32 n) {
  if (vu.viBackupCycles != 0 && vu.viRegNumber == n) return static_cast<u16>(vu.viOldValue);
  return viGet(vu, n);
}

template <typename Cond>
void conditional(VUContext& vu, Cond cond) {
  if (cond(branchOperand(vu, is(vu.code)), branchOperand(vu, it(vu.code)))) takeBranch(vu, relativeTarget(vu));
}

void BBody(VUContext& vu) { takeBranch(vu, relativeTarget(vu)); }
void BALBody(VUContext& vu) {
  const u32 target = relativeTarget(vu);
  link(vu);
  takeBranch(vu, target);
}
void JRBody(VUContext& vu) { takeBranch(vu, viGet(vu, is(vu.code)) * 8u); }
void JALRBody(VUContext& vu) {
  const u32 target = viGet(vu, is(vu.code)) * 8u;  // read before the link
  link(vu);
  takeBranch(vu, target);
}
void IBEQBody(VUContext& vu) {
  conditional(vu, [](u16 s, u16 t) { return s == t; });
}
void IBNEBody(VUContext& vu) {
  conditional(vu, [](u16 s, u16 t) { return s != t; });
}
void IBLTZBody(VUContext& vu) {
  conditional(vu, [](u16 s, u16) { return static_cast<s16>(s) < 0; });
}
void IBGTZBody(VUContext& vu) {
  conditional(vu, [](u16 s, u16) { return static_cast<s16>(s) > 0; });
}
void IBLEZBody(VUContext& vu) {
  conditional(vu, [](u16 s, u16) { return static_cast<s16>(s) <= 0; });
}
void IBGEZBody(VUContext& vu) {
  conditional(vu, [](u16 s, u16) { return static_cast<s16>(s) >= 0; });
}

}  // namespace

VU_BIND_HANDLER(B)
VU_BIND_HANDLER(BAL)
VU_BIND_HANDLER(JR)
VU_BIND_HANDLER(JALR)
VU_BIND_HANDLER(IBEQ)
VU_BIND_HANDLER(IBNE)
VU_BIND_HANDLER(IBLTZ)
VU_BIND_HANDLER(IBGTZ)
VU_BIND_HANDLER(IBLEZ)
VU_BIND_HANDLER(IBGEZ)
