// Random straight-line micro programs on both units, run through the
// library's exports by the recompiler and by the interpreter: they must end
// in the same state. Each program also runs in small budget slices, which
// must end exactly as one long run. The programs use the upper FMAC forms,
// the integer and move instructions, I-bit immediates, E-bit ends, T-bit
// stops (taken or not), on VU0 M-bit stops, loads and stores, and on VU1
// XGKICK: data memory and the GS packet stream are compared too.
//
// Left out by construction (each has its reason in the recompiler's design):
//  - the MADD/MSUB families and OPMSUB: the interpreter fuses the
//    multiply-add, the recompiler rounds the product first (last-bit
//    differences);
//  - OPMULA: the recompiler writes and flags the lanes of its mask, the
//    interpreter x, y and z (its MAC flag also differs in lane w);
//  - programs whose interpreted run sets an overflow or underflow flag: the
//    recompiler derives no overflow or underflow flags;
//  - integer results reused as floats: the loads write VF28-VF29, FTOI and
//    MFIR VF30-VF31, which no instruction reads (and no upper instruction
//    writes a load's register in the same pair: the interpreter then drops
//    the load with its address update, the recompiler keeps the update);
//  - ILW/ILWR with other than one lane, LQD/SQD with VI0 as the base;
//  - XGKICK of a chain that cannot be measured (16 KB or more, or one that
//    never ends): the interpreter leaves VPU_STAT's XGKICK bit set, which
//    generated code never touches. Kicks (timed or untimed, VU1) read only
//    the chains the test places, valid and ending, one of them across the
//    end of data memory, and a program that kicks stores nothing;
//  - on VU1, the current zero/sign bits of the status flag and the MAC flag
//    at the program's end: the end of a VU1 program keeps the instances that
//    later flag reads need, not the last values (VU0's flags, which the host
//    reads back, are compared whole).
//
// ZORVU_RANDOM_PROGRAMS (default 2000 per unit) and ZORVU_RANDOM_SEED
// select a longer run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "external/zorvu/shim/zorbridge.h"
#include "tests/vu/vu_test_encoder.h"
#include "vu/vu_context.h"

namespace {

using u32 = std::uint32_t;

constexpr u32 kNopLower = 0x8000033C;
constexpr u32 kNopUpper = 0x000002FF;
constexpr u32 kStatusOverUnder = 0x00C | 0x300;  // O, U and their sticky bits

constexpr u32 kKickVi = 15;  // the VI register that XGKICK reads

struct Generator {
  std::mt19937 rng;
  bool vu0;
  // Quadword addresses of the GS packet chains placed in data memory; a
  // program that kicks stores nothing, so the chains stay as placed.
  std::vector<u32> chains;

  u32 pick(u32 n) { return std::uniform_int_distribution<u32>(0, n - 1)(rng); }
  bool chance(u32 percent) { return pick(100) < percent; }

  // A float of magnitude 2^-4 .. 2^4, sometimes zero, sometimes a repeat.
  u32 value() {
    if (chance(8)) return chance(50) ? 0u : 0x80000000u;
    if (chance(10)) return 0x3F800000u;
    const u32 exponent = 123 + pick(9);
    return (pick(2) << 31) | (exponent << 23) | (rng() & 0x7FFFFF);
  }

  u32 dest() { return 1 + pick(15); }
  u32 srcVf() { return pick(28); }
  u32 dstVf() { return 1 + pick(27); }
  u32 intVf() { return 30 + pick(2); }
  u32 loadVf() { return 28 + pick(2); }

