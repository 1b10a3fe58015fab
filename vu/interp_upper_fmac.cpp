// FMAC arithmetic of the upper instruction set: ADD, SUB, MUL, MADD, MSUB
// and their accumulator forms, each with the plain, I, Q and broadcast
// operands (70 handlers per unit).
#include <bit>

#include "vu/interp_fields.h"
#include "vu/interp_handlers.h"
#include "vu/interp_operand.h"
#include "vu/vu_flags.h"

using namespace vuword;

// Written instead of VF0 by an arithmetic instruction whose fd is 0, so VF0
// keeps (0, 0, 0, 1) while the flags are formed as usual. Nothing reads it.
VuVector vf0Scratch;

namespace {

enum class Family { Add, Sub, Mul, Madd, Msub };
enum class Operand { Plain, I, Q, X, Y, Z, W };

// The product of a multiply-add is exact and only the sum is rounded, under
// the VU rounding mode in force.
__attribute__((target("fma"))) float fusedMulAdd(float a, float b, float m) { return __builtin_fmaf(a, b, m); }

float asFloat(u32 bits) { return std::bit_cast<float>(bits); }
u32 asBits(float f) { return std::bit_cast<u32>(f); }

template <Family F>
u32 compute(u32 a, u32 b, u32 m) {
  const float fa = asFloat(a), fb = asFloat(b);
  if constexpr (F == Family::Add) return asBits(fa + fb);
  if constexpr (F == Family::Sub) return asBits(fa - fb);
  if constexpr (F == Family::Mul) return asBits(fa * fb);
  if constexpr (F == Family::Madd) return asBits(fusedMulAdd(fa, fb, asFloat(m)));
  if constexpr (F == Family::Msub) return asBits(fusedMulAdd(-fa, fb, asFloat(m)));
}

using MacUpdate = u32 (*)(VUContext&, u32);
using MacClear = void (*)(VUContext&);
constexpr MacUpdate kMacUpdate[4] = {macUpdateX, macUpdateY, macUpdateZ, macUpdateW};
constexpr MacClear kMacClear[4] = {macClearX, macClearY, macClearZ, macClearW};

template <Family F, Operand O, bool ToAcc>
void fmacBody(VUContext& vu) {
  const u32 c = vu.code;
  VuVector& d = ToAcc ? vu.ACC : (fd(c) == 0 ? vf0Scratch : vu.VF[fd(c)]);
  const VuVector& s = vu.VF[fs(c)];
  const VuVector& t = vu.VF[ft(c)];
  // A single second operand is read once, before any component is written.
  u32 single = 0;
  if constexpr (O == Operand::I) single = vu.VI[REG_I].UL;
  if constexpr (O == Operand::Q) single = vu.VI[REG_Q].UL;
  if constexpr (O == Operand::X) single = t.UL[0];
  if constexpr (O == Operand::Y) single = t.UL[1];
  if constexpr (O == Operand::Z) single = t.UL[2];
  if constexpr (O == Operand::W) single = t.UL[3];
  for (int k = 0; k < 4; ++k) {
    if (!(c & (1u << (24 - k)))) {
      kMacClear[k](vu);
      continue;
    }
    const u32 a = normalizeOperand(s.UL[k]);
    const u32 b = normalizeOperand(O == Operand::Plain ? t.UL[k] : single);
    u32 m = 0;
    if constexpr (F == Family::Madd || F == Family::Msub) m = normalizeOperand(vu.ACC.UL[k]);
    d.UL[k] = kMacUpdate[k](vu, compute<F>(a, b, m));
  }
  statusFromMac(vu);
}

}  // namespace

// One line per mnemonic: family, second operand, destination.
#define VU_FMAC(m, family, operand, toAcc)                                            \
  void vu0Op##m() { fmacBody<Family::family, Operand::operand, toAcc>(interpVu0()); } \
  void vu1Op##m() { fmacBody<Family::family, Operand::operand, toAcc>(interpVu1()); }
#define VU_FMAC_FAMILY(name, family, toAcc) \
  VU_FMAC(name, family, Plain, toAcc)       \
  VU_FMAC(name##i, family, I, toAcc)        \
  VU_FMAC(name##q, family, Q, toAcc)        \
  VU_FMAC(name##x, family, X, toAcc)        \
  VU_FMAC(name##y, family, Y, toAcc)        \
  VU_FMAC(name##z, family, Z, toAcc)        \
  VU_FMAC(name##w, family, W, toAcc)

VU_FMAC_FAMILY(ADD, Add, false)
VU_FMAC_FAMILY(SUB, Sub, false)
VU_FMAC_FAMILY(MUL, Mul, false)
VU_FMAC_FAMILY(MADD, Madd, false)
VU_FMAC_FAMILY(MSUB, Msub, false)
VU_FMAC_FAMILY(ADDA, Add, true)
VU_FMAC_FAMILY(SUBA, Sub, true)
VU_FMAC_FAMILY(MULA, Mul, true)
VU_FMAC_FAMILY(MADDA, Madd, true)
VU_FMAC_FAMILY(MSUBA, Msub, true)

#undef VU_FMAC_FAMILY
#undef VU_FMAC

// NOP only sets up the calling thread's state; it also fills VU0's WAITQ
// and WAITP slots (the waits are the stall model's).
void vu0OpNOP() { (void)interpVu0(); }
