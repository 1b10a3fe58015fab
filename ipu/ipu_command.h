// The command in progress and the worker that runs it. Command bodies are
// resumable: a body that runs out of input bits or output room saves its
// position in the progress record, raises the matching wait flag and
// returns; event 19 (or a channel step) runs the worker again and the body
// continues from there.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

enum CommandCode : u32 {
  kBclr = 0,
  kIdec = 1,
  kBdec = 2,
  kVdec = 3,
  kFdec = 4,
  kSetiq = 5,
  kSetvq = 6,
  kCsc = 7,
  kPack = 8,
  kSetth = 9,
};

// The command word after either reset: no command.
constexpr u32 kNoCommand = 0xFFFFFFFF;

// Runs (or continues) a command's work; true when the command has finished,
// false when it stopped early with its position saved.
using CommandBody = bool (*)(State& s);

// The handler of event 19: runs the worker while CTRL.BUSY is set.
void ipuRunCommand(State& s);
void ipuCommandWorker(State& s);
// The shared finish: CTRL.BUSY cleared, then the IPU interrupt.
void finishCommand(State& s);

void resetCommandProgress(State& s);

// Test seam: puts a body into the slot of code (1-8) for every IPU state;
// returns the one it replaces.
CommandBody replaceCommandBodyForTesting(u32 code, CommandBody body);

}  // namespace ipu