  u32 upper() {
    static const u32 kOps[] = {0,  1,  2,  3,  4,  5,  6,  7,  16, 17, 18, 19, 20, 21, 22,
                               23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 36, 38, 40, 42,
                               43, 44, 47};
    // Rows of the second-level table that are not multiply-adds: {row, group}.
    static const u32 kAccOps[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2},
                                     {1, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {5, 1},
                                     {5, 2}, {5, 3}, {6, 0}, {6, 1}, {6, 2}, {6, 3}, {7, 0},
                                     {7, 1}, {7, 2}, {7, 3}, {8, 0}, {8, 2}, {9, 0}, {9, 2},
                                     {10, 0}, {10, 2}, {11, 0}, {11, 3}};
    if (chance(60)) {
      const u32 op = kOps[pick(sizeof kOps / sizeof kOps[0])];
      return enc::upper(op, dest(), dstVf(), srcVf(), srcVf());
    }
    const auto& row = kAccOps[pick(sizeof kAccOps / sizeof kAccOps[0])];
    u32 d = dest();
    u32 fs = srcVf();
    u32 ft = srcVf();
    if (row[0] == 5) ft = intVf();                  // FTOI writes ft
    if (row[0] == 4) ft = dstVf();                  // ITOF
    if (row[0] == 7 && row[1] == 3) d = enc::XYZ;  // CLIP
    if (row[0] == 7 && row[1] == 1) ft = dstVf();   // ABS writes ft
    return enc::upperGroup(row[1], row[0], d, fs, ft);
  }

  // A load or store. Single-lane masks for ILW/ILWR, no VI0 base for the
  // pre-decrementing forms, loads into VF28-VF31 only (memory holds any bit
  // pattern).
  u32 memory(u32 is, u32 it) {
    static const u32 kSingle[] = {enc::X, enc::Y, enc::Z, enc::W};
    const u32 lane = kSingle[pick(4)];
    const u32 base = 1 + pick(15);
    switch (pick(10)) {
      case 0: return enc::LQ(dest(), loadVf(), is, pick(0x800));
      case 1: if (!chains.empty()) return enc::LQ(dest(), loadVf(), is, pick(0x800));
              return enc::SQ(dest(), srcVf(), it, pick(0x800));
      case 2: return enc::ILW(lane, it, is, pick(0x800));
      case 3: if (!chains.empty()) return enc::ILW(lane, it, is, pick(0x800));
              return enc::lower(0x05, dest(), it, is, pick(0x800));          // ISW
      case 4: return enc::lowerGroup(0, 13, dest(), loadVf(), is);           // LQI
      case 5: if (!chains.empty()) return enc::lowerGroup(0, 13, dest(), loadVf(), is);
              return enc::lowerGroup(1, 13, dest(), it, srcVf());            // SQI
      case 6: return enc::lowerGroup(2, 13, dest(), loadVf(), base);         // LQD
      case 7: if (!chains.empty()) return enc::lowerGroup(2, 13, dest(), loadVf(), base);
              return enc::lowerGroup(3, 13, dest(), base, srcVf());          // SQD
      case 8: return enc::lowerGroup(2, 15, lane, it, is);                   // ILWR
      default: if (!chains.empty()) return enc::lowerGroup(2, 15, lane, it, is);
               return enc::lowerGroup(3, 15, dest(), it, is);                // ISWR
    }
  }

  // Writes a GS packet chain of one to three IMAGE tags (0-6 data quadwords
  // each, the last with the end-of-packet bit) at quadword q of VU1 data
  // memory, wrapping at its end; returns the quadword after it.
  u32 putChain(std::vector<uint8_t>& data, u32 q) {
    const u32 tags = 1 + pick(3);
    for (u32 t = 0; t < tags; ++t) {
      const u32 nloop = pick(7);
      const unsigned long long lo = nloop | (t + 1 == tags ? 1ull << 15 : 0) | 2ull << 58;
      std::memcpy(&data[(q & 0x3FF) * 16], &lo, 8);
      std::memset(&data[(q & 0x3FF) * 16 + 8], 0, 8);
      q += 1 + nloop;  // the data quadwords keep their random contents
    }
    return q;
  }

