// The instruction step and the run loop of the interpreter's providers.
#include <cstring>

#include "common/empty_hook.h"
#include "common/log.h"
#include "vu/fp_mode.h"
#include "vu/interp_context.h"
#include "vu/interp_opcode_table.h"
#include "vu/interp_vu.h"
#include "vu/interp_xgkick.h"
#include "vu/vu_instruction_set.h"
#include "vu/vu_pipeline.h"
#include "vu/vu_providers.h"
#include "vu/vu_settings.h"

InterpVU0 interpVU0;
InterpVU1 interpVU1;

namespace {

// What differs between the two units' steps.
struct UnitTraits {
  const VuOpcodeSet<VuOpHandler>& ops;
  const VuOpcodeSet<VuRegsDecoder>& regs;
  u32 dEnable, dStat, tEnable, tStat, runningBit, interrupt;
  bool honoursMBit;
  bool logsDelayBranch;
};

const UnitTraits kVu0Traits{interpOpcodeTable.vu0,
                            interpOpcodeTable.vu0Regs,
                            kFbrstVu0DEnable,
                            kVpuStatVu0DStop,
                            kFbrstVu0TEnable,
                            kVpuStatVu0TStop,
                            kVpuStatVu0Running,
                            6,
                            true,
                            true};
const UnitTraits kVu1Traits{interpOpcodeTable.vu1,
                            interpOpcodeTable.vu1Regs,
                            kFbrstVu1DEnable,
                            kVpuStatVu1DStop,
                            kFbrstVu1TEnable,
                            kVpuStatVu1TStop,
                            kVpuStatVu1Running,
                            7,
                            false,
                            false};

u32 readWord(const u8* p) {
  u32 w;
  std::memcpy(&w, p, 4);
  return w;
}

// Counts the VI backup down by the cycles this pair has taken so far.
void updateViBackup(VUContext& vu, u64 before) {
  if (vu.viBackupCycles == 0) return;
  const u32 taken = static_cast<u8>(vu.cycle - before);
  vu.viBackupCycles = static_cast<u8>(vu.viBackupCycles - (taken < vu.viBackupCycles ? taken : vu.viBackupCycles));
}

void step(VUContext& vu, const UnitTraits& unit) {
  const u32 pc = vu.VI[REG_TPC].UL;
  vu.VI[REG_TPC].UL = pc + 8;  // handlers see the address of the next pair
  const u32 lower = readWord(vu.micro + pc);
  const u32 upper = readWord(vu.micro + pc + 4);

  if (upper & vuword::kEbit) vu.endCountdown = 2;
  if ((upper & vuword::kMbit) && unit.honoursMBit) vu.flags |= kVuFlagMBitStop;
  // An enabled D or T bit ends the program with this pair, overriding E.
  if ((upper & vuword::kDbit) && (fbrstRegister() & unit.dEnable)) {
    vpuStat() |= unit.dStat;
    intcRaise(unit.interrupt);
    vu.endCountdown = 1;
  }
  if ((upper & vuword::kTbit) && (fbrstRegister() & unit.tEnable)) {
    vpuStat() |= unit.tStat;
    intcRaise(unit.interrupt);
    vu.endCountdown = 1;
  }

  VURegisterUsage u{};
  VURegisterUsage l{};
  vu.code = upper;
  unit.regs.upper[upper & 0x3F](u);
  const u64 before = vu.cycle - 1;
  pipeTestUpper(vu, u);

  if (upper & vuword::kIbit) {
    pipeRetire(vu);
    updateViBackup(vu, before);
    vu.code = upper;
    unit.ops.upper[upper & 0x3F]();
    vu.VI[REG_I].UL = lower;  // the upper half still saw the old I
  } else {
    vu.code = lower;
    unit.regs.lower[lower >> 25](l);
    pipeTestLower(vu, l);
    pipeRetire(vu);
    updateViBackup(vu, before);

    // Conflicts between the halves, decided before either runs.
    bool dropLower = false;
    bool saved = false;
    VuVector savedValue{};
    const u32 r = u.vfDest;
    if (r != 0) {
      if (l.vfDest == r) {
        dropLower = true;
      } else if (l.vfSrc0 == r || l.vfSrc1 == r) {
        savedValue = vu.VF[r];
        saved = true;
      }
    }
    if ((u.viReadSet & kUsageClip) && (l.viWriteSet & kUsageClip)) dropLower = true;

    vu.code = upper;
    unit.ops.upper[upper & 0x3F]();
    if (!dropLower) {
      // The lower half reads the register as it was before the pair; the
      // upper half's result is what stays.
      VuVector upperResult{};
      if (saved) {
        upperResult = vu.VF[r];
        vu.VF[r] = savedValue;
      }
      vu.code = lower;
      unit.ops.lower[lower >> 25]();
      if (saved) vu.VF[r] = upperResult;
    }
  }

  const bool fmac = u.pipe == kPipeFmac || l.pipe == kPipeFmac;
  if (fmac) fmacClaimEntry(vu);
  pipeIssueUpper(vu, u);
  pipeIssueLower(vu, l);

  if (vu.branch != 0) {
    if (--vu.branch == 0) {
      vu.VI[REG_TPC].UL = vu.branchTarget;
      if (vu.takeDelayBranch) {
        if (unit.logsDelayBranch) logDev("VU0 - Branch/Jump in Delay Slot");
        vu.branchTarget = vu.delayBranchTarget;
        vu.branch = 1;
        vu.takeDelayBranch = 0;
      }
    }
  }

  if (vu.endCountdown != 0) {
    if (--vu.endCountdown == 0) {
      vu.viBackupCycles = 0;
      pipeDrainAtProgramEnd(vu);
      vpuStat() &= ~unit.runningBit;
      if (vu.index == 1 && vu.xgkickActive) interpXgkickAdvance(0, true);
    }
  }

  if (fmac) vu.fmacWritePos = (vu.fmacWritePos + 1) & 3;
}

// The run loop shared by both providers.
void execute(VUContext& vu, const UnitTraits& unit, u32 mask, u32 mxcsr, u32 cycles, void (*stepFn)(VUContext&)) {
  const u32 hostMxcsr = readMxcsr();
  writeMxcsr(mxcsr);
  vu.VI[REG_TPC].UL <<= 3;
  vu.flags &= ~kVuFlagMBitStop;
  const u64 start = vu.cycle;
  for (;;) {
    if (vu.cycle - start >= cycles) break;
    if (!(vpuStat() & unit.runningBit)) {
      if (vu.branch != 0) {
        vu.VI[REG_TPC].UL = vu.branchTarget;
        vu.branch = 0;
      }
      break;
    }
    if (unit.honoursMBit && (vu.flags & kVuFlagMBitStop)) break;
    vu.VI[REG_TPC].UL &= mask;
    vu.cycle += 1;
    stepFn(vu);
  }
  // A stop after the last pair, or at a jump's target past the end, names
  // the pair where the unit would go on: inside micro memory.
  vu.VI[REG_TPC].UL = (vu.VI[REG_TPC].UL & mask) >> 3;
  writeMxcsr(hostMxcsr);
}

// Registers the providers with the bridge when the library is loaded.
const bool kRegistered = [] {
  registerVuInterpreter(&interpVU0, &interpVU1);
  return true;
}();

}  // namespace

