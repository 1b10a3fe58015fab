// The recompiler's opcode table: one emitter per VU instruction, found by
// fixed bit fields of the instruction word (the table is filled from the
// instruction rows, vu_instruction_set.h), and called by the block compiler
// in its passes: 0 analyses, 1 emits code, 3 marks flag reads and writes for
// the flag-read scan (2 is never asked for).
//
// Before the call the caller sets microVU::code to the word and
// compile.wordIndex to its index in micro memory (the upper word of a pair
// is at lower index + 1). An emitter that looks at neighbouring words
// returns with both as it found them.
#pragma once

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/vu_instruction_set.h"

using mVUopEmitter = void (*)(microVU& mVU, mVUpass pass);

// Eleven sub-tables, 512 entries, in this order.
struct mVUopTableSet {
  mVUopEmitter lower[128];   // lower word bits 25-31
  mVUopEmitter t3_00[32];    // lower bits 6-10, reached from lowerOp[60]
  mVUopEmitter t3_01[32];    // ... lowerOp[61]
  mVUopEmitter t3_10[32];    // ... lowerOp[62]
  mVUopEmitter t3_11[32];    // ... lowerOp[63]
  mVUopEmitter lowerOp[64];  // lower bits 0-5, reached from lower[64]
  mVUopEmitter upper[64];    // upper word bits 0-5
  mVUopEmitter fd00[32];     // upper bits 6-10, reached from upper[60]
  mVUopEmitter fd01[32];     // ... upper[61]
  mVUopEmitter fd10[32];     // ... upper[62]
  mVUopEmitter fd11[32];     // ... upper[63]
};
static_assert(sizeof(mVUopTableSet) == 512 * sizeof(mVUopEmitter));

extern const mVUopTableSet mVUopTable;

// One word through the table: the upper one by bits 0-5, the lower one by
// bits 25-31, each continuing through its sub-tables.
inline void mVUdispatchUpper(microVU& mVU, mVUpass pass) {
  mVUopTable.upper[vuTableIndex(VuTable::Upper, mVU.code)](mVU, pass);
}
inline void mVUdispatchLower(microVU& mVU, mVUpass pass) {
  mVUopTable.lower[vuTableIndex(VuTable::Lower, mVU.code)](mVU, pass);
}

// Every unassigned opcode. Pass 0 marks the pair's illegalOp, pass 1 logs
// the word; neither for 0x8000033C, the usual lower-slot no-operation,
// which reaches it from the upper slot. It never emits code.
void mVU_Unknown(microVU& mVU, mVUpass pass);