  // VU1 only, in some programs: two chains, one of them across the end of
  // data memory (at most 21 quadwords each, so they never overlap).
  void placeChains(std::vector<uint8_t>& data) {
    chains.clear();
    if (vu0 || !chance(35)) return;
    chains.push_back(0x3F0 + pick(16));
    putChain(data, chains.back());
    chains.push_back(0x20 + pick(0x3A0));
    putChain(data, chains.back());
  }

  // XGKICK of one of the chains: VI15 gets the chain's address (the upper
  // bits, which XGKICK ignores, random) in the pair before the kick.
  void addKick(std::vector<enc::Pair>& pairs, u32 at) {
    const u32 address = chains[pick(static_cast<u32>(chains.size()))] | pick(32) << 10;
    pairs[at].lower = enc::IADDIU(kKickVi, 0, address & 0x7FFF);
    pairs[at].upper &= ~enc::kI;
    pairs[at + 1].lower = enc::XGKICK(kKickVi);
    pairs[at + 1].upper &= ~enc::kI;
  }

  u32 lower() {
    const u32 id = pick(16), is = pick(16), it = pick(16);
    if (chance(20)) return memory(is, it);
    switch (pick(12)) {
      case 0: return enc::lowerFunct(48, 0, it, is, id);  // IADD
      case 1: return enc::lowerFunct(49, 0, it, is, id);  // ISUB
      case 2: return enc::lowerFunct(52, 0, it, is, id);  // IAND
      case 3: return enc::lowerFunct(53, 0, it, is, id);  // IOR
      case 4: return enc::IADDI(it, is, pick(32));
      case 5: return enc::IADDIU(it, is, pick(0x8000));
      case 6: return enc::lower(0x09, pick(16), it, is, pick(0x800));  // ISUBIU
      case 7: return enc::MOVE(dest(), dstVf(), srcVf());
      case 8: return enc::lowerGroup(1, 12, dest(), dstVf(), srcVf());  // MR32
      case 9: return enc::lowerGroup(0, 15, pick(4), it, srcVf());      // MTIR: it = VF[fs]fsf
      case 10: return enc::lowerGroup(1, 15, dest(), intVf(), is);      // MFIR
      default: return kNopLower;
    }
  }

  // body pairs, the E bit on the last of them, then its delay slot.
  std::vector<enc::Pair> program() {
    const u32 body = 1 + pick(24);
    std::vector<enc::Pair> pairs;
    for (u32 k = 0; k <= body; ++k) {
      enc::Pair p{lower(), upper()};
      if (chance(12)) {
        p.upper |= enc::kI;
        p.lower = value();
      }
      if (chance(4)) p.upper |= enc::kT;
      if (vu0 && k + 1 < body && chance(6)) p.upper |= enc::kM;
      if (k + 1 == body) p.upper |= enc::kE;
      pairs.push_back(p);
    }
    // Kicks anywhere, the E-bit pair and its delay slot included.
    for (u32 kicks = chains.empty() ? 0 : 1 + pick(3); kicks > 0; --kicks) {
      addKick(pairs, pick(body));
    }
    return pairs;
  }
};

struct Start {
  std::vector<uint8_t> data;  // the unit's data memory
  u32 vf[32][4];
  u16 vi[16];
  u32 acc[4];
  u32 i, q, clip;
  u32 fbrst;
  zorb_vu_config config;
};

struct End {
  std::vector<uint8_t> data;
  std::vector<uint8_t> gs;  // the GS packet bytes, in delivery order
  u32 vf[32][4];
  u32 vi[16];
  u32 acc[4];
  u32 status, mac, clip, i, q, p, tpc, stat;
  bool operator==(const End&) const = default;
};

std::string describe(const End& e) {
  std::string s;
  char line[200];
  for (int r = 0; r < 32; ++r) {
    std::snprintf(line, sizeof line, "VF%d %08x %08x %08x %08x\n", r, e.vf[r][0], e.vf[r][1],
                  e.vf[r][2], e.vf[r][3]);
    s += line;
  }
  for (int r = 0; r < 16; ++r) {
    std::snprintf(line, sizeof line, "VI%d %04x ", r, e.vi[r]);
    s += line;
  }
  std::snprintf(line, sizeof line,
                "\nACC %08x %08x %08x %08x status %x mac %x clip %x I %08x Q %08x P %08x TPC %x "
                "stat %x\n",
                e.acc[0], e.acc[1], e.acc[2], e.acc[3], e.status, e.mac, e.clip, e.i, e.q, e.p,
                e.tpc, e.stat);
  return s + line;
}

// The lines of two descriptions that differ.
std::string differences(const End& a, const End& b) {
  const std::string x = describe(a), y = describe(b);
  std::string out;
  size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    const size_t ei = x.find('\n', i), ej = y.find('\n', j);
    const std::string lx = x.substr(i, ei - i), ly = y.substr(j, ej - j);
    if (lx != ly) out += "  " + lx + "\n  " + ly + "\n";
    i = ei + 1;
    j = ej + 1;
  }
  return out;
}

