#include "tests/vu/microvu/random_program.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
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
u32 srcVf(Generator& g) {
  if (g.quietSources) return g.chance(20) ? 0 : kPositiveVf + g.pick(4);
  return g.pick(28);
}
u32 dstVf(Generator& g) { return 1 + g.pick(23); }
u32 intVf(Generator& g) { return 30 + g.pick(2); }
u32 loadVf(Generator& g) { return 28 + g.pick(2); }
// A VI register that random instructions may read and write: not one of
// the control flow's, and from `first` on (1 leaves VI0 out).
u32 freeVi(Generator& g, u32 first = 0) {
  static const u32 kFree[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15};
  return kFree[first + g.pick(11 - first)];
}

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
  static const u32 kOps[] = {0,  1,  2,  3,  4,  5,  6,  7,  16, 17, 18, 19, 20, 21, 22, 23, 24,
                             25, 26, 27, 28, 29, 30, 31, 32, 34, 36, 38, 40, 42, 43, 44, 47};
  // Rows of the second-level table that are not multiply-adds: {row, group}.
  static const u32 kAccOps[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0},  {1, 1},  {1, 2},  {1, 3},
                                   {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0},  {5, 1},  {5, 2},  {5, 3},
                                   {6, 0}, {6, 1}, {6, 2}, {6, 3}, {7, 0},  {7, 1},  {7, 2},  {7, 3},
                                   {8, 0}, {8, 2}, {9, 0}, {9, 2}, {10, 0}, {10, 2}, {11, 0}, {11, 3}};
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
  if (dense && divideUnits && chance(25)) {
    // MULq, ADDq, SUBq; MULAq, ADDAq, SUBAq.
    static const u32 kQOps[] = {28, 32, 36};
    static const u32 kQAccOps[][2] = {{7, 0}, {8, 0}, {9, 0}};
    if (chance(60)) {
      return enc::upper(kQOps[pick(3)], dest(*this), dstVf(*this), srcVf(*this), srcVf(*this));
    }
    const auto& row = kQAccOps[pick(3)];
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
  if (row == 5) ft = intVf(*this);                // FTOI writes ft
  if (row == 4) ft = dstVf(*this);                // ITOF
  if (row == 7 && group == 3) d = enc::XYZ;       // CLIP
  if (row == 7 && group == 1) ft = dstVf(*this);  // ABS writes ft
  return enc::upperGroup(group, row, d, fs, ft);
}

// A load or store. Single-lane masks for ILW/ILWR, no VI0 base for the
// pre-decrementing forms, loads into VF28-VF31 only (memory holds any bit
// pattern); a program that kicks gets the load of the same form instead of
// a store.
u32 Generator::memory(u32 is, u32 it) {
  static const u32 kSingle[] = {enc::X, enc::Y, enc::Z, enc::W};
  const u32 lane = kSingle[pick(4)];
  // The integer loads never write VI0: the interpreter would still make a
  // branch that reads VI0 wait for them (generated code does not), and the
  // wait shortens the VI delay of the branch.
  const u32 loaded = it != 0 ? it : freeVi(*this, 1);
  const u32 base = freeVi(*this, 1);
  const bool loadsOnly = !chains.empty();
  // In a program with the divide unit, the EFU or the flag instructions the
  // integer loads become quadword loads: their results stall every reader in
  // generated code and only branches in the interpreter, and Q, P and the
  // flag instances read show that timing.
  const u32 form = pick(10);
  const bool integerLoad = form == 2 || form == 8 || (loadsOnly && (form == 3 || form == 9));
  if ((divideUnits || flagUnits) && integerLoad) {
    return enc::LQ(dest(*this), loadVf(*this), is, pick(0x800));
  }
  switch (form) {
    case 0: return enc::LQ(dest(*this), loadVf(*this), is, pick(0x800));
    case 1:
      if (loadsOnly) return enc::LQ(dest(*this), loadVf(*this), is, pick(0x800));
      return enc::SQ(dest(*this), srcVf(*this), it, pick(0x800));
    case 2: return enc::ILW(lane, loaded, is, pick(0x800));
    case 3:
      if (loadsOnly) return enc::ILW(lane, loaded, is, pick(0x800));
      return enc::lower(0x05, dest(*this), it, is, pick(0x800));            // ISW
    case 4: return enc::lowerGroup(0, 13, dest(*this), loadVf(*this), is);  // LQI
    case 5:
      if (loadsOnly) return enc::lowerGroup(0, 13, dest(*this), loadVf(*this), is);
      return enc::lowerGroup(1, 13, dest(*this), it, srcVf(*this));           // SQI
    case 6: return enc::lowerGroup(2, 13, dest(*this), loadVf(*this), base);  // LQD
    case 7:
      if (loadsOnly) return enc::lowerGroup(2, 13, dest(*this), loadVf(*this), base);
      return enc::lowerGroup(3, 13, dest(*this), base, srcVf(*this));  // SQD
    case 8: return enc::lowerGroup(2, 15, lane, loaded, is);           // ILWR
    default:
      if (loadsOnly) return enc::lowerGroup(2, 15, lane, loaded, is);
      return enc::lowerGroup(3, 15, dest(*this), it, is);  // ISWR
  }
}

// The divide unit and (VU1) the elementary functions, on the operand
// registers that nothing writes (VF24-VF27, filled by fillStart), in the
// domains where the engines agree; WAITQ, WAITP and MFP with them.
u32 Generator::divide() {
  const u32 fsf = pick(4), ftf = pick(4);
  if (vu0 || chance(50)) {
    const u32 form = pick(5);
    divides = true;
    pends = pends || form != 3;
    switch (form) {
      case 0: return enc::lowerGroup(0, 14, ftf << 2 | fsf, kDivisorVf, kDividendVf);  // DIV
      case 1: return enc::lowerGroup(1, 14, ftf << 2, kDivisorVf, 0);                  // SQRT
      case 2: return enc::lowerGroup(2, 14, ftf << 2 | fsf, kDivisorVf, kDividendVf);  // RSQRT
      case 3: return enc::lowerGroup(3, 14, 0, 0, 0);                                  // WAITQ
      default: return enc::lowerGroup(0, 14, ftf << 2 | fsf, kDivisorVf, kDividendVf);
    }
  }
  const u32 form = pick(10);
  pends = pends || form < 8;
  switch (form) {
    case 0: return enc::lowerGroup(0, 28, enc::XYZ, 0, kIntegerVf);        // ESADD
    case 1: return enc::lowerGroup(1, 28, enc::XYZ, 0, kIntegerVf);        // ERSADD
    case 2: return enc::lowerGroup(2, 28, enc::XYZ, 0, kIntegerVf);        // ELENG
    case 3: return enc::lowerGroup(3, 28, enc::XYZ, 0, kIntegerVf);        // ERLENG
    case 4: return enc::lowerGroup(2, 29, enc::XYZW, 0, kIntegerVf);       // ESUM
    case 5: return enc::lowerGroup(0, 30, fsf, 0, kPositiveVf);            // ESQRT
    case 6: return enc::lowerGroup(1, 30, fsf, 0, kPositiveVf);            // ERSQRT
    case 7: return enc::lowerGroup(2, 30, fsf, 0, kDividendVf);            // ERCPR
    case 8: return enc::lowerGroup(3, 30, 0, 0, 0);                        // WAITP
    default: return enc::lowerGroup(0, 25, dest(*this), dstVf(*this), 0);  // MFP
  }
}

