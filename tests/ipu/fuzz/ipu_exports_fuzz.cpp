// Fuzzes the IPU through its exports as a game-like host drives it: register
// writes and reads at any width, command words, FIFO pushes and pops, channel
// starts over source chains and blocks in guest memory, stepping, the DMAC
// switch, failing translations, re-initialisation and callbacks that call
// back in. Every translation is an exact-size heap buffer, so the sanitizer
// sees any byte touched beyond what was asked for; after every step the
// invariants the guest must never be able to break are checked.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/assertion.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/mpeg_decoder_state.h"
#include "tests/ipu/ipu_test_host.h"

namespace {

using ipu_test::HostEvent;
using ipu_test::IpuTestHost;

// Aborting is what makes the fuzzer keep the input as a crash; a plain return would let the run
// carry on with the invariant already broken.
[[noreturn]] void broken(const char* what, unsigned long long value) {
  std::fprintf(stderr, "invariant broken: %s (0x%llx)\n", what, value);
  std::abort();
}
void require(bool ok, const char* what, unsigned long long value = 0) {
  if (!ok) broken(what, value);
}

// Guest memory the chains and blocks live in; cleared for every input.
constexpr uint32_t kWindow = 0x10000;

// Exact addresses for the default case of pickAddress. A uniformly drawn 32-bit address would
// hardly ever land on one of them.
constexpr uint32_t kRegisters[] = {
    0x10002000, 0x10002004, 0x10002010, 0x10002014, 0x10002020, 0x10002030, 0x10002034,
    0x1000B000, 0x1000B010, 0x1000B020, 0x1000B030, 0x1000B400, 0x1000B410, 0x1000B420,
    0x1000B430, 0x1000B440, 0x1000B480, 0x10007000, 0x10007010,
};

// Nothing here is aligned on purpose: the first two cases give any byte offset inside a register
// block and the third any address at all, so accesses that straddle or miss registers are tried
// too.
uint32_t pickAddress(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return 0x10002000 + in.ConsumeIntegralInRange<uint32_t>(0, 0xFFF);
    case 1: return 0x1000B000 + in.ConsumeIntegralInRange<uint32_t>(0, 0x4FF);
    case 2: return in.ConsumeIntegral<uint32_t>();
    default: return in.PickValueInArray(kRegisters);
  }
}

// Values that start channels over the window, or command words, as often as
// plain noise.
uint32_t pickValue(FuzzedDataProvider& in, uint32_t address) {
  // Half of the draws ignore the address and give any 32 bits.
  if (in.ConsumeBool()) return in.ConsumeIntegral<uint32_t>();
  const uint32_t slot = address & 0xF0;
  if (address == 0x10002000)
    return in.ConsumeIntegralInRange<uint32_t>(0, 15) << 28 | in.ConsumeIntegralInRange<uint32_t>(0, 0x0FFFFFFF);
  if ((address & 0xFFFF0F00) == 0x1000B000 && (slot == 0x10 || slot == 0x30)) {
    return in.ConsumeIntegralInRange<uint32_t>(0, kWindow / 16 - 1) * 16;
  }
  if ((address & 0xFFFF0F00) == 0x1000B000 && slot == 0x20) {
    return in.ConsumeIntegralInRange<uint32_t>(0, 40);
  }
  if ((address & 0xFFFF0F00) == 0x1000B000 && slot == 0x00) {
    return in.ConsumeIntegralInRange<uint32_t>(0, 0x1FF);  // MOD, TTE, TIE, STR
  }
  return in.ConsumeIntegral<uint32_t>();
}

// The tag lies on a 16-byte boundary, at 0xFFF0 at the highest, so it stays inside the window. Its
// data address is an aligned place in the window half of the time and otherwise any 32-bit value.
// The count includes 0, and goes up to 24, three times what a FIFO holds.
void putTag(FuzzedDataProvider& in, IpuTestHost& host) {
  const uint32_t at = in.ConsumeIntegralInRange<uint32_t>(0, kWindow / 16 - 1) * 16;
  const auto id = static_cast<ipu_test::TagId>(in.ConsumeIntegralInRange<uint32_t>(0, 7));
  const uint32_t qwc = in.ConsumeIntegralInRange<uint32_t>(0, 24);
  const uint32_t data =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, kWindow / 16 - 1) * 16 : in.ConsumeIntegral<uint32_t>();
  host.putTag(at, id, qwc, data, in.ConsumeBool());
}

