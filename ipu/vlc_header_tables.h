// Variable-length codes of the macroblock header that VDEC decodes for the
// guest's own parser: macroblock_address_increment (MPEG-2 Table B-1),
// macroblock_type (Tables B-2, B-3, B-4), motion_code (Table B-10) and
// dmvector (Table B-11), and their decoders.
//
// The decoders work on a 32-bit window of the stream (the next stream bit in
// bit 31) and say how many bits the code took; the caller advances by that
// count. Every code with the bits that follow it fits in the window.
#pragma once

#include "common/types.h"

namespace ipu {

struct VlcEntry {
  s8 value;
  u8 length;  // code bits
};

struct HeaderVlcTables {
  VlcEntry addressIncrementShort[30];  // top 5 bits - 2: increments 1-7, stored as increment - 1
  VlcEntry addressIncrementLong[104];  // top 11 bits - 24: increments 8-33, as increment - 1
  VlcEntry macroblockTypeI[2];         // top bit
  VlcEntry macroblockTypeP[32];        // top 5 bits
  VlcEntry macroblockTypeB[64];        // top 6 bits; entry 0 is never reached
  VlcEntry motionCodeShort[8];         // top 4 bits: magnitude - 1, without the sign bit
  VlcEntry motionCodeLong[48];         // top 10 bits: magnitude - 1, without the sign bit
  VlcEntry dmvector[4];                // top 2 bits
};
extern const HeaderVlcTables headerVlcTables;

// Macroblock modes, the value of a macroblock_type result.
enum MacroblockMode : u32 {
  kMbIntra = 0x01,
  kMbPattern = 0x02,
  kMbMotionBackward = 0x04,
  kMbMotionForward = 0x08,
  kMbQuant = 0x10,
  kMbFieldDct = 0x20,  // dct_type 1
  // bits 6-7: motion type << 6; 0x80 is frame motion
};

// A decoded code: the result word of VDEC and the bits it took. Result 0
// means that no code matched; nothing is taken then.
struct VlcDecoded {
  u32 result;
  u32 bits;
};

// macroblock_address_increment: (length << 16) | increment; escape gives
// 0xB0023, stuffing 0xB0022 (only when mpeg1 is set, as MPEG-1 has it).
VlcDecoded decodeAddressIncrement(u32 window, bool mpeg1);

// macroblock_type with the frame/field motion type and dct_type bits that
// follow it, as modes; B (and D) pictures also carry the code length in
// bits 16 and up. Picture coding types other than 1-4 decode nothing.
VlcDecoded decodeMacroblockType(u32 window, int pictureCodingType, bool framePredFrameDct);

// motion_code with its sign: the signed value in 32-bit two's complement,
// with the code length (sign bit not counted) in bits 16 and up when the
// value is not negative.
VlcDecoded decodeMotionCode(u32 window);

// dmvector: the signed value (-1, 0, 1) with the length in bits 16 and up
// when it is not negative.
VlcDecoded decodeDmvector(u32 window);

}  // namespace ipu
