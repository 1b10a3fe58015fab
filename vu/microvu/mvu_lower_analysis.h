// Analysis of a lower instruction's register use in the pipeline model:
// reads wait for the registers' pending results, writes record their
// latency in the pair's pending results and its analysis record.
#pragma once

#include "common/emitter/operands.h"
#include "common/types.h"
#include "vu/vu_instruction_set.h"

struct microVU;

// A read of VI[reg] into lowViIn[slot] (nothing for VI0).
void mVUanalyzeViRead(microVU& mVU, int slot, s32 reg);
// A write of VI[reg] with its latency (nothing for VI0): it is no longer a
// known constant.
void mVUanalyzeViWrite(microVU& mVU, s32 reg, u8 latency);
// The same for a write that a conditional branch in the next pair does not
// see yet (the VI delay): the integer ALU forms, MTIR and the pointer
// updates of LQI, LQD, SQI and SQD.
void mVUanalyzeDelayedViWrite(microVU& mVU, s32 reg, u8 latency);
// Reads of the components in `lanes` of VF[reg] into lowVfIn[slot] and
// writes of them into VF[reg] with latency 4 (nothing for VF0); with the
// upper instruction's forms in mvu_upper_analysis.cpp.
void mVUanalyzeLowerVfRead(microVU& mVU, int slot, s32 reg, s32 lanes);
void mVUanalyzeLowerVfWrite(microVU& mVU, s32 reg, s32 lanes);

// The lower word being compiled as generated code reads it from micro
// memory (a 4-byte operand): immediates taken at run time come from there.
x86Emitter::IndirectOperand mVUlowerWordAtRunTime(microVU& mVU);

// Fields of the lower word being compiled, as the emitters take them
// (decoded by vuword, vu_instruction_set.h).
inline s32 mVUlowerIt(u32 code) { return static_cast<s32>(vuword::it(code)); }
inline s32 mVUlowerIs(u32 code) { return static_cast<s32>(vuword::is(code)); }
inline s32 mVUlowerId(u32 code) { return static_cast<s32>(vuword::id(code)); }
inline s32 mVUlowerFt(u32 code) { return static_cast<s32>(vuword::ft(code)); }
inline s32 mVUlowerFs(u32 code) { return static_cast<s32>(vuword::fs(code)); }
inline s32 mVUlowerDest(u32 code) { return static_cast<s32>(vuword::dest(code)); }
inline s32 mVUlowerFsf(u32 code) { return static_cast<s32>(vuword::fsf(code)); }
inline s32 mVUlowerImm11(u32 code) { return vuword::imm11(code); }
inline s32 mVUlowerImm5(u32 code) { return vuword::imm5(code); }
inline u32 mVUlowerImm15(u32 code) { return vuword::imm15(code); }
