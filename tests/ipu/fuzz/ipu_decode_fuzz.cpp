// Fuzzes IDEC and BDEC on random bitstreams through the exports: the first
// bytes choose the CTRL switches, thresholds, an intra and a non-intra
// matrix and the command word; the rest is the stream. Each input runs
// twice: once fed and drained eight quadwords at a time by the host, once
// with chunks of 1-8 quadwords drawn from the input, by the host or by the
// DMA channels. Both runs must produce the same bytes, stop in the same
// state and keep the IPU's invariants; a finished BDEC has pushed exactly
// one macroblock and a finished IDEC whole macroblocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/assertion.h"
#include "ipu/idec.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "tests/ipu/ipu_command_driver.h"
#include "tests/ipu/ipu_test_host.h"

namespace {

using namespace ipu_test;

void require(bool ok, const char* what, unsigned long long value = 0) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s (0x%llx)\n", what, value);
  std::abort();
}

constexpr uint32_t kCmd = 0x10002000, kCtrl = 0x10002010, kTop = 0x10002030;

struct Setup {
  uint32_t ctrl, setth, command;
  std::vector<uint8_t> intraMatrix, nonIntraMatrix, stream;
};

struct Outcome {
  std::vector<uint8_t> output;
  bool finished;
  uint32_t ctrlFlags, top;
};

Outcome run(IpuTestHost& host, const Setup& s, const DriveOptions& options) {
  freshExportState();
  host.clearRecord();  // the host lives across inputs; its record must not grow
  require(host.init(options.transfer == Transfer::HostFifo, true) == 1, "init");
  host.write32(kCtrl, s.ctrl);
  host.write32(kCmd, s.setth);
  require(driveCommand(host, 5u << 28, s.intraMatrix).finished, "SETIQ intra");
  require(driveCommand(host, 5u << 28 | 1u << 27, s.nonIntraMatrix).finished, "SETIQ non-intra");
  const DriveResult r = driveCommand(host, s.command, s.stream, options);

  const ipu::State& state = ipuExportState();
  require(state.bits.bp < 128 && state.bits.fp <= 2 && state.bits.ifc <= 8, "bit reader", state.bits.bp);
  require(ipu::outputFifoQuadwords(state) <= 8, "output count", ipu::outputFifoQuadwords(state));
  require(r.output.size() % 16 == 0, "whole quadwords", r.output.size());
  const bool bdec = s.command >> 28 == 2;
  if (r.finished) {
    if (bdec) {
      require(r.output.size() == 768, "BDEC pushes one macroblock", r.output.size());
    } else {
      const size_t mb = (s.command & (1u << 27)) ? 512 : 1024;
      require(r.output.size() % mb == 0 && !r.output.empty(), "IDEC pushes whole macroblocks", r.output.size());
    }
  }
  if (bdec && r.finished && (s.command & (1u << 27))) {
    // An intra macroblock's samples are bytes widened to 16 bits.
    for (size_t i = 1; i < r.output.size(); i += 2) require(r.output[i] == 0, "intra samples 0..255", i);
  }
  const uint32_t ctrl = host.read32(kCtrl);
  return {r.output, r.finished, ctrl & 0xFF00, host.read32(kTop)};
}

AssertionChoice ignoreAssertion(const char*) { return AssertionChoice::Ignore; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IpuTestHost* host = [] {
    setAssertionPrompt(ignoreAssertion);
    return new IpuTestHost;
  }();
  FuzzedDataProvider in(data, size);
  Setup s;
  // MP1, QST, IVF, AS and IDP (3 is refused by the CTRL write).
  s.ctrl = in.ConsumeIntegral<uint32_t>() & 0x00F30000;
  s.setth = 9u << 28 | (in.ConsumeIntegral<uint32_t>() & 0x01FF01FF);
  const uint32_t word = in.ConsumeIntegral<uint32_t>();
  // IDEC: FB, QSC, DTD, SGN, DTE, OFM; BDEC: FB, QSC, DT, DCR, MI.
  s.command = in.ConsumeBool() ? (1u << 28 | (word & 0x0F1F003F)) : (2u << 28 | (word & 0x0E1F003F));
  s.intraMatrix = in.ConsumeBytes<uint8_t>(64);
  s.intraMatrix.resize(64, 16);
  s.nonIntraMatrix = in.ConsumeBytes<uint8_t>(64);
  s.nonIntraMatrix.resize(64, 16);
  const bool dma = in.ConsumeBool();
  std::mt19937 random(in.ConsumeIntegral<uint32_t>());
  s.stream = in.ConsumeRemainingBytes<uint8_t>();
  s.stream.resize((s.stream.size() + 15) / 16 * 16, 0);

  const Outcome once = run(*host, s, DriveOptions{});
  DriveOptions chunked;
  chunked.transfer = dma ? Transfer::Dma : Transfer::HostFifo;
  chunked.random = &random;
  const Outcome pieces = run(*host, s, chunked);
  require(pieces.output == once.output, "the same output whatever the chunks", once.output.size());
  require(pieces.finished == once.finished, "the same end whatever the chunks");
  if (once.finished) {
    require(pieces.ctrlFlags == once.ctrlFlags, "the same CBP, SCD and ECD", once.ctrlFlags);
    require(pieces.top == once.top, "the same TOP", once.top);
  }
  return 0;
}