// Where data memory and the GS packet streams of two ends differ.
std::string memoryDifferences(const End& a, const End& b) {
  std::string out;
  char line[160];
  for (size_t k = 0; k + 16 <= a.data.size() && k + 16 <= b.data.size(); k += 16) {
    if (std::memcmp(&a.data[k], &b.data[k], 16) == 0) continue;
    std::snprintf(line, sizeof line, "  data memory first differs at %zx\n", k);
    out += line;
    break;
  }
  if (a.gs != b.gs) {
    size_t k = 0;
    while (k < a.gs.size() && k < b.gs.size() && a.gs[k] == b.gs[k]) ++k;
    std::snprintf(line, sizeof line, "  GS streams of %zu and %zu bytes first differ at %zu\n",
                  a.gs.size(), b.gs.size(), k);
    out += line;
  }
  return out;
}

std::vector<uint8_t> gsStream;

void captureGs(void*, const uint8_t* data, uint32_t size, uint32_t) {
  gsStream.insert(gsStream.end(), data, data + size);
}

std::string listing(const std::vector<enc::Pair>& pairs) {
  std::string s;
  char line[64];
  for (const enc::Pair& p : pairs) {
    std::snprintf(line, sizeof line, "%08x %08x\n", p.upper, p.lower);
    s += line;
  }
  return s;
}

void load(uint8_t* micro, u32 start, const std::vector<enc::Pair>& pairs) {
  for (size_t k = 0; k < pairs.size(); ++k) {
    std::memcpy(micro + start + 8 * k, &pairs[k].lower, 4);
    std::memcpy(micro + start + 8 * k + 4, &pairs[k].upper, 4);
  }
  // What follows runs only when an end went wrong: it ends the run quickly.
  const enc::Pair stop[2] = {{kNopLower, kNopUpper | enc::kE}, {kNopLower, kNopUpper}};
  for (size_t k = 0; k < 2; ++k) {
    std::memcpy(micro + start + 8 * (pairs.size() + k), &stop[k].lower, 4);
    std::memcpy(micro + start + 8 * (pairs.size() + k) + 4, &stop[k].upper, 4);
  }
}

void init(const zorb_vu_config& config) {
  char text[160];
  ASSERT_EQ(zorb_vu_init(&config, text, sizeof text), 1) << text;
}

