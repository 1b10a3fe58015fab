#include "tests/vu/microvu/random_program.h"

#include <cstdio>
#include <cstdlib>
#include <bit>
#include <cstring>

#include "common/emitter_use_avx.h"
#include "vu/cpu_probe.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/state_memo.h"
#include "vu/vu_context.h"
#include "vu/vu_providers.h"

namespace vurandom {

namespace {

constexpr u32 kStatusOverUnder = 0x00C | 0x300;  // O, U and their sticky bits

u32 dest(Generator& g) { return 1 + g.pick(15); }
u32 srcVf(Generator& g) { return g.pick(28); }
u32 dstVf(Generator& g) { return 1 + g.pick(23); }
u32 intVf(Generator& g) { return 30 + g.pick(2); }
u32 loadVf(Generator& g) { return 28 + g.pick(2); }

}  // namespace

// ---------------------------------------------------------------------------
// The generator.

u32 Generator::value() {
  if (chance(8)) return chance(50) ? 0u : 0x80000000u;
  if (chance(10)) return 0x3F800000u;
  const u32 exponent = 123 + pick(9);
  return (pick(2) << 31) | (exponent << 23) | (word() & 0x7FFFFF);
}

u32 Generator::upper() {
  static const u32 kOps[] = {0,  1,  2,  3,  4,  5,  6,  7,  16, 17, 18, 19, 20, 21, 22,
                             23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 36, 38, 40, 42,
                             43, 44, 47};
  // Rows of the second-level table that are not multiply-adds: {row, group}.
  static const u32 kAccOps[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2},
                                   {1, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {5, 1},
                                   {5, 2}, {5, 3}, {6, 0}, {6, 1}, {6, 2}, {6, 3}, {7, 0},
                                   {7, 1}, {7, 2}, {7, 3}, {8, 0}, {8, 2}, {9, 0}, {9, 2},
                                   {10, 0}, {10, 2}, {11, 0}, {11, 3}};
  // The status-free forms: MAX and MINI (all operand forms), ITOF, FTOI,
  // ABS, CLIP and NOP.
  static const u32 kFreeOps[] = {16, 17, 18, 19, 20, 21, 22, 23, 29, 31, 43, 47};
  static const u32 kFreeAccOps[][2] = {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {5, 1},
                                       {5, 2}, {5, 3}, {7, 1}, {7, 3}, {11, 3}};
  if (statusFree) {
    if (chance(50)) {
      const u32 op = kFreeOps[pick(sizeof kFreeOps / sizeof kFreeOps[0])];
      return enc::upper(op, dest(*this), dstVf(*this), srcVf(*this), srcVf(*this));
    }
    const auto& row = kFreeAccOps[pick(sizeof kFreeAccOps / sizeof kFreeAccOps[0])];
    return accForm(row[0], row[1]);
  }
  if (chance(60)) {
    const u32 op = kOps[pick(sizeof kOps / sizeof kOps[0])];
    return enc::upper(op, dest(*this), dstVf(*this), srcVf(*this), srcVf(*this));
  }
  const auto& row = kAccOps[pick(sizeof kAccOps / sizeof kAccOps[0])];
  return accForm(row[0], row[1]);
}

// A form of the second-level table by its row and group.
u32 Generator::accForm(u32 row, u32 group) {
  u32 d = dest(*this);
  u32 fs = srcVf(*this);
  u32 ft = srcVf(*this);
  if (row == 5) ft = intVf(*this);               // FTOI writes ft
  if (row == 4) ft = dstVf(*this);               // ITOF
  if (row == 7 && group == 3) d = enc::XYZ;      // CLIP
  if (row == 7 && group == 1) ft = dstVf(*this); // ABS writes ft
  return enc::upperGroup(group, row, d, fs, ft);
}

// A load or store. Single-lane masks for ILW/ILWR, no VI0 base for the
// pre-decrementing forms, loads into VF28-VF31 only (memory holds any bit
// pattern); a program that kicks gets the load of the same form instead of
// a store.
u32 Generator::memory(u32 is, u32 it) {
  static const u32 kSingle[] = {enc::X, enc::Y, enc::Z, enc::W};
  const u32 lane = kSingle[pick(4)];
  const u32 base = 1 + pick(15);
  const bool loadsOnly = !chains.empty();
  // In a program with the divide unit or the EFU the integer loads become
  // quadword loads: their results stall every reader in generated code and
  // only branches in the interpreter, and Q and P show that timing.
  const u32 form = pick(10);
  if (divideUnits && (form == 2 || form == 8 || (loadsOnly && (form == 3 || form == 9)))) {
    return enc::LQ(dest(*this), loadVf(*this), is, pick(0x800));
  }
  switch (form) {
    case 0: return enc::LQ(dest(*this), loadVf(*this), is, pick(0x800));
    case 1:
      if (loadsOnly) return enc::LQ(dest(*this), loadVf(*this), is, pick(0x800));
      return enc::SQ(dest(*this), srcVf(*this), it, pick(0x800));
    case 2: return enc::ILW(lane, it, is, pick(0x800));
    case 3:
      if (loadsOnly) return enc::ILW(lane, it, is, pick(0x800));
      return enc::lower(0x05, dest(*this), it, is, pick(0x800));  // ISW
    case 4: return enc::lowerGroup(0, 13, dest(*this), loadVf(*this), is);  // LQI
    case 5:
      if (loadsOnly) return enc::lowerGroup(0, 13, dest(*this), loadVf(*this), is);
      return enc::lowerGroup(1, 13, dest(*this), it, srcVf(*this));  // SQI
    case 6: return enc::lowerGroup(2, 13, dest(*this), loadVf(*this), base);  // LQD
    case 7:
      if (loadsOnly) return enc::lowerGroup(2, 13, dest(*this), loadVf(*this), base);
      return enc::lowerGroup(3, 13, dest(*this), base, srcVf(*this));  // SQD
    case 8: return enc::lowerGroup(2, 15, lane, it, is);  // ILWR
    default:
      if (loadsOnly) return enc::lowerGroup(2, 15, lane, it, is);
      return enc::lowerGroup(3, 15, dest(*this), it, is);  // ISWR
  }
}

// The divide unit and (VU1) the elementary functions, on the operand
// registers that nothing writes (VF24-VF27, filled by fillStart), in the
// domains where the engines agree; WAITQ, WAITP and MFP with them.
u32 Generator::divide() {
  const u32 fsf = pick(4), ftf = pick(4);
  if (vu0 || chance(50)) {
    divides = true;
    switch (pick(5)) {
      case 0: return enc::lowerGroup(0, 14, ftf << 2 | fsf, kDivisorVf, kDividendVf);  // DIV
      case 1: return enc::lowerGroup(1, 14, ftf << 2, kDivisorVf, 0);                // SQRT
      case 2: return enc::lowerGroup(2, 14, ftf << 2 | fsf, kDivisorVf, kDividendVf);  // RSQRT
      case 3: return enc::lowerGroup(3, 14, 0, 0, 0);                                // WAITQ
      default: return enc::lowerGroup(0, 14, ftf << 2 | fsf, kDivisorVf, kDividendVf);
    }
  }
  switch (pick(10)) {
    case 0: return enc::lowerGroup(0, 28, enc::XYZ, 0, kIntegerVf);   // ESADD
    case 1: return enc::lowerGroup(1, 28, enc::XYZ, 0, kIntegerVf);   // ERSADD
    case 2: return enc::lowerGroup(2, 28, enc::XYZ, 0, kIntegerVf);   // ELENG
    case 3: return enc::lowerGroup(3, 28, enc::XYZ, 0, kIntegerVf);   // ERLENG
    case 4: return enc::lowerGroup(2, 29, enc::XYZW, 0, kIntegerVf);  // ESUM
    case 5: return enc::lowerGroup(0, 30, fsf, 0, kPositiveVf);       // ESQRT
    case 6: return enc::lowerGroup(1, 30, fsf, 0, kPositiveVf);       // ERSQRT
    case 7: return enc::lowerGroup(2, 30, fsf, 0, kDividendVf);       // ERCPR
    case 8: return enc::lowerGroup(3, 30, 0, 0, 0);                   // WAITP
    default: return enc::lowerGroup(0, 25, dest(*this), dstVf(*this), 0);  // MFP
  }
}

// A flag instruction: the status tests and FSSET with a 12-bit immediate,
// the MAC tests with VI[is], the clip tests and FCSET with 24 bits, FCGET.
u32 Generator::flag(u32 is, u32 it) {
  const u32 imm12 = pick(0x1000), imm24 = word() & 0xFFFFFF;
  const auto withImm12 = [&](u32 op7, u32 target) {
    return op7 << 25 | (imm12 >> 11) << 21 | target << 16 | (imm12 & 0x7FF);
  };
  switch (pick(12)) {
    case 0: return withImm12(0x16, it);  // FSAND
    case 1: return withImm12(0x14, it);  // FSEQ
    case 2: return withImm12(0x17, it);  // FSOR
    case 3: return withImm12(0x15, 0);   // FSSET
    case 4: return 0x1Au << 25 | it << 16 | is << 11;  // FMAND
    case 5: return 0x18u << 25 | it << 16 | is << 11;  // FMEQ
    case 6: return 0x1Bu << 25 | it << 16 | is << 11;  // FMOR
    case 7: return 0x12u << 25 | imm24;                // FCAND
    case 8: return 0x10u << 25 | imm24;                // FCEQ
    case 9: return 0x13u << 25 | imm24;                // FCOR
    case 10: return 0x11u << 25 | imm24;               // FCSET
    default: return 0x1Cu << 25 | it << 16;            // FCGET
  }
}

u32 Generator::lower() {
  const u32 id = pick(16), is = pick(16), it = pick(16);
  if (chance(20)) return memory(is, it);
  if (flagOps && chance(8)) return flag(is, it);
  if (divideUnits && chance(10)) return divide();
  switch (pick(12)) {
    case 0: return enc::lowerFunct(48, 0, it, is, id);  // IADD
    case 1: return enc::lowerFunct(49, 0, it, is, id);  // ISUB
    case 2: return enc::lowerFunct(52, 0, it, is, id);  // IAND
    case 3: return enc::lowerFunct(53, 0, it, is, id);  // IOR
    case 4: return enc::IADDI(it, is, pick(32));
    case 5: return enc::IADDIU(it, is, pick(0x8000));
    case 6: return enc::lower(0x09, pick(16), it, is, pick(0x800));  // ISUBIU
    case 7: return enc::MOVE(dest(*this), dstVf(*this), srcVf(*this));
    case 8: return enc::lowerGroup(1, 12, dest(*this), dstVf(*this), srcVf(*this));  // MR32
    case 9: return enc::lowerGroup(0, 15, pick(4), it, srcVf(*this));  // MTIR
    case 10: return enc::lowerGroup(1, 15, dest(*this), intVf(*this), is);  // MFIR
    default: return kNopLower;
  }
}

u32 Generator::putChain(std::vector<u8>& data, u32 q) {
  const u32 tags = 1 + pick(3);
  for (u32 t = 0; t < tags; ++t) {
    const u32 nloop = pick(7);
    const unsigned long long lo = nloop | (t + 1 == tags ? 1ull << 15 : 0) | 2ull << 58;
    std::memcpy(&data[(q & 0x3FF) * 16], &lo, 8);
    std::memset(&data[(q & 0x3FF) * 16 + 8], 0, 8);
    q += 1 + nloop;  // the data quadwords keep their contents
  }
  return q;
}

// VU1 only, in some programs: two chains, one of them across the end of
// data memory (at most 21 quadwords each, so they never overlap).
void Generator::placeChains(std::vector<u8>& data) {
  chains.clear();
  if (vu0 || !chance(35)) return;
  chains.push_back(0x3F0 + pick(16));
  putChain(data, chains.back());
  chains.push_back(0x20 + pick(0x3A0));
  putChain(data, chains.back());
}

// XGKICK of one of the chains: VI15 gets the chain's address (the upper
// bits, which XGKICK ignores, random) in the pair before the kick.
void Generator::addKick(std::vector<enc::Pair>& pairs, u32 at) {
  const u32 address = chains[pick(static_cast<u32>(chains.size()))] | pick(32) << 10;
  pairs[at].lower = enc::IADDIU(kKickVi, 0, address & 0x7FFF);
  pairs[at].upper &= ~enc::kI;
  pairs[at + 1].lower = enc::XGKICK(kKickVi);
  pairs[at + 1].upper &= ~enc::kI;
}

std::vector<enc::Pair> Generator::program() {
  divides = false;
  // A kick that finds an earlier one still sending makes the interpreter
  // flush it and count the flushed cycles, which moves Q and P there but not
  // in generated code: programs that kick leave the two units out.
  divideUnits = chains.empty() && chance(50);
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

namespace {

// The generator's bulk source in place of its choice source, for a scope.
class BulkScope {
 public:
  explicit BulkScope(Generator& g) : g_(g) {
    if (g_.bulk) std::swap(g_.word, g_.bulk);
  }
  ~BulkScope() {
    if (g_.bulk) std::swap(g_.word, g_.bulk);
  }
  BulkScope(const BulkScope&) = delete;
  BulkScope& operator=(const BulkScope&) = delete;

 private:
  Generator& g_;
};

// The start state's data memory and registers, from the bulk source.
void fillStart(Generator& gen, int unit, Start& s) {
  BulkScope bulk(gen);
  s.data.resize(unit == 0 ? 0x1000 : 0x4000);
  // Random words, half of them floats of the programs' range.
  for (size_t k = 0; k + 4 <= s.data.size(); k += 4) {
    const u32 v = (k & 4) ? gen.value() : gen.word();
    std::memcpy(&s.data[k], &v, 4);
  }
  for (int r = 1; r < 28; ++r)
    for (int k = 0; k < 4; ++k) s.vf[r][k] = gen.value();
  for (int r = 28; r < 32; ++r)
    for (int k = 0; k < 4; ++k) s.vf[r][k] = gen.word();
  // The divide and EFU operands: non-zero integers below 128 in magnitude
  // (every square and sum exact), positive values, non-zero dividends, and
  // divisors and radicands without a negative zero.
  for (int k = 0; k < 4; ++k) {
    const int magnitude = 1 + static_cast<int>(gen.pick(127));
    s.vf[kIntegerVf][k] = std::bit_cast<u32>(static_cast<float>(gen.chance(50) ? -magnitude : magnitude));
    s.vf[kPositiveVf][k] = gen.value() & 0x7FFFFFFF;
    if (s.vf[kPositiveVf][k] == 0) s.vf[kPositiveVf][k] = 0x40000000;
    s.vf[kDividendVf][k] = gen.value();
    if ((s.vf[kDividendVf][k] & 0x7FFFFFFF) == 0) s.vf[kDividendVf][k] = 0xBF800000;
    s.vf[kDivisorVf][k] = gen.value();
    if (s.vf[kDivisorVf][k] == 0x80000000) s.vf[kDivisorVf][k] = 0;
  }
  for (int r = 1; r < 16; ++r) s.vi[r] = static_cast<u16>(gen.word());
  for (int k = 0; k < 4; ++k) s.acc[k] = gen.value();
  s.i = gen.value();
  s.q = gen.value();
  s.p = gen.value();
  s.clip = gen.word() & 0xFFFFFF;
}

}  // namespace

Case makeCase(Generator& gen, int unit, bool campaign) {
  Case c{};
  c.unit = unit;
  Start& s = c.start;
  fillStart(gen, unit, s);
  s.fbrst = gen.chance(50) ? (unit == 0 ? kFbrstVu0TEnable : kFbrstVu1TEnable) : 0;
  gen.placeChains(s.data);
  // A configuration change or a change of encoding empties the recompilers'
  // caches: the campaign keeps its settings for stretches of programs, so
  // that programs pile up in the cache and reach its limit.
  if (!campaign || gen.stretch == 0) {
    gen.settings.vu0_clamp_mode = gen.settings.vu1_clamp_mode =
        static_cast<int32_t>(gen.pick(4));
    gen.settings.runtime_i_register = static_cast<uint8_t>(gen.pick(2));
    gen.settings.xgkick_timed = static_cast<uint8_t>(gen.pick(2));
    // The flag-update option leaves out the status updates that no flag
    // instruction reads, by design: the status the host reads at the end
    // then lacks them. Under the option the programs write no status.
    gen.settings.flag_shortcut = campaign && gen.chance(30) ? 1 : 0;
    gen.legacySse = campaign && gen.chance(50);
    gen.stretch = campaign ? 1 + gen.pick(40) : 0;
  }
  if (gen.stretch != 0) --gen.stretch;
  gen.statusFree = gen.settings.flag_shortcut != 0;
  c.pairs = gen.program();
  // The interpreter's divisions set only the current I and D bits, generated
  // code the sticky IS and DS bits as well: a VU0 program that divides
  // starts with both sticky bits set.
  s.status = unit == 0 && gen.divides ? 0xC00 : 0;
  c.address = 8 * gen.pick(unit == 0 ? 0x1000 / 8 - 32 : 0x4000 / 8 - 32);
  c.config = gen.settings;
  c.config.gs_packet = captureGs;
  c.sliceSeed = gen.word();
  if (campaign) {
    c.campaign.legacySse = gen.legacySse;
    c.campaign.memo = gen.chance(50);
    c.campaign.cacheRestarts = gen.chance(20);
    if (gen.chance(30)) {
      // The same program with some pairs made again: its blocks sit in the
      // cache at the same address when the case's own program is written.
      c.campaign.earlier = c.pairs;
      const u32 changes = 1 + gen.pick(3);
      for (u32 k = 0; k < changes; ++k) {
        enc::Pair& p = c.campaign.earlier[gen.pick(static_cast<u32>(c.pairs.size()))];
        p.lower = gen.lower();
        p.upper = (p.upper & (enc::kE | enc::kT | enc::kM)) | gen.upper();
      }
    }
  }
  return c;
}

// ---------------------------------------------------------------------------
// Runs through the exports.

std::vector<u8> gsStream;

void captureGs(void*, const u8* data, u32 size, u32) {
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

namespace {

void load(u8* micro, u32 start, const std::vector<enc::Pair>& pairs) {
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
  uint16_t status = s.status;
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

}  // namespace

End runVu1(const Start& s, const std::vector<enc::Pair>& pairs, u32 start, u32 slice,
           u32 sliceSeed, u32* cycles) {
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
  vu.VI[REG_P].UL = s.p;
  vu.recPendingP = s.p;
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
  u32 budgets = sliceSeed;  // the same budgets for every run of the program
  const auto budget = [&] {
    budgets = budgets * 1103515245u + 12345u;
    return slice ? 1 + (budgets >> 16) % slice : 100000;
  };
  *cycles = zorb_vu_execute(start, budget());
  for (int calls = 0; calls < 400 && zorb_vu_running(); ++calls) {
    *cycles += zorb_vu_continue(budget());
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

void initEngines(const zorb_vu_config& config) {
  char text[160];
  if (zorb_vu_init(&config, text, sizeof text) != 1) {
    std::fprintf(stderr, "zorb_vu_init failed: %s\n", text);
    std::abort();
  }
}

// ---------------------------------------------------------------------------
// The campaign's settings around one recompiled run.

bool hostHasAvx() {
  static const bool avx = probeHostCpu(hostCpuProbeSource()).avxLevel >= 1;
  return avx;
}

namespace {

// Sets the encoding the recompilers write; when it changes, both units are
// set up again, so that their routines and programs all use it.
void useEncoding(bool avx) {
  if (!hostHasAvx()) avx = false;
  if (x86Emitter::UseAvx == avx) return;
  x86Emitter::UseAvx = avx;
  const VuRecompilerHooks& rec = vuProviders().rec;
  if (rec.setupVu0) rec.setupVu0();
  rec.vu0->Reset();
  if (rec.setupVu1) rec.setupVu1();
  rec.vu1->Reset();
}

class CampaignScope {
 public:
  CampaignScope(const Campaign& c, int unit, u32 seed) : unit_(unit == 0 ? microVU0 : microVU1) {
    useEncoding(!c.legacySse);
    zorvuStateMemo().enabled = c.memo;
    limit_ = unit_.cacheLimit;
    // 32-64 KB past the program area, room for any block with the blocks
    // compiled behind it: compiles soon run out of room and restart the
    // unit, at a program's start or in the middle of a run.
    if (c.cacheRestarts) unit_.cacheLimit = unit_.programArea + 0x8000 + (seed & 0x7FFF);
  }
  ~CampaignScope() {
    unit_.cacheLimit = limit_;
    zorvuStateMemo().enabled = true;
  }
  CampaignScope(const CampaignScope&) = delete;
  CampaignScope& operator=(const CampaignScope&) = delete;

 private:
  microVU& unit_;
  u8* limit_;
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

// The lines of two descriptions that differ, then where data memory and the
// GS packet streams differ.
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

std::string header(const Case& c) {
  char line[300];
  std::snprintf(line, sizeof line,
                "VU%d clamp %d I option %d flag option %d timed kicks %d fbrst %x start %x "
                "legacy SSE %d memo %d cache restarts %d rewritten %d\n",
                c.unit, c.config.vu1_clamp_mode, c.config.runtime_i_register,
                c.config.flag_shortcut, c.config.xgkick_timed, c.start.fbrst, c.address,
                c.campaign.legacySse, c.campaign.memo, c.campaign.cacheRestarts,
                !c.campaign.earlier.empty());
  return line + listing(c.pairs);
}

}  // namespace

Comparison compareCase(const Case& c) {
  Comparison out;
  u32 cycles = 0;
  const auto run = [&](bool recompiled, u32 slice) {
    zorb_vu_config config = c.config;
    config.vu0_recompiler = config.vu1_recompiler = recompiled ? 1 : 0;
    initEngines(config);
    CampaignScope scope(c.campaign, c.unit, c.sliceSeed);
    if (!c.campaign.earlier.empty()) {
      u32 ignored = 0;
      if (c.unit == 0) {
        runVu0(c.start, c.campaign.earlier, c.address, &ignored);
      } else {
        runVu1(c.start, c.campaign.earlier, c.address, 0, 0, &ignored);
      }
    }
    return c.unit == 0 ? runVu0(c.start, c.pairs, c.address, &cycles)
                       : runVu1(c.start, c.pairs, c.address, slice, c.sliceSeed, &cycles);
  };
  End interpreted = run(false, 0);
  if (interpreted.status & kStatusOverUnder) {
    out.outcome = Outcome::kSkipped;
    return out;
  }
  out.cyclesInterpreted = cycles;
  End recompiled = run(true, 0);
  out.cyclesRecompiled = cycles;
  // VU1 runs in slices through zorb_vu_continue. (A VU0 call made while
  // VU0 still runs finishes that program and then starts another at TPC,
  // so VU0 has no plain continuation to slice with.)
  End sliced = c.unit == 1 ? run(true, 7) : recompiled;
  End slicedReference = recompiled;
  if (c.unit == 1) {
    // Sticky zero and sign bits and the clip flag are compared on VU1.
    for (End* e : {&interpreted, &recompiled, &sliced, &slicedReference}) {
      e->status &= 0xC0;
      e->mac = 0;
    }
  }
  if (!(recompiled == interpreted)) {
    out.outcome = Outcome::kMismatch;
    out.report = header(c) + "recompiled, then interpreted:\n" +
                 differences(recompiled, interpreted);
  } else if (!(sliced == slicedReference)) {
    out.outcome = Outcome::kMismatch;
    out.report = header(c) + "sliced, then in one run:\n" + differences(sliced, slicedReference);
  }
  return out;
}

void resetEngines() {
  zorb_vu_config back{};
  initEngines(back);
  useEncoding(true);
}

}  // namespace vurandom
