/*
 * Configures the two vector units and runs programs on them. initVu checks a configuration, stores
 * it in vuBridge and prepares the providers; executeVu0, executeVu1 and continueVu1 then drive the
 * active provider and return 0 until initVu has succeeded. The running bits of vpuStat() tell
 * whether a program is unfinished. callVu0 wraps a VU0 run in copying the host's registers in and
 * back out.
 */
#include "external/zorvu/shim/vu_bridge.h"

#include <cstring>
#include <type_traits>

#include "common/emitter_use_avx.h"
#include "common/log.h"
#include "vu/code_cache.h"
#include "vu/cpu_probe.h"
#include "vu/ee_state.h"
#include "vu/fp_mode.h"
#include "vu/gs_packet.h"
#include "vu/vu_providers.h"
#include "vu/vu_settings.h"
#include "vu/vu_thread_state.h"

VuBridgeState vuBridge;

// The packet delivery below the exports takes the host's callback as its
// own type; the two must stay one signature.
static_assert(std::is_same_v<GsPacketCallback, zorb_gs_packet_fn>);

namespace {

// TPC counts instruction pairs of 8 bytes, so these masks wrap a start within 4 KB for VU0 and 16
// KB for VU1.
constexpr u32 kVu0TpcMask = 0x1FF;  // 512 pairs
constexpr u32 kVu1TpcMask = 0x7FF;  // 2048 pairs
constexpr u32 kVu0EndInterrupt = 1u << 6;

s32 clampMode(s32 mode) { return mode < 0 ? 0 : (mode > 3 ? 3 : mode); }

// The providers a configuration asks for must be part of the build.
bool providersAvailable(const zorb_vu_config& config, std::string* error) {
  const VuProviderRegistry& reg = vuProviders();
  struct Need {
    bool needed;
    BaseVUmicroCPU* provider;
    const char* text;
  };
  const Need needs[] = {
      {config.vu0_recompiler != 0, reg.rec.vu0,
       "zorvu: the VU0 recompiler is not part of this build; choose the interpreter for VU0"},
      {config.vu1_recompiler != 0, reg.rec.vu1,
       "zorvu: the VU1 recompiler is not part of this build; choose the interpreter for VU1"},
      {config.vu0_recompiler == 0, reg.interp[0], "zorvu: the VU0 interpreter is not part of this build"},
      {config.vu1_recompiler == 0, reg.interp[1], "zorvu: the VU1 interpreter is not part of this build"},
  };
  // The first missing provider decides the message. Nothing has been changed by then, so a refused
  // configuration leaves the previous one in force.
  for (const Need& need : needs) {
    if (need.needed && need.provider == nullptr) {
      if (error) *error = need.text;
      return false;
    }
  }
  return true;
}

bool recompilerPresent() {
  const VuRecompilerHooks& rec = vuProviders().rec;
  return rec.vu0 != nullptr && rec.vu1 != nullptr;
}

// Provider choice and the packet callback are not compared: changing only those takes effect
// without resetting the recompilers.
bool configChanged(const zorb_vu_config& stored, const zorb_vu_config& next) {
  return next.vu1_clamp_mode != stored.vu1_clamp_mode || next.vu0_clamp_mode != stored.vu0_clamp_mode ||
         next.runtime_i_register != stored.runtime_i_register || next.flag_shortcut != stored.flag_shortcut ||
         next.xgkick_timed != stored.xgkick_timed;
}

void setupUnits() {
  const VuProviderRegistry& reg = vuProviders();
  // Both recompilers are set up whatever the configuration chooses, so a
  // later initialisation can switch providers.
  if (recompilerPresent()) {
    if (reg.rec.setupVu0) reg.rec.setupVu0();
    reg.rec.vu0->Reset();
  }
  if (reg.interp[0]) reg.interp[0]->Reset();
  if (recompilerPresent()) {
    if (reg.rec.setupVu1) reg.rec.setupVu1();
    reg.rec.vu1->Reset();
  }
  if (reg.interp[1]) reg.interp[1]->Reset();
}

void resetRecompilers() {
  if (!recompilerPresent()) return;
  const VuRecompilerHooks& rec = vuProviders().rec;
  if (rec.stateMemoReset) rec.stateMemoReset();
  rec.vu0->Reset();
  rec.vu1->Reset();
}

}  // namespace

