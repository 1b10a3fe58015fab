#include "ipu/ipu_dma.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ipu/ipu_shim.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"

namespace ipu {

Ipu1ChainState ipu1Chain{false, true, 0};

namespace {

// A normal-mode start with QWC 0 holds this count until it moves data.
constexpr u32 kUnsetQwc = 0x10000;
constexpr u32 kTagIrq = 1u << 31;
// How soon the worker runs when channel 4 parks at once while it waits.
constexpr s32 kParkedWakeCycles = 8;
// Cycles charged at least for a channel 4 step.
constexpr u32 kMinIpu1StepCycles = 4;

void parkIpu1() {
  eeCpu.eventDelay[Ipu1Dma] = kIpu1ParkMarker;
  setEventStall(Ipu1Dma, true);
}

void wakeWorker(s32 cycles) {
  if (!eventPending(IpuProcess)) ipuScheduleEvent(IpuProcess, cycles);
}

// A translation that keeps failing is retried for ever; its message is
// repeated only at the 1st, 2nd, 4th, 8th ... failure in a row.
void logIpu1NullSource() {
  const u32 streak = ++ipu1Chain.nullStreak;
  if (!std::has_single_bit(streak)) return;
  if (streak == 1) {
    ipuLogError("ipu1dma NULL!");
  } else {
    ipuLogError("ipu1dma NULL! (%u failures in a row)", streak);
  }
}

}  // namespace

void ipu1ResetChainState() { ipu1Chain = Ipu1ChainState{false, true, 0}; }

void ipu0Start() {
  DmaChannelRegisters& ch = hw.ipu0Dma;
  setEventStall(Ipu0Dma, false);
  ipuDmaToMemory();
  if (ch.qwc.value == kUnsetQwc) {
    // Normal mode with nothing to move: the channel ends at once.
    ch.chcr.value &= ~kChcrStr;
    ch.qwc.value = 0;
    raiseDmacInterrupt(3);
  }
}

void ipuDmaToMemory() {
  DmaChannelRegisters& ch = hw.ipu0Dma;
  const u32 available = outputFifoQuadwords();
  if (available == 0) {
    if (coreFlags.waitingForOutput) {
      coreFlags.waitingForOutput = false;
      ipuRunCommand();
    }
    setEventStall(Ipu0Dma, true);
    return;
  }
  if ((ch.chcr.value & kChcrStr) && !eventPending(Ipu0Dma) && ch.qwc.value != 0) {
    void* destination = translateDmaAddress(ch.madr.value, true);
    if (destination == nullptr) {
      // Nowhere to write: the output stays in the FIFO and the channel
      // waits, started, until the host rewrites CHCR.
      ipuLogError("ipu0dma NULL!");
      setEventStall(Ipu0Dma, true);
      return;
    }
    const u32 n = std::min(ch.qwc.value, available);
    ipuOutputFifoRead(destination, n);
    ch.madr.value += 16 * n;
    ch.qwc.value -= n;
    if (ch.qwc.value == 0) ipuScheduleEvent(Ipu0Dma, static_cast<s32>(2 * n));
    setEventStall(Ipu0Dma, true);
    if ((hw.ipu.ctrl.lo & kCtrlBusy) && coreFlags.waitingForOutput) {
      coreFlags.waitingForOutput = false;
      wakeWorker(static_cast<s32>(2 * n));
    }
    return;
  }
  ipuLogWarning("How??");
  if (coreFlags.waitingForOutput) {
    coreFlags.waitingForOutput = false;
    wakeWorker(static_cast<s32>(2 * available));
  }
}

void ipu0Event() {
  DmaChannelRegisters& ch = hw.ipu0Dma;
  if (ch.qwc.value > 0) {
    ipuDmaToMemory();
    return;
  }
  ch.chcr.value &= ~kChcrStr;
  raiseDmacInterrupt(3);
  setEventStall(Ipu0Dma, false);
}

void ipu1Start() {
  const DmaChannelRegisters& ch = hw.ipu1Dma;
  setEventStall(Ipu1Dma, false);
  ipu1Chain.nullStreak = 0;
  if (chcrMode(ch.chcr.value) == 1) {
    if (ch.qwc.value == 0) {
      ipu1Chain.dataPending = false;  // read a tag first
      ipu1Chain.chainEnded = false;
    } else {
      // Continue the block of the tag whose upper half CHCR holds.
      const u32 id = chcrTagId(ch.chcr.value);
      ipu1Chain.dataPending = true;
      ipu1Chain.chainEnded = id == kTagRefe || id == kTagEnd ||
                             ((ch.chcr.value & kTagIrq) && (ch.chcr.value & kChcrTie));
    }
  } else {
    ipu1Chain.dataPending = true;
    ipu1Chain.chainEnded = true;
  }
  ipuDmaFromMemory();
}

void ipuDmaFromMemory() {
  DmaChannelRegisters& ch = hw.ipu1Dma;
  if (!(ch.chcr.value & kChcrStr) || chcrMode(ch.chcr.value) == 2) {
    ipuLogWarning("IPU1 running when IPU1 DMA disabled! CHCR %x QWC %x", ch.chcr.value,
                  ch.qwc.value);
    setEventStall(Ipu1Dma, true);
    return;
  }
  if (!coreFlags.fifoWantsInput) {
    parkIpu1();
    if (coreFlags.waitingForInput) {
      coreFlags.waitingForInput = false;
      wakeWorker(kParkedWakeCycles);
    }
    return;
  }

  u32 tagRead = 0;
  if (!ipu1Chain.dataPending) {
    if (ipu1Chain.chainEnded) ipuLogWarning("IPU1 DMA Somehow reading tag when finished??");
    const void* tag = translateDmaAddress(ch.tadr.value, false);
    if (!dmaReadTag(ch, "IPU1", tag)) return;
    u64 tagBits;
    std::memcpy(&tagBits, tag, 8);
    ch.madr.value = static_cast<u32>(tagBits >> 32);
    if (ch.chcr.value & kChcrTte) ipuLogWarning("TTE?");
    ipu1Chain.chainEnded = dmaTagStep(ch, chcrTagId(ch.chcr.value));
    if ((ch.chcr.value & kChcrTie) && (tagBits & kTagIrq)) ipu1Chain.chainEnded = true;
    if (ch.qwc.value != 0) ipu1Chain.dataPending = true;
    tagRead = 1;
  }

  u32 moved = 0;
  u32 wake = 0;
  bool parked = false;
  if (ipu1Chain.dataPending) {
    const void* source = translateDmaAddress(ch.madr.value, false);
    if (source == nullptr) {
      logIpu1NullSource();
    } else {
      ipu1Chain.nullStreak = 0;
      const u32 n = ipuInputFifoWrite(source, ch.qwc.value);
      ch.madr.value += 16 * n;
      ch.qwc.value -= n;
      dmaTagPostTransfer(ch);
      if (ch.qwc.value == 0) ipu1Chain.dataPending = false;
      if (n > 0 && (!ipu1Chain.chainEnded || ipu1Chain.dataPending)) {
        parkIpu1();  // the rest follows once the decoders drain the FIFO
        parked = true;
        wake = n;
      } else {
        moved = n;
      }
    }
  }
  if (!parked) {
    const u32 cycles = std::max(moved, kMinIpu1StepCycles) + tagRead;
    if (!eventPending(Ipu1Dma)) ipuScheduleEvent(Ipu1Dma, static_cast<s32>(2 * cycles));
    wake = cycles;
  }
  if (coreFlags.waitingForInput && bits.ifc >= 1) {
    coreFlags.waitingForInput = false;
    wakeWorker(static_cast<s32>(2 * wake));
  }
}

void ipu1Event() {
  if (ipu1Chain.chainEnded && !ipu1Chain.dataPending) {
    DmaChannelRegisters& ch = hw.ipu1Dma;
    ch.chcr.value &= ~kChcrStr;
    raiseDmacInterrupt(4);
    setEventStall(Ipu1Dma, false);
    return;
  }
  ipuDmaFromMemory();
}

bool dmaReadTag(DmaChannelRegisters& channel, const char* name, const void* tag) {
  if (tag == nullptr) {
    ipuLogError("%s BUSERR", name);
    raiseDmaBusError();
    return false;
  }
  u32 low;
  std::memcpy(&low, tag, 4);
  channel.chcr.value = (channel.chcr.value & 0xFFFF) | (low & 0xFFFF0000);
  channel.qwc.value = low & 0xFFFF;
  return true;
}

bool dmaTagStep(DmaChannelRegisters& channel, u32 id) {
  u32& madr = channel.madr.value;
  u32& tadr = channel.tadr.value;
  switch (id) {
    case kTagRefe: tadr += 16; return true;
    case kTagCnt:
      madr = tadr + 16;  // data follows the tag; TADR follows the data
      tadr = madr;
      return false;
    case kTagNext: {
      const u32 next = madr;
      madr = tadr + 16;
      tadr = next;
      return false;
    }
    case kTagRef:
    case kTagRefs: tadr += 16; return false;
    case kTagCall:
    case kTagRet: return true;
    default:  // END
      madr = tadr + 16;
      return true;
  }
}

void dmaTagPostTransfer(DmaChannelRegisters& channel) {
  const u32 chcr = channel.chcr.value;
  if ((chcr & kChcrStr) && chcrMode(chcr) == 1 && chcrTagId(chcr) == kTagCnt) {
    channel.tadr.value = channel.madr.value;
  }
}

}  // namespace ipu
