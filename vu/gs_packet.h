// Delivery of VU1's XGKICK data to the host as whole GS packets (GIFtag
// chains ending with an EOP tag). Complete packets go to the host callback,
// straight from VU1 data memory when possible; incomplete ones wait in a
// buffer until their rest arrives. VU timing is the callers' business.
#pragma once

#include "common/types.h"

// The host's packet callback: user pointer, packet bytes, their size and the
// quadword address of the first byte in VU1 data memory. The exports hand
// their zorb_gs_packet_fn through as this type (the same signature).
using GsPacketCallback = void (*)(void* user, const u8* data, u32 size, u32 qwordAddress);

// Size in bytes of the packet data at base + offset, with the closing tag's
// EOP in bit 31 (see gs_packet.cpp for when). Path 0 is VU1's: offsets wrap
// within its 16 KB data memory and a chain of 16 KB or more is refused with
// 0. The walk stops at `limit`, which it then returns.
u32 measureGsPacket(u32 pathIndex, const u8* base, u32 offset, u32 limit, bool walkToEnd);

// Delivers or buffers `n` bytes of packet data; returns n.
u32 xgkickTransfer(const u8* data, u32 n);

// Append to the buffer (nothing for 0 bytes). When the buffer is empty and
// the data lies in VU1 data memory, its quadword address becomes the
// buffer's first address.
void gifPath1Append(const u8* data, u32 n);
void gifBufferAppend(const u8* data, u32 n);

// Delivers every complete packet at the front of the buffer.
void gifBufferFlush();
// Empties the buffer; its first address keeps its value.
void gifBufferClear();

void setGsPacketCallback(GsPacketCallback callback, void* user);
// True while the host's packet callback runs.
bool insideGsPacketCallback();

// Counters of the XGKICK check mode.
struct GifCheckCounters {
  u64 transfers;
  u64 mismatches;
};
GifCheckCounters gifCheckCounters();
// Bytes waiting in the buffer.
u32 gifBufferedBytes();

// Test seam: the check mode's counters back to zero.
void resetGifCheckCountersForTesting();
