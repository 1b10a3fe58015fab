/*
 * Moves quadwords between main memory and the IPU's FIFOs in steps driven by timed events. A start
 * sets up the channel and runs the first step; an event then runs another step or, with nothing
 * left to move, clears CHCR.STR and raises the channel's interrupt. MADR, QWC and TADR advance
 * with the data, so the next step resumes from the registers, while ipu1Chain records whether a
 * block is open and whether the chain has ended. A step clears waitingForInput or waitingForOutput
 * before it runs or schedules the command worker.
 */
#include "ipu/ipu_dma.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/shim_channel_control.h"
#include "ipu/shim_events.h"
#include "ipu/shim_host_calls.h"

namespace ipu {

namespace {

// A normal-mode start with QWC 0 holds this count until it moves data.
constexpr u32 kUnsetQwc = 0x10000;
// The same mask serves the tag's low word and CHCR, because dmaReadTag copies bits 16-31 without
// shifting them.
constexpr u32 kTagIrq = 1u << 31;
// How soon the worker runs when channel 4 parks at once while it waits.
constexpr s32 kParkedWakeCycles = 8;
// Cycles charged at least for a channel 4 step.
constexpr u32 kMinIpu1StepCycles = 4;

// The marker in the delay slot is what the input FIFO code tests: a pop that finds at most one
// quadword, or a clear, then schedules the channel again.
void parkIpu1(State& s) {
  s.clock.eventDelay[Ipu1Dma] = kIpu1ParkMarker;
  setEventStall(s, Ipu1Dma, true);
}

// A run that is already scheduled keeps its time.
void wakeWorker(State& s, s32 cycles) {
  if (!eventPending(s, IpuProcess)) ipuScheduleEvent(s, IpuProcess, cycles);
}

// A translation that keeps failing is retried for ever; its message is
// repeated only at the 1st, 2nd, 4th, 8th ... failure in a row.
void logIpu1NullSource(State& s) {
  const u32 streak = ++s.ipu1Chain.nullStreak;
  if (!std::has_single_bit(streak)) return;
  if (streak == 1) {
    ipuLogError(s, "ipu1dma NULL!");
  } else {
    ipuLogError(s, "ipu1dma NULL! (%u failures in a row)", streak);
  }
}

}  // namespace

void ipu1ResetChainState(State& s) { s.ipu1Chain = Ipu1ChainState{}; }

void ipu0Start(State& s) {
  DmaChannelRegisters& ch = s.ipu0Dma;
  setEventStall(s, Ipu0Dma, false);
  ipuDmaToMemory(s);
  if (ch.qwc.value == kUnsetQwc) {
    // Normal mode with nothing to move: the channel ends at once.
    ch.chcr.value &= ~kChcrStr;
    ch.qwc.value = 0;
    raiseDmacInterrupt(s, 3);
  }
}

void ipuDmaToMemory(State& s) {
  DmaChannelRegisters& ch = s.ipu0Dma;
  const u32 available = outputFifoQuadwords(s);
  if (available == 0) {
    if (s.flags.waitingForOutput) {
      // Cleared before the worker runs, since a body that fills the FIFO again has to be able to
      // set it anew.
      s.flags.waitingForOutput = false;
      ipuRunCommand(s);
    }
    setEventStall(s, Ipu0Dma, true);
    return;
  }
  if ((ch.chcr.value & kChcrStr) && !eventPending(s, Ipu0Dma) && ch.qwc.value != 0) {
    void* destination = translateDmaAddress(s, ch.madr.value, true);
    if (destination == nullptr) {
      // Nowhere to write: the output stays in the FIFO and the channel
      // waits, started, until the host rewrites CHCR.
      ipuLogError(s, "ipu0dma NULL!");
      setEventStall(s, Ipu0Dma, true);
      return;
    }
    const u32 n = std::min(ch.qwc.value, available);
    ipuOutputFifoRead(s, destination, n);
    ch.madr.value += 16 * n;
    ch.qwc.value -= n;
    // Only the end of the transfer is scheduled here; otherwise the next ipuOutputFifoWrite
    // schedules the step. With QWC 10 and 8 quadwords ready, 8 move, MADR grows by 128 and QWC is
    // 2; once those 2 move, the end follows 4 cycles later.
    if (ch.qwc.value == 0) ipuScheduleEvent(s, Ipu0Dma, static_cast<s32>(2 * n));
    setEventStall(s, Ipu0Dma, true);
    if ((s.registers.ctrl.lo & kCtrlBusy) && s.flags.waitingForOutput) {
      s.flags.waitingForOutput = false;
      wakeWorker(s, static_cast<s32>(2 * n));
    }
    return;
  }
  ipuLogWarning(s, "How??");
  if (s.flags.waitingForOutput) {
    s.flags.waitingForOutput = false;
    wakeWorker(s, static_cast<s32>(2 * available));
  }
}

void ipu0Event(State& s) {
  DmaChannelRegisters& ch = s.ipu0Dma;
  if (ch.qwc.value > 0) {
    ipuDmaToMemory(s);
    return;
  }
  ch.chcr.value &= ~kChcrStr;
  raiseDmacInterrupt(s, 3);
  setEventStall(s, Ipu0Dma, false);
}

void ipu1Start(State& s) {
  const DmaChannelRegisters& ch = s.ipu1Dma;
  setEventStall(s, Ipu1Dma, false);
  s.ipu1Chain.nullStreak = 0;
  if (chcrMode(ch.chcr.value) == 1) {
    if (ch.qwc.value == 0) {
      s.ipu1Chain.dataPending = false;  // read a tag first
      s.ipu1Chain.chainEnded = false;
    } else {
      // Continue the block of the tag whose upper half CHCR holds.
      const u32 id = chcrTagId(ch.chcr.value);
      s.ipu1Chain.dataPending = true;
      s.ipu1Chain.chainEnded =
          id == kTagRefe || id == kTagEnd || ((ch.chcr.value & kTagIrq) && (ch.chcr.value & kChcrTie));
    }
  } else {
    // Outside chain mode the whole transfer is one block, treated as the last of a chain.
    s.ipu1Chain.dataPending = true;
    s.ipu1Chain.chainEnded = true;
  }
  ipuDmaFromMemory(s);
}

void ipuDmaFromMemory(State& s) {
  DmaChannelRegisters& ch = s.ipu1Dma;
  if (!(ch.chcr.value & kChcrStr) || chcrMode(ch.chcr.value) == 2) {
    ipuLogWarning(s, "IPU1 running when IPU1 DMA disabled! CHCR %x QWC %x", ch.chcr.value, ch.qwc.value);
    setEventStall(s, Ipu1Dma, true);
    return;
  }
  if (!s.flags.fifoWantsInput) {
    parkIpu1(s);
    // The worker has to run here: only its reads drain the FIFO, and the channel stays parked
    // until they do.
    if (s.flags.waitingForInput) {
      s.flags.waitingForInput = false;
      wakeWorker(s, kParkedWakeCycles);
    }
    return;
  }

  u32 tagRead = 0;
  if (!s.ipu1Chain.dataPending) {
    if (s.ipu1Chain.chainEnded) ipuLogWarning(s, "IPU1 DMA Somehow reading tag when finished??");
    const void* tag = translateDmaAddress(s, ch.tadr.value, false);
    if (!dmaReadTag(s, ch, "IPU1", tag)) return;
    u64 tagBits;
    std::memcpy(&tagBits, tag, 8);
    // Must precede dmaTagStep, which for NEXT takes the following tag's address from MADR.
    ch.madr.value = static_cast<u32>(tagBits >> 32);
    if (ch.chcr.value & kChcrTte) ipuLogWarning(s, "TTE?");
    s.ipu1Chain.chainEnded = dmaTagStep(ch, chcrTagId(ch.chcr.value));
    if ((ch.chcr.value & kChcrTie) && (tagBits & kTagIrq)) s.ipu1Chain.chainEnded = true;
    // A tag with QWC 0 opens no block, so the next event reads another tag or, if the chain has
    // ended, finishes the channel.
    if (ch.qwc.value != 0) s.ipu1Chain.dataPending = true;
    tagRead = 1;
  }

  u32 moved = 0;
  u32 wake = 0;
  bool parked = false;
  if (s.ipu1Chain.dataPending) {
    const void* source = translateDmaAddress(s, ch.madr.value, false);
    if (source == nullptr) {
      // The block stays open, so the retry translates MADR again without reading another tag.
      logIpu1NullSource(s);
    } else {
      s.ipu1Chain.nullStreak = 0;
      const u32 n = ipuInputFifoWrite(s, source, ch.qwc.value);
      ch.madr.value += 16 * n;
      ch.qwc.value -= n;
      dmaTagPostTransfer(ch);
      if (ch.qwc.value == 0) s.ipu1Chain.dataPending = false;
      // Parks even when the block is done but more tags follow. Only the chain's last quadwords go
      // on to the timed end below.
      if (n > 0 && (!s.ipu1Chain.chainEnded || s.ipu1Chain.dataPending)) {
        parkIpu1(s);  // the rest follows once the decoders drain the FIFO
        parked = true;
        wake = n;
      } else {
        moved = n;
      }
    }
  }
  if (!parked) {
    // A last block of 8 quadwords moved in the step that read its tag ends after 2 * (8 + 1) = 18
    // cycles; 2 quadwords without a tag read are charged as 4, so 8 cycles.
    const u32 cycles = std::max(moved, kMinIpu1StepCycles) + tagRead;
    if (!eventPending(s, Ipu1Dma)) ipuScheduleEvent(s, Ipu1Dma, static_cast<s32>(2 * cycles));
    wake = cycles;
  }
  if (s.flags.waitingForInput && s.bits.ifc >= 1) {
    s.flags.waitingForInput = false;
    wakeWorker(s, static_cast<s32>(2 * wake));
  }
}

void ipu1Event(State& s) {
  if (s.ipu1Chain.chainEnded && !s.ipu1Chain.dataPending) {
    DmaChannelRegisters& ch = s.ipu1Dma;
    ch.chcr.value &= ~kChcrStr;
    raiseDmacInterrupt(s, 4);
    setEventStall(s, Ipu1Dma, false);
    return;
  }
  ipuDmaFromMemory(s);
}

bool dmaReadTag(const State& s, DmaChannelRegisters& channel, const char* name, const void* tag) {
  if (tag == nullptr) {
    ipuLogError(s, "%s BUSERR", name);
    raiseDmaBusError(s);
    return false;
  }
  u32 low;
  std::memcpy(&low, tag, 4);
  channel.chcr.value = (channel.chcr.value & 0xFFFF) | (low & 0xFFFF0000);
  channel.qwc.value = low & 0xFFFF;
  return true;
}

// For REFE, REF and REFS the data lies at ADDR, so MADR stays and TADR passes the tag.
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

// For CNT, TADR follows MADR after every partial move. A tag at 0x1000 with QWC 4 starts both at
// 0x1010; moving 3 and then 1 quadwords takes TADR to 0x1040 and 0x1050, where the next tag lies.
void dmaTagPostTransfer(DmaChannelRegisters& channel) {
  const u32 chcr = channel.chcr.value;
  if ((chcr & kChcrStr) && chcrMode(chcr) == 1 && chcrTagId(chcr) == kTagCnt) {
    channel.tadr.value = channel.madr.value;
  }
}

}  // namespace ipu
