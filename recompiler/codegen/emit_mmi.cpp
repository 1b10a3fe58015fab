/*
 * Translates the multimedia instructions by table lookup instead of a switch. emitMmi passes to
 * translateMmiInstruction, which picks the row for the instruction id; fill then puts register
 * numbers into the row's template in the order its Operands value names. An id without a template
 * goes to unhandled, which reports through the generator. The templates share the two HI/LO pairs
 * in ctx, and quadword shifts read the SA value that MTSA, MTSAB and MTSAH leave there.
 */
#include <array>

#include <fmt/format.h>

#include "codegen/emitters.h"
#include "r5900/r5900_opcodes.h"

// The R5900 multimedia class (opcode 28): the second multiply/divide pipeline
// with HI1/LO1, multiply-add into HI:LO and the 128-bit parallel operations.
// Every instruction is one row: a statement template and the operand order it
// is filled in, kept by the instruction's name.
//
// 128-bit register lanes as the templates see them: words 0 and 1 form the
// first 64-bit half, paired with LO/HI; words 2 and 3 the second, paired with
// LO1/HI1. _mm_set_epi32 and _mm_set_epi64x list the highest lane first.

namespace {

using r5900::Id;

// Index of an instruction's row. It relies on the enumerator values being smaller than kIdCount,
// the size of the table.
constexpr std::size_t slot(Id id) { return static_cast<std::size_t>(id); }

// Which instruction fields fill a template's fields, in order.
enum class Operands { Rd, Rs, RsRt, RsRd, RtRs, RtRd, RdRt, RdRsRt, RsRtRd, RtRsRd, RtRsRsRs, RdRtSa, RdRtSa15 };

// Pairs one template with its operand order. The texts are fmt format strings: literal braces are
// doubled, and numbered fields such as {0} may not be mixed with plain {} in the same string.
struct Row {
  // Stays null in slots that the table does not fill, and translateMmiInstruction tests it before
  // fill uses it.
  const char* text = nullptr;  // null: no translation for this instruction
  // Describes text; the shorter form has its own fixed order and ignores this.
  Operands operands = Operands::Rd;
  // The multiply family (MADD, MADDU, MSUB, MSUBU, MULT1, MULTU1, MADD1,
  // MADDU1) writes the low word of its result to rd as well; with rd = 0 this shorter form, filled
  // with (rs, rt), leaves that write out.
  const char* textWithoutRd = nullptr;
};

// PMADDW/PMSUBW accumulate into the 64-bit value HI.w:LO.w of each pipeline
// (words 0 and 2); the new LO and HI are the low and high word of the sum,
// sign-extended, and rd receives the whole 64-bit sum.
//
// PSLLH and PSRLH shift by the low four bits of sa, as PSRAH does: the
// halfword shifts of the R5900 ignore bit 4 of the field.
//
// MSUB and MSUBU are not R5900 instructions; they are kept as
// multiply-subtract into HI:LO for code that was assembled with them.

const std::array<Row, r5900::kIdCount> kRows = [] {
  // Value-initialised, so an id without an assignment below keeps a null text and is reported as
  // unhandled.
  std::array<Row, r5900::kIdCount> t{};
  // The accumulator is unsigned, which makes the addition unsigned too: it wraps modulo 2^64 where
  // a signed sum could be undefined. With HI:LO = 5 and -2 * 3 the result is -1, so LO, HI and rd
  // are all filled with ones.
  t[slot(Id::Madd)] = {
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); int64_t prod = (int64_t)GPR_S32(ctx, {}) * "
      "(int64_t)GPR_S32(ctx, {}); int64_t result = acc + prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi = Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, {}, (int32_t)result); }}",
      Operands::RsRtRd,
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); int64_t prod = (int64_t)GPR_S32(ctx, {}) * "
      "(int64_t)GPR_S32(ctx, {}); int64_t result = acc + prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi = Ps2SignExt32ToU64((uint32_t)(result >> 32)); }}"};
  // The factors are widened as unsigned words, so 0xFFFFFFFF counts as 4294967295 and not as -1.
  // The two result words are nevertheless sign-extended into LO and HI.
  t[slot(Id::Maddu)] = {
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); uint64_t prod = (uint64_t)GPR_U32(ctx, {}) * "
      "(uint64_t)GPR_U32(ctx, {}); uint64_t result = acc + prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi = Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, {}, (int32_t)result); }}",
      Operands::RsRtRd,
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); uint64_t prod = (uint64_t)GPR_U32(ctx, {}) * "
      "(uint64_t)GPR_U32(ctx, {}); uint64_t result = acc + prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi = Ps2SignExt32ToU64((uint32_t)(result >> 32)); }}"};
  // Subtracts the product from the accumulator: starting at 0 with factors 2 and 3 leaves -6, so
  // HI becomes all ones.
  t[slot(Id::Msub)] = {
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); int64_t prod = (int64_t)GPR_S32(ctx, {}) * "
      "(int64_t)GPR_S32(ctx, {}); int64_t result = acc - prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi = Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, {}, (int32_t)result); }}",
      Operands::RsRtRd,
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); int64_t prod = (int64_t)GPR_S32(ctx, {}) * "
      "(int64_t)GPR_S32(ctx, {}); int64_t result = acc - prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi = Ps2SignExt32ToU64((uint32_t)(result >> 32)); }}"};  // multiply-subtract, signed
  // A product larger than the accumulator borrows through bit 63 and wraps, which is well defined
  // because both sides are unsigned.
  t[slot(Id::Msubu)] = {
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); uint64_t prod = (uint64_t)GPR_U32(ctx, {}) * "
      "(uint64_t)GPR_U32(ctx, {}); uint64_t result = acc - prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi = Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, {}, (int32_t)result); }}",
      Operands::RsRtRd,
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); uint64_t prod = (uint64_t)GPR_U32(ctx, {}) * "
      "(uint64_t)GPR_U32(ctx, {}); uint64_t result = acc - prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi = Ps2SignExt32ToU64((uint32_t)(result >> 32)); }}"};  // multiply-subtract, unsigned
  // Treats the two words of the low doubleword separately and puts each count back in the half it
  // came from. The source register fills the first field and the destination the second, since rs
  // is read into a local at the start.
  t[slot(Id::Plzcw)] = {
      "{{ uint64_t v = GPR_U64(ctx, {}); uint32_t lo = (uint32_t)(v & 0xFFFFFFFFu); uint32_t hi = (uint32_t)(v >> "
      "32); uint64_t out = ((uint64_t)ps2_plzcw32(hi) << 32) | (uint64_t)ps2_plzcw32(lo); SET_GPR_U64(ctx, {}, out); "
      "}}",
      Operands::RsRd};
  // The four moves for the second pipeline touch HI1 and LO1 alone, so results held in HI and LO
  // survive them.
  t[slot(Id::Mfhi1)] = {"SET_GPR_U64(ctx, {}, ctx->hi1);", Operands::Rd};
  t[slot(Id::Mthi1)] = {"ctx->hi1 = GPR_U64(ctx, {});", Operands::Rs};
  t[slot(Id::Mflo1)] = {"SET_GPR_U64(ctx, {}, ctx->lo1);", Operands::Rd};
  t[slot(Id::Mtlo1)] = {"ctx->lo1 = GPR_U64(ctx, {});", Operands::Rs};
  // Does what MULT does but leaves its result in LO1 and HI1, so both pipelines can hold a product
  // at the same time.
  t[slot(Id::Mult1)] = {
      "{{ int64_t result = (int64_t)GPR_S32(ctx, {}) * (int64_t)GPR_S32(ctx, {}); ctx->lo1 = "
      "(uint64_t)(int64_t)(int32_t)result; ctx->hi1 = (uint64_t)(int64_t)(int32_t)(result >> 32); SET_GPR_S32(ctx, "
      "{}, (int32_t)result); }}",
      Operands::RsRtRd,
      "{{ int64_t result = (int64_t)GPR_S32(ctx, {}) * (int64_t)GPR_S32(ctx, {}); ctx->lo1 = "
      "(uint64_t)(int64_t)(int32_t)result; ctx->hi1 = (uint64_t)(int64_t)(int32_t)(result >> 32); }}"};
  // The product is unsigned, yet its halves are sign-extended: 0xFFFFFFFF * 2 leaves LO1 =
  // 0xFFFFFFFFFFFFFFFE and HI1 = 1.
  t[slot(Id::Multu1)] = {
      "{{ uint64_t result = (uint64_t)GPR_U32(ctx, {}) * (uint64_t)GPR_U32(ctx, {}); ctx->lo1 = "
      "(uint64_t)(int64_t)(int32_t)result; ctx->hi1 = (uint64_t)(int64_t)(int32_t)(result >> 32); SET_GPR_S32(ctx, "
      "{}, (int32_t)result); }}",
      Operands::RsRtRd,
      "{{ uint64_t result = (uint64_t)GPR_U32(ctx, {}) * (uint64_t)GPR_U32(ctx, {}); ctx->lo1 = "
      "(uint64_t)(int64_t)(int32_t)result; ctx->hi1 = (uint64_t)(int64_t)(int32_t)(result >> 32); }}"};
  // The divisor in rt fills the first field. Zero divisors and INT32_MIN / -1 are settled before
  // the C++ division, where both would be undefined: INT32_MIN / -1 gives LO1 = INT32_MIN and HI1
  // = 0, while -5 / 0 gives LO1 = 1 and HI1 = -5.
  t[slot(Id::Div1)] = {
      "{{ int32_t divisor = GPR_S32(ctx, {}); int32_t dividend = GPR_S32(ctx, {}); if (divisor != 0) {{     if "
      "(divisor == -1 && dividend == INT32_MIN) {{         ctx->lo1 = (uint64_t)(int64_t)INT32_MIN; ctx->hi1 = 0;    "
      " }} else {{         ctx->lo1 = (uint64_t)(int64_t)(dividend / divisor);         ctx->hi1 = "
      "(uint64_t)(int64_t)(dividend % divisor);     }} }} else {{     ctx->lo1 = (dividend < 0) ? 1ull : "
      "0xFFFFFFFFFFFFFFFFull; ctx->hi1 = (uint64_t)(int64_t)dividend; }} }}",
      Operands::RtRs};
  // Three of the four fields are the dividend, for quotient, remainder and the zero case, so the
  // operand order repeats rs. With divisor 0, LO1 is all ones and HI1 the dividend, sign-extended
  // from 32 bits.
  t[slot(Id::Divu1)] = {
      "{{ uint32_t divisor = GPR_U32(ctx, {}); if (divisor != 0) {{ ctx->lo1 = "
      "(uint64_t)(int64_t)(int32_t)(GPR_U32(ctx, {}) / divisor); ctx->hi1 = "
      "(uint64_t)(int64_t)(int32_t)(GPR_U32(ctx, {}) % divisor); }} else {{ ctx->lo1=0xFFFFFFFFFFFFFFFFull; "
      "ctx->hi1=(uint64_t)(int64_t)(int32_t)GPR_U32(ctx,{}); }} }}",
      Operands::RtRsRsRs};
  // As MADD on the LO1/HI1 pair. The shorter text must match the full one except for the final
  // register write; a change to the arithmetic has to be made in both.
  t[slot(Id::Madd1)] = {
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi1, ctx->lo1); int64_t prod = (int64_t)GPR_S32(ctx, {}) * "
      "(int64_t)GPR_S32(ctx, {}); int64_t result = acc + prod; ctx->lo1 = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi1 = Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, {}, (int32_t)result); }}",
      Operands::RsRtRd,
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi1, ctx->lo1); int64_t prod = (int64_t)GPR_S32(ctx, {}) * "
      "(int64_t)GPR_S32(ctx, {}); int64_t result = acc + prod; ctx->lo1 = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi1 = Ps2SignExt32ToU64((uint32_t)(result >> 32)); }}"};
  // As MADDU on the second pair, with unsigned factors and sign-extended halves.
  t[slot(Id::Maddu1)] = {
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi1, ctx->lo1); uint64_t prod = (uint64_t)GPR_U32(ctx, {}) * "
      "(uint64_t)GPR_U32(ctx, {}); uint64_t result = acc + prod; ctx->lo1 = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi1 = Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, {}, (int32_t)result); }}",
      Operands::RsRtRd,
      "{{ uint64_t acc = Ps2HiLoToU64(ctx->hi1, ctx->lo1); uint64_t prod = (uint64_t)GPR_U32(ctx, {}) * "
      "(uint64_t)GPR_U32(ctx, {}); uint64_t result = acc + prod; ctx->lo1 = Ps2SignExt32ToU64((uint32_t)result); "
      "ctx->hi1 = Ps2SignExt32ToU64((uint32_t)(result >> 32)); }}"};
  // The SSE halfword shifts take counts above 15 literally: the logical ones would give zero and
  // the arithmetic one all sign bits. Masking in the operand order prevents that, so a field of 18
  // shifts by 2.
  t[slot(Id::Psllh)] = {"SET_GPR_VEC(ctx, {}, _mm_slli_epi16(GPR_VEC(ctx, {}), {}));", Operands::RdRtSa15};
  t[slot(Id::Psrlh)] = {"SET_GPR_VEC(ctx, {}, _mm_srli_epi16(GPR_VEC(ctx, {}), {}));", Operands::RdRtSa15};
  t[slot(Id::Psrah)] = {"SET_GPR_VEC(ctx, {}, _mm_srai_epi16(GPR_VEC(ctx, {}), {}));", Operands::RdRtSa15};
  // Word shifts use the full five-bit field, 0 to 31, which is within the range of a 32-bit lane
  // and needs no mask.
  t[slot(Id::Psllw)] = {"SET_GPR_VEC(ctx, {}, _mm_slli_epi32(GPR_VEC(ctx, {}), {}));", Operands::RdRtSa};
  t[slot(Id::Psrlw)] = {"SET_GPR_VEC(ctx, {}, _mm_srli_epi32(GPR_VEC(ctx, {}), {}));", Operands::RdRtSa};
  t[slot(Id::Psraw)] = {"SET_GPR_VEC(ctx, {}, _mm_srai_epi32(GPR_VEC(ctx, {}), {}));", Operands::RdRtSa};
  // In the two-source rows from here on, rd is the first field, then rs and rt become the first
  // and second argument. The order matters for subtractions, greater-than comparisons, and the
  // extend and pack helpers.
  t[slot(Id::Paddw)] = {"SET_GPR_VEC(ctx, {}, PS2_PADDW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Psubw)] = {"SET_GPR_VEC(ctx, {}, PS2_PSUBW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pcgtw)] = {"SET_GPR_VEC(ctx, {}, PS2_PCGTW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pmaxw)] = {"SET_GPR_VEC(ctx, {}, PS2_PMAXW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Paddh)] = {"SET_GPR_VEC(ctx, {}, PS2_PADDH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Psubh)] = {"SET_GPR_VEC(ctx, {}, PS2_PSUBH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pcgth)] = {"SET_GPR_VEC(ctx, {}, PS2_PCGTH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pmaxh)] = {"SET_GPR_VEC(ctx, {}, PS2_PMAXH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Paddb)] = {"SET_GPR_VEC(ctx, {}, PS2_PADDB(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Psubb)] = {"SET_GPR_VEC(ctx, {}, PS2_PSUBB(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pcgtb)] = {"SET_GPR_VEC(ctx, {}, PS2_PCGTB(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // SSE has saturating additions and subtractions for byte and halfword lanes but not for words,
  // so the word forms go through helpers while the narrower ones below use intrinsics.
  t[slot(Id::Paddsw)] = {"SET_GPR_VEC(ctx, {}, PS2_PADDSW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Psubsw)] = {"SET_GPR_VEC(ctx, {}, PS2_PSUBSW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pextlw)] = {"SET_GPR_VEC(ctx, {}, PS2_PEXTLW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Ppacw)] = {"SET_GPR_VEC(ctx, {}, PS2_PPACW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // Signed saturation: 0x7FFF + 1 stays 0x7FFF, and -32768 - 1 stays -32768.
  t[slot(Id::Paddsh)] = {"SET_GPR_VEC(ctx, {}, _mm_adds_epi16(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Psubsh)] = {"SET_GPR_VEC(ctx, {}, _mm_subs_epi16(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pextlh)] = {"SET_GPR_VEC(ctx, {}, PS2_PEXTLH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Ppach)] = {"SET_GPR_VEC(ctx, {}, PS2_PPACH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // The byte lanes clamp to -128 and 127, so 100 + 100 gives 127.
  t[slot(Id::Paddsb)] = {"SET_GPR_VEC(ctx, {}, _mm_adds_epi8(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Psubsb)] = {"SET_GPR_VEC(ctx, {}, _mm_subs_epi8(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pextlb)] = {"SET_GPR_VEC(ctx, {}, PS2_PEXTLB(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Ppacb)] = {"SET_GPR_VEC(ctx, {}, PS2_PPACB(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // Widens the 16-bit colour in the low half of each word to 32 bits. The three 5-bit fields move
  // to the top of bytes 0, 1 and 2, and bit 15 moves to bit 31: 0x7FFF becomes 0x00F8F8F8. The low
  // three bits of each colour byte are left zero, and the upper half of the source word is
  // ignored.
  t[slot(Id::Pext5)] = {
      "{{ __m128i rt = GPR_VEC(ctx, {}); \n"
      "   __m128i m1 = _mm_set1_epi32(0x0000001F); \n"
      "   __m128i m2 = _mm_set1_epi32(0x000003E0); \n"
      "   __m128i m3 = _mm_set1_epi32(0x00007C00); \n"
      "   __m128i m4 = _mm_set1_epi32(0x00008000); \n"
      "   __m128i a1 = _mm_slli_epi32(_mm_and_si128(rt, m1), 3); \n"
      "   __m128i a2 = _mm_slli_epi32(_mm_and_si128(rt, m2), 6); \n"
      "   __m128i a3 = _mm_slli_epi32(_mm_and_si128(rt, m3), 9); \n"
      "   __m128i a4 = _mm_slli_epi32(_mm_and_si128(rt, m4), 16); \n"
      "   SET_GPR_VEC(ctx, {}, _mm_or_si128(_mm_or_si128(a1, a2), _mm_or_si128(a3, a4))); }}",
      Operands::RtRd};
  // The reverse of PEXT5: the top five bits of each colour byte and bit 31 are gathered into the
  // low 16 bits. The lower three bits of a byte are dropped without rounding, so 0x00FFFFFF and
  // 0x00F8F8F8 both give 0x7FFF. The upper half of each result word is zero.
  t[slot(Id::Ppac5)] = {
      "{{ __m128i rt = GPR_VEC(ctx, {}); \n"
      "   __m128i m1 = _mm_set1_epi32(0x0000001F); \n"
      "   __m128i m2 = _mm_set1_epi32(0x000003E0); \n"
      "   __m128i m3 = _mm_set1_epi32(0x00007C00); \n"
      "   __m128i m4 = _mm_set1_epi32(0x00008000); \n"
      "   __m128i a1 = _mm_and_si128(_mm_srli_epi32(rt, 3), m1); \n"
      "   __m128i a2 = _mm_and_si128(_mm_srli_epi32(rt, 6), m2); \n"
      "   __m128i a3 = _mm_and_si128(_mm_srli_epi32(rt, 9), m3); \n"
      "   __m128i a4 = _mm_and_si128(_mm_srli_epi32(rt, 16), m4); \n"
      "   SET_GPR_VEC(ctx, {}, _mm_or_si128(_mm_or_si128(a1, a2), _mm_or_si128(a3, a4))); }}",
      Operands::RtRd};
  t[slot(Id::Pabsw)] = {"SET_GPR_VEC(ctx, {}, PS2_PABSW(GPR_VEC(ctx, {})));", Operands::RdRt};
  t[slot(Id::Pceqw)] = {"SET_GPR_VEC(ctx, {}, PS2_PCEQW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pminw)] = {"SET_GPR_VEC(ctx, {}, PS2_PMINW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // Halfwords 0 to 3 of the result are differences and 4 to 7 are sums. The inner unpack moves the
  // upper sums down so that the outer one can join them to the lower differences; the other half
  // of both intermediate vectors is discarded.
  t[slot(Id::Padsbh)] = {
      "{{ __m128i rs = GPR_VEC(ctx, {}); __m128i rt = GPR_VEC(ctx, {}); \n"
      "   __m128i sub = _mm_sub_epi16(rs, rt); \n"
      "   __m128i add = _mm_add_epi16(rs, rt); \n"
      "   SET_GPR_VEC(ctx, {}, _mm_unpacklo_epi64(sub, _mm_unpackhi_epi64(add, add))); }}",
      Operands::RsRtRd};
  t[slot(Id::Pabsh)] = {"SET_GPR_VEC(ctx, {}, PS2_PABSH(GPR_VEC(ctx, {})));", Operands::RdRt};
  t[slot(Id::Pceqh)] = {"SET_GPR_VEC(ctx, {}, PS2_PCEQH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pminh)] = {"SET_GPR_VEC(ctx, {}, PS2_PMINH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pceqb)] = {"SET_GPR_VEC(ctx, {}, PS2_PCEQB(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // Unsigned word saturation also lacks an SSE intrinsic, hence the helpers.
  t[slot(Id::Padduw)] = {"SET_GPR_VEC(ctx, {}, ps2_paddu32(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Psubuw)] = {"SET_GPR_VEC(ctx, {}, ps2_psubu32(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pextuw)] = {"SET_GPR_VEC(ctx, {}, PS2_PEXTUW(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // Unsigned saturation: 0xFFFF + 1 stays 0xFFFF, and a subtraction that would fall below zero
  // gives 0.
  t[slot(Id::Padduh)] = {"SET_GPR_VEC(ctx, {}, _mm_adds_epu16(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Psubuh)] = {"SET_GPR_VEC(ctx, {}, _mm_subs_epu16(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pextuh)] = {"SET_GPR_VEC(ctx, {}, PS2_PEXTUH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // The same limits for bytes: 200 + 100 gives 255, and 5 - 10 gives 0.
  t[slot(Id::Paddub)] = {"SET_GPR_VEC(ctx, {}, _mm_adds_epu8(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Psubub)] = {"SET_GPR_VEC(ctx, {}, _mm_subs_epu8(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pextub)] = {"SET_GPR_VEC(ctx, {}, PS2_PEXTUB(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // The shift count is not in the instruction but in SA, in bits, so an instruction that sets SA
  // must have run before. The mask keeps the count within 0 to 127.
  t[slot(Id::Qfsrv)] = {"SET_GPR_VEC(ctx, {}, PS2_QFSRV(GPR_VEC(ctx, {}), GPR_VEC(ctx, {}), ctx->sa & 0x7F));",
                        Operands::RdRsRt};
  // The vectors are stored into aligned arrays because _mm_store_si128 requires 16-byte alignment.
  // Both pipelines are computed in locals and written to ctx at the end, rd last, so rd may also
  // be a source. The sum is taken in unsigned arithmetic and wraps; words 1 and 3 of the sources
  // are not used.
  t[slot(Id::Pmaddw)] = {
      "{{ alignas(16) int32_t a[4]; alignas(16) int32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, {0})); "
      "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, {1})); uint64_t lo[2] = {{ ctx->lo, ctx->lo1 }}; uint64_t hi[2] = "
      "{{ ctx->hi, ctx->hi1 }}; int32_t out[4]; for (int d = 0; d < 2; ++d) {{ const int w = d * 2; const uint64_t "
      "acc = ((uint64_t)(uint32_t)hi[d] << 32) | (uint32_t)lo[d]; const uint64_t t = acc + (uint64_t)((int64_t)a[w] "
      "* (int64_t)b[w]); const int32_t l = (int32_t)(uint32_t)t; const int32_t h = (int32_t)(uint32_t)(t >> 32); "
      "lo[d] = (uint64_t)(int64_t)l; hi[d] = (uint64_t)(int64_t)h; out[w] = l; out[w + 1] = h; }} ctx->lo = lo[0]; "
      "ctx->lo1 = lo[1]; ctx->hi = hi[0]; ctx->hi1 = hi[1]; SET_GPR_VEC(ctx, {2}, _mm_set_epi32(out[3], out[2], "
      "out[1], out[0])); }}",
      Operands::RsRtRd};
  // Here rt is the value and rs the count, of which five bits are used. Words 0 and 2 are shifted,
  // and each result is sign-extended over its doubleword: 0x40000000 shifted by 1 gives
  // 0xFFFFFFFF80000000.
  t[slot(Id::Psllvw)] = {
      "{{ alignas(16) uint32_t t[4]; alignas(16) uint32_t c[4]; _mm_store_si128((__m128i *)t, GPR_VEC(ctx, {})); "
      "_mm_store_si128((__m128i *)c, GPR_VEC(ctx, {})); SET_GPR_VEC(ctx, {}, _mm_set_epi64x((int64_t)(int32_t)(t[2] "
      "<< (c[2] & 31)), (int64_t)(int32_t)(t[0] << (c[0] & 31)))); }}",
      Operands::RtRsRd};
  // The shift brings in zeros, but the 32-bit result is still sign-extended: 0x80000000 with a
  // count of 0 becomes 0xFFFFFFFF80000000.
  t[slot(Id::Psrlvw)] = {
      "{{ alignas(16) uint32_t t[4]; alignas(16) uint32_t c[4]; _mm_store_si128((__m128i *)t, GPR_VEC(ctx, {})); "
      "_mm_store_si128((__m128i *)c, GPR_VEC(ctx, {})); SET_GPR_VEC(ctx, {}, _mm_set_epi64x((int64_t)(int32_t)(t[2] "
      ">> (c[2] & 31)), (int64_t)(int32_t)(t[0] >> (c[0] & 31)))); }}",
      Operands::RtRsRd};
  // Identical to PMADDW except that the product is subtracted from the accumulator; a correction
  // to one belongs in the other.
  t[slot(Id::Pmsubw)] = {
      "{{ alignas(16) int32_t a[4]; alignas(16) int32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, {0})); "
      "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, {1})); uint64_t lo[2] = {{ ctx->lo, ctx->lo1 }}; uint64_t hi[2] = "
      "{{ ctx->hi, ctx->hi1 }}; int32_t out[4]; for (int d = 0; d < 2; ++d) {{ const int w = d * 2; const uint64_t "
      "acc = ((uint64_t)(uint32_t)hi[d] << 32) | (uint32_t)lo[d]; const uint64_t t = acc - (uint64_t)((int64_t)a[w] "
      "* (int64_t)b[w]); const int32_t l = (int32_t)(uint32_t)t; const int32_t h = (int32_t)(uint32_t)(t >> 32); "
      "lo[d] = (uint64_t)(int64_t)l; hi[d] = (uint64_t)(int64_t)h; out[w] = l; out[w + 1] = h; }} ctx->lo = lo[0]; "
      "ctx->lo1 = lo[1]; ctx->hi = hi[0]; ctx->hi1 = hi[1]; SET_GPR_VEC(ctx, {2}, _mm_set_epi32(out[3], out[2], "
      "out[1], out[0])); }}",
      Operands::RsRtRd};
  // Copies the full 64 bits of both registers, with the second pipeline's value in the upper half.
  // PMTHI and PMTLO below split a register in the same way.
  t[slot(Id::Pmfhi)] = {"SET_GPR_VEC(ctx, {}, _mm_set_epi64x((int64_t)ctx->hi1, (int64_t)ctx->hi));", Operands::Rd};
  t[slot(Id::Pmflo)] = {"SET_GPR_VEC(ctx, {}, _mm_set_epi64x((int64_t)ctx->lo1, (int64_t)ctx->lo));", Operands::Rd};
  t[slot(Id::Pinth)] = {"SET_GPR_VEC(ctx, {}, PS2_PINTH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // _mm_mul_epi32 multiplies words 0 and 2 as signed numbers into two 64-bit products; it belongs
  // to SSE4.1, so the generated code has to be built with that enabled. LO and HI receive the
  // sign-extended halves, rd the two whole products.
  t[slot(Id::Pmultw)] = {
      "{{ __m128i p = _mm_mul_epi32(GPR_VEC(ctx, {0}), GPR_VEC(ctx, {1})); const int64_t p0 = _mm_cvtsi128_si64(p); "
      "const int64_t p1 = _mm_cvtsi128_si64(_mm_srli_si128(p, 8)); ctx->lo = (uint64_t)(int64_t)(int32_t)p0; ctx->hi "
      "= (uint64_t)(int64_t)(int32_t)(p0 >> 32); ctx->lo1 = (uint64_t)(int64_t)(int32_t)p1; ctx->hi1 = "
      "(uint64_t)(int64_t)(int32_t)(p1 >> 32); SET_GPR_VEC(ctx, {2}, p); }}",
      Operands::RsRtRd};
  // Divides words 0 and 2 of rs by the same words of rt. It writes just the HI/LO pairs, so there
  // is no rd field. The overflowing case is tested first, then the zero divisor, which leaves 1 or
  // -1 in LO and the dividend in HI, as DIV does.
  t[slot(Id::Pdivw)] = {
      "{{ alignas(16) int32_t a[4]; alignas(16) int32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, {0})); "
      "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, {1})); uint64_t lo[2] = {{ ctx->lo, ctx->lo1 }}; uint64_t hi[2] = "
      "{{ ctx->hi, ctx->hi1 }}; for (int d = 0; d < 2; ++d) {{ const int32_t n = a[d * 2]; const int32_t m = b[d * "
      "2]; if (n == INT32_MIN && m == -1) {{ lo[d] = (uint64_t)(int64_t)INT32_MIN; hi[d] = 0; }} else if (m != 0) {{ "
      "lo[d] = (uint64_t)(int64_t)(n / m); hi[d] = (uint64_t)(int64_t)(n % m); }} else {{ lo[d] = n < 0 ? 1ull : "
      "~0ull; hi[d] = (uint64_t)(int64_t)n; }} }} ctx->lo = lo[0]; ctx->lo1 = lo[1]; ctx->hi = hi[0]; ctx->hi1 = "
      "hi[1]; }}",
      Operands::RsRt};
  t[slot(Id::Pcpyld)] = {"SET_GPR_VEC(ctx, {}, PS2_PCPYLD(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // The low and high halves of the eight signed products are interleaved into 32-bit words: 300 *
  // 300 = 90000 is 0x5F90 and 0x0001. Products 0 and 1 are added to the two words of LO, 2 and 3
  // to HI, 4 and 5 to LO1, 6 and 7 to HI1, with no carry between words. The final shuffle gives rd
  // the words for products 0, 2, 4 and 6.
  t[slot(Id::Pmaddh)] = {
      "{{ __m128i a = GPR_VEC(ctx, {0}), b = GPR_VEC(ctx, {1}); __m128i lo16 = _mm_mullo_epi16(a, b), hi16 = "
      "_mm_mulhi_epi16(a, b); __m128i x = _mm_add_epi32(_mm_set_epi64x((int64_t)ctx->hi, (int64_t)ctx->lo), "
      "_mm_unpacklo_epi16(lo16, hi16)); __m128i y = _mm_add_epi32(_mm_set_epi64x((int64_t)ctx->hi1, "
      "(int64_t)ctx->lo1), _mm_unpackhi_epi16(lo16, hi16)); ctx->lo = (uint64_t)_mm_cvtsi128_si64(x); ctx->hi = "
      "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(x, 8)); ctx->lo1 = (uint64_t)_mm_cvtsi128_si64(y); ctx->hi1 = "
      "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(y, 8)); SET_GPR_VEC(ctx, {2}, "
      "_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0)))); }}",
      Operands::RsRtRd};
  // Adds the products of neighbouring halfwords. Each HI/LO register receives the sum in its low
  // word and the odd product alone in its high word; rd receives the four sums. The addition is
  // unsigned because two products of -32768 * -32768 add up to 2^31, which does not fit a signed
  // int.
  t[slot(Id::Phmadh)] = {
      "{{ alignas(16) int16_t a[8]; alignas(16) int16_t b[8]; int32_t s[4]; int32_t t[4]; \n"
      "   _mm_store_si128((__m128i *)a, GPR_VEC(ctx, {})); _mm_store_si128((__m128i *)b, GPR_VEC(ctx, {})); \n"
      "   for (int i = 0; i < 4; ++i) {{ t[i] = (int32_t)a[2 * i + 1] * (int32_t)b[2 * i + 1]; s[i] = "
      "(int32_t)((uint32_t)t[i] + (uint32_t)((int32_t)a[2 * i] * (int32_t)b[2 * i])); }} \n"
      "   ctx->lo = (uint64_t)(uint32_t)s[0] | ((uint64_t)(uint32_t)t[0] << 32); \n"
      "   ctx->hi = (uint64_t)(uint32_t)s[1] | ((uint64_t)(uint32_t)t[1] << 32); \n"
      "   ctx->lo1 = (uint64_t)(uint32_t)s[2] | ((uint64_t)(uint32_t)t[2] << 32); \n"
      "   ctx->hi1 = (uint64_t)(uint32_t)s[3] | ((uint64_t)(uint32_t)t[3] << 32); \n"
      "   SET_GPR_VEC(ctx, {}, _mm_set_epi32(s[3], s[2], s[1], s[0])); }}",
      Operands::RsRtRd};
  t[slot(Id::Pand)] = {"SET_GPR_VEC(ctx, {}, PS2_PAND(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pxor)] = {"SET_GPR_VEC(ctx, {}, PS2_PXOR(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // Uses the same word layout as PMADDH, with the products subtracted from the HI/LO words instead
  // of added.
  t[slot(Id::Pmsubh)] = {
      "{{ __m128i a = GPR_VEC(ctx, {0}), b = GPR_VEC(ctx, {1}); __m128i lo16 = _mm_mullo_epi16(a, b), hi16 = "
      "_mm_mulhi_epi16(a, b); __m128i x = _mm_sub_epi32(_mm_set_epi64x((int64_t)ctx->hi, (int64_t)ctx->lo), "
      "_mm_unpacklo_epi16(lo16, hi16)); __m128i y = _mm_sub_epi32(_mm_set_epi64x((int64_t)ctx->hi1, "
      "(int64_t)ctx->lo1), _mm_unpackhi_epi16(lo16, hi16)); ctx->lo = (uint64_t)_mm_cvtsi128_si64(x); ctx->hi = "
      "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(x, 8)); ctx->lo1 = (uint64_t)_mm_cvtsi128_si64(y); ctx->hi1 = "
      "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(y, 8)); SET_GPR_VEC(ctx, {2}, "
      "_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0)))); }}",
      Operands::RsRtRd};
  // Takes the odd product minus the even one for each pair. Unlike PHMADH, the high word of each
  // HI/LO register holds the bitwise complement of the odd product. Products 10 (odd) and 4 (even)
  // give a low word of 6 and a high word of 0xFFFFFFF5.
  t[slot(Id::Phmsbh)] = {
      "{{ alignas(16) int16_t a[8]; alignas(16) int16_t b[8]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, {0})); "
      "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, {1})); uint32_t s[4]; uint32_t t[4]; for (int i = 0; i < 4; ++i) "
      "{{ t[i] = (uint32_t)((int32_t)a[2 * i + 1] * (int32_t)b[2 * i + 1]); s[i] = t[i] - (uint32_t)((int32_t)a[2 * "
      "i] * (int32_t)b[2 * i]); }} ctx->lo = (uint64_t)s[0] | ((uint64_t)(uint32_t)~t[0] << 32); ctx->hi = "
      "(uint64_t)s[1] | ((uint64_t)(uint32_t)~t[1] << 32); ctx->lo1 = (uint64_t)s[2] | ((uint64_t)(uint32_t)~t[2] << "
      "32); ctx->hi1 = (uint64_t)s[3] | ((uint64_t)(uint32_t)~t[3] << 32); SET_GPR_VEC(ctx, {2}, "
      "_mm_set_epi32((int32_t)s[3], (int32_t)s[2], (int32_t)s[1], (int32_t)s[0])); }}",
      Operands::RsRtRd};
  // Exchanges halfwords 0 and 2 within each 64-bit half. _MM_SHUFFLE names the source of the
  // highest lane first, so 3,0,1,2 reads as lane 3 kept, lane 2 from 0, lane 1 kept and lane 0
  // from 2.
  t[slot(Id::Pexeh)] = {
      "SET_GPR_VEC(ctx, {}, _mm_shufflelo_epi16(_mm_shufflehi_epi16(GPR_VEC(ctx, {}), _MM_SHUFFLE(3,0,1,2)), "
      "_MM_SHUFFLE(3,0,1,2)));",
      Operands::RdRt};
  // Reverses the four halfwords within each 64-bit half; the halves themselves stay in place.
  t[slot(Id::Prevh)] = {
      "SET_GPR_VEC(ctx, {}, _mm_shufflelo_epi16(_mm_shufflehi_epi16(GPR_VEC(ctx, {}), _MM_SHUFFLE(0,1,2,3)), "
      "_MM_SHUFFLE(0,1,2,3)));",
      Operands::RdRt};
  // Places the eight products as PMADDH does but overwrites HI and LO, so their old contents do
  // not matter. rd again holds products 0, 2, 4 and 6.
  t[slot(Id::Pmulth)] = {
      "{{ __m128i a = GPR_VEC(ctx, {}), b = GPR_VEC(ctx, {}); \n"
      "   __m128i lo16 = _mm_mullo_epi16(a, b), hi16 = _mm_mulhi_epi16(a, b); \n"
      "   __m128i p0123 = _mm_unpacklo_epi16(lo16, hi16), p4567 = _mm_unpackhi_epi16(lo16, hi16); \n"
      "   ctx->lo = (uint64_t)_mm_cvtsi128_si64(p0123); ctx->hi = (uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(p0123, "
      "8)); \n"
      "   ctx->lo1 = (uint64_t)_mm_cvtsi128_si64(p4567); ctx->hi1 = "
      "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(p4567, 8)); \n"
      "   SET_GPR_VEC(ctx, {}, _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p0123), _mm_castsi128_ps(p4567), "
      "_MM_SHUFFLE(2, 0, 2, 0)))); }}",
      Operands::RsRtRd};
  // Divides the four words of rs by one signed divisor, the lowest halfword of rt. Quotients are
  // packed two to a register in LO and LO1, remainders in HI and HI1, without sign extension since
  // both words are in use. A zero divisor gives 1 for a negative dividend and -1 otherwise, with
  // the dividend as remainder.
  t[slot(Id::Pdivbw)] = {
      "{{ alignas(16) int32_t a[4]; alignas(16) int16_t b[8]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, {0})); "
      "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, {1})); const int32_t m = b[0]; int32_t q[4]; int32_t rem[4]; for "
      "(int n = 0; n < 4; ++n) {{ if (a[n] == INT32_MIN && m == -1) {{ q[n] = INT32_MIN; rem[n] = 0; }} else if (m "
      "!= 0) {{ q[n] = a[n] / m; rem[n] = a[n] % m; }} else {{ q[n] = a[n] < 0 ? 1 : -1; rem[n] = a[n]; }} }} "
      "ctx->lo = (uint64_t)(uint32_t)q[0] | ((uint64_t)(uint32_t)q[1] << 32); ctx->lo1 = (uint64_t)(uint32_t)q[2] | "
      "((uint64_t)(uint32_t)q[3] << 32); ctx->hi = (uint64_t)(uint32_t)rem[0] | ((uint64_t)(uint32_t)rem[1] << 32); "
      "ctx->hi1 = (uint64_t)(uint32_t)rem[2] | ((uint64_t)(uint32_t)rem[3] << 32); }}",
      Operands::RsRt};
  // Exchanges words 0 and 2 and keeps words 1 and 3.
  t[slot(Id::Pexew)] = {"SET_GPR_VEC(ctx, {}, _mm_shuffle_epi32(GPR_VEC(ctx, {}), _MM_SHUFFLE(3,0,1,2)));",
                        Operands::RdRt};
  // Rotates the lower three words by one place: word 0 is taken from 1, word 1 from 2 and word 2
  // from 0. Word 3 stays.
  t[slot(Id::Prot3w)] = {"SET_GPR_VEC(ctx, {}, _mm_shuffle_epi32(GPR_VEC(ctx, {}), _MM_SHUFFLE(3,0,2,1)));",
                         Operands::RdRt};
  // The unsigned form of PMADDW: factors are zero-extended, and rd takes each 64-bit sum directly,
  // while LO and HI get its words sign-extended.
  t[slot(Id::Pmadduw)] = {
      "{{ alignas(16) uint32_t a[4]; alignas(16) uint32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, {0})); "
      "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, {1})); uint64_t lo[2] = {{ ctx->lo, ctx->lo1 }}; uint64_t hi[2] = "
      "{{ ctx->hi, ctx->hi1 }}; uint64_t out[2]; for (int d = 0; d < 2; ++d) {{ const int w = d * 2; const uint64_t "
      "t = (((uint64_t)(uint32_t)hi[d] << 32) | (uint32_t)lo[d]) + (uint64_t)a[w] * (uint64_t)b[w]; lo[d] = "
      "(uint64_t)(int64_t)(int32_t)t; hi[d] = (uint64_t)(int64_t)(int32_t)(t >> 32); out[d] = t; }} ctx->lo = lo[0]; "
      "ctx->lo1 = lo[1]; ctx->hi = hi[0]; ctx->hi1 = hi[1]; SET_GPR_VEC(ctx, {2}, _mm_set_epi64x((int64_t)out[1], "
      "(int64_t)out[0])); }}",
      Operands::RsRtRd};
  // The word is cast to signed before the shift so that the sign bit is copied in; 0x80000000 with
  // a count of 4 gives 0xFFFFFFFFF8000000.
  t[slot(Id::Psravw)] = {
      "{{ alignas(16) uint32_t t[4]; alignas(16) uint32_t c[4]; _mm_store_si128((__m128i *)t, GPR_VEC(ctx, {})); "
      "_mm_store_si128((__m128i *)c, GPR_VEC(ctx, {})); SET_GPR_VEC(ctx, {}, "
      "_mm_set_epi64x((int64_t)(int32_t)((int32_t)t[2] >> (c[2] & 31)), (int64_t)(int32_t)((int32_t)t[0] >> (c[0] & "
      "31)))); }}",
      Operands::RtRsRd};
  // The low doubleword goes to HI and the upper one to HI1; the byte shift by 8 brings the upper
  // half down to where it can be extracted.
  t[slot(Id::Pmthi)] = {
      "{{ __m128i v = GPR_VEC(ctx, {0}); ctx->hi = (uint64_t)_mm_cvtsi128_si64(v); ctx->hi1 = "
      "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(v, 8)); }}",
      Operands::Rs};
  t[slot(Id::Pmtlo)] = {
      "{{ __m128i v = GPR_VEC(ctx, {0}); ctx->lo = (uint64_t)_mm_cvtsi128_si64(v); ctx->lo1 = "
      "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(v, 8)); }}",
      Operands::Rs};
  t[slot(Id::Pinteh)] = {"SET_GPR_VEC(ctx, {}, PS2_PINTEH(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // For 0xFFFFFFFF * 1, rd receives 0x00000000FFFFFFFF but LO all ones, because LO and HI are
  // sign-extended from their words while rd keeps the raw product.
  t[slot(Id::Pmultuw)] = {
      "{{ alignas(16) uint32_t a[4]; alignas(16) uint32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, {0})); "
      "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, {1})); const uint64_t p0 = (uint64_t)a[0] * (uint64_t)b[0]; const "
      "uint64_t p1 = (uint64_t)a[2] * (uint64_t)b[2]; ctx->lo = (uint64_t)(int64_t)(int32_t)p0; ctx->hi = "
      "(uint64_t)(int64_t)(int32_t)(p0 >> 32); ctx->lo1 = (uint64_t)(int64_t)(int32_t)p1; ctx->hi1 = "
      "(uint64_t)(int64_t)(int32_t)(p1 >> 32); SET_GPR_VEC(ctx, {2}, _mm_set_epi64x((int64_t)p1, (int64_t)p0)); }}",
      Operands::RsRtRd};
  // Has no overflowing case, since an unsigned quotient always fits. A zero divisor sets LO to all
  // ones and HI to the dividend, sign-extended from its word.
  t[slot(Id::Pdivuw)] = {
      "{{ alignas(16) uint32_t a[4]; alignas(16) uint32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, {0})); "
      "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, {1})); uint64_t lo[2] = {{ ctx->lo, ctx->lo1 }}; uint64_t hi[2] = "
      "{{ ctx->hi, ctx->hi1 }}; for (int d = 0; d < 2; ++d) {{ const uint32_t n = a[d * 2]; const uint32_t m = b[d * "
      "2]; if (m != 0) {{ lo[d] = (uint64_t)(int64_t)(int32_t)(n / m); hi[d] = (uint64_t)(int64_t)(int32_t)(n % m); "
      "}} else {{ lo[d] = ~0ull; hi[d] = (uint64_t)(int64_t)(int32_t)n; }} }} ctx->lo = lo[0]; ctx->lo1 = lo[1]; "
      "ctx->hi = hi[0]; ctx->hi1 = hi[1]; }}",
      Operands::RsRt};
  // Joins the two upper halves: that of rs becomes the low half of rd, that of rt the high half.
  t[slot(Id::Pcpyud)] = {"SET_GPR_VEC(ctx, {}, _mm_unpackhi_epi64(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));",
                         Operands::RdRsRt};
  t[slot(Id::Por)] = {"SET_GPR_VEC(ctx, {}, PS2_POR(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  t[slot(Id::Pnor)] = {"SET_GPR_VEC(ctx, {}, PS2_PNOR(GPR_VEC(ctx, {}), GPR_VEC(ctx, {})));", Operands::RdRsRt};
  // Exchanges halfwords 1 and 2 within each 64-bit half, leaving 0 and 3.
  t[slot(Id::Pexch)] = {
      "SET_GPR_VEC(ctx, {}, _mm_shufflelo_epi16(_mm_shufflehi_epi16(GPR_VEC(ctx, {}), _MM_SHUFFLE(3,1,2,0)), "
      "_MM_SHUFFLE(3,1,2,0)));",
      Operands::RdRt};
  // Repeats halfword 0 across the low half and halfword 4 across the high half. Both are extracted
  // before rd is written.
  t[slot(Id::Pcpyh)] = {
      "{{ __m128i src = GPR_VEC(ctx, {}); uint16_t l = _mm_extract_epi16(src, 0); uint16_t h = "
      "_mm_extract_epi16(src, 4); \n"
      "   SET_GPR_VEC(ctx, {}, _mm_set_epi16(h,h,h,h, l,l,l,l)); }}",
      Operands::RtRd};
  // Exchanges the two middle words and leaves words 0 and 3.
  t[slot(Id::Pexcw)] = {"SET_GPR_VEC(ctx, {}, _mm_shuffle_epi32(GPR_VEC(ctx, {}), _MM_SHUFFLE(3,1,2,0)));",
                        Operands::RdRt};
  // Gathers the low words in the order LO, HI, LO1, HI1, counted from word 0. PMTHL.LW below
  // distributes a register in the same order.
  t[slot(Id::PmfhlLw)] = {
      "SET_GPR_VEC(ctx, {}, _mm_set_epi32(static_cast<int32_t>(ctx->hi1), static_cast<int32_t>(ctx->lo1), "
      "static_cast<int32_t>(ctx->hi), static_cast<int32_t>(ctx->lo)));",
      Operands::Rd};
  // The same order as the LW form, taken from bits 32 to 63 of each register.
  t[slot(Id::PmfhlUw)] = {
      "SET_GPR_VEC(ctx, {}, _mm_set_epi32(static_cast<int32_t>(ctx->hi1 >> 32), static_cast<int32_t>(ctx->lo1 >> "
      "32), static_cast<int32_t>(ctx->hi >> 32), static_cast<int32_t>(ctx->lo >> 32)));",
      Operands::Rd};
  // Joins the low words of HI and LO into a signed 64-bit number and clamps it to the signed
  // 32-bit range. The test needs both: with HI = 0 and a low word of 0x80000000 the number is
  // 2147483648 and is clamped to 0x7FFFFFFF, although LO alone would read as negative. The result
  // is sign-extended to fill its doubleword.
  t[slot(Id::PmfhlSlw)] = {
      "{{ const int64_t a0 = (int64_t)(((uint64_t)(uint32_t)ctx->hi << 32) | (uint32_t)ctx->lo); const int64_t a1 = "
      "(int64_t)(((uint64_t)(uint32_t)ctx->hi1 << 32) | (uint32_t)ctx->lo1); const int64_t d0 = a0 >= 0x7FFFFFFFLL ? "
      "0x7FFFFFFFLL : (a0 <= -0x80000000LL ? -0x80000000LL : (int64_t)(int32_t)ctx->lo); const int64_t d1 = a1 >= "
      "0x7FFFFFFFLL ? 0x7FFFFFFFLL : (a1 <= -0x80000000LL ? -0x80000000LL : (int64_t)(int32_t)ctx->lo1); "
      "SET_GPR_VEC(ctx, {}, _mm_set_epi64x(d1, d0)); }}",
      Operands::Rd};
  // Keeps the low halfword of each of the eight words without saturation. The lambda packs the two
  // from one register into 32 bits; the four results follow in the order LO, HI, LO1, HI1.
  t[slot(Id::PmfhlLh)] = {
      "{{ const uint64_t a0 = ctx->lo, a1 = ctx->hi, a2 = ctx->lo1, a3 = ctx->hi1; const auto h = [](uint64_t v) {{ "
      "return (v & 0xFFFFull) | (((v >> 32) & 0xFFFFull) << 16); }}; SET_GPR_VEC(ctx, {}, "
      "_mm_set_epi64x((int64_t)(h(a2) | (h(a3) << 32)), (int64_t)(h(a0) | (h(a1) << 32)))); }}",
      Operands::Rd};
  // Narrows the eight words to signed halfwords with saturation, so 40000 becomes 32767.
  // _mm_packs_epi32 puts its first argument in the low half, which is why the LO and HI pair comes
  // first.
  t[slot(Id::PmfhlSh)] = {
      "SET_GPR_VEC(ctx, {}, _mm_packs_epi32(_mm_set_epi64x((int64_t)ctx->hi, (int64_t)ctx->lo), "
      "_mm_set_epi64x((int64_t)ctx->hi1, (int64_t)ctx->lo1)));",
      Operands::Rd};
  // Replaces just the low 32 bits of the four registers; the upper halves are masked out of the
  // old values and kept, with no sign extension.
  t[slot(Id::PmthlLw)] = {
      "{{ alignas(16) uint32_t w[4]; _mm_store_si128((__m128i *)w, GPR_VEC(ctx, {})); ctx->lo = (ctx->lo & "
      "0xFFFFFFFF00000000ull) | w[0]; ctx->hi = (ctx->hi & 0xFFFFFFFF00000000ull) | w[1]; ctx->lo1 = (ctx->lo1 & "
      "0xFFFFFFFF00000000ull) | w[2]; ctx->hi1 = (ctx->hi1 & 0xFFFFFFFF00000000ull) | w[3]; }}",
      Operands::Rs};
  return t;
}();

// Substitutes register numbers into the row's text, which must not be null. The template is chosen
// at run time, so fmt cannot check it while this code is compiled: a template with more fields
// than its order supplies makes fmt throw when the instruction is met, while surplus arguments are
// ignored.
std::string fill(const Row& row, const Instruction& inst) {
  const auto text = fmt::runtime(row.text);
  switch (row.operands) {
    case Operands::Rd: return fmt::format(text, inst.rd);
    case Operands::Rs: return fmt::format(text, inst.rs);
    case Operands::RsRt: return fmt::format(text, inst.rs, inst.rt);
    case Operands::RsRd: return fmt::format(text, inst.rs, inst.rd);
    case Operands::RtRs: return fmt::format(text, inst.rt, inst.rs);
    case Operands::RtRd: return fmt::format(text, inst.rt, inst.rd);
    case Operands::RdRt: return fmt::format(text, inst.rd, inst.rt);
    case Operands::RdRsRt: return fmt::format(text, inst.rd, inst.rs, inst.rt);
    case Operands::RsRtRd: return fmt::format(text, inst.rs, inst.rt, inst.rd);
    case Operands::RtRsRd: return fmt::format(text, inst.rt, inst.rs, inst.rd);
    // Plain {} fields consume one argument each, so the dividend has to be passed as often as the
    // template uses it.
    case Operands::RtRsRsRs: return fmt::format(text, inst.rt, inst.rs, inst.rs, inst.rs);
    case Operands::RdRtSa: return fmt::format(text, inst.rd, inst.rt, inst.sa);
    // The mask is applied to the number before it is printed, so the generated shift has a
    // constant count of 0 to 15.
    case Operands::RdRtSa15: return fmt::format(text, inst.rd, inst.rt, inst.sa & 15);
  }
  // Reached just for a value outside the enumeration; an enumerator added without a case above
  // would end here and yield empty text.
  return {};
}

// A word that names no instruction: the message says which group it falls
// in and by which field.
std::string unhandled(CodeGenerator& gen, const Instruction& inst) {
  // Set in each case that leaves the switch normally; the default returns at once, so the name is
  // never null when the last message is built.
  const char* group = nullptr;
  switch (inst.function) {
    case r5900::kMmi0: group = "MMI0"; break;
    case r5900::kMmi1: group = "MMI1"; break;
    case r5900::kMmi2: group = "MMI2"; break;
    case r5900::kMmi3: group = "MMI3"; break;
    case r5900::kPmfhl: group = "PMFHL"; break;
    case r5900::kPmthl: group = "PMTHL"; break;
    default: return gen.emitUnhandled(inst, fmt::format("Unhandled MMI instruction: function 0x{:X}", inst.function));
  }
  // Within these groups the sa field selects the operation, so it is sa that is printed after the
  // word function.
  return gen.emitUnhandled(inst, fmt::format("Unhandled {} instruction: function 0x{:X}", group, inst.sa));
}

// The null test comes first because fill needs a text. For rd = 0 the short form is chosen if the
// row has one; other rows use their full text even then.
std::string translateMmiInstruction(CodeGenerator& gen, const Instruction& inst) {
  const Row& row = kRows[slot(inst.id)];
  if (!row.text) return unhandled(gen, inst);
  // The temporary row borrows the short text and fixes its order as rs, rt; it lives until fill
  // has returned its string. A new short form must therefore use exactly those two fields in that
  // order.
  if (row.textWithoutRd && inst.rd == 0) return fill(Row{row.textWithoutRd, Operands::RsRt}, inst);
  return fill(row, inst);
}

}  // namespace

std::string emitMmi(CodeGenerator& gen, const Instruction& inst) { return translateMmiInstruction(gen, inst); }