// VU0 through zorb_vu0_call with one long budget, which runs on through
// M-bit stops.
End runVu0(const Start& s, const std::vector<enc::Pair>& pairs, u32 start, u32* cycles) {
  load(zorb_vu0_code_mem(), start, pairs);
  zorb_vu0_micro_written(0, 0x1000);
  std::memcpy(zorb_vu0_data_mem(), s.data.data(), 0x1000);
  // VU0 reaches VU1's registers through its data window: every run starts
  // from the same ones.
  static const VUContext vu1Start = vu1Regs;
  vu1Regs = vu1Start;
  float vf[32][4];
  std::memcpy(vf, s.vf, sizeof vf);
  uint16_t vi[16];
  std::memcpy(vi, s.vi, sizeof vi);
  float acc[4];
  std::memcpy(acc, s.acc, sizeof acc);
  uint16_t status = 0;
  uint32_t mac = 0, clip = s.clip, clipOut = 0, i = s.i, q = s.q, r[4] = {0x3F800000};
  const zorb_vu0_regs regs{vf, vi, acc, &status, &mac, &clip, &clipOut, r, &i, &q};
  u32 pc = 0;
  u32 stat = 0;
  const u64 before = vu0Regs.cycle;
  zorb_vu0_call(&regs, start, 100000, s.fbrst, &pc, &stat);
  *cycles = static_cast<u32>(vu0Regs.cycle - before);
  End e{};
  e.data.assign(zorb_vu0_data_mem(), zorb_vu0_data_mem() + 0x1000);
  std::memcpy(e.vf, vf, sizeof vf);
  for (int k = 0; k < 16; ++k) e.vi[k] = vi[k];
  std::memcpy(e.acc, acc, sizeof acc);
  e.status = status;
  e.mac = mac;
  e.clip = clip;
  e.i = i;
  e.q = q;
  e.tpc = pc;
  e.stat = stat;
  return e;
}

End runVu1(const Start& s, const std::vector<enc::Pair>& pairs, u32 start, u32 slice,
           std::mt19937& rng, u32* cycles) {
  load(zorb_vu_code_mem(), start, pairs);
  zorb_vu_micro_written(0, 0x4000);
  std::memcpy(zorb_vu_data_mem(), s.data.data(), 0x4000);
  gsStream.clear();
  VUContext& vu = vu1Regs;
  for (int r = 1; r < 32; ++r) std::memcpy(vu.VF[r].UL, s.vf[r], 16);
  for (int r = 1; r < 16; ++r) vu.VI[r].UL = s.vi[r];
  std::memcpy(vu.ACC.UL, s.acc, 16);
  vu.VI[REG_I].UL = s.i;
  vu.VI[REG_Q].UL = s.q;
  vu.recPendingQ = s.q;
  vu.VI[REG_STATUS_FLAG].UL = 0;
  vu.VI[REG_MAC_FLAG].UL = 0;
  vu.VI[REG_CLIP_FLAG].UL = s.clip;
  vu.statusFlag = 0;
  vu.macFlag = 0;
  vu.clipFlag = s.clip;
  for (int n = 0; n < 4; ++n) {
    vu.microStatusFlags[n] = 0;
    vu.microMacFlags[n] = 0;
    vu.microClipFlags[n] = s.clip;
  }
  zorb_vu_set_fbrst(s.fbrst);
  *cycles = zorb_vu_execute(start, slice ? 1 + rng() % slice : 100000);
  for (int calls = 0; calls < 400 && zorb_vu_running(); ++calls) {
    *cycles += zorb_vu_continue(slice ? 1 + rng() % slice : 100000);
  }
  End e{};
  e.data.assign(zorb_vu_data_mem(), zorb_vu_data_mem() + 0x4000);
  e.gs = gsStream;
  for (int r = 0; r < 32; ++r) std::memcpy(e.vf[r], vu.VF[r].UL, 16);
  for (int r = 0; r < 16; ++r) e.vi[r] = vu.VI[r].UL & 0xFFFF;
  std::memcpy(e.acc, vu.ACC.UL, 16);
  e.status = vu.VI[REG_STATUS_FLAG].UL;
  e.mac = vu.VI[REG_MAC_FLAG].UL;
  e.clip = vu.VI[REG_CLIP_FLAG].UL;
  e.i = vu.VI[REG_I].UL;
  e.q = vu.VI[REG_Q].UL;
  e.p = vu.VI[REG_P].UL;
  e.tpc = vu.VI[REG_TPC].UL;
  e.stat = zorb_vu_vpu_stat();
  return e;
}

