// The command in progress and the worker that runs it. Command bodies are
// resumable: a body that runs out of input bits or output room saves its
// position here, raises the matching wait flag and returns; event 19 (or a
// channel step) runs the worker again and the body continues from there.
#pragma once

#include "common/types.h"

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

// Where the body of the command in progress stands; each body gives index
// and step its own meaning. A command write zeroes it all.
struct IpuCommandProgress {
  s32 index;
  s32 step[6];
  u32 command;
};
extern IpuCommandProgress progress;

struct CoreFlags {
  bool fifoWantsInput;    // the input FIFO asks for data; channel 4 parks while false
  bool waitingForOutput;  // the body stopped on a full output FIFO
  bool waitingForInput;   // the bit reader found the input FIFO empty
};
extern CoreFlags coreFlags;

// Runs (or continues) a command's work; true when the command has finished,
// false when it stopped early with its position saved.
using CommandBody = bool (*)();

// The handler of event 19: runs the worker while CTRL.BUSY is set.
void ipuRunCommand();
void ipuCommandWorker();
// The shared finish: CTRL.BUSY cleared, then the IPU interrupt.
void finishCommand();

void resetCommandProgress();

// Test seam: puts a body into the slot of code (1-8); returns the one it
// replaces.
CommandBody replaceCommandBodyForTesting(u32 code, CommandBody body);

}  // namespace ipu
