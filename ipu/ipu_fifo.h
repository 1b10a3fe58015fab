// The IPU's two 8-quadword FIFOs. The input FIFO is filled by the host or by
// channel 4 and drained only by the bit reader; the output FIFO is filled by
// the command bodies and drained by the host or by channel 3. The input
// count is IpuBitstream::ifc; the output count is kept beside the FIFO, out
// of the guest's reach, and shown in CTRL.OFC when CTRL is read.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

constexpr u32 kFifoQuadwords = 8;

// Quadwords in the output FIFO; read on every drain and every register read.
inline u32 outputFifoQuadwords(const State& s) { return s.outputFifoCount; }

// The host's push of up to n quadwords, as many as the FIFO takes; a busy
// command that waits is woken. Returns the number taken.
u32 inputFifoHostWrite(State& s, const void* source, u32 n);
void ipuInputFifoPushOne(State& s, const void* quadword);
u32 ipuInputFifoWrite(State& s, const void* source, u32 n);
u32 ipuInputFifoPop(State& s, void* slot);
void ipuInputFifoClear(State& s);

u32 ipuOutputFifoWrite(State& s, const void* source, u32 n);
// The caller takes at most outputFifoQuadwords() quadwords.
void ipuOutputFifoRead(State& s, void* destination, u32 n);
void ipuOutputFifoPopOne(State& s, void* destination);

void ipuFifoSoftReset(State& s);
void ipuFifoResetAll(State& s);

}  // namespace ipu
