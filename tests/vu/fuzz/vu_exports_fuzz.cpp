// Fuzzes the VU interpreter through the library's exports: the input picks
// a configuration, then a sequence of uploads into the four memories, VU1
// starts and continuations, VU0 calls with register sets, FBRST and TOP
// writes, each with a small cycle budget. After every step the invariants
// that no program may break are checked; a broken one aborts the run.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "external/zorvu/shim/zorbridge.h"
#include "vu/vu_context.h"

namespace {

[[noreturn]] void broken(const char* what, unsigned long long value) {
  std::fprintf(stderr, "invariant broken: %s (0x%llx)\n", what, value);
  std::abort();
}
void require(bool ok, const char* what, unsigned long long value = 0) {
  if (!ok) broken(what, value);
}

constexpr u32 kROne = 0x3F800000;
bool rFormed(u32 r) { return (r & 0xFF800000u) == kROne; }
bool vf0Intact(const VUContext& vu) {
  return vu.VF[0].UL[0] == 0 && vu.VF[0].UL[1] == 0 && vu.VF[0].UL[2] == 0 && vu.VF[0].UL[3] == kROne;
}

// The parts of VU1's record that VU1's own instructions keep in shape. A
// VU0 store through its window onto VU1's registers may change them, so
// they are checked only across VU1's own runs.
struct Vu1Shape {
  bool vf0, vi0, clip, r;
};
Vu1Shape vu1Shape() {
  const VUContext& vu = vu1Regs;
  return {vf0Intact(vu), vu.VI[0].UL == 0, (vu.VI[REG_CLIP_FLAG].UL >> 24) == 0, rFormed(vu.VI[REG_R].UL)};
}
void requireVu1ShapeKept(const Vu1Shape& before) {
  const Vu1Shape after = vu1Shape();
  require(!before.vf0 || after.vf0, "VU1 VF0 = (0, 0, 0, 1)");
  require(!before.vi0 || after.vi0, "VU1 VI0 = 0", vu1Regs.VI[0].UL);
  require(!before.clip || after.clip, "VU1 clip flag within 24 bits", vu1Regs.VI[REG_CLIP_FLAG].UL);
  require(!before.r || after.r, "VU1 R in [1, 2)", vu1Regs.VI[REG_R].UL);
}

void requirePipelineBounds(const VUContext& vu) {
  require(vu.fmacReadPos >= 0 && vu.fmacReadPos < 4, "FMAC ring read position", vu.fmacReadPos);
  require(vu.fmacWritePos >= 0 && vu.fmacWritePos < 4, "FMAC ring write position", vu.fmacWritePos);
  require(vu.fmacCount >= 0 && vu.fmacCount <= 4, "FMAC ring count", vu.fmacCount);
  require(vu.ialuReadPos >= 0 && vu.ialuReadPos < 4, "integer ring read position", vu.ialuReadPos);
  require(vu.ialuWritePos >= 0 && vu.ialuWritePos < 4, "integer ring write position", vu.ialuWritePos);
  require(vu.ialuCount >= 0 && vu.ialuCount <= 4, "integer ring count", vu.ialuCount);
  require(vu.fdivSlot.busy <= 1 && vu.efuSlot.busy <= 1, "FDIV/EFU busy flag");
  require((vu.clipFlag >> 24) == 0, "working clip flag within 24 bits", vu.clipFlag);
}

u32 hostMxcsr() {
  u32 m;
  __asm__ volatile("stmxcsr %0" : "=m"(m));
  return m;
}

void onPacket(void*, const uint8_t* data, uint32_t size, uint32_t qwAddress) {
  require(data != nullptr, "packet data");
  require(size > 0 && size % 16 == 0 && size <= 0x4000, "packet length", size);
  require(qwAddress < 0x400, "packet quadword address", qwAddress);
  require(hostMxcsr() == 0x1F80, "host MXCSR inside the callback", hostMxcsr());
  volatile uint8_t sink = data[size - 1];  // the whole packet is readable
  (void)sink;
}

void upload(FuzzedDataProvider& in, uint8_t* memory, u32 size) {
  const u32 offset = in.ConsumeIntegralInRange<u32>(0, size - 1);
  const u32 length = in.ConsumeIntegralInRange<u32>(0, size - offset);
  const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(length);
  if (!bytes.empty()) std::memcpy(memory + offset, bytes.data(), bytes.size());
}

void vu0Call(FuzzedDataProvider& in) {
  alignas(16) float vf[32][4];
  uint16_t vi[16];
  float acc[4];
  uint16_t status;
  uint32_t mac, clip, clipOut, r[4], i, q;
  std::memset(vf, 0, sizeof vf);
  std::memset(vi, 0, sizeof vi);
  std::memset(acc, 0, sizeof acc);
  const std::vector<uint8_t> regs = in.ConsumeBytes<uint8_t>(sizeof vf - 16);
  if (!regs.empty()) std::memcpy(&vf[1][0], regs.data(), regs.size());
  for (uint16_t& v : vi) v = in.ConsumeIntegral<uint16_t>();
  for (float& a : acc) a = std::bit_cast<float>(in.ConsumeIntegral<u32>());
  status = in.ConsumeIntegral<uint16_t>() & 0xFFF;
  mac = in.ConsumeIntegral<uint16_t>();
  clip = in.ConsumeIntegral<u32>() & 0xFFFFFF;  // a host hands over flags in their own shape
  r[0] = (in.ConsumeIntegral<u32>() & 0x7FFFFF) | kROne;
  i = in.ConsumeIntegral<u32>();
  q = in.ConsumeIntegral<u32>();
  const zorb_vu0_regs set{vf, vi, acc, &status, &mac, &clip, &clipOut, r, &i, &q};
  const u32 start = in.ConsumeIntegral<u32>();
  const u32 cycles = in.ConsumeIntegralInRange<u32>(0, 4000);
  const u32 fbrst = in.ConsumeIntegral<u32>();
  uint32_t pc = 0, statusOut = 0;
  const u64 cyclesBefore = vu0Regs.cycle;
  const u32 stat = zorb_vu0_call(&set, start, cycles, fbrst, &pc, &statusOut);
  require(vu0Regs.cycle >= cyclesBefore, "VU0 cycles never go back");
  require((stat & ~0xFFu) == 0, "VU0 call returns VPU_STAT's low byte", stat);
  // A program may stop on a jump target past its memory (JR and JALR do not
  // wrap; the next pair fetched does): the address is still a pair's, in the
  // 16-bit pair index range.
  require(pc % 8 == 0 && pc < 0x80000, "VU0 stop address is a pair index", pc);
  require(vf[0][0] == 0 && vf[0][1] == 0 && vf[0][2] == 0 && vf[0][3] == 1.0f, "VU0 VF0 out");
  require(vi[0] == 0, "VU0 VI0 out", vi[0]);
  require(vf0Intact(vu0Regs) && vu0Regs.VI[0].UL == 0, "VU0 VF0 and VI0");
  require((clip >> 24) == 0 && clipOut == clip, "VU0 clip flag within 24 bits", clip);
  require((status & ~0xFFFu) == 0, "VU0 status within 12 bits", status);
  require((mac & ~0xFFFFu) == 0, "VU0 MAC within 16 bits", mac);
  for (int n = 0; n < 4; ++n) require(rFormed(r[n]), "VU0 R in [1, 2)", r[n]);
  requirePipelineBounds(vu0Regs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const u32 hostMode = hostMxcsr();
  zorb_vu_config config{};
  config.vu0_clamp_mode = in.ConsumeIntegralInRange<int32_t>(-1, 4);
  config.vu1_clamp_mode = in.ConsumeIntegralInRange<int32_t>(-1, 4);
  config.xgkick_timed = in.ConsumeBool();
  config.gs_packet = in.ConsumeBool() ? onPacket : nullptr;
  char error[128];
  require(zorb_vu_init(&config, error, sizeof error) == 1, "interpreter configuration accepted");

  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    const Vu1Shape shape = vu1Shape();
    const u64 vu1Cycles = vu1Regs.cycle;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        upload(in, zorb_vu_code_mem(), 0x4000);
        zorb_vu_micro_written(0, 0x4000);
        break;
      case 1: upload(in, zorb_vu_data_mem(), 0x4000); break;
      case 2:
        upload(in, zorb_vu0_code_mem(), 0x1000);
        zorb_vu0_micro_written(0, 0x1000);
        break;
      case 3: upload(in, zorb_vu0_data_mem(), 0x1000); break;
      case 4: {
        // A new start only once the last program has ended: a start over a
        // running one first finishes it with a large budget.
        const u32 start = in.ConsumeIntegral<u32>();
        const u32 cycles = in.ConsumeIntegralInRange<u32>(0, 4000);
        if (!zorb_vu_running()) zorb_vu_execute(start, cycles);
        requireVu1ShapeKept(shape);
        break;
      }
      case 5:
        zorb_vu_continue(in.ConsumeIntegralInRange<u32>(0, 4000));
        requireVu1ShapeKept(shape);
        break;
      case 6: vu0Call(in); break;
      default:
        zorb_vu_set_fbrst(in.ConsumeIntegral<u32>());
        zorb_vu_set_top(in.ConsumeIntegral<u32>(), in.ConsumeIntegral<u32>());
        break;
    }
    require(vu1Regs.cycle >= vu1Cycles, "VU1 cycles never go back");
    require((zorb_vu_vpu_stat() & ~0xFF00u) == 0, "VU1 VPU_STAT bits", zorb_vu_vpu_stat());
    require(zorb_vu_running() == ((zorb_vu_vpu_stat() & 0x100) != 0), "running matches VPU_STAT");
    require(vu1Regs.xgkickActive <= 1, "XGKICK state");
    require(hostMxcsr() == hostMode, "host MXCSR restored", hostMxcsr());
    requirePipelineBounds(vu1Regs);
  }
  return 0;
}