// For example 0x41 (Z and ZS) gives 0x800 from the second term and 0x8 from the first, 0x808 in
// all.
u32 statusToMicroStatus(u32 status) {
  // ZS, SS -> bits 3, 4; Z, S -> bits 11, 12; U, O, I, D -> 16-19;
  // US, OS, IS, DS -> 22-25.
  return ((status >> 3) & 0x18) | ((status << 11) & 0x1800) | ((status << 14) & 0x3CF0000);
}

void applyVuConfig(const zorb_vu_config& config) {
  zorb_vu_config& stored = vuBridge.config;
  stored = config;
  stored.vu1_clamp_mode = clampMode(config.vu1_clamp_mode);
  if (stored.vu0_clamp_mode > 3) stored.vu0_clamp_mode = 3;
  const s32 vu1Mode = stored.vu1_clamp_mode;
  // A negative VU0 mode follows VU1's. The levels are cumulative: with VU0 at -1 and VU1 at 2,
  // both units get the overflow and extra clamps and neither gets the sign clamp.
  const s32 vu0Mode = stored.vu0_clamp_mode < 0 ? vu1Mode : stored.vu0_clamp_mode;

  vuSettings.vu1Dozoviiler = config.vu1_recompiler;
  vuSettings.vu0Dozoviiler = config.vu0_recompiler;
  vuSettings.eeMxcsr = kVuMxcsr;
  vuSettings.vuMxcsr[0] = kVuMxcsr;
  vuSettings.vuMxcsr[1] = kVuMxcsr;
  vuSettings.vu0ClampOverflow = vu0Mode >= 1;
  vuSettings.vu0ClampExtra = vu0Mode >= 2;
  vuSettings.vu0ClampSign = vu0Mode >= 3;
  vuSettings.vu1ClampOverflow = vu1Mode >= 1;
  vuSettings.vu1ClampExtra = vu1Mode >= 2;
  vuSettings.vu1ClampSign = vu1Mode >= 3;
  vuSettings.runtimeIRegister = config.runtime_i_register;
  vuSettings.flagShortcut = config.flag_shortcut;
  vuSettings.xgkickTimed = config.xgkick_timed;

  const VuProviderRegistry& reg = vuProviders();
  // The run functions call through these pointers without a null check, so the configuration must
  // have passed providersAvailable first, as it does in initVu.
  vuBridge.activeVu1Provider = config.vu1_recompiler ? reg.rec.vu1 : reg.interp[1];
  vuBridge.activeVu0Provider = config.vu0_recompiler ? reg.rec.vu0 : reg.interp[0];

  setGsPacketCallback(config.gs_packet, config.gs_packet_user);
}

bool initVu(const zorb_vu_config* config, std::string* error) {
  if (config == nullptr) {
    if (error) *error = "zorvu: no configuration was given";
    return false;
  }
  if (!providersAvailable(*config, error)) return false;

  if (!vuBridge.vuInitialised) {
    // Must precede setupUnits, because the emitter reads the switch for every SIMD instruction it
    // encodes.
    x86Emitter::UseAvx = hostCpuInfo.avxLevel >= 1;
    if (!reserveCodeCache(kCodeCacheSize, error)) return false;
    resetVuState();
    applyVuConfig(*config);
    setupUnits();
    // Set last, so that after a failed reservation the next call takes the first-time path again.
    vuBridge.vuInitialised = true;
    return true;
  }

  // Compared before applyVuConfig overwrites the stored configuration; afterwards the old values
  // would be gone.
  const bool changed = configChanged(vuBridge.config, *config);
  applyVuConfig(*config);
  if (changed) resetRecompilers();
  return true;
}

