#include "ipu/ipu_command.h"

#include "ipu/bdec.h"
#include "ipu/csc_pack.h"
#include "ipu/idec.h"
#include "ipu/ipu_registers.h"
#include "ipu/setiq_setvq.h"
#include "ipu/shim_host_calls.h"
#include "ipu/vlc_commands.h"

namespace ipu {

namespace {

// Bodies of the commands that the worker runs, by code 1-8. Code, not
// state: only a test puts another body here.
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

void resetCommandProgress(State& s) {
  s.progress = IpuCommandProgress{};
  s.progress.command = kNoCommand;
}

void finishCommand(State& s) {
  s.registers.ctrl.lo &= ~kCtrlBusy;
  raiseIntcInterrupt(s, kIpuInterruptLine);
}

void ipuRunCommand(State& s) {
  if (s.registers.ctrl.lo & kCtrlBusy) ipuCommandWorker(s);
}

void ipuCommandWorker(State& s) {
  const u32 code = s.progress.command >> 28;
  if (code < kIdec || code > kPack) {
    // Codes 10-15, or BUSY set by a raw register store with no command to
    // run: nothing to do but end it, so the guest does not wait forever.
    ipuLogWarning(s, "IPU busy with command word 0x%08X, which names no command; ignored", s.progress.command);
    finishCommand(s);
    return;
  }
  if (commandBodies[code - kIdec](s)) finishCommand(s);
}

}  // namespace ipu
