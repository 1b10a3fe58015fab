// MAC, status and clip flag words of the interpreter.
//
// MAC word: per condition one bit per component, x highest:
//   [15..12 O xyzw][11..8 U xyzw][7..4 S xyzw][3..0 Z xyzw]
// Status word:
//   [11 DS][10 IS][9 OS][8 US][7 SS][6 ZS][5 D][4 I][3 O][2 U][1 S][0 Z]
// Clip word: the last four CLIP judgements of six bits each, newest in bits
// 0-5 (+x, -x, +y, -y, +z, -z); bits 24-31 are 0.
//
// The handlers form the working words (macFlag, statusFlag, clipFlag);
// the pipeline commits them to VI16-VI18 when the pair's FMAC entry retires.
#pragma once

#include "common/types.h"
#include "vu/vu_context.h"

constexpr u32 kMacX = 0x8888;
constexpr u32 kMacY = 0x4444;
constexpr u32 kMacZ = 0x2222;
constexpr u32 kMacW = 0x1111;

// Sets the component's four MAC bits for result bits `r` and returns the
// bits to store: a denormal becomes a zero of its sign; an infinity or NaN
// becomes the largest finite value of its sign when the unit's overflow
// clamp is on.
u32 macUpdateX(VUContext& vu, u32 r);
u32 macUpdateY(VUContext& vu, u32 r);
u32 macUpdateZ(VUContext& vu, u32 r);
u32 macUpdateW(VUContext& vu, u32 r);

void macClearX(VUContext& vu);
void macClearY(VUContext& vu);
void macClearZ(VUContext& vu);
void macClearW(VUContext& vu);

// Replaces the working status word by the summary of the working MAC word.
void statusFromMac(VUContext& vu);

// CLIP: shifts the clip word by one judgement and adds the newest.
void clipFlagPush(VUContext& vu, u32 judgement);

// Commit of an FMAC pipeline entry to VI16-VI18.
void commitFmacFlags(VUContext& vu, const VuFmacEntry& entry);
// Completion of an FDIV instruction: its I/D bits into VI16.
void commitFdivStatus(VUContext& vu, u32 capturedStatus);
