#include "vu/gs_packet.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "vu/fp_mode.h"
#include "vu/switches.h"
#include "vu/vu_memory.h"
#include "vu/vu_settings.h"

namespace {

// GIFtag, low 64 bits: NLOOP [14:0], EOP [15]; high nibbles of the same word:
// FLG [59:58], NREG [63:60] (0 means 16).
struct GifTag {
  u32 dataQwords;
  bool eop;
};

GifTag readGifTag(const u8* p) {
  u64 lo;
  std::memcpy(&lo, p, sizeof(lo));
  const u32 nloop = static_cast<u32>(lo & 0x7FFF);
  const bool eop = ((lo >> 15) & 1) != 0;
  const u32 flg = static_cast<u32>((lo >> 58) & 3);
  u32 nreg = static_cast<u32>((lo >> 60) & 0xF);
  if (nreg == 0) nreg = 16;
  u32 qwords;
  switch (flg) {
    case 0:  // PACKED
      qwords = nloop * nreg;
      break;
    case 1:  // REGLIST: two registers per quadword
      qwords = (nloop * nreg + 1) / 2;
      break;
    default:  // IMAGE (3 is taken as IMAGE too)
      qwords = nloop;
      break;
  }
  return {qwords, eop};
}

u32 tagBytes(const GifTag& tag) { return 16 + 16 * tag.dataQwords; }

struct PacketSpan {
  u32 start;
  u32 length;
  bool operator==(const PacketSpan&) const = default;
};

// The packet buffer and the check mode's counters: one per library.
struct GifPacketBuffer {
  std::vector<u8> bytes;  // packet data not yet delivered
  u32 firstQword = 0;     // VU1 data-memory quadword address of bytes[0]
  GsPacketCallback callback = nullptr;
  void* user = nullptr;
  u64 checkTransfers = 0;
  u64 checkMismatches = 0;
};

GifPacketBuffer gif;

// True while the host's callback runs: the packet walk and the VU that
// kicked it are half-way through, so the exports refuse to run meanwhile.
bool inCallback = false;

struct CallbackScope {
  CallbackScope() { inCallback = true; }
  ~CallbackScope() { inCallback = false; }
};

void deliver(const u8* data, u32 length, u32 qwordAddr) {
  if (gif.callback == nullptr) return;
  HostCallMxcsrScope hostMode;
  CallbackScope running;
  gif.callback(gif.user, data, length, qwordAddr);
}

// Walks whole packets from the front of `data`: calls onPacket(start, end)
// for each packet whose closing EOP tag lies within n bytes and returns the
// offset where the first incomplete packet begins.
template <class OnPacket>
u32 walkPackets(const u8* data, u32 n, OnPacket&& onPacket) {
  u32 start = 0;
  u32 offset = 0;
  while (offset + 16 <= n) {
    const GifTag tag = readGifTag(data + offset);
    const u32 end = offset + tagBytes(tag);
    if (end > n) break;
    if (tag.eop) {
      onPacket(start, end);
      start = end;
    }
    offset = end;
  }
  return start;
}

bool untimedRecompilerKick() { return vuSettings.xgkickTimed == 0 && vuSettings.vu1Dozoviiler != 0; }

void checkInPlaceDelivery(const u8* data, u32 n, const std::vector<PacketSpan>& delivered, u32 tail) {
  std::vector<PacketSpan> reference;
  const u32 referenceTail = walkPackets(data, n, [&](u32 start, u32 end) {
    reference.push_back({start, end - start});
  });
  gif.checkTransfers += 1;
  if (reference != delivered || referenceTail != tail) {
    gif.checkMismatches += 1;
    if (gif.checkMismatches <= 8) {
      std::fprintf(stderr,
                   "[zorvu] XGKICK check MISMATCH at transfer %llu: size=%u in-place packets=%zu "
                   "reference=%zu tail %u/%u\n",
                   static_cast<unsigned long long>(gif.checkTransfers), n, delivered.size(), reference.size(), tail,
                   referenceTail);
    }
  }
  if (gif.checkTransfers % 500000 == 0) {
    std::fprintf(stderr, "[zorvu] XGKICK check: %llu transfers, %llu mismatches\n",
                 static_cast<unsigned long long>(gif.checkTransfers),
                 static_cast<unsigned long long>(gif.checkMismatches));
  }
}

}  // namespace

