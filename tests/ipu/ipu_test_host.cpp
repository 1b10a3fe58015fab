#include "tests/ipu/ipu_test_host.h"

#include <cstdlib>
#include <cstring>

namespace ipu_test {

void IpuTestHost::FreeRam::operator()(uint8_t* p) const { std::free(p); }

IpuTestHost::IpuTestHost() : ram_(static_cast<uint8_t*>(std::calloc(kRamSize, 1))) {}

IpuTestHost::~IpuTestHost() = default;

int IpuTestHost::init(bool hostDrainsOutput, bool idecQscaleFix) {
  zorb_ipu_host host{};
  host.user = this;
  host.ipu_interrupt = ipuInterruptThunk;
  host.dma_interrupt = dmaInterruptThunk;
  host.translate_address = translateThunk;
  host.log = logThunk;
  host.host_drains_output = hostDrainsOutput ? 1 : 0;
  host.idec_qscale_fix = idecQscaleFix ? 1 : 0;
  return thenCopyBack(zorb_ipu_init(&host));
}

uint32_t IpuTestHost::read32(uint32_t address) { return thenCopyBack(zorb_ipu_read32(address)); }

uint64_t IpuTestHost::read64(uint32_t address) { return thenCopyBack(zorb_ipu_read64(address)); }

void IpuTestHost::write32(uint32_t address, uint32_t value) {
  zorb_ipu_write32(address, value);
  copyBack();
}

void IpuTestHost::write64(uint32_t address, uint64_t value) {
  zorb_ipu_write64(address, value);
  copyBack();
}

uint32_t IpuTestHost::pushInput(const void* quadwords, uint32_t count) {
  return thenCopyBack(zorb_ipu_write_in_fifo(quadwords, count));
}

uint32_t IpuTestHost::popOutput(void* quadwords, uint32_t count) {
  return thenCopyBack(zorb_ipu_read_out_fifo(quadwords, count));
}

uint32_t IpuTestHost::step(uint32_t maxEvents) { return thenCopyBack(zorb_ipu_step(maxEvents)); }

void IpuTestHost::setDmacEnabled(bool enabled) {
  zorb_ipu_set_dmac_enabled(enabled ? 1 : 0);
  copyBack();
}

uint32_t IpuTestHost::drain(uint32_t cap) {
  uint32_t total = 0;
  while (total < cap) {
    const uint32_t ran = step(1);
    if (ran == 0) break;
    total += ran;
  }
  return total;
}

void IpuTestHost::putBytes(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::memcpy(ram() + address, bytes.data(), bytes.size());
}

std::vector<uint8_t> IpuTestHost::bytesAt(uint32_t address, uint32_t size) const {
  const uint8_t* from = ram_.get() + address;
  return std::vector<uint8_t>(from, from + size);
}

void IpuTestHost::putTag(uint32_t address, TagId id, uint32_t qwc, uint32_t dataAddress, bool irq) {
  const uint32_t low = (qwc & 0xFFFF) | (id << 28) | (irq ? 1u << 31 : 0);
  std::vector<uint8_t> tag(16, 0);
  std::memcpy(tag.data(), &low, 4);
  std::memcpy(tag.data() + 4, &dataAddress, 4);
  putBytes(address, tag);
}

int IpuTestHost::ipuInterrupts() const {
  int n = 0;
  for (const HostEvent& e : events) n += e.kind == HostEvent::IpuInterrupt;
  return n;
}

std::vector<uint32_t> IpuTestHost::dmaInterrupts() const {
  std::vector<uint32_t> channels;
  for (const HostEvent& e : events) {
    if (e.kind == HostEvent::DmaInterrupt) channels.push_back(e.value);
  }
  return channels;
}

std::vector<std::string> IpuTestHost::logLines(uint32_t level) const {
  std::vector<std::string> lines;
  for (const HostEvent& e : events) {
    if (e.kind == HostEvent::Log && e.value == level) lines.push_back(e.text);
  }
  return lines;
}

void IpuTestHost::copyLiveBuffersBack() {
  for (LiveBuffer& buffer : live_) {
    if (buffer.write) std::memcpy(ram() + buffer.address, buffer.data.get(), buffer.bytes);
  }
  live_.clear();
}

void IpuTestHost::ipuInterruptThunk(void* user) {
  auto* host = static_cast<IpuTestHost*>(user);
  host->events.push_back({HostEvent::IpuInterrupt, 8, {}});
  if (host->onIpuInterrupt) host->onIpuInterrupt();
}

void IpuTestHost::dmaInterruptThunk(void* user, uint32_t channel) {
  static_cast<IpuTestHost*>(user)->events.push_back({HostEvent::DmaInterrupt, channel, {}});
}

void* IpuTestHost::translateThunk(void* user, uint32_t address, uint32_t bytes, uint32_t write) {
  auto* host = static_cast<IpuTestHost*>(user);
  host->translations.push_back({address, bytes, write != 0});
  if (host->failTranslation && host->failTranslation(address, write != 0)) return nullptr;
  if (bytes == 0 || address >= kRamSize || bytes > kRamSize - address) return nullptr;
  LiveBuffer buffer{address, bytes, write != 0, std::make_unique<uint8_t[]>(bytes)};
  std::memcpy(buffer.data.get(), host->ram_.get() + address, bytes);
  host->live_.push_back(std::move(buffer));
  return host->live_.back().data.get();
}

void IpuTestHost::logThunk(void* user, uint32_t level, const char* text) {
  static_cast<IpuTestHost*>(user)->events.push_back({HostEvent::Log, level, text});
}

std::vector<uint8_t> patternQuadwords(uint32_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(16 * n);
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i);
  return bytes;
}

}  // namespace ipu_test
