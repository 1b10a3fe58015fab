// Runs one IPU command through the exports the way a game's movie player
// does, feeding its input and taking its output in chunks until CTRL.BUSY
// clears: either the host pushes into the input FIFO and pops the output
// FIFO itself (host drain), or DMA channel 4 brings the input from guest
// memory and channel 3 takes the output there, one short block after
// another. Chunk sizes are fixed or drawn at random (1-8 quadwords).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "tests/ipu/ipu_test_host.h"

namespace ipu_test {

enum class Transfer { HostFifo, Dma };

struct DriveOptions {
  Transfer transfer = Transfer::HostFifo;
  uint32_t chunk = 8;              // quadwords per push, pop or channel block
  std::mt19937* random = nullptr;  // set: chunks of 1-8 at random instead
};

struct DriveResult {
  std::vector<uint8_t> output;  // everything the command produced, in order
  size_t inputTaken = 0;        // quadwords of the input handed to the IPU
  bool finished = false;        // CTRL.BUSY cleared
};

// Writes `command` to CMD and drives it. The host must be initialised with
// host drain on for Transfer::HostFifo and off for Transfer::Dma. Stops
// (finished false) when nothing moves any more.
DriveResult driveCommand(IpuTestHost& host, uint32_t command, const std::vector<uint8_t>& input,
                         const DriveOptions& options = {});

}  // namespace ipu_test