u32 envNumber(const char* name, u32 fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<u32>(std::strtoul(text, nullptr, 0)) : fallback;
}

void runUnit(int unit) {
  const u32 programs = envNumber("ZORVU_RANDOM_PROGRAMS", 2000);
  const u32 seed = envNumber("ZORVU_RANDOM_SEED", 24) + static_cast<u32>(unit);
  Generator gen{std::mt19937(seed), unit == 0};
  u32 compared = 0, skipped = 0;
  unsigned long long cyclesInterp = 0, cyclesRec = 0;
  for (u32 n = 0; n < programs && !::testing::Test::HasFailure(); ++n) {
    Start s{};
    s.data.resize(unit == 0 ? 0x1000 : 0x4000);
    // Random words, half of them floats of the programs' range.
    for (size_t k = 0; k + 4 <= s.data.size(); k += 4) {
      const u32 v = (k & 4) ? gen.value() : static_cast<u32>(gen.rng());
      std::memcpy(&s.data[k], &v, 4);
    }
    for (int r = 1; r < 28; ++r)
      for (int k = 0; k < 4; ++k) s.vf[r][k] = gen.value();
    for (int r = 28; r < 32; ++r)
      for (int k = 0; k < 4; ++k) s.vf[r][k] = gen.rng();
    for (int r = 1; r < 16; ++r) s.vi[r] = static_cast<u16>(gen.rng());
    for (int k = 0; k < 4; ++k) s.acc[k] = gen.value();
    s.i = gen.value();
    s.q = gen.value();
    s.clip = gen.rng() & 0xFFFFFF;
    s.fbrst = gen.chance(50) ? (unit == 0 ? kFbrstVu0TEnable : kFbrstVu1TEnable) : 0;
    gen.placeChains(s.data);
    const std::vector<enc::Pair> pairs = gen.program();
    const u32 start = 8 * gen.pick(unit == 0 ? 0x1000 / 8 - 32 : 0x4000 / 8 - 32);
    zorb_vu_config config{};
    const int32_t clampMode = static_cast<int32_t>(gen.pick(4));
    config.vu0_clamp_mode = config.vu1_clamp_mode = clampMode;
    config.runtime_i_register = static_cast<uint8_t>(gen.pick(2));
    config.xgkick_timed = static_cast<uint8_t>(gen.pick(2));
    config.gs_packet = captureGs;

    u32 cycles = 0;
    std::mt19937 sliceRng;
    const auto run = [&](bool recompiled, u32 slice) {
      sliceRng.seed(n);  // the same budgets for every run of the program
      zorb_vu_config c = config;
      c.vu0_recompiler = c.vu1_recompiler = recompiled ? 1 : 0;
      init(c);
      return unit == 0 ? runVu0(s, pairs, start, &cycles)
                       : runVu1(s, pairs, start, slice, sliceRng, &cycles);
    };
    if (std::getenv("ZORVU_RANDOM_ONLY") && n != envNumber("ZORVU_RANDOM_ONLY", 0)) continue;
    End interpreted = run(false, 0);
    if (interpreted.status & kStatusOverUnder) {
      ++skipped;
      continue;
    }
    cyclesInterp += cycles;
    End recompiled = run(true, 0);
    cyclesRec += cycles;
    // VU1 runs in slices through zorb_vu_continue. (A VU0 call made while
    // VU0 still runs finishes that program and then starts another at TPC,
    // so VU0 has no plain continuation to slice with.)
    End sliced = unit == 1 ? run(true, 7) : recompiled;
    End slicedReference = recompiled;
    if (unit == 1) {
      // Sticky zero and sign bits and the clip flag are compared on VU1.
      for (End* e : {&interpreted, &recompiled, &sliced, &slicedReference}) {
        e->status &= 0xC0;
        e->mac = 0;
      }
    }
    ++compared;
    ASSERT_EQ(recompiled, interpreted)
        << "program " << n << " clamp " << clampMode << " I option "
        << int(config.runtime_i_register) << " timed kicks " << int(config.xgkick_timed) << " fbrst " << s.fbrst << " start " << std::hex
        << start << "\n" << listing(pairs) << "recompiled, then interpreted:\n"
        << differences(recompiled, interpreted) << memoryDifferences(recompiled, interpreted);
    ASSERT_EQ(sliced, slicedReference)
        << "program " << n << "\n" << listing(pairs) << "sliced, then in one run:\n"
        << differences(sliced, slicedReference) << memoryDifferences(sliced, slicedReference);
  }
  std::printf("VU%d: %u programs compared, %u left out (overflow or underflow); cycles: "
              "interpreter %llu, recompiler %llu\n",
              unit, compared, skipped, cyclesInterp, cyclesRec);
  EXPECT_GT(compared, programs * 3 / 4);
  zorb_vu_config back{};
  init(back);
}

