/*
 * Writes the command first and then loops: each pass offers input, takes output, steps one event
 * and reads CTRL. Movement on either side or an event that ran resets the shared idle count, so a
 * command that is stuck ends the loop after four quiet passes. With DMA the input is placed in
 * guest memory before CMD is written, and the output is read back from there only after the loop.
 */
#include "tests/ipu/ipu_command_driver.h"

#include <algorithm>

namespace ipu_test {

namespace {

constexpr uint32_t kCmd = 0x10002000, kCtrl = 0x10002010;
constexpr uint32_t kCh3 = 0x1000B000, kCh4 = 0x1000B400;
constexpr uint32_t kChcr = 0x00, kMadr = 0x10, kQwc = 0x20;
constexpr uint32_t kStart = 0x100;
constexpr uint32_t kBusy = 1u << 31;
// Guest memory the channels use: input here, output above it.
constexpr uint32_t kInputBase = 0x100000;
constexpr uint32_t kOutputBase = 0x800000;

uint32_t nextChunk(const DriveOptions& o) {
  if (o.random == nullptr) return o.chunk;
  return std::uniform_int_distribution<uint32_t>(1, 8)(*o.random);
}

}  // namespace

DriveResult driveCommand(IpuTestHost& host, uint32_t command, const std::vector<uint8_t>& input,
                         const DriveOptions& options) {
  DriveResult result;
  const size_t inputQuadwords = input.size() / 16;
  const bool dma = options.transfer == Transfer::Dma;
  if (dma) {
    if (!input.empty()) host.putBytes(kInputBase, input);
    // Each block goes on from where the last one left MADR.
    host.write32(kCh4 + kMadr, kInputBase);
    host.write32(kCh3 + kMadr, kOutputBase);
  }
  host.write32(kCmd, command);
  std::vector<uint8_t> chunk(16 * 8);
  for (int idle = 0; idle < 4;) {
    bool moved = false;
    if (dma) {
      // A new block starts only once the last one has cleared its start bit. inputTaken therefore
      // counts quadwords given to blocks, which may run ahead of what the channel has moved.
      if (!(host.read32(kCh4 + kChcr) & kStart) && result.inputTaken < inputQuadwords) {
        const uint32_t n =
            std::min<uint32_t>(nextChunk(options), static_cast<uint32_t>(inputQuadwords - result.inputTaken));
        host.write32(kCh4 + kQwc, n);
        host.write32(kCh4 + kChcr, kStart);
        result.inputTaken += n;
        moved = true;
      }
      if (!(host.read32(kCh3 + kChcr) & kStart)) {
        host.write32(kCh3 + kQwc, nextChunk(options));
        host.write32(kCh3 + kChcr, kStart);
        moved = true;
      }
    } else {
      const uint32_t want =
          std::min<uint32_t>(nextChunk(options), static_cast<uint32_t>(inputQuadwords - result.inputTaken));
      if (want > 0) {
        const uint32_t taken = host.pushInput(input.data() + 16 * result.inputTaken, want);
        result.inputTaken += taken;
        moved |= taken > 0;
      }
      const uint32_t popped = host.popOutput(chunk.data(), nextChunk(options));
      result.output.insert(result.output.end(), chunk.begin(), chunk.begin() + 16 * popped);
      moved |= popped > 0;
    }
    moved |= host.step(1) > 0;
    const uint32_t ctrl = host.read32(kCtrl);
    // A clear busy bit is not enough: bits 4-7 hold the output count, and leaving while it is
    // nonzero would lose the command's last quadwords.
    if (!(ctrl & kBusy) && (ctrl & 0xF0) == 0) {
      result.finished = true;
      break;
    }
    idle = moved ? 0 : idle + 1;
  }
  if (dma) {
    // A block may still be open; what it moved is up to its MADR.
    result.output = host.bytesAt(kOutputBase, host.read32(kCh3 + kMadr) - kOutputBase);
  }
  return result;
}

}  // namespace ipu_test
