// Everything the IPU side keeps between two calls of the host, in one
// record. The exports own one and hand it down to every part of the IPU;
// a test makes a fresh one. A record made with State{} is the IPU side as
// the library is loaded: not initialised for a host, every register and
// buffer zero, and the few values that no reset touches at their first
// values.
#pragma once

#include "common/types.h"
#include "ipu/ipu_register_pages.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/vlc_block_tables.h"

namespace ipu {

// The host's callbacks; the exports hand their zorb_ipu_host fields through
// as these (the same signatures). Any of them may be null.
struct HostCallbacks {
  void* user = nullptr;
  void (*ipuInterrupt)(void* user) = nullptr;
  void (*dmaInterrupt)(void* user, u32 channel) = nullptr;
  void* (*translateAddress)(void* user, u32 address, u32 bytes, u32 write) = nullptr;
  void (*log)(void* user, u32 level, const char* text) = nullptr;
};

struct IpuShimState {
  HostCallbacks host;
  bool initialised = false;  // the exports do nothing before initialisation
  bool hostDrainsOutput = false;
  bool idecQscaleFix = true;
  bool dmacEnabled = true;
  u32 pendingStart = 0;  // bit 3 / bit 4: started while the DMAC was off
  bool inDispatch = false;
};

// The IPU side's events, in the order that breaks ties.
enum IpuEvent : u32 {
  Ipu0Dma = 3,     // channel 3 step
  Ipu1Dma = 4,     // channel 4 step
  IpuProcess = 19  // run the command worker
};

// The IPU side's own clock and timed events (the VU side has a cpu record
// of its own, laid out for the VUs).
struct EventClock {
  u64 cycle;           // moves only inside zorb_ipu_step
  u32 pendingEvents;   // bit per scheduled event
  u32 stalledEvents;   // bit per event whose channel waits; keeps short delays
  u64 eventStart[32];  // cycle at which the event was scheduled
  u32 eventDelay[32];  // due at start + delay; slot 4 also carries the park marker
};

// Where the body of the command in progress stands; each body gives index
// and step its own meaning. A command write zeroes it all.
struct IpuCommandProgress {
  s32 index;
  s32 step[6];
  u32 command;
};

struct CoreFlags {
  bool fifoWantsInput;    // the input FIFO asks for data; channel 4 parks while false
  bool waitingForOutput;  // the body stopped on a full output FIFO
  bool waitingForInput;   // the bit reader found the input FIFO empty
};

struct IpuQwordFifo {
  u32 data[32];  // 8 quadwords
  u32 readPos;   // word index of the next quadword to read, a multiple of 4
  u32 writePos;  // word index of the next quadword to write, a multiple of 4
};

// A two-quadword window on the stream with a bit pointer. Stream bit p is
// bit 7 - (p mod 8) of buffer byte p / 8 (most significant bit first, bytes
// in memory order).
struct IpuBitstream {
  alignas(16) u8 buffer[32];  // slot 0, slot 1
  u32 bp;                     // bit pointer into buffer, 0..127 between operations
  u32 ifc;                    // quadwords in the input FIFO, 0..8
  u32 fp;                     // slots of buffer holding data, 0..2
  // A skip went past slot 0 before its quadword arrived (the input FIFO was
  // empty): that quadword is already consumed, and is dropped when it comes.
  bool slot0ReadPast;
};

// Channel 4's place in its chain.
struct Ipu1ChainState {
  bool dataPending = false;  // the current block still has quadwords to move
  bool chainEnded = true;    // the transfer ends when the current block is done
  u32 nullStreak = 0;        // data translations failed in a row (for the log)
};

struct State {
  // Per host, set by zorb_ipu_init: the host's callbacks and options, the
  // clock and its events.
  IpuShimState shim{};
  EventClock clock{};

  // Registers: the IPU page, the command in progress and the core's flags;
  // the hard reset clears them. A raw store at the page's last bytes runs
  // on into the console's next page, whose first bytes are kept beside it.
  IpuRegisterFile registers{};
  u8 registersBeyond[8]{};
  IpuCommandProgress progress{};
  CoreFlags flags{};

  // FIFOs and bit reader: emptied by the hard reset, the soft reset and
  // (the input side) BCLR. The output count lives here, not in CTRL.OFC,
  // where a raw store could change it.
  IpuQwordFifo inputFifo{};
  IpuQwordFifo outputFifo{};
  u32 outputFifoCount = 0;
  IpuBitstream bits{};

  // DMA channels: their register pages (per host) and channel 4's place in
  // its chain (hard reset).
  DmaChannelRegisters ipu0Dma{};  // channel 3: output FIFO to memory
  DmaChannelRegisters ipu1Dma{};  // channel 4: memory to input FIFO
  Ipu1ChainState ipu1Chain{};

  // Decoder state: the working record (hard reset), what CTRL.CBP shows
  // (soft reset), the code whose value a suspended block still has to read,
  // PACK's index output, and what no reset touches: the output pacing of
  // BDEC and IDEC and IDEC's skipped macroblocks.
  MpegDecoderState decoder{};
  u32 ctrlCbp = 0;
  const DctEntry* pendingDctEntry = nullptr;
  alignas(16) u8 indx4[16][8]{};  // 16 rows of 8 bytes, pixel 2c low, 2c + 1 high
  bool bdecPacing = true;         // the next BDEC output waits once (64 cycles)
  bool idecPacing = true;         // likewise for IDEC's next macroblock
  s32 mbaSkipCount = 0;           // skipped macroblocks (33 per escape) since IDEC's last output

  // Colour tables: SETVQ's RGB555 table (no reset touches it) and SETTH's
  // thresholds (the soft reset clears them).
  u16 vqClut[16]{};
  u16 threshold0 = 0;
  u16 threshold1 = 0;
};

}  // namespace ipu
