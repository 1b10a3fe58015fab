// The VU family of the library's exports. Every one runs synchronously on the
// caller's thread; only zorb_vu_init reports an error, through its text.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/assertion.h"
#include "external/zorvu/shim/vu_bridge.h"
#include "external/zorvu/shim/zorbridge.h"
#include "vu/ee_state.h"
#include "vu/gs_packet.h"
#include "vu/vu_memory.h"
#include "vu/vu_providers.h"
#include "vu/vu_thread_state.h"

namespace {
constexpr u32 kAbiVersion = 1;
constexpr u32 kVifTopMask = 0x3FF;

// The GS packet callback runs in the middle of an XGKICK: the packet walk
// holds pointers into the buffer and VU1 is between two instructions. An
// export called from there would run or change the VUs under both, so every
// one of them reports the call as a broken invariant. When the user lets it
// go on, the exports that change or run the VUs do nothing; the ones that
// only answer still answer.
bool reentered(const char* function) {
  if (!insideGsPacketCallback()) return false;
  reportAssertionFailure(__FILE__, __LINE__, function,
                         "called from inside the GS packet callback, which may call no zorb_ "
                         "function");
  return true;
}
#define ZORB_REFUSE_FROM_CALLBACK(result) \
  if (reentered(__func__)) return result
#define ZORB_REPORT_FROM_CALLBACK() (void)reentered(__func__)
}  // namespace

extern "C" {

ZORB_API uint32_t zorb_abi_version(void) {
  ZORB_REPORT_FROM_CALLBACK();
  return kAbiVersion;
}

ZORB_API int zorb_vu_init(const zorb_vu_config* config, char* error, int len) {
  std::string text;
  bool ok = false;
  if (reentered(__func__))
    text = "zorb_vu_init was called from inside the GS packet callback";
  else
    ok = initVu(config, &text);
  if (error != nullptr && len > 0) {
    const size_t room = static_cast<size_t>(len) - 1;
    std::memset(error, 0, static_cast<size_t>(len));
    std::memcpy(error, text.data(), std::min(room, text.size()));
  }
  return ok ? 1 : 0;
}

ZORB_API uint8_t* zorb_vu0_code_mem(void) {
  ZORB_REPORT_FROM_CALLBACK();
  return vuMemory.vu0Micro;
}
ZORB_API uint8_t* zorb_vu0_data_mem(void) {
  ZORB_REPORT_FROM_CALLBACK();
  return vuMemory.vu0Data;
}
ZORB_API uint8_t* zorb_vu_code_mem(void) {
  ZORB_REPORT_FROM_CALLBACK();
  return vuMemory.vu1Micro;
}
ZORB_API uint8_t* zorb_vu_data_mem(void) {
  ZORB_REPORT_FROM_CALLBACK();
  return vuMemory.vu1Data;
}

ZORB_API void zorb_vu0_micro_written(uint32_t address, uint32_t size) {
  ZORB_REFUSE_FROM_CALLBACK();
  if (!vuBridge.vuInitialised) return;
  // The recompiler's VU0 programs are forgotten whichever provider runs VU0.
  if (BaseVUmicroCPU* rec = vuProviders().rec.vu0) rec->ClearRange(address, size);
}

ZORB_API void zorb_vu_micro_written(uint32_t address, uint32_t size) {
  ZORB_REFUSE_FROM_CALLBACK();
  if (!vuBridge.vuInitialised) return;
  // The state memo looks at the whole VU1 micro memory.
  if (auto onWritten = vuProviders().rec.stateMemoOnMicroWritten) onWritten(address & 0x3FFF, size);
}

ZORB_API void zorb_vu_set_fbrst(uint32_t fbrst) {
  ZORB_REFUSE_FROM_CALLBACK();
  vuThread().fbrstShadow = fbrst;
}

ZORB_API void zorb_vu_set_top(uint32_t top, uint32_t itop) {
  ZORB_REFUSE_FROM_CALLBACK();
  vuEeHardware.vif1.TOP.value = top & kVifTopMask;
  vuEeHardware.vif1.ITOP.value = itop & kVifTopMask;
}

ZORB_API uint32_t zorb_vu0_call(const zorb_vu0_regs* regs, uint32_t start_address, uint32_t cycles, uint32_t fbrst,
                                uint32_t* pc_out, uint32_t* status_out) {
  if (reentered(__func__)) {
    *pc_out = 0;
    *status_out = 0;
    return 0;
  }
  const Vu0CallResult result = callVu0(*regs, start_address, cycles, fbrst);
  *pc_out = result.pc;
  *status_out = result.status;
  return result.status;
}

ZORB_API uint32_t zorb_vu_execute(uint32_t start_address, uint32_t cycles) {
  ZORB_REFUSE_FROM_CALLBACK(0);
  return executeVu1(start_address, cycles);
}

ZORB_API uint32_t zorb_vu_continue(uint32_t cycles) {
  ZORB_REFUSE_FROM_CALLBACK(0);
  return continueVu1(cycles);
}

ZORB_API int zorb_vu_running(void) {
  ZORB_REPORT_FROM_CALLBACK();
  return vuBridge.vuInitialised && (vpuStat() & kVpuStatVu1Running) ? 1 : 0;
}

ZORB_API uint32_t zorb_vu_vpu_stat(void) {
  ZORB_REPORT_FROM_CALLBACK();
  return vuBridge.vuInitialised ? (vpuStat() & 0xFF00) : 0;
}

}  // extern "C"
