// Slice invariance: a VU1 program run by one long zorb_vu_execute ends in
// the same state as the same program run in many short zorb_vu_continue
// slices: registers, data memory, GS packets and the total cycle count.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "external/zorvu/shim/vu_bridge.h"
#include "external/zorvu/shim/zorbridge.h"
#include "vu/vu_context.h"
#include "vu_test_encoder.h"

namespace {

using namespace enc;

struct Packet {
  std::vector<u8> bytes;
  u32 qwAddress;
  bool operator==(const Packet&) const = default;
};

void collect(void* user, const uint8_t* data, uint32_t size, uint32_t qwAddress) {
  static_cast<std::vector<Packet>*>(user)->push_back({{data, data + size}, qwAddress});
}

// Registers the random instructions use: VF1-VF8, VI1-VI8. VI10 holds the
// quadword address of the GS packets; nothing else writes it.
constexpr u32 kPacketQword = 0x300;

struct Program {
  std::vector<Pair> pairs;
  std::vector<u8> data;  // VU1 data memory image
};

Program randomProgram(u32 seed) {
  std::mt19937 rng(seed);
  auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
  auto vf = [&] { return 1 + pick(8); };
  auto viReg = [&] { return 1 + pick(8); };
  auto dest = [&] { return 1 + pick(15); };

  Program p;
  p.data.resize(0x4000);
  for (u32 i = 0; i < 0x300 * 16; i += 4) {
    const float f = static_cast<float>(static_cast<int>(pick(2001)) - 1000) / 16.0f;
    std::memcpy(&p.data[i], &f, 4);
  }
  // A chain of GIFtags (PACKED, NREG 1) with their data; the last has EOP.
  u32 at = kPacketQword * 16;
  const u32 tags = 1 + pick(3);
  for (u32 t = 0; t < tags; ++t) {
    const u32 nloop = pick(4);
    const u64 tag = nloop | (t + 1 == tags ? 1ull << 15 : 0) | (1ull << 60);
    std::memcpy(&p.data[at], &tag, 8);
    at += 16;
    for (u32 q = 0; q < nloop; ++q, at += 16) std::memset(&p.data[at], static_cast<int>(seed + q), 16);
  }

  const u32 n = 12 + pick(30);  // index of the E-bit pair
  p.pairs.push_back({IADDIU(10, 0, kPacketQword), NOP()});
  for (u32 i = 1; i < n + 2; ++i) {
    u32 up = NOP();
    switch (pick(12)) {
      case 0: up = ADD(dest(), vf(), vf(), vf()); break;
      case 1: up = MUL(dest(), vf(), vf(), vf()); break;
      case 2: up = SUB(dest(), vf(), vf(), vf()); break;
      case 3: up = MADD(dest(), vf(), vf(), vf()); break;
      case 4: up = ADDbc(pick(4), dest(), vf(), vf(), vf()); break;
      case 5: up = MAX(dest(), vf(), vf(), vf()); break;
      case 6: up = MULi(dest(), vf(), vf()); break;
      case 7: up = ADDq(dest(), vf(), vf()); break;
      case 8: up = CLIP(vf(), vf()); break;
      case 9: up = upperGroup(2, 11, 0, vf(), vf()); break;       // OPMULA
      case 10: up = upperGroup(1, 5, dest(), vf(), vf()); break;  // FTOI4
      default: break;
    }
    u32 lo = NOPL();
    // Forward branches only, never past the E-bit pair.
    const u32 room = i < n ? n - i : 0;
    switch (pick(16)) {
      case 0: lo = MOVE(dest(), vf(), vf()); break;
      case 1: lo = IADD(viReg(), viReg(), viReg()); break;
      case 2: lo = IADDIU(viReg(), viReg(), pick(64)); break;
      case 3: lo = ILW(dest(), viReg(), viReg(), pick(0x300)); break;
      case 4: lo = LQ(dest(), vf(), viReg(), pick(0x300)); break;
      case 5: lo = SQ(dest(), vf(), 0, 0x200 + pick(0x80)); break;
      case 6: lo = FMAND(viReg(), viReg()); break;
      case 7: lo = FSAND(viReg(), pick(0x1000)); break;
      case 8: lo = FCSET(pick(0x1000000)); break;
      case 9: lo = lower(0x12, 0, 0, 0, pick(0x800)); break;  // FCAND
      case 10: lo = XGKICK(10); break;
      case 11:
        if (room > 0) lo = IBNE(viReg(), viReg(), pick(room));
        break;
      case 12:
        if (room > 0) lo = B(pick(room));
        break;
      case 13: lo = lowerGroup(1, 12, dest(), vf(), vf()); break;  // MR32
      case 14: lo = lowerGroup(0, 16, dest(), vf(), 0); break;     // RNEXT
      default: break;
    }
    if (pick(10) == 0) {
      // An I-bit pair: the lower word is the new I.
      const float f = static_cast<float>(pick(100)) / 8.0f;
      std::memcpy(&lo, &f, 4);
      up |= kI;
    }
    if (i == n) up |= kE;
    p.pairs.push_back({lo, up});
  }
  return p;
}

struct Outcome {
  u64 cycles = 0;
  std::vector<u8> registers;  // VF, VI, ACC
  u32 mac = 0, status = 0, clip = 0;
  std::vector<u8> data;
  std::vector<Packet> packets;
};

// Runs the program on a freshly initialised library; `slice` 0 means one
// long call.
Outcome run(const Program& p, u32 slice) {
  Outcome out;
  forgetVuInitialisationForTesting();
  zorb_vu_config config{};
  config.vu1_clamp_mode = 1;
  config.vu0_clamp_mode = -1;
  config.xgkick_timed = 1;
  config.gs_packet = collect;
  config.gs_packet_user = &out.packets;
  char text[128];
  EXPECT_EQ(zorb_vu_init(&config, text, sizeof text), 1) << text;
  std::memset(zorb_vu_code_mem(), 0, 0x4000);
  std::memcpy(zorb_vu_code_mem(), p.pairs.data(), p.pairs.size() * sizeof(Pair));
  zorb_vu_micro_written(0, 0x4000);
  std::memcpy(zorb_vu_data_mem(), p.data.data(), 0x4000);

  if (slice == 0) {
    out.cycles = zorb_vu_execute(0, 1000000);
  } else {
    out.cycles = zorb_vu_execute(0, slice);
    for (int guard = 0; zorb_vu_running() && guard < 100000; ++guard) out.cycles += zorb_vu_continue(slice);
  }
  EXPECT_EQ(zorb_vu_running(), 0);
  const VUContext& vu = vu1Regs;
  const u8* regs = reinterpret_cast<const u8*>(&vu);
  out.registers.assign(regs, regs + offsetof(VUContext, pendingQ));
  out.mac = vu.macFlag;
  out.status = vu.statusFlag;
  out.clip = vu.clipFlag;
  out.data.assign(zorb_vu_data_mem(), zorb_vu_data_mem() + 0x4000);
  EXPECT_EQ(out.cycles, vu.cycle);
  return out;
}

TEST(InterpSliceInvariance, ManySlicesEqualOneLongRun) {
  int withPackets = 0;
  for (u32 seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const Program p = randomProgram(seed);
    const Outcome whole = run(p, 0);
    withPackets += !whole.packets.empty();
    for (u32 slice : {1u, 2u, 3u, 7u}) {
      SCOPED_TRACE(slice);
      const Outcome sliced = run(p, slice);
      EXPECT_EQ(sliced.cycles, whole.cycles);
      EXPECT_EQ(sliced.registers, whole.registers);
      EXPECT_EQ(sliced.mac, whole.mac);
      EXPECT_EQ(sliced.status, whole.status);
      EXPECT_EQ(sliced.clip, whole.clip);
      EXPECT_EQ(sliced.data, whole.data);
      EXPECT_EQ(sliced.packets, whole.packets);
    }
  }
  // The programs exercise the XGKICK path, not only arithmetic.
  EXPECT_GT(withPackets, 10);
}

}  // namespace
