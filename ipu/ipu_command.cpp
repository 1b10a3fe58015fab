#include "ipu/ipu_command.h"

#include <cstring>

#include "ipu/bdec.h"
#include "ipu/csc_pack.h"
#include "ipu/idec.h"
#include "ipu/ipu_shim.h"
#include "ipu/ipu_registers.h"
#include "ipu/setiq_setvq.h"
#include "ipu/vlc_commands.h"

namespace ipu {

IpuCommandProgress progress;
IpuCoreFlags coreFlags;

namespace {

// Bodies of the commands that the worker runs, by code 1-8.
IpuCommandBody commandBodies[8] = {
    /* 1 IDEC */ ipuIdecBody,
    /* 2 BDEC */ ipuBdecBody,
    /* 3 VDEC */ ipuVdecBody,
    /* 4 FDEC */ ipuFdecBody,
    /* 5 SETIQ */ ipuSetiqBody,
    /* 6 SETVQ */ ipuSetvqBody,
    /* 7 CSC */ ipuCscBody,
    /* 8 PACK */ ipuPackBody,
};

}  // namespace

IpuCommandBody replaceCommandBodyForTesting(u32 code, IpuCommandBody body) {
  if (code < kIdec || code > kPack) return nullptr;
  const IpuCommandBody old = commandBodies[code - kIdec];
  commandBodies[code - kIdec] = body;
  return old;
}

void resetCommandProgress() {
  std::memset(&progress, 0, sizeof progress);
  progress.command = kNoCommand;
}

void ipuFinishCommand() {
  hw.ipu.ctrl.lo &= ~kCtrlBusy;
  raiseIntcInterrupt(kIpuInterruptLine);
}

void ipuRunCommand() {
  if (hw.ipu.ctrl.lo & kCtrlBusy) ipuCommandWorker();
}

void ipuCommandWorker() {
  const u32 code = progress.command >> 28;
  if (code < kIdec || code > kPack) {
    // Codes 10-15, or BUSY set by a raw register store with no command to
    // run: nothing to do but end it, so the guest does not wait forever.
    ipuLogWarning("IPU busy with command word 0x%08X, which names no command; ignored",
                  progress.command);
    ipuFinishCommand();
    return;
  }
  if (commandBodies[code - kIdec]()) ipuFinishCommand();
}

}  // namespace ipu