void execVu0Instruction(VUContext& vu) { step(vu, kVu0Traits); }
void execVu1Instruction(VUContext& vu) { step(vu, kVu1Traits); }

void InterpVU0::Teardown() { emptyHook(); }
void InterpVU0::Reset() {
  logDev("VU0 Int Reset");
  VUContext& vu = interpVu0();
  vu.fmacReadPos = vu.fmacWritePos = vu.fmacCount = 0;
  vu.ialuReadPos = vu.ialuWritePos = vu.ialuCount = 0;
}
void InterpVU0::SetStartPC(u32 startPC) { interpVu0().startPC = startPC; }
void InterpVU0::Execute(u32 cycles) {
  execute(interpVu0(), kVu0Traits, kVu0MicroMask, vuSettings.vuMxcsr[0], cycles, execVu0Instruction);
}
void InterpVU0::SingleStep() {
  // TPC holds a pair index between runs; the step works on byte addresses.
  VUContext& vu = interpVu0();
  vu.VI[REG_TPC].UL = (vu.VI[REG_TPC].UL << 3) & kVu0MicroMask;
  vu.cycle += 1;
  execVu0Instruction(vu);
  vu.VI[REG_TPC].UL >>= 3;
}
void InterpVU0::ClearRange(u32, u32) {}
void InterpVU0::ResumeAfterXgkick() {}

void InterpVU1::Teardown() {}
void InterpVU1::Reset() {
  logDev("VU1 Int Reset");
  VUContext& vu = interpVu1();
  vu.fmacReadPos = vu.fmacWritePos = vu.fmacCount = 0;
  vu.ialuReadPos = vu.ialuWritePos = vu.ialuCount = 0;
}
void InterpVU1::SetStartPC(u32 startPC) { interpVu1().startPC = startPC; }
void InterpVU1::Execute(u32 cycles) {
  execute(interpVu1(), kVu1Traits, kVu1MicroMask, vuSettings.vuMxcsr[1], cycles, execVu1Instruction);
}
void InterpVU1::SingleStep() {
  // TPC holds a pair index between runs; the step works on byte addresses.
  VUContext& vu = interpVu1();
  vu.VI[REG_TPC].UL = (vu.VI[REG_TPC].UL << 3) & kVu1MicroMask;
  vu.cycle += 1;
  execVu1Instruction(vu);
  vu.VI[REG_TPC].UL >>= 3;
}
void InterpVU1::ClearRange(u32, u32) {}
void InterpVU1::ResumeAfterXgkick() {}
