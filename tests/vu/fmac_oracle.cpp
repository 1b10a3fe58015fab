/*
 * Checks the VU add, multiply and multiply-accumulate handlers against a model computed in double
 * precision, using random instructions on edge-case operands. runFamily picks an instruction form,
 * a unit and clamp settings, fills the registers, takes a snapshot, calls the handler, and judges
 * each component separately. The expected value passes through normalizeModel, exactResult and
 * macModel, and accepts compares it with what the handler stored. The run overwrites the global
 * unit registers, vuSettings and vf0Scratch and does not restore them. The snapshot must come
 * before the call, because the destination may be one of the sources.
 */
#include "fmac_oracle.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "vu/interp_handlers.h"
#include "vu/vu_context.h"
#include "vu/vu_settings.h"
#include "vu_test_encoder.h"

// Receives results aimed at VF0, so that VF0 itself stays constant. runFamily clears it before
// each instruction and reads it as the destination when fd is 0.
extern VuVector vf0Scratch;

namespace fmacoracle {
namespace {

constexpr u32 kSign = 0x80000000u;

// The fraction test keeps infinities out: 0x7F800001 is a NaN, 0x7F800000 is not.
bool isNaN(u32 b) { return (b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0; }

// ---- the instruction forms ----------------------------------------------

enum class Second { Plain, I, Q, X, Y, Z, W, Outer };

struct Form {
  void (*vu0)();
  void (*vu1)();
  u32 word;  // opcode bits only; fields are added per instruction
  Second second;
  // The result goes to ACC. The five bits that otherwise name fd then belong to the opcode.
  bool toAcc;
};

constexpr u32 upperOp(u32 op) { return op; }
// Takes the sub-opcode first and the group second, the reverse of enc::upperGroup.
constexpr u32 accOp(u32 sub, u32 group) { return enc::upperGroup(group, sub, 0, 0, 0); }

// Expands to four initialisers without enclosing braces, so it can only stand inside a family's
// list. The Second value has to match the pasted x, y, z or w suffix, since runFamily derives the
// component index from it.
#define BC_FORMS(name, w0, w1, w2, w3, toAcc)                                                                     \
  {vu0Op##name##x, vu1Op##name##x, w0, Second::X, toAcc}, {vu0Op##name##y, vu1Op##name##y, w1, Second::Y, toAcc}, \
      {vu0Op##name##z, vu1Op##name##z, w2, Second::Z, toAcc}, {                                                   \
    vu0Op##name##w, vu1Op##name##w, w3, Second::W, toAcc                                                          \
  }

// The broadcast forms use four consecutive opcodes: with bcBase 24, MULx is 24 and MULw is 27.
#define UPPER_FAMILY(name, bcBase, iOp, qOp, plainOp)                                                         \
  {                                                                                                           \
    {vu0Op##name, vu1Op##name, upperOp(plainOp), Second::Plain, false},                                       \
        {vu0Op##name##i, vu1Op##name##i, upperOp(iOp), Second::I, false},                                     \
        {vu0Op##name##q, vu1Op##name##q, upperOp(qOp), Second::Q, false},                                     \
        BC_FORMS(name, upperOp(bcBase), upperOp(bcBase + 1), upperOp(bcBase + 2), upperOp(bcBase + 3), false) \
  }

// Here the broadcast component is selected by the group, 0 to 3 for x to w, under one sub-opcode.
// The I, Q and plain forms each need their own pair of numbers.
#define ACC_FAMILY(name, bcSub, iSub, iGroup, qSub, qGroup, plainSub, plainGroup)                \
  {                                                                                              \
    {vu0Op##name, vu1Op##name, accOp(plainSub, plainGroup), Second::Plain, true},                \
        {vu0Op##name##i, vu1Op##name##i, accOp(iSub, iGroup), Second::I, true},                  \
        {vu0Op##name##q, vu1Op##name##q, accOp(qSub, qGroup), Second::Q, true},                  \
        BC_FORMS(name, accOp(bcSub, 0), accOp(bcSub, 1), accOp(bcSub, 2), accOp(bcSub, 3), true) \
  }

std::vector<Form> formsOf(Family f) {
  switch (f) {
    case Family::Add: return UPPER_FAMILY(ADD, 0, 34, 32, 40);
    case Family::Sub: return UPPER_FAMILY(SUB, 4, 38, 36, 44);
    case Family::Mul: return UPPER_FAMILY(MUL, 24, 30, 28, 42);
    case Family::Madd: return UPPER_FAMILY(MADD, 8, 35, 33, 41);
    case Family::Msub: return UPPER_FAMILY(MSUB, 12, 39, 37, 45);
    case Family::Adda: return ACC_FAMILY(ADDA, 0, 8, 2, 8, 0, 10, 0);
    case Family::Suba: return ACC_FAMILY(SUBA, 1, 9, 2, 9, 0, 11, 0);
    case Family::Mula: return ACC_FAMILY(MULA, 6, 7, 2, 7, 0, 10, 2);
    case Family::Madda: return ACC_FAMILY(MADDA, 2, 8, 3, 8, 1, 10, 1);
    case Family::Msuba: return ACC_FAMILY(MSUBA, 3, 9, 3, 9, 1, 11, 1);
    case Family::Opmula: return {{vu0OpOPMULA, vu1OpOPMULA, accOp(11, 2), Second::Outer, true}};
    case Family::Opmsub: return {{vu0OpOPMSUB, vu1OpOPMSUB, upperOp(46), Second::Outer, false}};
  }
  return {};
}

enum class Op { Add, Sub, Mul, Madd, Msub };
Op opOf(Family f) {
  switch (f) {
    case Family::Add:
    case Family::Adda: return Op::Add;
    case Family::Sub:
    case Family::Suba: return Op::Sub;
    case Family::Mul:
    case Family::Mula:
    case Family::Opmula: return Op::Mul;
    case Family::Madd:
    case Family::Madda: return Op::Madd;
    // Takes in Msub, Msuba and Opmsub, which all subtract the product from ACC.
    default: return Op::Msub;
  }
}

// ---- the model ------------------------------------------------------------

// How a NaN result is pinned down: the quieted NaN of the one NaN operand;
// the same with either sign (the operand was negated on the way); or any
// NaN (several NaN operands, or an invalid operation).
enum class NanRule { None, Exact, EitherSign, Any };

// The expected bits before the unit's overflow clamp. Under NanRule::Any they are only one
// representative, also used in the mismatch text.
struct Result {
  u32 bits = 0;
  NanRule nan = NanRule::None;
};

// Expects operands that normalizeModel has already treated. The accumulator m counts only for Madd
// and Msub, so a NaN in it is ignored for the other operations.
Result exactResult(Op op, u32 a, u32 b, u32 m) {
  const bool fused = op == Op::Madd || op == Op::Msub;
  const u32 used[3] = {a, b, m};
  const int n = fused ? 3 : 2;
  int nans = 0;
  u32 nanBits = 0;
  bool negated = false;
  for (int k = 0; k < n; ++k) {
    if (!isNaN(used[k])) continue;
    ++nans;
    // Sets the quiet bit and keeps the payload: 0x7F800001 becomes 0x7FC00001.
    nanBits = used[k] | 0x00400000u;
    // Only the subtrahend of Sub and the two factors of Msub may change sign; a NaN from the
    // accumulator must keep its own.
    negated = (op == Op::Sub && k == 1) || (op == Op::Msub && k < 2);
  }
  if (nans > 1) return {0x7FC00000u, NanRule::Any};
  if (nans == 1) return {nanBits, negated ? NanRule::EitherSign : NanRule::Exact};
  const double da = std::bit_cast<float>(a), db = std::bit_cast<float>(b), dm = std::bit_cast<float>(m);
  double r = 0;
  switch (op) {
    case Op::Add: r = da + db; break;
    case Op::Sub: r = da - db; break;
    case Op::Mul: r = da * db; break;
    case Op::Madd: r = dm + da * db; break;  // the product is exact in double
    case Op::Msub: r = dm - da * db; break;
  }
  // No operand was a NaN here, so this is an invalid operation such as infinity minus infinity or
  // zero times infinity.
  if (std::isnan(r)) return {0x7FC00000u, NanRule::Any};
  return {narrowTowardZero(r), NanRule::None};
}

// MAC bits of one component (Z bit 0, S bit 1, U bit 2, O bit 3 of the
// returned nibble) and the value stored.
struct Stored {
  u32 value;
  u32 flags;
};
Stored macModel(u32 r, bool unitClamp) {
  const u32 sign = r & kSign;
  const u32 exponent = (r >> 23) & 0xFF;
  u32 flags = sign ? 2u : 0u;
  if ((r & 0x7FFFFFFFu) == 0) return {r, flags | 1u};
  if (exponent == 0) return {sign, flags | 1u | 4u};
  // NaNs take this path as well as infinities. With the clamp on, 0xFF800000 is stored as
  // 0xFF7FFFFF with flags 2 + 8 = 10.
  if (exponent == 255) return {unitClamp ? (sign | 0x7F7FFFFFu) : r, flags | 8u};
  return {r, flags};
}

// MAC word position of a component's condition bit.
u32 macBit(int component, int condition) { return 1u << (condition * 4 + (3 - component)); }
// Collects one component's bits from the four nibbles of the MAC word. Component 0 owns the top
// bit of each nibble, so 0x8008 gives conditions 0 and 3, nibble 9.
u32 macNibble(u32 mac, int component) {
  u32 n = 0;
  for (int cond = 0; cond < 4; ++cond)
    if (mac & macBit(component, cond)) n |= 1u << cond;
  return n;
}
// Each status bit tells whether its MAC nibble has a bit set: 0x0480 gives 2 + 4 = 6. The higher
// bits are zero, so the random status set beforehand must be fully replaced.
u32 statusModel(u32 mac) {
  return ((mac & 0x000F) ? 1u : 0u) | ((mac & 0x00F0) ? 2u : 0u) | ((mac & 0x0F00) ? 4u : 0u) |
         ((mac & 0xF000) ? 8u : 0u);
}

// Value and flags must fit the same candidate, so a NaN of the opposite sign also needs the
// opposite S bit.
bool accepts(const Result& want, bool unitClamp, u32 gotValue, u32 gotFlags) {
  auto matches = [&](u32 r) {
    const Stored s = macModel(r, unitClamp);
    return s.value == gotValue && s.flags == gotFlags;
  };
  switch (want.nan) {
    case NanRule::None:
    case NanRule::Exact: return matches(want.bits);
    case NanRule::EitherSign: return matches(want.bits) || matches(want.bits ^ kSign);
    // The two fixed NaNs are needed when the unit clamps: the stored value is then the largest
    // finite number, which isNaN does not recognise, and they map to it in either sign.
    case NanRule::Any: return matches(0x7FC00000u) || matches(0xFFC00000u) || (isNaN(gotValue) && matches(gotValue));
  }
  return false;
}

// ---- operands ---------------------------------------------------------------

class Operands {
 public:
  explicit Operands(u64 seed) : rng_(seed) {}
  u32 next32() { return static_cast<u32>(rng_()); }
  // n must not be zero.
  u32 pick(u32 n) { return static_cast<u32>(rng_() % n); }

  u32 edge() {
    static constexpr u32 kSpecial[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000,
                                       0x7F800001, 0xFFBFFFFF, 0x7FFFFFFF, 0x7F7FFFFF, 0xFF7FFFFF, 0x00800000,
                                       0x80800000, 0x00000001, 0x807FFFFF, 0x3F800000, 0xBF800000, 0x00FFFFFF};
    const u32 sign = next32() & kSign;
    // One time in three a second random mask thins out the fraction bits.
    const u32 mantissa = next32() & 0x7FFFFF & (pick(3) ? 0xFFFFFFFFu : next32());
    // Half of the draws reach the default, which spreads the exponent over its whole range.
    switch (pick(8)) {
      case 0: return next32();
      case 1: return kSpecial[pick(sizeof kSpecial / 4)];
      case 2: {
        // Zero and subnormals, the smallest normals, the largest finite numbers, and infinities
        // with NaNs.
        static constexpr u32 kExp[] = {0, 1, 254, 255};
        return sign | kExp[pick(4)] << 23 | mantissa;
      }
      // Exponents 120 to 134 give magnitudes from 2^-7 to just under 2^8, close enough for sums to
      // overlap.
      case 3: return sign | (120 + pick(15)) << 23 | mantissa;
      default: return sign | pick(256) << 23 | mantissa;
    }
  }

  // A second operand that sits near the first: cancelling, aligned,
  // or placed so that the product leaves the range at either end.
  u32 related(u32 a) {
    const u32 e = (a >> 23) & 0xFF;
    const u32 sign = next32() & kSign;
    const u32 mantissa = next32() & 0x7FFFFF;
    auto withExponent = [&](int x) {
      // Keeps the exponent in the normal range, so the arithmetic below cannot spill into the sign
      // or form an infinity.
      x = x < 1 ? 1 : (x > 254 ? 254 : x);
      return sign | static_cast<u32>(x) << 23 | mantissa;
    };
    switch (pick(7)) {
      case 0: return a ^ kSign;
      // Minus a, moved by up to two steps of the bit pattern, so a sum cancels to almost nothing.
      case 1: return (a ^ kSign) + pick(5) - 2;
      case 2: return (a & 0x7F800000u) | sign | mantissa;
      case 3: return withExponent(static_cast<int>(e) - static_cast<int>(pick(30)));
      // Biased exponents adding up to about 381 put the product near 254, the top of the range.
      // For e = 200 this gives 179 to 183.
      case 4: return withExponent(381 - static_cast<int>(e) + static_cast<int>(pick(5)) - 2);
      // A sum of 126 to 130 puts the product's biased exponent between -1 and 3, around the
      // underflow limit. For e = 100 this gives 26 to 30.
      case 5: return withExponent(127 - static_cast<int>(e) + static_cast<int>(pick(5)) - 1);
      default: return edge();
    }
  }

  // An accumulator near minus (or plus) the product, so that the fused sum
  // cancels.
  u32 accumulatorFor(u32 a, u32 b) {
    if (pick(3) == 0) return edge();
    const double p = static_cast<double>(std::bit_cast<float>(a)) * std::bit_cast<float>(b);
    // Nothing finite could cancel such a product.
    if (std::isnan(p) || std::isinf(p)) return edge();
    // Minus the product cancels in Madd, plus the product in Msub.
    u32 m = narrowTowardZero(pick(2) ? -p : p);
    if (pick(2)) m += pick(5) - 2;
    return m;
  }

 private:
  std::mt19937_64 rng_;
};

// Sorts the model's result for the run's summary.
void tally(Outcome& out, Op op, u32 a, u32 b, u32 m, const Result& r) {
  if (r.nan != NanRule::None) {
    ++out.nanResults;
    return;
  }
  // narrowTowardZero turns finite overflow into the largest finite value, so an infinity here
  // comes from an infinite operand.
  if ((r.bits & 0x7FFFFFFFu) == 0x7F800000u) {
    ++out.infinities;
    return;
  }
  const double da = std::bit_cast<float>(a), db = std::bit_cast<float>(b), dm = std::bit_cast<float>(m);
  // The exact result is computed again because the narrowed bits no longer tell a flushed result
  // from a true zero, or a saturated one from an ordinary maximum.
  double exact = 0;
  switch (op) {
    case Op::Add: exact = da + db; break;
    case Op::Sub: exact = da - db; break;
    case Op::Mul: exact = da * db; break;
    case Op::Madd: exact = dm + da * db; break;
    case Op::Msub: exact = dm - da * db; break;
  }
  // Results inside the normal range enter none of the counters.
  const double magnitude = std::fabs(exact);
  if (magnitude == 0)
    ++out.zeros;
  else if (magnitude < std::ldexp(1.0, -126))
    ++out.flushed;
  else if (magnitude >= std::ldexp(1.0, 128))
    ++out.saturated;
}

std::string hex(u32 v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

}  // namespace

// The names must stay in the order of the Family enumeration, whose value is the index.
const char* familyName(Family f) {
  static const char* const kNames[] = {"ADD",  "SUB",  "MUL",   "MADD",  "MSUB",   "ADDA",
                                       "SUBA", "MULA", "MADDA", "MSUBA", "OPMULA", "OPMSUB"};
  return kNames[static_cast<int>(f)];
}

// Narrows by cutting bits instead of rounding. Finite overflow therefore gives the largest finite
// value, for which macModel sets no O bit, and underflow gives a signed zero, for which it sets Z
// but not U.
u32 narrowTowardZero(double x) {
  const u64 d = std::bit_cast<u64>(x);
  const u32 sign = static_cast<u32>(d >> 32) & kSign;
  const int exponent = static_cast<int>((d >> 52) & 0x7FF);
  const u64 mantissa = d & ((u64{1} << 52) - 1);
  if (exponent == 0x7FF) return sign | 0x7F800000u | (mantissa ? 0x400000u : 0u);
  const int unbiased = exponent - 1023;
  if (exponent == 0 || unbiased < -126) return sign;  // zero, or below the normal range
  if (unbiased > 127) return sign | 0x7F7FFFFFu;      // past the largest finite value
  // Rebiases the exponent and drops the low 29 of the 52 fraction bits: 1.0 has exponent 1023 and
  // becomes 0x3F800000.
  return sign | static_cast<u32>(unbiased + 127) << 23 | static_cast<u32>(mantissa >> 29);
}

// Subnormals lose their fraction but keep their sign: 0x807FFFFF becomes 0x80000000. With the
// clamp on, NaNs turn into finite values too, so exactResult then sees none.
u32 normalizeModel(u32 bits, bool vu0Clamp) {
  const u32 exponent = (bits >> 23) & 0xFF;
  if (exponent == 0) return bits & kSign;
  if (exponent == 255 && vu0Clamp) return (bits & kSign) | 0x7F7FFFFFu;
  return bits;
}

Outcome runFamily(Family family, u64 count, u64 seed) {
  const std::vector<Form> forms = formsOf(family);
  const Op op = opOf(family);
  const bool fused = op == Op::Madd || op == Op::Msub;
  // Adding the family number gives families that share a seed different starting states.
  Operands gen(seed * 0x9E3779B97F4A7C15ull + static_cast<u64>(family));
  Outcome out;

  for (u64 n = 0; n < count; ++n) {
    const Form& form = forms[gen.pick(static_cast<u32>(forms.size()))];
    const int unit = static_cast<int>(gen.pick(2));
    const bool clamp0 = gen.pick(2), clamp1 = gen.pick(2);
    vuSettings.vu0ClampOverflow = clamp0;
    vuSettings.vu1ClampOverflow = clamp1;
    const bool unitClamp = unit == 0 ? clamp0 : clamp1;
    VUContext& vu = unit == 0 ? vu0Regs : vu1Regs;

    // Registers: fs and ft among VF1-VF3 (so they alias often), VF0 now and
    // then; fd among VF0-VF4.
    auto sourceReg = [&] { return gen.pick(10) == 0 ? 0u : 1 + gen.pick(3); };
    const u32 fsR = sourceReg(), ftR = sourceReg(), fdR = gen.pick(5);
    const u32 dest = gen.pick(2) ? 15u : gen.pick(16);
    for (u32 r = 1; r <= 4; ++r)
      for (int c = 0; c < 4; ++c) vu.VF[r].UL[c] = gen.edge();
    const bool outer = form.second == Second::Outer;
    // Relies on X, Y, Z and W being consecutive in Second: Z gives 2.
    const u32 bc = form.second >= Second::X && form.second <= Second::W
                       ? static_cast<u32>(form.second) - static_cast<u32>(Second::X)
                       : 0;
    // The two multiplicands of component c: OPMULA and OPMSUB pair fs.y
    // with ft.z, fs.z with ft.x and fs.x with ft.y.
    static constexpr int kOuterS[3] = {1, 2, 0}, kOuterT[3] = {2, 0, 1};
    auto fsIndex = [&](int c) { return outer ? kOuterS[c] : c; };
    auto ftIndex = [&](int c) {
      return outer ? kOuterT[c] : (form.second == Second::Plain ? c : static_cast<int>(bc));
    };
    // The outer index tables have three entries, so component w must not reach them.
    const int lanes = outer ? 3 : 4;
    // Ties ft to fs in about half the lanes. VF0 is left out as a constant, and equal registers
    // because writing ft would change fs. In a broadcast form the lanes share one ft component, so
    // the last write stands.
    for (int c = 0; c < lanes; ++c)
      if (fsR != 0 && ftR != 0 && fsR != ftR && gen.pick(2))
        vu.VF[ftR].UL[ftIndex(c)] = gen.related(vu.VF[fsR].UL[fsIndex(c)]);
    vu.VI[REG_I].UL = gen.pick(2) ? gen.related(vu.VF[fsR].UL[0]) : gen.edge();
    vu.VI[REG_Q].UL = gen.pick(2) ? gen.related(vu.VF[fsR].UL[1]) : gen.edge();
    // Takes the register array as a parameter so the same selection works on the live registers
    // before the call and on the snapshot after it.
    auto second = [&](const VuVector* regs, int c) {
      if (form.second == Second::I) return vu.VI[REG_I].UL;
      if (form.second == Second::Q) return vu.VI[REG_Q].UL;
      return regs[ftR].UL[ftIndex(c)];
    };
    for (int c = 0; c < 4; ++c)
      vu.ACC.UL[c] =
          (fused || outer) && c < lanes ? gen.accumulatorFor(vu.VF[fsR].UL[fsIndex(c)], second(vu.VF, c)) : gen.edge();
    // Random old flags expose a handler that leaves stale bits behind.
    vu.macFlag = gen.next32() & 0xFFFF;
    vu.statusFlag = gen.next32() & 0xFFF;
    vu0Regs.VF[0] = VuVector{{0, 0, 0, 1.0f}};
    vu1Regs.VF[0] = VuVector{{0, 0, 0, 1.0f}};
    vf0Scratch = VuVector{};

    // Snapshot, then the model's expectations.
    VuVector beforeVF[32];
    std::memcpy(beforeVF, vu.VF, sizeof beforeVF);
    const VuVector beforeAcc = vu.ACC;
    const u32 beforeMac = vu.macFlag;

    // For accumulator forms the opcode's own bits 6 to 10 are passed in the place of fd, so
    // combining them leaves the opcode unchanged.
    vu.code = form.word | enc::fields(dest, ftR, fsR, form.toAcc ? (form.word >> 6) & 31 : fdR);
    (unit == 0 ? form.vu0 : form.vu1)();

    const VuVector& got = form.toAcc ? vu.ACC : (fdR == 0 ? vf0Scratch : vu.VF[fdR]);
    // The conditional yields a temporary copy, which the reference keeps alive for the rest of the
    // iteration.
    const VuVector& destBefore = form.toAcc ? beforeAcc : (fdR == 0 ? VuVector{} : beforeVF[fdR]);
    std::string why;
    for (int c = 0; c < 4; ++c) {
      // The outer product writes x, y and z whatever dest says. Otherwise dest bit 3 stands for x
      // and bit 0 for w.
      const bool written = outer ? c < 3 : (dest & (8u >> c)) != 0;
      const u32 gotFlags = macNibble(vu.macFlag, c);
      if (!written) {
        // A component masked out by dest must have its flags cleared, while the outer product
        // leaves the old flags of w in place.
        const u32 wantFlags = outer ? macNibble(beforeMac, c) : 0u;
        if (got.UL[c] != destBefore.UL[c] || gotFlags != wantFlags)
          why += " c" + std::to_string(c) + " unwritten changed";
        continue;
      }
      // Read from the snapshot, because the handler may already have overwritten fs or ft through
      // fd.
      const u32 a = beforeVF[fsR].UL[fsIndex(c)], b = second(beforeVF, c);
      // Operands follow VU0's clamp setting on both units; only the stored result follows the
      // unit's own setting.
      const u32 na = normalizeModel(a, clamp0), nb = normalizeModel(b, clamp0);
      const u32 nm = normalizeModel(beforeAcc.UL[c], clamp0);
      const Result want = exactResult(op, na, nb, nm);
      tally(out, op, na, nb, nm, want);
      if (!accepts(want, unitClamp, got.UL[c], gotFlags))
        why += " c" + std::to_string(c) + ": a=" + hex(a) + " b=" + hex(b) + " acc=" + hex(beforeAcc.UL[c]) +
               " want=" + hex(macModel(want.bits, unitClamp).value) + " got=" + hex(got.UL[c]) + " flags want " +
               std::to_string(macModel(want.bits, unitClamp).flags) + " got " + std::to_string(gotFlags);
    }
    if (vu.statusFlag != statusModel(vu.macFlag)) why += " status";
    // Nothing else moves: VF0 stays, the other registers and ACC too.
    for (u32 r = 0; r < 32; ++r)
      if ((form.toAcc || r != fdR || fdR == 0) && std::memcmp(&vu.VF[r], &beforeVF[r], sizeof(VuVector)) != 0)
        why += " VF" + std::to_string(r) + " changed";
    if (!form.toAcc && std::memcmp(&vu.ACC, &beforeAcc, sizeof(VuVector)) != 0) why += " ACC changed";

    ++out.checked;
    if (!why.empty()) {
      ++out.mismatches;
      // Keeps the report short; later mismatches are still counted.
      if (out.firstMismatches.size() < 8)
        out.firstMismatches.push_back(std::string(familyName(family)) + " word=" + hex(vu.code) +
                                      " unit=" + std::to_string(unit) + " clamp=" + std::to_string(clamp0) +
                                      std::to_string(clamp1) + why);
    }
  }
  return out;
}

}  // namespace fmacoracle