// A taken T stop ends the program with exactly the kicks issued before it
// delivered: one that becomes due at the stop pair itself, and none that
// later pairs of the block would issue (the block's final pipeline state
// holds those). Untimed kicks, compared with the interpreter's stream.
TEST(RandomPrograms, TStopsDeliverTheKicksIssuedBeforeThemOnce) {
  constexpr u32 kNop = kNopLower;
  const u32 setA = enc::IADDIU(kKickVi, 0, 0x100), setB = enc::IADDIU(kKickVi, 0, 0x300);
  const u32 kick = enc::XGKICK(kKickVi);
  const struct {
    const char* name;
    std::vector<enc::Pair> pairs;
  } kCases[] = {
      {"kick due at the stop pair",
       {{setA, kNopUpper}, {kick, kNopUpper}, {kNop, kNopUpper | enc::kT},
        {kNop, kNopUpper | enc::kE}, {kNop, kNopUpper}}},
      {"a later kick in the block",
       {{setA, kNopUpper}, {kick, kNopUpper}, {kNop, kNopUpper}, {kNop, kNopUpper | enc::kT},
        {setB, kNopUpper | enc::kE}, {kick, kNopUpper}}},
      {"the kick in the stop pair",
       {{setA, kNopUpper}, {kick, kNopUpper | enc::kT}, {setB, kNopUpper},
        {kick, kNopUpper | enc::kE}, {kNop, kNopUpper}}},
  };
  Generator gen{std::mt19937(5), false};
  Start s{};
  s.data.assign(0x4000, 0);
  for (size_t k = 0; k < s.data.size(); ++k) s.data[k] = static_cast<uint8_t>(k * 7 + 1);
  const u32 endA = gen.putChain(s.data, 0x100);
  gen.putChain(s.data, 0x300);
  s.fbrst = kFbrstVu1TEnable;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mt19937 none;
    u32 cycles = 0;
    zorb_vu_config config{};
    config.gs_packet = captureGs;
    init(config);
    const End interpreted = runVu1(s, c.pairs, 0x800, 0, none, &cycles);
    config.vu1_recompiler = 1;
    init(config);
    const End recompiled = runVu1(s, c.pairs, 0x800, 0, none, &cycles);
    EXPECT_EQ(interpreted.gs.size(), (endA - 0x100) * 16) << "only the first chain";
    EXPECT_EQ(recompiled.gs, interpreted.gs);
    EXPECT_EQ(recompiled.tpc, interpreted.tpc);
  }
  zorb_vu_config back{};
  init(back);
}

TEST(RandomPrograms, Vu0RecompiledEndsAsInterpreted) { runUnit(0); }
TEST(RandomPrograms, Vu1RecompiledEndsAsInterpreted) { runUnit(1); }

}  // namespace