u32 measureGsPacket(u32 pathIndex, const u8* base, u32 offset, u32 limit, bool walkToEnd) {
  const bool vu1Path = pathIndex == 0;
  const bool wholeChain = untimedRecompilerKick();
  u32 total = 0;
  u32 position = offset;
  for (;;) {
    const GifTag tag = readGifTag(base + (vu1Path ? (position & 0x3FFF) : position));
    total += tagBytes(tag);
    if (vu1Path && total >= kVu1DataSize) {
      logDev("Gif Unit - GS packet size exceeded VU memory size!");
      // Every caller abandons the transfer on this answer. Bytes of the chain
      // already buffered would otherwise be glued in front of the next
      // packet, so they go now.
      gifBufferClear();
      return 0;
    }
    if (total >= limit) return limit;
    if (!tag.eop && (walkToEnd || wholeChain)) {
      position += tagBytes(tag);
      continue;
    }
    return wholeChain ? total : total | (tag.eop ? 0x80000000u : 0u);
  }
}

u32 xgkickTransfer(const u8* data, u32 n) {
  if (zorvuSwitches.xgkickInPlace && gif.bytes.empty() && n >= 16) {
    const u32 base = isInVu1Data(data) ? static_cast<u32>(data - vuMemory.vu1Data) / 16 : gif.firstQword;
    const bool check = zorvuSwitches.xgkickCheck;
    std::vector<PacketSpan> delivered;
    const u32 tail = walkPackets(data, n, [&](u32 start, u32 end) {
      deliver(data + start, end - start, ((start / 16) + base) & 0x3FF);
      if (check) delivered.push_back({start, end - start});
    });
    if (check) checkInPlaceDelivery(data, n, delivered, tail);
    gifBufferAppend(data + tail, n - tail);
    return n;
  }
  gifBufferAppend(data, n);
  gifBufferFlush();
  return n;
}

void gifBufferAppend(const u8* data, u32 n) {
  if (n == 0) return;
  if (gif.bytes.empty() && isInVu1Data(data)) {
    gif.firstQword = static_cast<u32>(data - vuMemory.vu1Data) / 16;
  }
  gif.bytes.insert(gif.bytes.end(), data, data + n);
}

void gifPath1Append(const u8* data, u32 n) { gifBufferAppend(data, n); }

void gifBufferFlush() {
  const u32 size = static_cast<u32>(gif.bytes.size());
  if (size < 16) return;
  const u32 consumed = walkPackets(gif.bytes.data(), size, [&](u32 start, u32 end) {
    deliver(gif.bytes.data() + start, end - start, (gif.firstQword + start / 16) & 0x3FF);
  });
  if (consumed == 0) return;
  gif.bytes.erase(gif.bytes.begin(), gif.bytes.begin() + consumed);
  gif.firstQword = (gif.firstQword + consumed / 16) & 0x3FF;
}

void gifBufferClear() { gif.bytes.clear(); }

bool insideGsPacketCallback() { return inCallback; }

void setGsPacketCallback(GsPacketCallback callback, void* user) {
  gif.callback = callback;
  gif.user = user;
}

GifCheckCounters gifCheckCounters() { return {gif.checkTransfers, gif.checkMismatches}; }

u32 gifBufferedBytes() { return static_cast<u32>(gif.bytes.size()); }

void resetGifCheckCountersForTesting() {
  gif.checkTransfers = 0;
  gif.checkMismatches = 0;
}
