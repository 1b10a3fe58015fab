// Moves of the lanes of a VU vector that an xyzw mask selects: a load from
// memory, a merge of one XMM register into another, and a store to memory.
// Every VF, ACC and I transfer of the register allocator, and every
// lane-masked load and store of VU data memory, goes through them.
//
// Mask bits: x 8, y 4, z 2, w 1. A vector in memory is 16 bytes, x at byte 0
// and w at byte 12; in a register x is lane 0. A value for a single lane
// travels in lane 0 of its register (the lane-0 convention); the
// srcSingleInLane0 flag says that a single-lane source already follows it.
#pragma once

#include "common/emitter/operands.h"
#include "common/emitter/registers.h"
#include "common/types.h"

// True for the masks with exactly one lane (8, 4, 2, 1).
constexpr bool mVUisSingleLane(s32 mask) { return mask == 8 || mask == 4 || mask == 2 || mask == 1; }

// Byte offset of the single lane of a one-lane mask (8 -> 0 ... 1 -> 12).
constexpr s32 mVUsingleLaneOffset(s32 mask) { return mask == 8 ? 0 : mask == 4 ? 4 : mask == 2 ? 8 : 12; }

// The mask with its bits in lane order (x to bit 0 ... w to bit 3): the
// immediate of BLENDPS and the lane order of MOVMSKPS.
constexpr s32 mVUreverseLanes(s32 mask) {
  return (mask >> 3 & 1) | (mask >> 1 & 2) | (mask << 1 & 4) | (mask << 3 & 8);
}
static_assert(mVUreverseLanes(0xA) == 5 && mVUreverseLanes(0xD) == 0xB && mVUreverseLanes(4) == 2);

// A single lane into lane 0 with lanes 1-3 zeroed; any other mask (0
// included) loads the whole vector.
void mVUloadLanes(const x86Emitter::Register& dst, const x86Emitter::IndirectOperand& src, s32 mask);

// The masked lanes of src into dst; dst's other lanes stay. Nothing for an
// empty mask or when both are one register.
void mVUmergeLanes(const x86Emitter::Register& dst, const x86Emitter::Register& src, s32 mask, bool srcSingleInLane0);

// Exactly the masked words of the vector at dst are written (none for an
// empty mask). The yz store
// and a single-lane store without srcSingleInLane0 shuffle src in place.
void mVUstoreLanes(const x86Emitter::Register& src, const x86Emitter::IndirectOperand& dst, s32 mask,
                   bool srcSingleInLane0);
