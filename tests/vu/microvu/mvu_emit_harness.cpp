/*
 * Wraps emitted code in a callable routine and runs it on the host. freshUnit prepares one of two
 * static unit records, emitRoutine writes the loads from io, the caller's body and the stores
 * back, and run calls the result. The routine reads io when it runs, not when it is emitted, and
 * overwrites it on the way out, so inputs are set again before another run.
 */
#include "tests/vu/microvu/mvu_emit_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/emitter/code_area.h"
#include "tests/common/emitter/emitter_test_support.h"
#include "vu/cpu_probe.h"
#include "vu/ee_state.h"
#include "vu/fp_mode.h"
#include "vu/vu_settings.h"

namespace mvutest {

using namespace x86Emitter;

RoutineIo io;
Scratch scratch;

namespace {

microVU units[2];
std::unique_ptr<mVUregAlloc> allocators[2];

IndirectOperand At(const void* p, s32 size) { return IndirectOperand::Absolute(p).WithSize(size); }

}  // namespace

microVU& freshUnit(int index) {
  microVU& unit = units[index];
  // The old allocator is destroyed before the record it was built on is cleared. Allocator
  // pointers kept from an earlier call with this index are dangling from here on.
  allocators[index].reset();
  std::memset(static_cast<void*>(&unit), 0, sizeof unit);
  unit.index = static_cast<u32>(index);
  unit.microMemBytes = index == 0 ? 0x1000 : 0x4000;
  unit.microWords = unit.microMemBytes / 4;
  // Works as a wrap-around mask because the word count is a power of two: 0x400 words give 0x3FF.
  unit.microWordMask = unit.microWords - 1;
  allocators[index] = std::make_unique<mVUregAlloc>(unit);
  unit.allocator = allocators[index].get();
  return unit;
}

Emitted emitRoutine(microVU& unit, bool avx, const std::function<void()>& body) {
  // As the recompiler's routines: rbx near the VU records.
  const emitter_test::EmitScope scope(emitter_test::CodeArea(), avx, &vuEeCpu);

  Emitted out{GetEmitPtr(), nullptr, nullptr};
  {
    // The inner braces end the frame's scope before EmitRet writes the return.
    const ScopedStackFrame frame(false, true, 0);
    EmitLoadXmm(kMovapsSet, xmm15, At(io.pq, 16));
    for (s32 s = 0; s < 4; ++s) EmitMovRegMem(Register{4, 12 + s}, At(&io.status[s], 4));
    unit.allocator->resetRegs(false);
    out.bodyStart = GetEmitPtr();
    body();
    out.bodyEnd = GetEmitPtr();
    EmitStoreXmm(kMovapsSet, At(io.pq, 16), xmm15);
    for (s32 s = 0; s < 4; ++s) EmitMovMemReg(At(&io.status[s], 4), Register{4, 12 + s});
  }
  EmitRet();
  return out;
}

void run(const Emitted& routine) {
  const auto entry = reinterpret_cast<HostFunction<void>>(const_cast<u8*>(routine.entry));
  const u32 saved = readMxcsr();
  writeMxcsr(kVuMxcsr);
  entry();
  writeMxcsr(saved);
}

const std::vector<bool>& encodings() {
  static const std::vector<bool> list = [] {
    std::vector<bool> l{false};
    if (probeHostCpu(hostCpuProbeSource()).avxLevel >= 1) l.push_back(true);
    return l;
  }();
  return list;
}

const char* encodingName(bool avx) { return avx ? "VEX" : "legacy SSE"; }

}  // namespace mvutest