// Runs VU0 until it stops, the budget is used up or the call cap is reached. The last Execute may
// overshoot, so the result can exceed the budget.
u32 runVu0Loop(VUContext& vu0, u32 budget) {
  u32 ran = 0;
  u32 calls = 0;
  while ((vpuStat() & kVpuStatVu0Running) && ran < budget) {
    fbrstRegister() = vuThread().fbrstShadow & kFbrstKeptBits;
    vuEeCpu.cycle = vu0.cycle;
    const u64 before = vu0.cycle;
    vuBridge.activeVu0Provider->Execute(budget - ran);
    ran += static_cast<u32>(vu0.cycle - before);
    // A provider that returns without advancing the cycle count would leave ran unchanged; the cap
    // ends the loop even then.
    if (++calls >= kVu0ExecuteCallCap) break;
  }
  return ran;
}

u32 executeVu0(VUContext& vu0, u32 startAddress, u32 cycles) {
  if (!vuBridge.vuInitialised) return 0;
  VuMxcsrScope vuMode;

  // A program still running is finished first, on a budget of its own. With cycles at 1000, 300
  // spent on the old program and 200 on the new one return 500.
  u32 first = 0;
  if (vpuStat() & kVpuStatVu0Running) {
    first = runVu0Loop(vu0, cycles);
    if (vpuStat() & kVpuStatVu0Running) {
      logWarn("zorvu: force-stopping VU0, it ran for too long");
      vpuStat() &= ~kVpuStatVu0Running;
    }
  }
  // Clears only VU0's byte; VU1's state in bits 8 to 15 survives.
  vpuStat() = (vpuStat() & ~0xFFu) | kVpuStatVu0Running;
  // A continuing start keeps TPC but is held to the unit's memory as well.
  const u32 tpc = startAddress != kContinueFromTpc ? startAddress >> 3 : vu0.VI[REG_TPC].UL;
  // A start address of 0x1008 becomes pair 0x201, is masked to 1 and starts the provider at byte
  // 8.
  vu0.VI[REG_TPC].UL = tpc & kVu0TpcMask;
  vuBridge.activeVu0Provider->SetStartPC(vu0.VI[REG_TPC].UL * 8);
  const u32 second = runVu0Loop(vu0, cycles);
  intcTakePending(kVu0EndInterrupt);
  return first + second;
}

// Makes a single Execute call, unlike the VU0 loop, so VU1 may still be running on return;
// continueVu1 then resumes it.
u32 runVu1Slice(u32 cycles) {
  fbrstRegister() = vuThread().fbrstShadow & kFbrstKeptBits;
  vuEeCpu.cycle = vu1Regs.cycle;
  const u64 before = vu1Regs.cycle;
  vuBridge.activeVu1Provider->Execute(cycles);
  return static_cast<u32>(vu1Regs.cycle - before);
}

u32 executeVu1(u32 startAddress, u32 cycles) {
  if (!vuBridge.vuInitialised) return 0;
  VuMxcsrScope vuMode;

  u32 first = 0;
  if (vpuStat() & kVpuStatVu1Running) {
    // The leftover program gets this fixed budget, not the caller's cycles, and is stopped if it
    // still has not ended.
    first = runVu1Slice(kVu1FinishBudget);
    if (vpuStat() & kVpuStatVu1Running) {
      logWarn("zorvu: force-stopping VU1, it ran for too long");
      vpuStat() &= ~kVpuStatVu1Running;
    }
  }
  vpuStat() = (vpuStat() & ~0xFF00u) | kVpuStatVu1Running;
  const u32 tpc = startAddress != kContinueFromTpc ? startAddress >> 3 : vu1Regs.VI[REG_TPC].UL;
  vu1Regs.VI[REG_TPC].UL = tpc & kVu1TpcMask;
  vuBridge.activeVu1Provider->SetStartPC(vu1Regs.VI[REG_TPC].UL * 8);
  return first + runVu1Slice(cycles);
}

