// One AES encryption round as the x86 AESENC instruction computes it:
// ShiftRows, SubBytes and MixColumns of the state, then XOR with the round
// key. Two implementations give the same result: the processor's own
// instruction, and a table-driven one for processors without AES-NI.
// Blocks are 16 bytes in memory order (byte 0 is the state's first byte,
// row 0 of column 0).
#pragma once

#include <array>

#include "common/types.h"

using AesBlock = std::array<u8, 16>;

// CPUID leaf 1, ECX bit 25.
bool hostHasAesRoundInstruction();

AesBlock aesEncRoundSoftware(const AesBlock& state, const AesBlock& roundKey);
// Only on processors with AES-NI.
AesBlock aesEncRoundHardware(const AesBlock& state, const AesBlock& roundKey);
