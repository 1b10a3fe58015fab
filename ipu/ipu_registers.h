// The IPU's four registers as the guest sees them, the command write and
// the two resets.
//
// CTRL: [31 BUSY][30 RST][26:24 PCT][23 MP1][22 QST][21 IVF][20 AS]
//       [17:16 IDP][15 SCD][14 ECD][13:8 CBP][7:4 OFC][3:0 IFC]
// CMD and TOP: low word DATA, bit 31 of the high word BUSY.
// BP:   [17:16 FP][11:8 IFC][6:0 BP]
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

constexpr u32 kCtrlBusy = 1u << 31;
constexpr u32 kCtrlRst = 1u << 30;
constexpr u32 kCtrlPctShift = 24;
constexpr u32 kCtrlPctMask = 7u << kCtrlPctShift;
constexpr u32 kCtrlMp1 = 1u << 23;
constexpr u32 kCtrlQst = 1u << 22;
constexpr u32 kCtrlIvf = 1u << 21;
constexpr u32 kCtrlAs = 1u << 20;
constexpr u32 kCtrlIdpShift = 16;
constexpr u32 kCtrlIdpMask = 3u << kCtrlIdpShift;
constexpr u32 kCtrlScd = 1u << 15;
constexpr u32 kCtrlEcd = 1u << 14;
constexpr u32 kCtrlCbpShift = 8;
constexpr u32 kCtrlCbpMask = 0x3Fu << kCtrlCbpShift;
constexpr u32 kCtrlOfcShift = 4;
constexpr u32 kCtrlOfcMask = 0xFu << kCtrlOfcShift;
constexpr u32 kCtrlIfcMask = 0xF;
// BUSY of CMD and TOP, in their high words.
constexpr u32 kRegisterBusy = 1u << 31;

// Register offsets in the IPU page.
constexpr u32 kCmdOffset = 0x00;
constexpr u32 kCtrlOffset = 0x10;
constexpr u32 kBpOffset = 0x20;
constexpr u32 kTopOffset = 0x30;

// address: 0x10002000 | offset; the low byte selects the register.
u32 ipuReadRegister32(State& s, u32 address);
u64 ipuReadRegister64(State& s, u32 address);
// true: not handled; the caller stores the value with storeRegisterBytes.
bool ipuWriteRegister32(State& s, u32 address, u32 value);
bool ipuWriteRegister64(State& s, u32 address, u64 value);

// The IPU page's bytes from offset (0..0xFF) on, as raw stores leave them;
// a word at the page's last bytes runs on into the bytes kept beyond it.
void storeRegisterBytes(State& s, u32 offset, const void* bytes, u32 size);
void loadRegisterBytes(const State& s, u32 offset, void* bytes, u32 size);

void ipuResetAll(State& s);   // hard reset, no interrupt
void ipuResetCore(State& s);  // soft reset (CTRL.RST), raises the interrupt

}  // namespace ipu
