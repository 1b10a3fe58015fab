#include "ipu/vlc_commands.h"

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "ipu/ipu_shim.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/vlc_header_tables.h"

namespace ipu {

namespace {

enum VdecTable : u32 { kAddressIncrement = 0, kMacroblockType = 1, kMotionCode = 2, kDmvector = 3 };
constexpr s32 kDPicture = 4;

u32 take(const VlcDecoded& d) {
  ipuBitsAdvance(d.bits);
  return d.result;
}

u32 decodeByTable(u32 table) {
  const u32 ctrl = hw.ipu.ctrl.lo;
  switch (table) {
    case kAddressIncrement:
      mpegDecoder.mpeg1 = (ctrl & kCtrlMp1) ? 1 : 0;
      return take(decodeAddressIncrement(ipuBitsPeek32(), mpegDecoder.mpeg1 != 0));
    case kMacroblockType: {
      mpegDecoder.framePredFrameDct = 1;
      const s32 pct = static_cast<s32>((ctrl & kCtrlPctMask) >> kCtrlPctShift);
      mpegDecoder.pictureCodingType = pct == 0 ? 1 : pct;
      return ipuMacroblockType();
    }
    case kMotionCode:
      return take(decodeMotionCode(ipuBitsPeek32()));
    default:
      return take(decodeDmvector(ipuBitsPeek32()));
  }
}

// TOP takes the next 32 bits; the command is no longer busy.
bool finishDecodeCommand() {
  hw.ipu.top.lo = ipuBitsPeek32();
  hw.ipu.top.hi &= ~kRegisterBusy;
  hw.ipu.cmd.hi &= ~kRegisterBusy;
  return true;
}

}  // namespace

u32 ipuMacroblockType() {
  const VlcDecoded d = decodeMacroblockType(ipuBitsPeek32(), mpegDecoder.pictureCodingType,
                                                  mpegDecoder.framePredFrameDct != 0);
  if (mpegDecoder.pictureCodingType == kDPicture) ipuLogWarning(" Rare MPEG command! ");
  return take(d);
}

// step[0]: 0 until the code is decoded, then 1 while TOP waits for input.
bool vdecBody() {
  if (progress.step[0] == 0) {
    if (!ipuBitsEnsure(32)) return false;  // nothing consumed; starts over
    const u32 result = decodeByTable((progress.command >> 26) & 3);
    hw.ipu.cmd.lo = result;
    if (result == 0) hw.ipu.ctrl.lo |= kCtrlEcd;
    else hw.ipu.ctrl.lo &= ~kCtrlEcd;
  }
  if (!ipuBitsEnsure(32)) {
    progress.step[0] = 1;
    return false;
  }
  return finishDecodeCommand();
}

bool fdecBody() {
  if (!ipuBitsEnsure(32)) return false;
  hw.ipu.cmd.lo = ipuBitsPeek32();
  return finishDecodeCommand();
}

}  // namespace ipu