// The length is capped by the room left, so a block at 0xFFFF is one byte at most and never runs
// past the window. The provider may also hand back fewer bytes than asked, or none, hence the
// check before the copy.
void putData(FuzzedDataProvider& in, IpuTestHost& host) {
  const uint32_t at = in.ConsumeIntegralInRange<uint32_t>(0, kWindow - 1);
  std::vector<uint8_t> bytes =
      in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<uint32_t>(0, std::min<uint32_t>(512, kWindow - at)));
  if (!bytes.empty()) host.putBytes(at, bytes);
}

// Both values carry over from one step to the next. They must be reset along with what they
// follow: this one when the clock restarts at init, the next one when the event list is cleared,
// or new events below the old index would go unchecked.
u64 lastCycle = 0;
size_t eventsChecked = 0;

void checkInvariants(IpuTestHost& host) {
  using namespace ipu;
  const State& s = ipuExportState();
  require(s.bits.ifc <= 8, "input count", s.bits.ifc);
  require(outputFifoQuadwords(s) <= 8, "output count", outputFifoQuadwords(s));
  require(s.bits.bp < 128, "bit pointer", s.bits.bp);
  require(s.bits.fp <= 2, "filled slots", s.bits.fp);
  for (const IpuQwordFifo* fifo : {&s.inputFifo, &s.outputFifo}) {
    // Positions count 32-bit words: 32 words are 8 quadwords, so the valid positions are 0, 4, and
    // so on up to 28.
    require(fifo->readPos < 32 && fifo->readPos % 4 == 0, "FIFO read position", fifo->readPos);
    require(fifo->writePos < 32 && fifo->writePos % 4 == 0, "FIFO write position", fifo->writePos);
  }
  // Passes only when no bit other than 3, 4 and 19 is set.
  require((s.clock.pendingEvents & ~((1u << 3) | (1u << 4) | (1u << 19))) == 0, "event bits", s.clock.pendingEvents);
  require(s.clock.cycle >= lastCycle, "the clock never goes back", s.clock.cycle);
  lastCycle = s.clock.cycle;
  // Read through the export, so the two checks below compare what the guest sees with the internal
  // counts. A full FIFO's 8 still fits the four-bit fields.
  const uint32_t ctrl = host.read32(0x10002010);
  require(((ctrl >> 4) & 0xF) == outputFifoQuadwords(s), "CTRL.OFC shows the output count", ctrl);
  require((ctrl & 0xF) == (s.bits.ifc & 0xF), "CTRL.IFC shows the input count", ctrl);
  // Continues where the last call stopped, so an event is checked once although the list keeps
  // growing.
  for (; eventsChecked < host.events.size(); ++eventsChecked) {
    const HostEvent& e = host.events[eventsChecked];
    if (e.kind == HostEvent::DmaInterrupt) {
      require(e.value == 3 || e.value == 4 || e.value == 15, "DMA callback channel", e.value);
    } else if (e.kind == HostEvent::Log) {
      require(e.value <= 2, "log level", e.value);
      require(!e.text.empty() && e.text.size() < 1024, "log text length", e.text.size());
    }
  }
  for (const ipu_test::Translation& t : host.translations) {
    // One to eight whole quadwords, so no single translation asks for more than a FIFO can hold.
    require(t.bytes >= 16 && t.bytes <= 128 && t.bytes % 16 == 0, "translation size", t.bytes);
  }
  host.translations.clear();
}

AssertionChoice ignoreAssertion(const char*) { return AssertionChoice::Ignore; }

}  // namespace

