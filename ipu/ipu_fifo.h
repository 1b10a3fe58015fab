// The IPU's two 8-quadword FIFOs. The input FIFO is filled by the host or by
// channel 4 and drained only by the bit reader; the output FIFO is filled by
// the command bodies and drained by the host or by channel 3. The input
// count is IpuBitstream::ifc; the output count is kept here, out of the
// guest's reach, and shown in CTRL.OFC when CTRL is read.
#pragma once

#include "common/types.h"

namespace ipu {

struct IpuQwordFifo {
  u32 data[32];  // 8 quadwords
  u32 readPos;   // word index of the next quadword to read, a multiple of 4
  u32 writePos;  // word index of the next quadword to write, a multiple of 4
};
extern IpuQwordFifo inputFifo;
extern IpuQwordFifo outputFifo;

constexpr u32 kFifoQuadwords = 8;

// Quadwords in the output FIFO; read on every drain and every register read.
extern u32 outputFifoCount;
inline u32 outputFifoQuadwords() { return outputFifoCount; }

// The host's push of up to n quadwords, as many as the FIFO takes; a busy
// command that waits is woken. Returns the number taken.
u32 inputFifoHostWrite(const void* source, u32 n);
void ipuInputFifoPushOne(const void* quadword);
u32 ipuInputFifoWrite(const void* source, u32 n);
u32 ipuInputFifoPop(void* slot);
void ipuInputFifoClear();

u32 ipuOutputFifoWrite(const void* source, u32 n);
// The caller takes at most outputFifoQuadwords() quadwords.
void ipuOutputFifoRead(void* destination, u32 n);
void ipuOutputFifoPopOne(void* destination);

void ipuFifoSoftReset();
void ipuFifoResetAll();

}  // namespace ipu
