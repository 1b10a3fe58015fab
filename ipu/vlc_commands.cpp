/*
 * Runs the guest's VDEC and FDEC commands on the IPU's bit stream. Each body returns false while
 * 32 bits cannot be had, and can then be entered again; s.progress.step[0] keeps VDEC from
 * decoding its code twice. Both end in finishDecodeCommand, which fills TOP and clears the busy
 * bits.
 */
#include "ipu/vlc_commands.h"

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "ipu/shim_host_calls.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/vlc_header_tables.h"

namespace ipu {

namespace {

enum VdecTable : u32 { kAddressIncrement = 0, kMacroblockType = 1, kMotionCode = 2, kDmvector = 3 };
constexpr s32 kDPicture = 4;

u32 take(State& s, const VlcDecoded& d) {
  ipuBitsAdvance(s, d.bits);
  return d.result;
}

u32 decodeByTable(State& s, u32 table) {
  const u32 ctrl = s.registers.ctrl.lo;
  switch (table) {
    case kAddressIncrement:
      s.decoder.mpeg1 = (ctrl & kCtrlMp1) ? 1 : 0;
      return take(s, decodeAddressIncrement(ipuBitsPeek32(s), s.decoder.mpeg1 != 0));
    case kMacroblockType: {
      // With this set, decodeMacroblockType reads no motion type or dct_type bits, so VDEC
      // consumes the macroblock_type code alone.
      s.decoder.framePredFrameDct = 1;
      const s32 pct = static_cast<s32>((ctrl & kCtrlPctMask) >> kCtrlPctShift);
      s.decoder.pictureCodingType = pct == 0 ? 1 : pct;
      return ipuMacroblockType(s);
    }
    case kMotionCode: return take(s, decodeMotionCode(ipuBitsPeek32(s)));
    default: return take(s, decodeDmvector(ipuBitsPeek32(s)));
  }
}

// TOP takes the next 32 bits; the command is no longer busy.
bool finishDecodeCommand(State& s) {
  s.registers.top.lo = ipuBitsPeek32(s);
  s.registers.top.hi &= ~kRegisterBusy;
  s.registers.cmd.hi &= ~kRegisterBusy;
  return true;
}

}  // namespace

u32 ipuMacroblockType(State& s) {
  const VlcDecoded d =
      decodeMacroblockType(ipuBitsPeek32(s), s.decoder.pictureCodingType, s.decoder.framePredFrameDct != 0);
  if (s.decoder.pictureCodingType == kDPicture) ipuLogWarning(s, " Rare MPEG command! ");
  return take(s, d);
}

// step[0]: 0 until the code is decoded, then 1 while TOP waits for input.
bool vdecBody(State& s) {
  if (s.progress.step[0] == 0) {
    if (!ipuBitsEnsure(s, 32)) return false;  // nothing consumed; starts over
    const u32 result = decodeByTable(s, (s.progress.command >> 26) & 3);
    s.registers.cmd.lo = result;
    // A decoded value of zero does not count as an error, since its code length is in the upper
    // half: motion code 0 gives 0x10000.
    if (result == 0)
      s.registers.ctrl.lo |= kCtrlEcd;
    else
      s.registers.ctrl.lo &= ~kCtrlEcd;
  }
  if (!ipuBitsEnsure(s, 32)) {
    // The code is already consumed, so the next entry must skip straight to the wait for TOP.
    s.progress.step[0] = 1;
    return false;
  }
  return finishDecodeCommand(s);
}

bool fdecBody(State& s) {
  if (!ipuBitsEnsure(s, 32)) return false;
  s.registers.cmd.lo = ipuBitsPeek32(s);
  return finishDecodeCommand(s);
}

}  // namespace ipu
