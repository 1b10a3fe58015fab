// A game-like host of the IPU exports for tests and the fuzzer: 32 MB of
// guest RAM; an address translation that hands out a fresh heap buffer of
// exactly the asked size for every call and copies written ones back after
// each export call, so that the address sanitizer sees any byte the IPU
// touches beyond what it asked for; a recorder of interrupts, DMA callbacks
// and log lines; and DMA source chains built from tags.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "external/zorvu/shim/ipu_exports.h"
#include "external/zorvu/shim/zorbridge.h"

namespace ipu_test {

using Quadword = std::vector<uint8_t>;  // 16 bytes

struct HostEvent {
  enum Kind { IpuInterrupt, DmaInterrupt, Log } kind;
  uint32_t value;    // DMA channel, or log level
  std::string text;  // log text
  bool operator==(const HostEvent&) const = default;
};

struct Translation {
  uint32_t address;
  uint32_t bytes;
  bool write;
};

// Source-chain tag IDs.
enum TagId : uint32_t { kRefe = 0, kCnt = 1, kNext = 2, kRef = 3, kEnd = 7 };

class IpuTestHost {
 public:
  static constexpr uint32_t kRamSize = 32u << 20;

  IpuTestHost();
  ~IpuTestHost();
  IpuTestHost(const IpuTestHost&) = delete;
  IpuTestHost& operator=(const IpuTestHost&) = delete;

  // zorb_ipu_init with this host's callbacks and the two options.
  int init(bool hostDrainsOutput = false, bool idecQscaleFix = true);

  // The exports; each copies written translations back afterwards.
  uint32_t read32(uint32_t address);
  uint64_t read64(uint32_t address);
  void write32(uint32_t address, uint32_t value);
  void write64(uint32_t address, uint64_t value);
  uint32_t pushInput(const void* quadwords, uint32_t count);
  uint32_t popOutput(void* quadwords, uint32_t count);
  uint32_t step(uint32_t maxEvents);
  void setDmacEnabled(bool enabled);
  // Steps until nothing is pending (or the cap is reached); events run.
  uint32_t drain(uint32_t cap = 10000);

  // Guest memory (zero pages until touched).
  uint8_t* ram() { return ram_.get(); }
  void putBytes(uint32_t address, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> bytesAt(uint32_t address, uint32_t size) const;
  // A source-chain tag at address: QWC, ID, IRQ and ADDR.
  void putTag(uint32_t address, TagId id, uint32_t qwc, uint32_t dataAddress, bool irq = false);

  // What the IPU reported, in order.
  std::vector<HostEvent> events;
  int ipuInterrupts() const;
  std::vector<uint32_t> dmaInterrupts() const;
  std::vector<std::string> logLines(uint32_t level) const;
  void clearRecord() {
    events.clear();
    translations.clear();
  }

  // Every translation asked for, and a way to make some fail.
  std::vector<Translation> translations;
  std::function<bool(uint32_t address, bool write)> failTranslation;
  // Called inside the IPU interrupt callback (after it is recorded).
  std::function<void()> onIpuInterrupt;

 private:
  struct LiveBuffer {
    uint32_t address;
    uint32_t bytes;
    bool write;
    std::unique_ptr<uint8_t[]> data;
  };
  std::vector<LiveBuffer> live_;
  struct FreeRam {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, FreeRam> ram_;

  // Written translations go back into guest RAM after every export call.
  void copyBack() {
    if (!live_.empty()) copyLiveBuffersBack();
  }
  void copyLiveBuffersBack();
  template <typename Result>
  Result thenCopyBack(Result result) {
    copyBack();
    return result;
  }
  static void ipuInterruptThunk(void* user);
  static void dmaInterruptThunk(void* user, uint32_t channel);
  static void* translateThunk(void* user, uint32_t address, uint32_t bytes, uint32_t write);
  static void logThunk(void* user, uint32_t level, const char* text);
};

// The IPU state behind the exports made as the library loads it: not
// initialised, with the values no reset touches at their first values.
inline ipu::State& freshExportState() {
  ipuExportState() = ipu::State{};
  return ipuExportState();
}

// n distinct quadwords: byte k of quadword q is (seed + 16 q + k) & 0xFF.
std::vector<uint8_t> patternQuadwords(uint32_t n, uint8_t seed = 0);

}  // namespace ipu_test
