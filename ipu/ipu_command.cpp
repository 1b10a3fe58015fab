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
CoreFlags coreFlags;

namespace {

// Bodies of the commands that the worker runs, by code 1-8.
CommandBody commandBodies[8] = {
    /* 1 IDEC */ idecBody,
    /* 2 BDEC */ bdecBody,
    /* 3 VDEC */ vdecBody,
    /* 4 FDEC */ fdecBody,
    /* 5 SETIQ */ setiqBody,
    /* 6 SETVQ */ setvqBody,
    /* 7 CSC */ cscBody,
    /* 8 PACK */ packBody,
};

}  // namespace

CommandBody replaceCommandBodyForTesting(u32 code, CommandBody body) {
  if (code < kIdec || code > kPack) return nullptr;
  const CommandBody old = commandBodies[code - kIdec];
  commandBodies[code - kIdec] = body;
  return old;
}

void resetCommandProgress() {
  std::memset(&progress, 0, sizeof progress);
  progress.command = kNoCommand;
}

void finishCommand() {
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
    finishCommand();
    return;
  }
  if (commandBodies[code - kIdec]()) finishCommand();
}

}  // namespace ipu