// A flag instruction: the status tests and FSSET with a 12-bit immediate,
// the MAC tests with VI[is], the clip tests and FCSET with 24 bits, FCGET.
// The immediates keep to what both engines agree on (random_program.h):
// FSSET always sets the sticky zero and sign bits and never the sticky
// overflow and underflow bits (which would have the program skipped), the
// status tests leave the overflow and underflow bits out, and in a program
// with the divide unit FSSET also sets the sticky divide bits while the
// status tests leave all four divide bits out (FSAND clears them from its
// mask, FSOR sets them, FSEQ becomes FSAND).
u32 Generator::flag(u32 is, u32 it) {
  constexpr u32 kOverUnder = 0x30C, kDivideBits = 0xC30, kStickyZeroSign = 0x0C0;
  const u32 imm12 = pick(0x1000), imm24 = word() & 0xFFFFFF;
  const u32 leftOut = kOverUnder | (divideUnits ? kDivideBits : 0);
  const auto withImm12 = [&](u32 op7, u32 target, u32 imm) {
    return op7 << 25 | (imm >> 11 & 1) << 21 | target << 16 | (imm & 0x7FF);
  };
  switch (pick(12)) {
    case 1:
      if (!divideUnits) return withImm12(0x14, it, imm12 & ~leftOut);  // FSEQ
      [[fallthrough]];
    case 0: return withImm12(0x16, it, imm12 & ~leftOut);  // FSAND
    case 2: return withImm12(0x17, it, imm12 | leftOut);   // FSOR
    case 3:                                                // FSSET
      return withImm12(0x15, 0, (imm12 & ~kOverUnder) | kStickyZeroSign | (divideUnits ? 0xC00 : 0));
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

// In a pair whose upper instruction is CLIP the interpreter drops an FCSET
// (the clip flag keeps the CLIP's result), generated code writes it over
// the CLIP's: such an FCSET becomes FCAND with the same bits.
void Generator::keepClipFromFcset(std::vector<enc::Pair>& pairs) {
  const u32 clip = enc::CLIP(0, 0) & 0x7FF;
  for (enc::Pair& p : pairs) {
    if ((p.upper & enc::kI) || (p.upper & 0x7FF) != clip || p.lower >> 25 != 0x11) continue;
    p.lower = 0x12u << 25 | (p.lower & 0xFFFFFF);
  }
}

u32 Generator::lower() {
  const u32 id = freeVi(*this), is = freeVi(*this), it = freeVi(*this);
  if (chance(20)) return memory(is, it);
  if (flagUnits && chance(dense ? 35 : 25)) return flag(is, it);
  if (divideUnits && chance(dense ? 35 : 10)) return divide();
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
    case 9: return enc::lowerGroup(0, 15, pick(4), it, srcVf(*this));                // MTIR
    case 10: return enc::lowerGroup(1, 15, dest(*this), intVf(*this), is);           // MFIR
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

enc::Pair Generator::plain(bool stops) {
  enc::Pair p{lower(), upper()};
  if (chance(12)) {
    p.upper |= enc::kI;
    p.lower = value();
  }
  if (stops && chance(4)) p.upper |= enc::kT;
  if (stops && vu0 && chance(6)) p.upper |= enc::kM;
  return p;
}

namespace {

constexpr u32 kOpB = 0x20, kOpBal = 0x21, kOpJr = 0x24, kOpJalr = 0x25, kOpIbeq = 0x28, kOpIbne = 0x29, kOpIbltz = 0x2C,
              kOpIbgtz = 0x2D;
// IBEQ, IBNE, IBLTZ, IBGTZ, IBLEZ, IBGEZ.
constexpr u32 kCondOps[] = {0x28, 0x29, 0x2C, 0x2D, 0x2E, 0x2F};
constexpr u32 kSubroutines = ~0u;  // the region of the subroutines

u32 branchWord(u32 op, u32 it, u32 is, int offset) {
  return enc::lower(op, 0, it, is, static_cast<u32>(offset) & 0x7FF);
}
u32 ISUBIU(u32 it, u32 is, u32 imm) { return enc::lower(0x09, (imm >> 11) & 15, it, is, imm & 0x7FF); }

// What the rest of the program may do with one of its pairs.
struct Slot {
  u32 region = 0;       // 0 the main line, n the body of the n-th loop
  bool fixed = false;   // its lower instruction belongs to the control flow
  bool landing = true;  // a branch or jump may lead here
};

// A branch or jump forward whose target is chosen once the program is laid
// out: a pair of its region in [first, last] that branches may lead to.
struct Forward {
  u32 at;            // the branch, or the IADDIU that gives a JR its target
  bool viaRegister;  // `at` is IADDIU VI10 (absolute target)
  u32 region, first, last;
  // The target is the destination of a branch with a branch in its delay
  // slot: a pair that runs once and goes on at the inner branch's target,
  // so a plain pair without stop bits; `linked`: the inner branch links
  // the pair after it (which must lie inside micro memory, and a JR's
  // register then holds no bits above it: the interpreter links from the
  // unmasked target).
  bool once = false, linked = false;
  int after = -1;    // the outer branch, whose target this one's follows
  u32 fallback = 0;  // the target when no other fits (a pair that always does)
  u32 target = 0;
};

struct Call {
  u32 at;  // BAL, or IADDIU VI10 before JALR
  bool viaRegister;
  u32 sub;
};

// Lays out one program: constructs one after another in a region until it
// is full, every backward transfer a bounded loop or a subroutine's return.
class Builder {
 public:
  explicit Builder(Generator& g) : g_(g), memPairs_(g.vu0 ? 0x1000 / 8 : 0x4000 / 8) {}
  std::vector<enc::Pair> build();

 private:
  u32 size() const { return static_cast<u32>(pairs_.size()); }
  u32 absolute(u32 k) const { return (g_.origin + k) % memPairs_; }
  bool lastPair(u32 k) const { return absolute(k) == memPairs_ - 1; }
  // A BAL or JALR at k links the pair after its delay slot: only inside
  // micro memory (past its end the engines' links differ).
  bool linkFits(u32 k) const { return !lastPair(k) && !lastPair(k + 1); }
  u32 push(const enc::Pair& p, u32 region, bool fixed, bool landing) {
    pairs_.push_back(p);
    slots_.push_back({region, fixed, landing});
    return size() - 1;
  }
  // A control-flow instruction with a random upper one, no stop bits.
  u32 pushFixed(u32 lower, u32 region, bool landing) { return push({lower, g_.upper()}, region, true, landing); }
  // A delay slot: any pair without stop bits, which branches skip.
  u32 pushSlot(u32 region) { return push(g_.plain(false), region, false, false); }
  void fill(u32 region, u32 end, u32 last, bool loops);
  void branch(u32 region, u32 room, u32 last);
  void delaySlotBranch(u32 region, u32 last);
  void jump(u32 region, u32 last);
  void call(u32 region);
  void loop(u32 room);
  u32 condition(u32 op, u32* is, u32* it);
  bool viDelayWrite(u32 region, u32 reg, u32 room);
  // A random upper instruction that never stalls: it reads only VF0 and
  // the registers that no instruction writes.
  u32 quietUpper() {
    g_.quietSources = true;
    const u32 word = g_.upper();
    g_.quietSources = false;
    return word;
  }
  void quietStallWindows();
  u32 slotBranchWord(u32 k, bool linkAllowed);
  void destinationStops();
  void addSubroutine();
  void resolve();
  u32 choose(const Forward& f);
  void patch(Forward& f);
  void kicks(u32 last);

  Generator& g_;
  u32 memPairs_;
  std::vector<enc::Pair> pairs_;
  std::vector<Slot> slots_;
  std::vector<Forward> forwards_;
  std::vector<Call> calls_;
  std::vector<u32> subs_;        // entries of the subroutines
  std::vector<u32> entries_;     // the pairs that returns and loop branches lead to
  std::vector<u32> writes_[16];  // where control-flow VI registers are written
  u32 loops_ = 0;
};

// Constructs until the region reaches `end`; forward targets go no further
// than `last`.
void Builder::fill(u32 region, u32 end, u32 last, bool loops) {
  while (size() < end) {
    const u32 room = end - size();
    u32 kind = g_.pick(100);
    if (g_.dense && kind < 70) kind = kind * 45 / 70;  // seven in ten a construct
    if (kind < 14 && room >= 2) {
      branch(region, room, last);
    } else if (kind < 20 && room >= 5) {
      delaySlotBranch(region, last);
    } else if (kind < 27 && room >= 3) {
      jump(region, last);
    } else if (kind < 33 && room >= 3) {
      call(region);
    } else if (kind < 45 && loops && room >= 5) {
      loop(room);
    } else {
      push(g_.plain(true), region, false, true);
    }
  }
}

// The operands of a conditional branch: the two condition registers or
// VI0, sometimes one register twice.
u32 Builder::condition(u32 op, u32* is, u32* it) {
  static const u32 kRegs[] = {kCondVi, kCondVi2, kCondVi, kCondVi2, 0};
  *is = kRegs[g_.pick(5)];
  *it = (op == kOpIbeq || op == kOpIbne) ? kRegs[g_.pick(5)] : 0;
  return branchWord(op, *it, *is, 0);
}

// Integer writes to `reg` right before a conditional branch that reads it,
// which the branch does not see yet (the VI delay): a run of one to three
// writes in consecutive pairs, whose first one's old value the branch sees,
// sometimes behind an earlier write one or two pairs before the run (inside
// the window the delay looks back over, but not part of the run). Left out
// in programs that kick: how long the delay lasts depends on the cycles,
// and a kick that meets one still sending counts them differently. For the
// same reason the run's pairs and the branch pair have upper instructions
// that read only registers that nothing writes (quietUpper): a stall of the
// branch pair ends the delay, one inside the run cuts the run short, and
// generated code takes such a stall from the state its block was compiled
// for, which may be another path's, and after an integer load it also
// counts the load's wait for a reader that the interpreter does not make
// wait. `room`: the pairs the writes may take.
bool Builder::viDelayWrite(u32 region, u32 reg, u32 room) {
  if (!g_.chains.empty() || room == 0) return false;
  const u32 other = reg == kCondVi ? kCondVi2 : kCondVi;
  const auto write = [&]() -> u32 {
    switch (g_.pick(9)) {
      case 0: return enc::IADDIU(reg, reg, g_.pick(8));
      case 1: return enc::IADDI(reg, reg, g_.pick(32));
      case 2: return ISUBIU(reg, reg, g_.pick(4));
      case 3: return enc::IADD(reg, reg, 0);  // the same value, a write all the same
      case 4: return enc::IADD(reg, other, 0);
      case 5: return enc::IADDIU(reg, 0, g_.chance(50) ? 0 : 0x7FFF);
      case 6: return enc::lowerFunct(53, 0, 0, reg, reg);                   // IOR reg, reg, VI0
      case 7: return enc::lowerGroup(0, 15, g_.pick(4), reg, g_.pick(28));  // MTIR
      default: return enc::lowerGroup(0, 13, dest(g_), loadVf(g_), reg);    // LQI
    }
  };
  u32 run = 1 + g_.pick(std::min<u32>(room, 3));
  const u32 gap = 1 + g_.pick(2);
  if (run + gap + 1 <= room && g_.chance(g_.dense ? 40 : 25)) {
    writes_[reg].push_back(pushFixed(write(), region, true));
    for (u32 k = 0; k < gap; ++k) push(g_.plain(false), region, false, true);
  }
  for (; run > 0; --run) {
    const u32 at = pushFixed(write(), region, true);
    pairs_[at].upper = quietUpper();
    // On VU0 sometimes an M bit: the call returns inside the delay, and the
    // next one goes on with it.
    if (g_.vu0 && g_.chance(6)) pairs_[at].upper |= enc::kM;
    writes_[reg].push_back(at);
  }
  return true;
}

// A forward branch: B, BAL or a conditional one (taken or not by the
// condition registers), sometimes right after a write to its operand.
void Builder::branch(u32 region, u32 room, u32 last) {
  const u32 pickOp = g_.pick(8);
  u32 word;
  bool delayed = false;
  if (pickOp < 6) {
    const u32 op = kCondOps[pickOp];
    u32 is = 0, it = 0;
    word = condition(op, &is, &it);
    const u32 reg = is != 0 && (it == 0 || g_.chance(50)) ? is : it;
    delayed = reg != 0 && room >= 3 && g_.chance(g_.dense ? 75 : 40) && viDelayWrite(region, reg, room - 2);
  } else if (pickOp == 7 && linkFits(size())) {
    word = branchWord(kOpBal, g_.chance(80) ? kLinkVi : 0, 0, 0);
  } else {
    word = branchWord(kOpB, 0, 0, 0);
  }
  const u32 at = pushFixed(word, region, true);
  if (delayed) pairs_[at].upper = quietUpper();  // see viDelayWrite
  pushSlot(region);
  forwards_.push_back({at, false, region, at + 2, std::min(at + 7, last)});
  forwards_.back().fallback = at + 2;
}

// A branch with another one in its delay slot: the pair at the outer
// branch's target runs once, then the inner branch's target follows (or,
// for a conditional inner branch not taken, the pair after the one that
// ran); when the outer one is not taken, the inner one is an ordinary
// branch. JR and JALR take their target from VI10, set in the pair before.
void Builder::delaySlotBranch(u32 region, u32 last) {
  // Outer: B, BAL, conditional, JR. Inner: B, conditional, BAL, JR.
  const u32 outerKind = g_.pick(4), innerKind = outerKind == 3 ? g_.pick(3) : g_.pick(4);
  const bool hasSet = outerKind == 3 || innerKind == 3;
  const u32 set = size();
  if (hasSet) pushFixed(enc::IADDIU(kJumpVi, 0, 0), region, true);
  const u32 k = size();
  u32 outer, inner, is = 0, it = 0;
  switch (outerKind) {
    case 0: outer = branchWord(kOpB, 0, 0, 0); break;
    case 1: outer = linkFits(k) ? branchWord(kOpBal, kLinkVi, 0, 0) : branchWord(kOpB, 0, 0, 0); break;
    case 2: outer = condition(kCondOps[g_.pick(6)], &is, &it); break;
    default: outer = branchWord(kOpJr, 0, kJumpVi, 0); break;
  }
  // An inner BAL links the pair after the outer target, or after its own
  // delay slot: never past the end of micro memory.
  bool linked = false;
  switch (innerKind) {
    case 0: inner = branchWord(kOpB, 0, 0, 0); break;
    case 1: inner = condition(kCondOps[g_.pick(6)], &is, &it); break;
    case 2:
      linked = linkFits(k + 1);
      inner = linked ? branchWord(kOpBal, kLinkVi, 0, 0) : branchWord(kOpB, 0, 0, 0);
      break;
    default: inner = branchWord(kOpJr, 0, kJumpVi, 0); break;
  }
  pushFixed(outer, region, !hasSet);
  pushFixed(inner, region, false);
  // k + 2, the inner branch's delay slot, and k + 3: the outer target and
  // the inner one that always fit.
  push(g_.plain(false), region, false, true);
  push(g_.plain(false), region, false, true);
  const int outerIndex = static_cast<int>(forwards_.size());
  Forward o{outerKind == 3 ? set : k, outerKind == 3, region, k + 2, std::min(k + 7, last - 1)};
  o.once = true;
  o.linked = linked;
  o.fallback = k + 2;
  forwards_.push_back(o);
  Forward i{innerKind == 3 ? set : k + 1, innerKind == 3, region, k + 3, last};
  i.after = outerIndex;
  i.fallback = k + 3;
  forwards_.push_back(i);
}

// JR or JALR forward, the target set into VI10 by the pair before; JALR
// links VI11, VI0 or VI10 itself (is = it: the jump takes the old value).
void Builder::jump(u32 region, u32 last) {
  const u32 set = pushFixed(enc::IADDIU(kJumpVi, 0, 0), region, true);
  const u32 at = set + 1;
  u32 word = branchWord(kOpJr, 0, kJumpVi, 0);
  if (linkFits(at) && g_.chance(60)) {
    static const u32 kLinks[] = {kLinkVi, kJumpVi, 0};
    word = branchWord(kOpJalr, kLinks[g_.pick(3)], kJumpVi, 0);
  }
  pushFixed(word, region, false);
  pushSlot(region);
  forwards_.push_back({set, true, region, at + 2, std::min(at + 7, last)});
  forwards_.back().fallback = at + 2;
}

// A call of a subroutine placed after the program's end, by BAL or by
// JALR through VI10; the subroutine returns by JR VI11 to the pair after
// the delay slot.
void Builder::call(u32 region) {
  const bool viaRegister = g_.chance(50);
  const u32 first = size();
  const u32 at = first + (viaRegister ? 1 : 0);
  if (!linkFits(at)) {
    push(g_.plain(true), region, false, true);
    return;
  }
  if (subs_.empty() || (subs_.size() < 2 && g_.chance(30))) subs_.push_back(0);
  const u32 sub = g_.pick(static_cast<u32>(subs_.size()));
  if (viaRegister) pushFixed(enc::IADDIU(kJumpVi, 0, 0), region, true);
  pushFixed(viaRegister ? branchWord(kOpJalr, kLinkVi, kJumpVi, 0) : branchWord(kOpBal, kLinkVi, 0, 0), region,
            !viaRegister);
  pushSlot(region);
  calls_.push_back({first, viaRegister, sub});
  entries_.push_back(at + 2);
}

// A loop of 1-4 rounds (one more when the branch still sees the counter
// from before its step): VI12 counts down to 0 (IBNE, IBGTZ) or up from a
// negative value (IBLTZ). The step is the body's first pair, its last pair
// (right before the branch, which then reads the old value) or the
// branch's delay slot. Branches in the body stay in the body and never
// skip the step.
void Builder::loop(u32 room) {
  const bool up = g_.chance(30);
  const u32 rounds = 1 + g_.pick(4);
  // 0 first, 1 last, 2 delay slot; in a program that kicks the step is
  // never right before the branch (see viDelayWrite).
  const u32 stepAt = g_.chains.empty() ? g_.pick(3) : 2 * g_.pick(2);
  const u32 init = up ? ISUBIU(kLoopVi, 0, rounds) : enc::IADDIU(kLoopVi, 0, rounds);
  const u32 step = g_.chance(50) ? (up ? enc::IADDIU(kLoopVi, kLoopVi, 1) : ISUBIU(kLoopVi, kLoopVi, 1))
                                 : enc::IADDI(kLoopVi, kLoopVi, up ? 1 : 31);
  u32 body = 1 + g_.pick(std::min<u32>(room - 4, 10));
  if (!g_.chains.empty() && stepAt == 0 && body == 1) ++body;
  const bool stepBefore = stepAt == 1 || (stepAt == 0 && body == 1);
  // Whether the branch sees the step right before it depends on stalls
  // (both engines agree on which): with the step there, only a sign test
  // ends the loop for sure, IBNE could miss the zero.
  u32 word;
  if (up) {
    word = stepBefore || g_.chance(70) ? branchWord(kOpIbltz, 0, kLoopVi, 0) : branchWord(kOpIbne, 0, kLoopVi, 0);
  } else {
    static const u32 kForms[][2] = {{kLoopVi, 0}, {0, kLoopVi}};
    const auto& f = kForms[g_.pick(2)];
    word = !stepBefore && g_.chance(70) ? branchWord(kOpIbne, f[1], f[0], 0) : branchWord(kOpIbgtz, 0, kLoopVi, 0);
  }
  // The counter's set-up comes one to four pairs before the step. With the
  // step right before the branch and the set-up right before the step, the
  // first round's branch sees the counter from before the set-up (two
  // writes in a row): the loop then ends after one round or goes on for its
  // count, as the sign test decides.
  u32 pads = g_.pick(4);
  if (1 + pads + body + 2 > room) pads = 0;
  if (1 + pads + body + 2 > room) {
    push(g_.plain(true), 0, false, true);
    return;
  }
  const u32 region = ++loops_;
  // Every write of the counter has an upper instruction that never stalls:
  // writes in consecutive pairs (a step right after the set-up, or after
  // the step in an earlier loop's delay slot) make one run for the VI delay
  // only without a stall between (see viDelayWrite).
  const auto counterWrite = [&](u32 lower, u32 in, bool landing) {
    const u32 k = pushFixed(lower, in, landing);
    pairs_[k].upper = quietUpper();
    writes_[kLoopVi].push_back(k);
  };
  counterWrite(init, 0, true);
  // Nothing leads past the set-up into the pads, which would skip it.
  for (u32 k = 0; k < pads; ++k) push(g_.plain(true), 0, false, false);
  const u32 head = size();
  const u32 branchAt = head + body;
  entries_.push_back(head);
  if (stepAt == 0) counterWrite(step, region, false);
  if (stepAt == 1) {
    fill(region, branchAt - 1, branchAt - 1, false);
    counterWrite(step, region, true);
  } else {
    fill(region, branchAt, branchAt, false);
  }
  const u32 at = pushFixed(word, region, stepAt != 1);
  if (stepBefore) pairs_[at].upper = quietUpper();  // see viDelayWrite
  pairs_[at].lower = branchWord(pairs_[at].lower >> 25, (pairs_[at].lower >> 16) & 15, (pairs_[at].lower >> 11) & 15,
                                static_cast<int>(head) - static_cast<int>(at + 1));
  if (stepAt == 2) {
    counterWrite(step, region, false);
  } else {
    pushSlot(region);
  }
}

// A subroutine: some pairs, then JR VI11 back to the caller.
void Builder::addSubroutine() {
  for (u32 k = g_.pick(4); k > 0; --k) push(g_.plain(true), kSubroutines, false, false);
  pushFixed(branchWord(kOpJr, 0, kLinkVi, 0), kSubroutines, false);
  pushSlot(kSubroutines);
}

u32 Builder::choose(const Forward& f) {
  std::vector<u32> fits;
  for (u32 p = f.first; p <= f.last && p < size(); ++p) {
    const Slot& s = slots_[p];
    if (s.region != f.region || !s.landing) continue;
    if (f.once && (s.fixed || (f.linked && lastPair(p)))) continue;
    fits.push_back(p);
  }
  return fits.empty() ? ~0u : fits[g_.pick(static_cast<u32>(fits.size()))];
}

void Builder::patch(Forward& f) {
  if (f.viaRegister) {
    // Sometimes with bits above the micro memory, which the jump drops.
    u32 value = absolute(f.target);
    if (!f.linked && g_.chance(25)) value += memPairs_ * g_.pick((0x7FFF - value) / memPairs_ + 1);
    pairs_[f.at].lower = enc::IADDIU(kJumpVi, 0, value);
  } else {
    const int offset = static_cast<int>(f.target) - static_cast<int>(f.at + 1);
    pairs_[f.at].lower = (pairs_[f.at].lower & ~0x7FFu) | (static_cast<u32>(offset) & 0x7FF);
  }
}

void Builder::resolve() {
  for (Forward& f : forwards_) {
    if (f.after >= 0) f.first = std::max(f.first, forwards_[f.after].target + 1);
    u32 target = choose(f);
    if (target == ~0u && f.after >= 0) {
      // Back to the outer target that always leaves room for this one.
      Forward& outer = forwards_[f.after];
      outer.target = outer.fallback;
      patch(outer);
      target = f.fallback;
    }
    f.target = target == ~0u ? f.fallback : target;
    patch(f);
  }
  for (const Call& c : calls_) {
    const u32 entry = subs_[c.sub];
    if (c.viaRegister) {
      pairs_[c.at].lower = enc::IADDIU(kJumpVi, 0, absolute(entry));
    } else {
      const int offset = static_cast<int>(entry) - static_cast<int>(c.at + 1);
      pairs_[c.at].lower = (pairs_[c.at].lower & ~0x7FFu) | (static_cast<u32>(offset) & 0x7FF);
    }
  }
}

// In a program with the divide unit, the EFU or the flag instructions: the
// first three pairs from every pair that a branch, jump, call, return or
// loop leads to, and the three pairs after every divide-unit or EFU
// instruction and wait, read no VF register that an instruction writes
// (upper sources VF0 and VF24-VF27, and the same for the lower instructions
// that read one: MOVE, MR32, MTIR and the stores). A block is found by the
// first eight bytes of the state it was compiled for and keeps that
// state's VF stalls, and the states it is reached with may differ in the VF
// latencies of the results written just before it, by the path, or by how
// long a wait before it lasted: a stall there would move a pending Q or P,
// or the flag instance that a later flag instruction reads, a cycle apart
// in the two engines. A result written before such a window is ready after
// it on every path.
void Builder::quietStallWindows() {
  if (!g_.pends && !g_.flagUnits) return;
  std::vector<bool> join(size(), false);
  for (const Forward& f : forwards_) join[f.target] = true;
  for (const u32 e : entries_) join[e] = true;
  for (const u32 e : subs_) join[e] = true;
  const auto readsVf = [](u32 lower) {
    if (lower >> 25 == 0x01) return true;  // SQ
    if ((lower & 0x8000003C) != 0x8000003C) return false;
    const u32 form = (lower & 3) | ((lower >> 6) & 31) << 2;
    // MOVE, MR32, SQI, SQD, MTIR.
    return form == (12 << 2 | 0) || form == (12 << 2 | 1) || form == (13 << 2 | 1) || form == (13 << 2 | 3) ||
           form == (15 << 2 | 0);
  };
  // The divide unit's and the EFU's instructions and the waits, which stall
  // while an earlier result is pending (MFP does not).
  const auto waits = [](const enc::Pair& p) {
    if ((p.upper & enc::kI) || (p.lower & 0x8000003C) != 0x8000003C) return false;
    const u32 sub = (p.lower >> 6) & 31;
    return sub == 14 || (sub >= 28 && sub <= 31);
  };
  std::vector<bool> near(size(), false);
  for (u32 k = 0; k < size(); ++k) {
    if (join[k]) {
      for (u32 n = k; n < k + 3 && n < size(); ++n) near[n] = true;
    }
    if (waits(pairs_[k])) {
      for (u32 n = k + 1; n < k + 4 && n < size(); ++n) near[n] = true;
    }
  }
  for (u32 k = 0; k < size(); ++k) {
    if (!near[k]) continue;
    enc::Pair& p = pairs_[k];
    p.upper = (p.upper & (enc::kI | enc::kE | enc::kM | enc::kD | enc::kT)) | quietUpper();
    if (!(p.upper & enc::kI) && readsVf(p.lower)) {
      g_.quietSources = true;
      p.lower = (p.lower & ~(31u << 11)) | srcVf(g_) << 11;
      g_.quietSources = false;
    }
  }
}

// Kicks on pairs of the program up to its E-bit delay slot that nothing
// else uses, the kick itself never where a branch, jump or return leads
// (VI15 would not be set).
void Builder::kicks(u32 last) {
  std::vector<bool> led(size(), false);
  for (const Forward& f : forwards_) led[f.target] = true;
  for (const u32 r : entries_) led[r] = true;
  for (u32 n = g_.chains.empty() ? 0 : 1 + g_.pick(3); n > 0; --n) {
    std::vector<u32> fits;
    for (u32 at = 0; at < last; ++at) {
      if (!slots_[at].fixed && !slots_[at + 1].fixed && !led[at + 1]) fits.push_back(at);
    }
    if (fits.empty()) return;
    const u32 at = fits[g_.pick(static_cast<u32>(fits.size()))];
    g_.addKick(pairs_, at);
    slots_[at].fixed = slots_[at + 1].fixed = true;
  }
}

// A branch for the E bit's delay slot at `k`, to any pair of the program
// (none of which runs after it): B, BAL, a conditional one, JR or JALR
// through whatever VI10 holds. Links stay inside micro memory (28): none
// unless `linkAllowed`.
u32 Builder::slotBranchWord(u32 k, bool linkAllowed) {
  const int offset = static_cast<int>(g_.pick(k + 2)) - static_cast<int>(k + 1);
  const bool links = linkAllowed && linkFits(k);
  u32 word;
  switch (g_.pick(5)) {
    case 0: word = branchWord(kOpB, 0, 0, 0); break;
    case 1: word = branchWord(links ? kOpBal : kOpB, links ? kLinkVi : 0, 0, 0); break;
    case 2: return branchWord(links ? kOpJalr : kOpJr, links ? kLinkVi : 0, kJumpVi, 0);
    case 3: return branchWord(kOpJr, 0, kJumpVi, 0);
    default: {
      u32 is = 0, it = 0;
      word = condition(kCondOps[g_.pick(6)], &is, &it);
      break;
    }
  }
  return word | (static_cast<u32>(offset) & 0x7FF);
}

// Stops where branches lead: E bits on pairs that forward branches reach
// (which may be a branch's delay slot on another path, or another E bit's),
// and on the pair at the destination of a branch with a branch in its delay
// slot (which runs once, the inner branch pending) also T and, on VU0, M
// bits. Control-flow pairs get no stop bits (29, 30).
void Builder::destinationStops() {
  for (const Forward& f : forwards_) {
    enc::Pair& p = pairs_[f.target];
    if (slots_[f.target].fixed) continue;
    if (f.once) {
      if (g_.chance(5)) p.upper |= enc::kT;
      if (g_.vu0 && g_.chance(6)) p.upper |= enc::kM;
    }
    if (g_.chance(g_.dense ? 12 : 6)) p.upper |= enc::kE;
  }
}

std::vector<enc::Pair> Builder::build() {
  const u32 length = 1 + g_.pick(g_.dense ? 60 : 32);
  fill(0, length - 1, length - 1, true);
  enc::Pair end = g_.plain(false);
  // Sometimes the end is a branch pair, B, BAL or a conditional branch to
  // any pair of the program: the program ends after the delay slot, TPC at
  // the destination (or after the delay slot, not taken). Neither the
  // branch pair nor its delay slot stops at a T bit (29, 30).
  bool branchEnd = false;
  u32 endTarget = 0;  // the destination of a branch on the E-bit pair
  if (g_.chance(20)) {
    const u32 k = size();
    u32 word;
    switch (g_.pick(3)) {
      case 0: word = branchWord(kOpB, 0, 0, 0); break;
      case 1: word = linkFits(k) ? branchWord(kOpBal, kLinkVi, 0, 0) : branchWord(kOpB, 0, 0, 0); break;
      default: {
        u32 is = 0, it = 0;
        word = condition(kCondOps[g_.pick(6)], &is, &it);
        break;
      }
    }
    endTarget = g_.pick(k + 3);
    const int offset = static_cast<int>(endTarget) - static_cast<int>(k + 1);
    end.lower = word | (static_cast<u32>(offset) & 0x7FF);
    end.upper &= ~enc::kI;
    branchEnd = true;
  } else if (g_.chance(4)) {
    end.upper |= enc::kT;
  }
  const u32 endAt = push({end.lower, end.upper | enc::kE}, 0, branchEnd, true);
  enc::Pair slot = g_.plain(false);
  if (!branchEnd && g_.chance(4)) slot.upper |= enc::kT;
  // Sometimes the delay slot holds a branch: the unit stops where it leads
  // (after the slot when a conditional one is not taken), and behind a
  // branch on the E-bit pair the pair at that one's destination never runs.
  const bool slotBranch = g_.chance(g_.dense ? 30 : 15);
  if (slotBranch) {
    // Behind a taken branch on the E-bit pair a link names the pair after
    // that branch's destination.
    slot.lower = slotBranchWord(endAt + 1, !branchEnd || !lastPair(endTarget));
    slot.upper &= ~enc::kI;
  }
  push(slot, 0, slotBranch, false);
  for (u32& entry : subs_) {
    entry = size();
    addSubroutine();
  }
  resolve();
  destinationStops();
  quietStallWindows();
  kicks(length);
  // D bits anywhere: without their enable bit in FBRST they change nothing.
  for (enc::Pair& p : pairs_) {
    if (g_.chance(3)) p.upper |= enc::kD;
  }
  g_.fixed.clear();
  for (const Slot& s : slots_) g_.fixed.push_back(s.fixed);
  return pairs_;
}

}  // namespace

std::vector<enc::Pair> Generator::program() {
  divides = false;
  pends = false;
  // A kick that finds an earlier one still sending makes the interpreter
  // flush it and count the flushed cycles, which moves Q and P there but not
  // in generated code: programs that kick leave the two units out.
  divideUnits = chains.empty() && chance(dense ? 85 : 50);
  // Kicks and integer loads would show in the flag instances read too.
  flagUnits = flagOps && chains.empty() && chance(dense ? 75 : 50);
  Builder builder(*this);
  std::vector<enc::Pair> pairs = builder.build();
  keepClipFromFcset(pairs);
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
    gen.settings.vu0_clamp_mode = gen.settings.vu1_clamp_mode = static_cast<int32_t>(gen.pick(4));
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
  // Anywhere in micro memory: programs wrap at its end.
  gen.origin = gen.pick(unit == 0 ? 0x1000 / 8 : 0x4000 / 8);
  c.pairs = gen.program();
  // The conditional branches compare VI13 and VI14 (with VI0): sometimes
  // equal, sometimes at the sign boundary or zero.
  switch (gen.pick(5)) {
    case 0: s.vi[kCondVi2] = s.vi[kCondVi]; break;
    case 1: s.vi[kCondVi] = 0; break;
    case 2: s.vi[kCondVi] = static_cast<u16>(0x7FFF + gen.pick(3)); break;
    case 3: s.vi[kCondVi2] = static_cast<u16>(gen.pick(3) - 1); break;
    default: break;
  }
  // The interpreter's divisions set only the current I and D bits, generated
  // code the sticky IS and DS bits as well: a VU0 program that divides
  // starts with both sticky bits set.
  s.status = unit == 0 && gen.divides ? 0xC00 : 0;
  c.address = 8 * gen.origin;
  c.config = gen.settings;
  c.config.gs_packet = captureGs;
  c.sliceSeed = gen.word();
  c.quietJoins = gen.pends || gen.flagUnits;
  if (campaign) {
    c.campaign.legacySse = gen.legacySse;
    c.campaign.memo = gen.chance(50);
    c.campaign.cacheRestarts = gen.chance(20);
    if (gen.chance(30)) {
      // The same program with some pairs made again: its blocks sit in the
      // cache at the same address when the case's own program is written.
      c.campaign.earlier = c.pairs;
      // Only pairs outside the control flow change: the earlier program
      // ends as surely as the case's own.
      std::vector<u32> free;
      for (u32 k = 0; k < c.pairs.size(); ++k) {
        if (!gen.fixed[k]) free.push_back(k);
      }
      const u32 changes = free.empty() ? 0 : 1 + gen.pick(3);
      for (u32 k = 0; k < changes; ++k) {
        enc::Pair& p = c.campaign.earlier[free[gen.pick(static_cast<u32>(free.size()))]];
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

void captureGs(void*, const u8* data, u32 size, u32) { gsStream.insert(gsStream.end(), data, data + size); }

std::string listing(const std::vector<enc::Pair>& pairs) {
  std::string s;
  char line[64];
  for (const enc::Pair& p : pairs) {
    std::snprintf(line, sizeof line, "%08x %08x\n", p.upper, p.lower);
    s += line;
  }
  return s;
}

MicroLoader programAt(const std::vector<enc::Pair>& pairs, u32 start) {
  std::vector<enc::Pair> all = pairs;
  // What follows runs only when an end went wrong: it ends the run quickly.
  all.push_back({kNopLower, kNopUpper | enc::kE});
  all.push_back({kNopLower, kNopUpper});
  return [all, start](u8* micro, u32 bytes) {
    for (size_t k = 0; k < all.size(); ++k) {
      const u32 at = (start + 8 * static_cast<u32>(k)) & (bytes - 8);
      std::memcpy(micro + at, &all[k].lower, 4);
      std::memcpy(micro + at + 4, &all[k].upper, 4);
    }
  };
}

namespace {

RunObserver* runObserver = nullptr;

// VU1's registers as they stood before the first run. VU0 reaches them
// through its data window, so both units' runs start from this record: a
// VU0 case must not hand what it wrote there (VI0, say) to the next VU1
// case.
const VUContext& vu1StartRegs() {
  static const VUContext start = vu1Regs;
  return start;
}

}  // namespace

void setRunObserver(RunObserver* observer) { runObserver = observer; }

// VU0 through zorb_vu0_call with one long budget, which runs on through
// M-bit stops.
End runVu0(const Start& s, const MicroLoader& load, u32 start, u32* cycles, u32* endWait) {
  if (runObserver) runObserver->beforeRun(0);
  load(zorb_vu0_code_mem(), 0x1000);
  zorb_vu0_micro_written(0, 0x1000);
  std::memcpy(zorb_vu0_data_mem(), s.data.data(), 0x1000);
  vu1Regs = vu1StartRegs();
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
  const u64 before = vu0Regs.cycle, waitedBefore = vu0Regs.endWaitCycles;
  zorb_vu0_call(&regs, start, 100000, s.fbrst, &pc, &stat);
  *cycles = static_cast<u32>(vu0Regs.cycle - before);
  if (endWait) *endWait = static_cast<u32>(vu0Regs.endWaitCycles - waitedBefore);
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
  if (runObserver) runObserver->afterRun(0, e, *cycles);
  return e;
}

End runVu0(const Start& s, const std::vector<enc::Pair>& pairs, u32 start, u32* cycles, u32* endWait) {
  return runVu0(s, programAt(pairs, start), start, cycles, endWait);
}

End runVu1(const Start& s, const std::vector<enc::Pair>& pairs, u32 start, u32 slice, u32 sliceSeed, u32* cycles,
           u32* endWait) {
  return runVu1(s, programAt(pairs, start), start, slice, sliceSeed, cycles, endWait);
}

End runVu1(const Start& s, const MicroLoader& load, u32 start, u32 slice, u32 sliceSeed, u32* cycles, u32* endWait) {
  if (runObserver) runObserver->beforeRun(1);
  load(zorb_vu_code_mem(), 0x4000);
  zorb_vu_micro_written(0, 0x4000);
  std::memcpy(zorb_vu_data_mem(), s.data.data(), 0x4000);
  gsStream.clear();
  vu1Regs = vu1StartRegs();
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
  const u64 waitedBefore = vu.endWaitCycles;
  *cycles = zorb_vu_execute(start, budget());
  for (int calls = 0; calls < 30000 && zorb_vu_running(); ++calls) {
    *cycles += zorb_vu_continue(budget());
  }
  if (endWait) *endWait = static_cast<u32>(vu.endWaitCycles - waitedBefore);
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
  if (runObserver) runObserver->afterRun(1, e, *cycles);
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

namespace {

// Every run starts with empty code caches, so that a case ends the same
// whatever ran before it in the process: a fuzz finding reproduces from its
// own input, and ZORVU_RANDOM_ONLY picks one case out of a sequence. (Cached
// programs of earlier cases are found again legitimately: with the I option
// a program's ranges leave out the immediate bytes of loads, stores and
// integer adds, so the compiled code of an earlier case can serve this one.)
void forgetCompiledPrograms() {
  const VuRecompilerHooks& rec = vuProviders().rec;
  if (rec.stateMemoReset) rec.stateMemoReset();
  if (rec.vu0) rec.vu0->Reset();
  if (rec.vu1) rec.vu1->Reset();
}

class CampaignScope {
 public:
  CampaignScope(const Campaign& c, int unit, u32 seed) : unit_(unit == 0 ? microVU0 : microVU1) {
    useEncoding(!c.legacySse);
    zorvuStateMemo().enabled = c.memo;
    limit_ = unit_.cacheLimit;
    // 1-2 MB past the program area, room for any block with the blocks
    // compiled behind it (a program's branches compile most of it at once,
    // its loops once per pipeline state they meet: one program of 31 pairs
    // took 344 KB): compiles soon run out of room and restart the unit, at
    // a program's start or in the middle of a run.
    if (c.cacheRestarts) unit_.cacheLimit = unit_.programArea + 0x100000 + (seed & 0xFFFFF);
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
    std::snprintf(line, sizeof line, "VF%d %08x %08x %08x %08x\n", r, e.vf[r][0], e.vf[r][1], e.vf[r][2], e.vf[r][3]);
    s += line;
  }
  for (int r = 0; r < 16; ++r) {
    std::snprintf(line, sizeof line, "VI%d %04x ", r, e.vi[r]);
    s += line;
  }
  std::snprintf(line, sizeof line,
                "\nACC %08x %08x %08x %08x status %x mac %x clip %x I %08x Q %08x P %08x TPC %x "
                "stat %x\n",
                e.acc[0], e.acc[1], e.acc[2], e.acc[3], e.status, e.mac, e.clip, e.i, e.q, e.p, e.tpc, e.stat);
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
    std::snprintf(line, sizeof line, "  GS streams of %zu and %zu bytes first differ at %zu\n", a.gs.size(),
                  b.gs.size(), k);
    out += line;
  }
  return out;
}

// Whether the program holds an integer load (ILW, ILWR) or a kick
// (XGKICK): the engines count the cycles around those apart (known
// differences 23, 24 and 39).
bool loadsOrKicks(const std::vector<enc::Pair>& pairs) {
  for (const enc::Pair& p : pairs) {
    if (p.upper & enc::kI) continue;  // the lower word is an immediate
    const u32 op7 = p.lower >> 25, group = (p.lower & 0x8000003F) | ((p.lower >> 6) & 31) << 8;
    if (op7 == 0x04) return true;                      // ILW
    if (group == (0x8000003E | 15 << 8)) return true;  // ILWR
    if (group == (0x8000003C | 27 << 8)) return true;  // XGKICK
  }
  return false;
}

std::string header(const Case& c) {
  char line[300];
  std::snprintf(line, sizeof line,
                "VU%d clamp %d I option %d flag option %d timed kicks %d fbrst %x start %x "
                "legacy SSE %d memo %d cache restarts %d rewritten %d\n",
                c.unit, c.config.vu1_clamp_mode, c.config.runtime_i_register, c.config.flag_shortcut,
                c.config.xgkick_timed, c.start.fbrst, c.address, c.campaign.legacySse, c.campaign.memo,
                c.campaign.cacheRestarts, !c.campaign.earlier.empty());
  return line + listing(c.pairs);
}

}  // namespace

Comparison compareCase(const Case& c) {
  Comparison out;
  u32 cycles = 0, endWait = 0;
  const auto run = [&](bool recompiled, u32 slice) {
    zorb_vu_config config = c.config;
    config.vu0_recompiler = config.vu1_recompiler = recompiled ? 1 : 0;
    initEngines(config);
    forgetCompiledPrograms();
    CampaignScope scope(c.campaign, c.unit, c.sliceSeed);
    if (!c.campaign.earlier.empty()) {
      u32 ignored = 0;
      if (c.unit == 0) {
        runVu0(c.start, c.campaign.earlier, c.address, &ignored);
      } else {
        runVu1(c.start, c.campaign.earlier, c.address, 0, 0, &ignored);
      }
    }
    return c.unit == 0 ? runVu0(c.start, c.pairs, c.address, &cycles, &endWait)
                       : runVu1(c.start, c.pairs, c.address, slice, c.sliceSeed, &cycles, &endWait);
  };
  End interpreted = run(false, 0);
  if (interpreted.status & kStatusOverUnder) {
    out.outcome = Outcome::kSkipped;
    return out;
  }
  out.cycles.interpreted = cycles;
  out.cycles.endWait = endWait;
  End recompiled = run(true, 0);
  out.cycles.recompiled = cycles;
  // VU1 runs in slices through zorb_vu_continue. (A VU0 call made while
  // VU0 still runs finishes that program and then starts another at TPC,
  // so VU0 has no plain continuation to slice with.)
  End sliced = c.unit == 1 ? run(true, 7) : recompiled;
  out.cycles.sliced = c.unit == 1 ? cycles : out.cycles.recompiled;
  const bool tStop = (interpreted.stat & (c.unit == 0 ? kVpuStatVu0TStop : kVpuStatVu1TStop)) != 0;
  out.cycles.exact = c.quietJoins && !tStop && !loadsOrKicks(c.pairs);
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
    out.report = header(c) + "recompiled, then interpreted:\n" + differences(recompiled, interpreted);
  } else if (!(sliced == slicedReference)) {
    out.outcome = Outcome::kMismatch;
    out.report = header(c) + "sliced, then in one run:\n" + differences(sliced, slicedReference);
  } else if (!out.cycles.agree()) {
    out.outcome = Outcome::kMismatch;
    char line[200];
    std::snprintf(line, sizeof line,
                  "cycles: interpreted %llu, %llu of them waiting at the end; recompiled %llu, "
                  "in slices %llu\n",
                  out.cycles.interpreted, out.cycles.endWait, out.cycles.recompiled, out.cycles.sliced);
    out.report = header(c) + line;
  }
  return out;
}

void resetEngines() {
  zorb_vu_config back{};
  initEngines(back);
  useEncoding(true);
}

}  // namespace vurandom