// Leaves TPC and the start PC alone, so the program goes on from where its last slice ended.
u32 continueVu1(u32 cycles) {
  if (!vuBridge.vuInitialised || !(vpuStat() & kVpuStatVu1Running)) return 0;
  VuMxcsrScope vuMode;
  return runVu1Slice(cycles);
}

// Skips VF0, the first 16 bytes, and copies the other 31 registers. VF0 is constant, and callVu0
// writes its (0, 0, 0, 1) by hand on both sides.
void copyVfRegisters(void* destination, const void* source) {
  std::memcpy(static_cast<u8*>(destination) + 16, static_cast<const u8*>(source) + 16, 31 * 16);
}

void setVu0Flags(VUContext& vu0, u32 status, u32 mac, u32 clip, u32 r, u32 i, u32 q) {
  vu0.VI[REG_STATUS_FLAG].UL = status;
  vu0.statusFlag = status;
  vu0.VI[REG_MAC_FLAG].UL = mac;
  vu0.macFlag = mac;
  vu0.VI[REG_CLIP_FLAG].UL = clip;
  vu0.clipFlag = clip;
  const u32 microStatus = statusToMicroStatus(status);
  // All four flag instances get the same values, so it does not matter which one the program reads
  // first.
  for (int n = 0; n < 4; ++n) {
    vu0.microStatusFlags[n] = microStatus;
    vu0.microMacFlags[n] = mac;
    vu0.microClipFlags[n] = clip;
  }
  vu0.VI[REG_R].UL = r;
  vu0.VI[REG_I].UL = i;
  vu0.VI[REG_Q].UL = q;
  vu0.recPendingQ = q;
}

// Every pointer in regs must be valid, since all are read or written unconditionally. The copy
// back also happens when executeVu0 declined to run.
Vu0CallResult callVu0(const zorb_vu0_regs& regs, u32 startAddress, u32 cycles, u32 fbrst) {
  VUContext& vu0 = vu0Context();

  copyVfRegisters(vu0.VF, regs.vf);
  vu0.VF[0] = VuVector{};
  vu0.VF[0].F[3] = 1.0f;
  vu0.VI[0].UL = 0;
  for (int n = 1; n < 16; ++n) vu0.VI[n].UL = regs.vi[n];
  std::memcpy(vu0.ACC.F, regs.acc, 16);
  setVu0Flags(vu0, *regs.status, *regs.mac, *regs.clip, regs.r[0], *regs.i, *regs.q);

  vuThread().fbrstShadow = fbrst;
  executeVu0(vu0, startAddress, cycles);

  copyVfRegisters(regs.vf, vu0.VF);
  regs.vf[0][0] = 0.0f;
  regs.vf[0][1] = 0.0f;
  regs.vf[0][2] = 0.0f;
  regs.vf[0][3] = 1.0f;
  regs.vi[0] = 0;
  // Only the low 16 bits of each integer register go back to the host.
  for (int n = 1; n < 16; ++n) regs.vi[n] = static_cast<u16>(vu0.VI[n].UL);
  std::memcpy(regs.acc, vu0.ACC.F, 16);
  *regs.status = static_cast<u16>(vu0.VI[REG_STATUS_FLAG].UL);
  *regs.mac = vu0.VI[REG_MAC_FLAG].UL;
  *regs.clip = vu0.VI[REG_CLIP_FLAG].UL;
  *regs.clip_out = vu0.VI[REG_CLIP_FLAG].UL;
  // R is read from the first lane only but written to all four.
  for (int n = 0; n < 4; ++n) regs.r[n] = vu0.VI[REG_R].UL;
  *regs.i = vu0.VI[REG_I].UL;
  *regs.q = vu0.VI[REG_Q].UL;

  // TPC goes back as a byte address, so pair 5 is returned as 40.
  return {vu0.VI[REG_TPC].UL * 8, vpuStat() & 0xFF};
}

// The code cache stays reserved, so the next initVu repeats the first-time setup on the same
// region.
void forgetVuInitialisationForTesting() { vuBridge = VuBridgeState{}; }