// Turns the input into at most 96 steps on one host and checks the invariants after each. The
// order and ranges of the draws define what a saved input means, so changing them gives the
// existing corpus other behaviour.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept for the life of the process, so whatever an earlier input
  // left in it has to be reset below.
  static IpuTestHost* host = [] {
    setAssertionPrompt(ignoreAssertion);  // a debug library reports refused calls
    return new IpuTestHost;
  }();
  FuzzedDataProvider in(data, size);
  std::memset(host->ram(), 0, kWindow);
  host->events.clear();
  host->translations.clear();
  // Hooks left by the previous input must go before init, or they could act on this one.
  host->failTranslation = nullptr;
  host->onIpuInterrupt = nullptr;
  eventsChecked = 0;
  ipu_test::freshExportState();
  require(host->init(in.ConsumeBool(), in.ConsumeBool()) == 1, "init");
  lastCycle = 0;

  // Stops when the data runs out, because further draws would only return the lowest value of
  // their range.
  for (int step = 0; step < 96 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<int>(0, 12)) {
      case 0:
      case 1: {
        const uint32_t address = pickAddress(in);
        host->write32(address, pickValue(in, address));
        break;
      }
      case 2: {
        const uint32_t address = pickAddress(in);
        // The low half suits the address; the high half is noise.
        host->write64(address, static_cast<uint64_t>(in.ConsumeIntegral<uint32_t>()) << 32 | pickValue(in, address));
        break;
      }
      case 3: {
        const uint32_t address = pickAddress(in);
        if (in.ConsumeBool()) {
          host->read32(address);
        } else {
          host->read64(address);
        }
        break;
      }
      case 4: {
        const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 10);
        std::vector<uint8_t> quadwords = in.ConsumeBytes<uint8_t>(16 * count);
        // Near the end of the input fewer bytes come back; zeros fill up to the count that the
        // push is told.
        quadwords.resize(16 * count);
        // Taken before the push changes the count. With 5 quadwords held and 10 offered, the room
        // is 3 and exactly 3 must be taken.
        const uint32_t room = 8 - ipuExportState().bits.ifc;
        const uint32_t taken = host->pushInput(quadwords.data(), count);
        require(taken == std::min(count, room), "pushes take what fits", taken);
        break;
      }
      case 5: {
        const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 10);
        const uint32_t held = ipu::outputFifoQuadwords(ipuExportState());
        // One spare quadword of 0xA5 follows the requested space. For a count of 3 the check below
        // reads byte 48, the first one a pop must leave alone.
        std::vector<uint8_t> out(16 * count + 16, 0xA5);
        const uint32_t popped = host->popOutput(out.data(), count);
        require(popped == std::min(count, held), "pops give what is there", popped);
        require(out[16 * count] == 0xA5, "nothing written past the count");
        break;
      }
      case 6:
      case 7: {
        const uint32_t max = in.ConsumeIntegralInRange<uint32_t>(0, 64);
        // The limit may be 0, and then nothing may run.
        require(host->step(max) <= max, "step runs at most max events", max);
        break;
      }
      case 8: host->setDmacEnabled(in.ConsumeBool()); break;
      case 9: putTag(in, *host); break;
      case 10: putData(in, *host); break;
      case 11: {
        const uint32_t mode = in.ConsumeIntegralInRange<uint32_t>(0, 3);
        if (mode == 0) {
          host->failTranslation = nullptr;
        } else if (mode == 1) {
          host->failTranslation = [](uint32_t, bool) { return true; };
        } else {
          // Modes 2 and 3 both fail a single quadword address. It is captured by value because the
          // hook outlives this case and stays until a later step replaces it.
          const uint32_t bad = in.ConsumeIntegralInRange<uint32_t>(0, kWindow / 16 - 1) * 16;
          host->failTranslation = [bad](uint32_t address, bool) { return address == bad; };
        }
        // A callback that calls back in: refused, changing nothing.
        if (in.ConsumeBool()) {
          host->onIpuInterrupt = [] {
            // Copies, not references: a reference would show the state after the nested calls and
            // compare equal to itself.
            const ipu::IpuRegisterFile before = ipuExportState().registers;
            const ipu::IpuCommandProgress progressBefore = ipuExportState().progress;
            const uint16_t threshold = ipuExportState().threshold0;
            require(zorb_ipu_read32(0x10002010) == 0, "nested read refused");
            // This word is a SETTH with thresholds 2 and 1, which is why threshold0 is saved
            // above: an accepted write would set it to 2.
            zorb_ipu_write32(0x10002000, 0x90010002);
            zorb_ipu_write64(0x10002010, 0xFFFFFFFFFFFFFFFFull);
            require(zorb_ipu_step(10) == 0, "nested step refused");
            require(zorb_ipu_init(nullptr) == 0, "nested init refused");
            require(std::memcmp(&before, &ipuExportState().registers, sizeof before) == 0 &&
                        std::memcmp(&progressBefore, &ipuExportState().progress, sizeof progressBefore) == 0 &&
                        threshold == ipuExportState().threshold0,
                    "nested calls change nothing");
          };
        } else {
          host->onIpuInterrupt = nullptr;
        }
        break;
      }
      default:
        // Only one in eight of these draws starts the IPU over, so that most inputs build up a
        // long history; the others drain.
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
          require(host->init(in.ConsumeBool(), in.ConsumeBool()) == 1, "re-init");
          // The clock starts again after init, so the old cycle would fail the check that it never
          // goes back.
          lastCycle = 0;
        } else {
          host->drain(200);
        }
        break;
    }
    checkInvariants(*host);
  }
  host->onIpuInterrupt = nullptr;
  return 0;
}
