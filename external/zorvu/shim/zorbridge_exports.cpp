// The VU family of the library's exports. Every one runs synchronously on the
// caller's thread; only zorb_vu_init reports an error, through its text.
#include <algorithm>
#include <cstring>
#include <string>

#include "external/zorvu/shim/vu_bridge.h"
#include "external/zorvu/shim/zorbridge.h"
#include "vu/ee_state.h"
#include "vu/vu_memory.h"
#include "vu/vu_providers.h"
#include "vu/vu_thread_state.h"

namespace {
constexpr u32 kAbiVersion = 1;
constexpr u32 kVifTopMask = 0x3FF;
}  // namespace

extern "C" {

ZORB_API uint32_t zorb_abi_version(void) { return kAbiVersion; }

ZORB_API int zorb_vu_init(const zorb_vu_config* config, char* error, int len) {
  std::string text;
  const bool ok = initVu(config, &text);
  if (error != nullptr && len > 0) {
    const size_t room = static_cast<size_t>(len) - 1;
    std::memset(error, 0, static_cast<size_t>(len));
    std::memcpy(error, text.data(), std::min(room, text.size()));
  }
  return ok ? 1 : 0;
}

ZORB_API uint8_t* zorb_vu0_code_mem(void) { return vuMemory.vu0Micro; }
ZORB_API uint8_t* zorb_vu0_data_mem(void) { return vuMemory.vu0Data; }
ZORB_API uint8_t* zorb_vu_code_mem(void) { return vuMemory.vu1Micro; }
ZORB_API uint8_t* zorb_vu_data_mem(void) { return vuMemory.vu1Data; }

ZORB_API void zorb_vu0_micro_written(uint32_t address, uint32_t size) {
  if (!vuBridge.vuInitialised) return;
  // The recompiler's VU0 programs are forgotten whichever provider runs VU0.
  if (BaseVUmicroCPU* rec = vuProviders().rec.vu0) rec->ClearRange(address, size);
}

ZORB_API void zorb_vu_micro_written(uint32_t /*address*/, uint32_t /*size*/) {
  if (!vuBridge.vuInitialised) return;
  // The state memo looks at the whole VU1 micro memory.
  if (auto onWritten = vuProviders().rec.stateMemoOnMicroWritten) onWritten();
}

ZORB_API void zorb_vu_set_fbrst(uint32_t fbrst) { vuThread().fbrstShadow = fbrst; }

ZORB_API void zorb_vu_set_top(uint32_t top, uint32_t itop) {
  vuEeHardware.vif1.TOP.value = top & kVifTopMask;
  vuEeHardware.vif1.ITOP.value = itop & kVifTopMask;
}

ZORB_API uint32_t zorb_vu0_call(const zorb_vu0_regs* regs, uint32_t start_address,
                                uint32_t cycles, uint32_t fbrst, uint32_t* pc_out,
                                uint32_t* status_out) {
  const Vu0CallResult result = callVu0(*regs, start_address, cycles, fbrst);
  *pc_out = result.pc;
  *status_out = result.status;
  return result.status;
}

ZORB_API uint32_t zorb_vu_execute(uint32_t start_address, uint32_t cycles) {
  return executeVu1(start_address, cycles);
}

ZORB_API uint32_t zorb_vu_continue(uint32_t cycles) { return continueVu1(cycles); }

ZORB_API int zorb_vu_running(void) {
  return vuBridge.vuInitialised && (vpuStat() & kVpuStatVu1Running) ? 1 : 0;
}

ZORB_API uint32_t zorb_vu_vpu_stat(void) {
  return vuBridge.vuInitialised ? (vpuStat() & 0xFF00) : 0;
}

}  // extern "C"
