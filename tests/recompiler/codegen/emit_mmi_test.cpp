// The MMI emitter against its statement table: every function value of the
// main table and every sa value of the six sub-tables, with distinct
// register numbers (rs 4, rt 5, rd 6) so that a swapped operand shows, and
// shift amount 20 in the main table. Everything emitted compiles against
// the test runtime with both host compilers.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "emitter_rows.h"
#include "guest_fixture.h"

namespace {

using emitter_rows::GoldenRow;
using emitter_rows::kAddress;

// The multiply family appears twice: with rd 6 (writes rd) and rd 0.
const GoldenRow kRows[] = {
    {0x70853500,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); int64_t prod = (int64_t)GPR_S32(ctx, 4) * (int64_t)GPR_S32(ctx, "
     "5); int64_t result = acc + prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); ctx->hi = "
     "Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, 6, (int32_t)result); }",
     ""},
    {0x70850500,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); int64_t prod = (int64_t)GPR_S32(ctx, 4) * (int64_t)GPR_S32(ctx, "
     "5); int64_t result = acc + prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); ctx->hi = "
     "Ps2SignExt32ToU64((uint32_t)(result >> 32)); }",
     ""},
    {0x70853501,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); uint64_t prod = (uint64_t)GPR_U32(ctx, 4) * "
     "(uint64_t)GPR_U32(ctx, 5); uint64_t result = acc + prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); ctx->hi "
     "= Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, 6, (int32_t)result); }",
     ""},
    {0x70850501,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); uint64_t prod = (uint64_t)GPR_U32(ctx, 4) * "
     "(uint64_t)GPR_U32(ctx, 5); uint64_t result = acc + prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); ctx->hi "
     "= Ps2SignExt32ToU64((uint32_t)(result >> 32)); }",
     ""},
    {0x70853502,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); int64_t prod = (int64_t)GPR_S32(ctx, 4) * (int64_t)GPR_S32(ctx, "
     "5); int64_t result = acc - prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); ctx->hi = "
     "Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, 6, (int32_t)result); }",
     ""},
    {0x70850502,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); int64_t prod = (int64_t)GPR_S32(ctx, 4) * (int64_t)GPR_S32(ctx, "
     "5); int64_t result = acc - prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); ctx->hi = "
     "Ps2SignExt32ToU64((uint32_t)(result >> 32)); }",
     ""},
    {0x70853503,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); uint64_t prod = (uint64_t)GPR_U32(ctx, 4) * "
     "(uint64_t)GPR_U32(ctx, 5); uint64_t result = acc - prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); ctx->hi "
     "= Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, 6, (int32_t)result); }",
     ""},
    {0x70850503,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi, ctx->lo); uint64_t prod = (uint64_t)GPR_U32(ctx, 4) * "
     "(uint64_t)GPR_U32(ctx, 5); uint64_t result = acc - prod; ctx->lo = Ps2SignExt32ToU64((uint32_t)result); ctx->hi "
     "= Ps2SignExt32ToU64((uint32_t)(result >> 32)); }",
     ""},
    {0x70853504,
     "{ uint64_t v = GPR_U64(ctx, 4); uint32_t lo = (uint32_t)(v & 0xFFFFFFFFu); uint32_t hi = (uint32_t)(v >> 32); "
     "uint64_t out = ((uint64_t)ps2_plzcw32(hi) << 32) | (uint64_t)ps2_plzcw32(lo); SET_GPR_U64(ctx, 6, out); }",
     ""},
    {0x70853505, "", "Unhandled MMI instruction: function 0x5"},
    {0x70853506, "", "Unhandled MMI instruction: function 0x6"},
    {0x70853507, "", "Unhandled MMI instruction: function 0x7"},
    {0x7085350A, "", "Unhandled MMI instruction: function 0xA"},
    {0x7085350B, "", "Unhandled MMI instruction: function 0xB"},
    {0x7085350C, "", "Unhandled MMI instruction: function 0xC"},
    {0x7085350D, "", "Unhandled MMI instruction: function 0xD"},
    {0x7085350E, "", "Unhandled MMI instruction: function 0xE"},
    {0x7085350F, "", "Unhandled MMI instruction: function 0xF"},
    {0x70853510, "SET_GPR_U64(ctx, 6, ctx->hi1);", ""},
    {0x70853511, "ctx->hi1 = GPR_U64(ctx, 4);", ""},
    {0x70853512, "SET_GPR_U64(ctx, 6, ctx->lo1);", ""},
    {0x70853513, "ctx->lo1 = GPR_U64(ctx, 4);", ""},
    {0x70853514, "", "Unhandled MMI instruction: function 0x14"},
    {0x70853515, "", "Unhandled MMI instruction: function 0x15"},
    {0x70853516, "", "Unhandled MMI instruction: function 0x16"},
    {0x70853517, "", "Unhandled MMI instruction: function 0x17"},
    {0x70853518,
     "{ int64_t result = (int64_t)GPR_S32(ctx, 4) * (int64_t)GPR_S32(ctx, 5); ctx->lo1 = "
     "(uint64_t)(int64_t)(int32_t)result; ctx->hi1 = (uint64_t)(int64_t)(int32_t)(result >> 32); SET_GPR_S32(ctx, 6, "
     "(int32_t)result); }",
     ""},
    {0x70850518,
     "{ int64_t result = (int64_t)GPR_S32(ctx, 4) * (int64_t)GPR_S32(ctx, 5); ctx->lo1 = "
     "(uint64_t)(int64_t)(int32_t)result; ctx->hi1 = (uint64_t)(int64_t)(int32_t)(result >> 32); }",
     ""},
    {0x70853519,
     "{ uint64_t result = (uint64_t)GPR_U32(ctx, 4) * (uint64_t)GPR_U32(ctx, 5); ctx->lo1 = "
     "(uint64_t)(int64_t)(int32_t)result; ctx->hi1 = (uint64_t)(int64_t)(int32_t)(result >> 32); SET_GPR_S32(ctx, 6, "
     "(int32_t)result); }",
     ""},
    {0x70850519,
     "{ uint64_t result = (uint64_t)GPR_U32(ctx, 4) * (uint64_t)GPR_U32(ctx, 5); ctx->lo1 = "
     "(uint64_t)(int64_t)(int32_t)result; ctx->hi1 = (uint64_t)(int64_t)(int32_t)(result >> 32); }",
     ""},
    {0x7085351A,
     "{ int32_t divisor = GPR_S32(ctx, 5); int32_t dividend = GPR_S32(ctx, 4); if (divisor != 0) {     if (divisor == "
     "-1 && dividend == INT32_MIN) {         ctx->lo1 = (uint64_t)(int64_t)INT32_MIN; ctx->hi1 = 0;     } else {       "
     "  ctx->lo1 = (uint64_t)(int64_t)(dividend / divisor);         ctx->hi1 = (uint64_t)(int64_t)(dividend % "
     "divisor);     } } else {     ctx->lo1 = (dividend < 0) ? 1ull : 0xFFFFFFFFFFFFFFFFull; ctx->hi1 = "
     "(uint64_t)(int64_t)dividend; } }",
     ""},
    {0x7085351B,
     "{ uint32_t divisor = GPR_U32(ctx, 5); if (divisor != 0) { ctx->lo1 = (uint64_t)(int64_t)(int32_t)(GPR_U32(ctx, "
     "4) / divisor); ctx->hi1 = (uint64_t)(int64_t)(int32_t)(GPR_U32(ctx, 4) % divisor); } else { "
     "ctx->lo1=0xFFFFFFFFFFFFFFFFull; ctx->hi1=(uint64_t)(int64_t)(int32_t)GPR_U32(ctx,4); } }",
     ""},
    {0x7085351C, "", "Unhandled MMI instruction: function 0x1C"},
    {0x7085351D, "", "Unhandled MMI instruction: function 0x1D"},
    {0x7085351E, "", "Unhandled MMI instruction: function 0x1E"},
    {0x7085351F, "", "Unhandled MMI instruction: function 0x1F"},
    {0x70853520,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi1, ctx->lo1); int64_t prod = (int64_t)GPR_S32(ctx, 4) * "
     "(int64_t)GPR_S32(ctx, 5); int64_t result = acc + prod; ctx->lo1 = Ps2SignExt32ToU64((uint32_t)result); ctx->hi1 "
     "= Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, 6, (int32_t)result); }",
     ""},
    {0x70850520,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi1, ctx->lo1); int64_t prod = (int64_t)GPR_S32(ctx, 4) * "
     "(int64_t)GPR_S32(ctx, 5); int64_t result = acc + prod; ctx->lo1 = Ps2SignExt32ToU64((uint32_t)result); ctx->hi1 "
     "= Ps2SignExt32ToU64((uint32_t)(result >> 32)); }",
     ""},
    {0x70853521,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi1, ctx->lo1); uint64_t prod = (uint64_t)GPR_U32(ctx, 4) * "
     "(uint64_t)GPR_U32(ctx, 5); uint64_t result = acc + prod; ctx->lo1 = Ps2SignExt32ToU64((uint32_t)result); "
     "ctx->hi1 = Ps2SignExt32ToU64((uint32_t)(result >> 32)); SET_GPR_S32(ctx, 6, (int32_t)result); }",
     ""},
    {0x70850521,
     "{ uint64_t acc = Ps2HiLoToU64(ctx->hi1, ctx->lo1); uint64_t prod = (uint64_t)GPR_U32(ctx, 4) * "
     "(uint64_t)GPR_U32(ctx, 5); uint64_t result = acc + prod; ctx->lo1 = Ps2SignExt32ToU64((uint32_t)result); "
     "ctx->hi1 = Ps2SignExt32ToU64((uint32_t)(result >> 32)); }",
     ""},
    {0x70853522, "", "Unhandled MMI instruction: function 0x22"},
    {0x70853523, "", "Unhandled MMI instruction: function 0x23"},
    {0x70853524, "", "Unhandled MMI instruction: function 0x24"},
    {0x70853525, "", "Unhandled MMI instruction: function 0x25"},
    {0x70853526, "", "Unhandled MMI instruction: function 0x26"},
    {0x70853527, "", "Unhandled MMI instruction: function 0x27"},
    {0x7085352A, "", "Unhandled MMI instruction: function 0x2A"},
    {0x7085352B, "", "Unhandled MMI instruction: function 0x2B"},
    {0x7085352C, "", "Unhandled MMI instruction: function 0x2C"},
    {0x7085352D, "", "Unhandled MMI instruction: function 0x2D"},
    {0x7085352E, "", "Unhandled MMI instruction: function 0x2E"},
    {0x7085352F, "", "Unhandled MMI instruction: function 0x2F"},
    {0x70853532, "", "Unhandled MMI instruction: function 0x32"},
    {0x70853533, "", "Unhandled MMI instruction: function 0x33"},
    {0x70853534, "SET_GPR_VEC(ctx, 6, _mm_slli_epi16(GPR_VEC(ctx, 5), 4));", ""},
    {0x70853535, "", "Unhandled MMI instruction: function 0x35"},
    {0x70853536, "SET_GPR_VEC(ctx, 6, _mm_srli_epi16(GPR_VEC(ctx, 5), 4));", ""},
    {0x70853537, "SET_GPR_VEC(ctx, 6, _mm_srai_epi16(GPR_VEC(ctx, 5), 4));", ""},
    {0x70853538, "", "Unhandled MMI instruction: function 0x38"},
    {0x70853539, "", "Unhandled MMI instruction: function 0x39"},
    {0x7085353A, "", "Unhandled MMI instruction: function 0x3A"},
    {0x7085353B, "", "Unhandled MMI instruction: function 0x3B"},
    {0x7085353C, "SET_GPR_VEC(ctx, 6, _mm_slli_epi32(GPR_VEC(ctx, 5), 20));", ""},
    {0x7085353D, "", "Unhandled MMI instruction: function 0x3D"},
    {0x7085353E, "SET_GPR_VEC(ctx, 6, _mm_srli_epi32(GPR_VEC(ctx, 5), 20));", ""},
    {0x7085353F, "SET_GPR_VEC(ctx, 6, _mm_srai_epi32(GPR_VEC(ctx, 5), 20));", ""},
    {0x70853008, "SET_GPR_VEC(ctx, 6, PS2_PADDW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853048, "SET_GPR_VEC(ctx, 6, PS2_PSUBW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853088, "SET_GPR_VEC(ctx, 6, PS2_PCGTW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708530C8, "SET_GPR_VEC(ctx, 6, PS2_PMAXW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853108, "SET_GPR_VEC(ctx, 6, PS2_PADDH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853148, "SET_GPR_VEC(ctx, 6, PS2_PSUBH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853188, "SET_GPR_VEC(ctx, 6, PS2_PCGTH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708531C8, "SET_GPR_VEC(ctx, 6, PS2_PMAXH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853208, "SET_GPR_VEC(ctx, 6, PS2_PADDB(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853248, "SET_GPR_VEC(ctx, 6, PS2_PSUBB(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853288, "SET_GPR_VEC(ctx, 6, PS2_PCGTB(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708532C8, "", "Unhandled MMI0 instruction: function 0xB"},
    {0x70853308, "", "Unhandled MMI0 instruction: function 0xC"},
    {0x70853348, "", "Unhandled MMI0 instruction: function 0xD"},
    {0x70853388, "", "Unhandled MMI0 instruction: function 0xE"},
    {0x708533C8, "", "Unhandled MMI0 instruction: function 0xF"},
    {0x70853408, "SET_GPR_VEC(ctx, 6, PS2_PADDSW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853448, "SET_GPR_VEC(ctx, 6, PS2_PSUBSW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853488, "SET_GPR_VEC(ctx, 6, PS2_PEXTLW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708534C8, "SET_GPR_VEC(ctx, 6, PS2_PPACW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853508, "SET_GPR_VEC(ctx, 6, _mm_adds_epi16(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853548, "SET_GPR_VEC(ctx, 6, _mm_subs_epi16(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853588, "SET_GPR_VEC(ctx, 6, PS2_PEXTLH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708535C8, "SET_GPR_VEC(ctx, 6, PS2_PPACH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853608, "SET_GPR_VEC(ctx, 6, _mm_adds_epi8(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853648, "SET_GPR_VEC(ctx, 6, _mm_subs_epi8(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853688, "SET_GPR_VEC(ctx, 6, PS2_PEXTLB(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708536C8, "SET_GPR_VEC(ctx, 6, PS2_PPACB(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853708, "", "Unhandled MMI0 instruction: function 0x1C"},
    {0x70853748, "", "Unhandled MMI0 instruction: function 0x1D"},
    {0x70853788,
     "{ __m128i rt = GPR_VEC(ctx, 5); \n   __m128i m1 = _mm_set1_epi32(0x0000001F); \n   __m128i m2 = "
     "_mm_set1_epi32(0x000003E0); \n   __m128i m3 = _mm_set1_epi32(0x00007C00); \n   __m128i m4 = "
     "_mm_set1_epi32(0x00008000); \n   __m128i a1 = _mm_slli_epi32(_mm_and_si128(rt, m1), 3); \n   __m128i a2 = "
     "_mm_slli_epi32(_mm_and_si128(rt, m2), 6); \n   __m128i a3 = _mm_slli_epi32(_mm_and_si128(rt, m3), 9); \n   "
     "__m128i a4 = _mm_slli_epi32(_mm_and_si128(rt, m4), 16); \n   SET_GPR_VEC(ctx, 6, _mm_or_si128(_mm_or_si128(a1, "
     "a2), _mm_or_si128(a3, a4))); }",
     ""},
    {0x708537C8,
     "{ __m128i rt = GPR_VEC(ctx, 5); \n   __m128i m1 = _mm_set1_epi32(0x0000001F); \n   __m128i m2 = "
     "_mm_set1_epi32(0x000003E0); \n   __m128i m3 = _mm_set1_epi32(0x00007C00); \n   __m128i m4 = "
     "_mm_set1_epi32(0x00008000); \n   __m128i a1 = _mm_and_si128(_mm_srli_epi32(rt, 3), m1); \n   __m128i a2 = "
     "_mm_and_si128(_mm_srli_epi32(rt, 6), m2); \n   __m128i a3 = _mm_and_si128(_mm_srli_epi32(rt, 9), m3); \n   "
     "__m128i a4 = _mm_and_si128(_mm_srli_epi32(rt, 16), m4); \n   SET_GPR_VEC(ctx, 6, _mm_or_si128(_mm_or_si128(a1, "
     "a2), _mm_or_si128(a3, a4))); }",
     ""},
    {0x70853028, "", "Unhandled MMI1 instruction: function 0x0"},
    {0x70853068, "SET_GPR_VEC(ctx, 6, PS2_PABSW(GPR_VEC(ctx, 5)));", ""},
    {0x708530A8, "SET_GPR_VEC(ctx, 6, PS2_PCEQW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708530E8, "SET_GPR_VEC(ctx, 6, PS2_PMINW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853128,
     "{ __m128i rs = GPR_VEC(ctx, 4); __m128i rt = GPR_VEC(ctx, 5); \n   __m128i sub = _mm_sub_epi16(rs, rt); \n   "
     "__m128i add = _mm_add_epi16(rs, rt); \n   SET_GPR_VEC(ctx, 6, _mm_unpacklo_epi64(sub, _mm_unpackhi_epi64(add, "
     "add))); }",
     ""},
    {0x70853168, "SET_GPR_VEC(ctx, 6, PS2_PABSH(GPR_VEC(ctx, 5)));", ""},
    {0x708531A8, "SET_GPR_VEC(ctx, 6, PS2_PCEQH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708531E8, "SET_GPR_VEC(ctx, 6, PS2_PMINH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853228, "", "Unhandled MMI1 instruction: function 0x8"},
    {0x70853268, "", "Unhandled MMI1 instruction: function 0x9"},
    {0x708532A8, "SET_GPR_VEC(ctx, 6, PS2_PCEQB(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708532E8, "", "Unhandled MMI1 instruction: function 0xB"},
    {0x70853328, "", "Unhandled MMI1 instruction: function 0xC"},
    {0x70853368, "", "Unhandled MMI1 instruction: function 0xD"},
    {0x708533A8, "", "Unhandled MMI1 instruction: function 0xE"},
    {0x708533E8, "", "Unhandled MMI1 instruction: function 0xF"},
    {0x70853428, "SET_GPR_VEC(ctx, 6, ps2_paddu32(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853468, "SET_GPR_VEC(ctx, 6, ps2_psubu32(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708534A8, "SET_GPR_VEC(ctx, 6, PS2_PEXTUW(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708534E8, "", "Unhandled MMI1 instruction: function 0x13"},
    {0x70853528, "SET_GPR_VEC(ctx, 6, _mm_adds_epu16(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853568, "SET_GPR_VEC(ctx, 6, _mm_subs_epu16(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708535A8, "SET_GPR_VEC(ctx, 6, PS2_PEXTUH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708535E8, "", "Unhandled MMI1 instruction: function 0x17"},
    {0x70853628, "SET_GPR_VEC(ctx, 6, _mm_adds_epu8(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853668, "SET_GPR_VEC(ctx, 6, _mm_subs_epu8(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708536A8, "SET_GPR_VEC(ctx, 6, PS2_PEXTUB(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708536E8, "SET_GPR_VEC(ctx, 6, PS2_QFSRV(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5), ctx->sa & 0x7F));", ""},
    {0x70853728, "", "Unhandled MMI1 instruction: function 0x1C"},
    {0x70853768, "", "Unhandled MMI1 instruction: function 0x1D"},
    {0x708537A8, "", "Unhandled MMI1 instruction: function 0x1E"},
    {0x708537E8, "", "Unhandled MMI1 instruction: function 0x1F"},
    {0x70853009,
     "{ alignas(16) int32_t a[4]; alignas(16) int32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, 4)); "
     "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, 5)); uint64_t lo[2] = { ctx->lo, ctx->lo1 }; uint64_t hi[2] = { "
     "ctx->hi, ctx->hi1 }; int32_t out[4]; for (int d = 0; d < 2; ++d) { const int w = d * 2; const uint64_t acc = "
     "((uint64_t)(uint32_t)hi[d] << 32) | (uint32_t)lo[d]; const uint64_t t = acc + (uint64_t)((int64_t)a[w] * "
     "(int64_t)b[w]); const int32_t l = (int32_t)(uint32_t)t; const int32_t h = (int32_t)(uint32_t)(t >> 32); lo[d] = "
     "(uint64_t)(int64_t)l; hi[d] = (uint64_t)(int64_t)h; out[w] = l; out[w + 1] = h; } ctx->lo = lo[0]; ctx->lo1 = "
     "lo[1]; ctx->hi = hi[0]; ctx->hi1 = hi[1]; SET_GPR_VEC(ctx, 6, _mm_set_epi32(out[3], out[2], out[1], out[0])); }",
     ""},
    {0x70853049, "", "Unhandled MMI2 instruction: function 0x1"},
    {0x70853089,
     "{ alignas(16) uint32_t t[4]; alignas(16) uint32_t c[4]; _mm_store_si128((__m128i *)t, GPR_VEC(ctx, 5)); "
     "_mm_store_si128((__m128i *)c, GPR_VEC(ctx, 4)); SET_GPR_VEC(ctx, 6, _mm_set_epi64x((int64_t)(int32_t)(t[2] << "
     "(c[2] & 31)), (int64_t)(int32_t)(t[0] << (c[0] & 31)))); }",
     ""},
    {0x708530C9,
     "{ alignas(16) uint32_t t[4]; alignas(16) uint32_t c[4]; _mm_store_si128((__m128i *)t, GPR_VEC(ctx, 5)); "
     "_mm_store_si128((__m128i *)c, GPR_VEC(ctx, 4)); SET_GPR_VEC(ctx, 6, _mm_set_epi64x((int64_t)(int32_t)(t[2] >> "
     "(c[2] & 31)), (int64_t)(int32_t)(t[0] >> (c[0] & 31)))); }",
     ""},
    {0x70853109,
     "{ alignas(16) int32_t a[4]; alignas(16) int32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, 4)); "
     "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, 5)); uint64_t lo[2] = { ctx->lo, ctx->lo1 }; uint64_t hi[2] = { "
     "ctx->hi, ctx->hi1 }; int32_t out[4]; for (int d = 0; d < 2; ++d) { const int w = d * 2; const uint64_t acc = "
     "((uint64_t)(uint32_t)hi[d] << 32) | (uint32_t)lo[d]; const uint64_t t = acc - (uint64_t)((int64_t)a[w] * "
     "(int64_t)b[w]); const int32_t l = (int32_t)(uint32_t)t; const int32_t h = (int32_t)(uint32_t)(t >> 32); lo[d] = "
     "(uint64_t)(int64_t)l; hi[d] = (uint64_t)(int64_t)h; out[w] = l; out[w + 1] = h; } ctx->lo = lo[0]; ctx->lo1 = "
     "lo[1]; ctx->hi = hi[0]; ctx->hi1 = hi[1]; SET_GPR_VEC(ctx, 6, _mm_set_epi32(out[3], out[2], out[1], out[0])); }",
     ""},
    {0x70853149, "", "Unhandled MMI2 instruction: function 0x5"},
    {0x70853189, "", "Unhandled MMI2 instruction: function 0x6"},
    {0x708531C9, "", "Unhandled MMI2 instruction: function 0x7"},
    {0x70853209, "SET_GPR_VEC(ctx, 6, _mm_set_epi64x((int64_t)ctx->hi1, (int64_t)ctx->hi));", ""},
    {0x70853249, "SET_GPR_VEC(ctx, 6, _mm_set_epi64x((int64_t)ctx->lo1, (int64_t)ctx->lo));", ""},
    {0x70853289, "SET_GPR_VEC(ctx, 6, PS2_PINTH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708532C9, "", "Unhandled MMI2 instruction: function 0xB"},
    {0x70853309,
     "{ __m128i p = _mm_mul_epi32(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)); const int64_t p0 = _mm_cvtsi128_si64(p); const "
     "int64_t p1 = _mm_cvtsi128_si64(_mm_srli_si128(p, 8)); ctx->lo = (uint64_t)(int64_t)(int32_t)p0; ctx->hi = "
     "(uint64_t)(int64_t)(int32_t)(p0 >> 32); ctx->lo1 = (uint64_t)(int64_t)(int32_t)p1; ctx->hi1 = "
     "(uint64_t)(int64_t)(int32_t)(p1 >> 32); SET_GPR_VEC(ctx, 6, p); }",
     ""},
    {0x70853349,
     "{ alignas(16) int32_t a[4]; alignas(16) int32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, 4)); "
     "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, 5)); uint64_t lo[2] = { ctx->lo, ctx->lo1 }; uint64_t hi[2] = { "
     "ctx->hi, ctx->hi1 }; for (int d = 0; d < 2; ++d) { const int32_t n = a[d * 2]; const int32_t m = b[d * 2]; if (n "
     "== INT32_MIN && m == -1) { lo[d] = (uint64_t)(int64_t)INT32_MIN; hi[d] = 0; } else if (m != 0) { lo[d] = "
     "(uint64_t)(int64_t)(n / m); hi[d] = (uint64_t)(int64_t)(n % m); } else { lo[d] = n < 0 ? 1ull : ~0ull; hi[d] = "
     "(uint64_t)(int64_t)n; } } ctx->lo = lo[0]; ctx->lo1 = lo[1]; ctx->hi = hi[0]; ctx->hi1 = hi[1]; }",
     ""},
    {0x70853389, "SET_GPR_VEC(ctx, 6, PS2_PCPYLD(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708533C9, "", "Unhandled MMI2 instruction: function 0xF"},
    {0x70853409,
     "{ __m128i a = GPR_VEC(ctx, 4), b = GPR_VEC(ctx, 5); __m128i lo16 = _mm_mullo_epi16(a, b), hi16 = "
     "_mm_mulhi_epi16(a, b); __m128i x = _mm_add_epi32(_mm_set_epi64x((int64_t)ctx->hi, (int64_t)ctx->lo), "
     "_mm_unpacklo_epi16(lo16, hi16)); __m128i y = _mm_add_epi32(_mm_set_epi64x((int64_t)ctx->hi1, (int64_t)ctx->lo1), "
     "_mm_unpackhi_epi16(lo16, hi16)); ctx->lo = (uint64_t)_mm_cvtsi128_si64(x); ctx->hi = "
     "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(x, 8)); ctx->lo1 = (uint64_t)_mm_cvtsi128_si64(y); ctx->hi1 = "
     "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(y, 8)); SET_GPR_VEC(ctx, 6, "
     "_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0)))); }",
     ""},
    {0x70853449,
     "{ alignas(16) int16_t a[8]; alignas(16) int16_t b[8]; int32_t s[4]; int32_t t[4]; \n   _mm_store_si128((__m128i "
     "*)a, GPR_VEC(ctx, 4)); _mm_store_si128((__m128i *)b, GPR_VEC(ctx, 5)); \n   for (int i = 0; i < 4; ++i) { t[i] = "
     "(int32_t)a[2 * i + 1] * (int32_t)b[2 * i + 1]; s[i] = (int32_t)((uint32_t)t[i] + (uint32_t)((int32_t)a[2 * i] * "
     "(int32_t)b[2 * i])); } \n   ctx->lo = (uint64_t)(uint32_t)s[0] | ((uint64_t)(uint32_t)t[0] << 32); \n   ctx->hi "
     "= (uint64_t)(uint32_t)s[1] | ((uint64_t)(uint32_t)t[1] << 32); \n   ctx->lo1 = (uint64_t)(uint32_t)s[2] | "
     "((uint64_t)(uint32_t)t[2] << 32); \n   ctx->hi1 = (uint64_t)(uint32_t)s[3] | ((uint64_t)(uint32_t)t[3] << 32); "
     "\n   SET_GPR_VEC(ctx, 6, _mm_set_epi32(s[3], s[2], s[1], s[0])); }",
     ""},
    {0x70853489, "SET_GPR_VEC(ctx, 6, PS2_PAND(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708534C9, "SET_GPR_VEC(ctx, 6, PS2_PXOR(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853509,
     "{ __m128i a = GPR_VEC(ctx, 4), b = GPR_VEC(ctx, 5); __m128i lo16 = _mm_mullo_epi16(a, b), hi16 = "
     "_mm_mulhi_epi16(a, b); __m128i x = _mm_sub_epi32(_mm_set_epi64x((int64_t)ctx->hi, (int64_t)ctx->lo), "
     "_mm_unpacklo_epi16(lo16, hi16)); __m128i y = _mm_sub_epi32(_mm_set_epi64x((int64_t)ctx->hi1, (int64_t)ctx->lo1), "
     "_mm_unpackhi_epi16(lo16, hi16)); ctx->lo = (uint64_t)_mm_cvtsi128_si64(x); ctx->hi = "
     "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(x, 8)); ctx->lo1 = (uint64_t)_mm_cvtsi128_si64(y); ctx->hi1 = "
     "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(y, 8)); SET_GPR_VEC(ctx, 6, "
     "_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0)))); }",
     ""},
    {0x70853549,
     "{ alignas(16) int16_t a[8]; alignas(16) int16_t b[8]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, 4)); "
     "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, 5)); uint32_t s[4]; uint32_t t[4]; for (int i = 0; i < 4; ++i) { t[i] "
     "= (uint32_t)((int32_t)a[2 * i + 1] * (int32_t)b[2 * i + 1]); s[i] = t[i] - (uint32_t)((int32_t)a[2 * i] * "
     "(int32_t)b[2 * i]); } ctx->lo = (uint64_t)s[0] | ((uint64_t)(uint32_t)~t[0] << 32); ctx->hi = (uint64_t)s[1] | "
     "((uint64_t)(uint32_t)~t[1] << 32); ctx->lo1 = (uint64_t)s[2] | ((uint64_t)(uint32_t)~t[2] << 32); ctx->hi1 = "
     "(uint64_t)s[3] | ((uint64_t)(uint32_t)~t[3] << 32); SET_GPR_VEC(ctx, 6, _mm_set_epi32((int32_t)s[3], "
     "(int32_t)s[2], (int32_t)s[1], (int32_t)s[0])); }",
     ""},
    {0x70853589, "", "Unhandled MMI2 instruction: function 0x16"},
    {0x708535C9, "", "Unhandled MMI2 instruction: function 0x17"},
    {0x70853609, "", "Unhandled MMI2 instruction: function 0x18"},
    {0x70853649, "", "Unhandled MMI2 instruction: function 0x19"},
    {0x70853689,
     "SET_GPR_VEC(ctx, 6, _mm_shufflelo_epi16(_mm_shufflehi_epi16(GPR_VEC(ctx, 5), _MM_SHUFFLE(3,0,1,2)), "
     "_MM_SHUFFLE(3,0,1,2)));",
     ""},
    {0x708536C9,
     "SET_GPR_VEC(ctx, 6, _mm_shufflelo_epi16(_mm_shufflehi_epi16(GPR_VEC(ctx, 5), _MM_SHUFFLE(0,1,2,3)), "
     "_MM_SHUFFLE(0,1,2,3)));",
     ""},
    {0x70853709,
     "{ __m128i a = GPR_VEC(ctx, 4), b = GPR_VEC(ctx, 5); \n   __m128i lo16 = _mm_mullo_epi16(a, b), hi16 = "
     "_mm_mulhi_epi16(a, b); \n   __m128i p0123 = _mm_unpacklo_epi16(lo16, hi16), p4567 = _mm_unpackhi_epi16(lo16, "
     "hi16); \n   ctx->lo = (uint64_t)_mm_cvtsi128_si64(p0123); ctx->hi = "
     "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(p0123, 8)); \n   ctx->lo1 = (uint64_t)_mm_cvtsi128_si64(p4567); "
     "ctx->hi1 = (uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(p4567, 8)); \n   SET_GPR_VEC(ctx, 6, "
     "_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p0123), _mm_castsi128_ps(p4567), _MM_SHUFFLE(2, 0, 2, 0)))); }",
     ""},
    {0x70853749,
     "{ alignas(16) int32_t a[4]; alignas(16) int16_t b[8]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, 4)); "
     "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, 5)); const int32_t m = b[0]; int32_t q[4]; int32_t rem[4]; for (int n "
     "= 0; n < 4; ++n) { if (a[n] == INT32_MIN && m == -1) { q[n] = INT32_MIN; rem[n] = 0; } else if (m != 0) { q[n] = "
     "a[n] / m; rem[n] = a[n] % m; } else { q[n] = a[n] < 0 ? 1 : -1; rem[n] = a[n]; } } ctx->lo = "
     "(uint64_t)(uint32_t)q[0] | ((uint64_t)(uint32_t)q[1] << 32); ctx->lo1 = (uint64_t)(uint32_t)q[2] | "
     "((uint64_t)(uint32_t)q[3] << 32); ctx->hi = (uint64_t)(uint32_t)rem[0] | ((uint64_t)(uint32_t)rem[1] << 32); "
     "ctx->hi1 = (uint64_t)(uint32_t)rem[2] | ((uint64_t)(uint32_t)rem[3] << 32); }",
     ""},
    {0x70853789, "SET_GPR_VEC(ctx, 6, _mm_shuffle_epi32(GPR_VEC(ctx, 5), _MM_SHUFFLE(3,0,1,2)));", ""},
    {0x708537C9, "SET_GPR_VEC(ctx, 6, _mm_shuffle_epi32(GPR_VEC(ctx, 5), _MM_SHUFFLE(3,0,2,1)));", ""},
    {0x70853029,
     "{ alignas(16) uint32_t a[4]; alignas(16) uint32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, 4)); "
     "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, 5)); uint64_t lo[2] = { ctx->lo, ctx->lo1 }; uint64_t hi[2] = { "
     "ctx->hi, ctx->hi1 }; uint64_t out[2]; for (int d = 0; d < 2; ++d) { const int w = d * 2; const uint64_t t = "
     "(((uint64_t)(uint32_t)hi[d] << 32) | (uint32_t)lo[d]) + (uint64_t)a[w] * (uint64_t)b[w]; lo[d] = "
     "(uint64_t)(int64_t)(int32_t)t; hi[d] = (uint64_t)(int64_t)(int32_t)(t >> 32); out[d] = t; } ctx->lo = lo[0]; "
     "ctx->lo1 = lo[1]; ctx->hi = hi[0]; ctx->hi1 = hi[1]; SET_GPR_VEC(ctx, 6, _mm_set_epi64x((int64_t)out[1], "
     "(int64_t)out[0])); }",
     ""},
    {0x70853069, "", "Unhandled MMI3 instruction: function 0x1"},
    {0x708530A9, "", "Unhandled MMI3 instruction: function 0x2"},
    {0x708530E9,
     "{ alignas(16) uint32_t t[4]; alignas(16) uint32_t c[4]; _mm_store_si128((__m128i *)t, GPR_VEC(ctx, 5)); "
     "_mm_store_si128((__m128i *)c, GPR_VEC(ctx, 4)); SET_GPR_VEC(ctx, 6, "
     "_mm_set_epi64x((int64_t)(int32_t)((int32_t)t[2] >> (c[2] & 31)), (int64_t)(int32_t)((int32_t)t[0] >> (c[0] & "
     "31)))); }",
     ""},
    {0x70853129, "", "Unhandled MMI3 instruction: function 0x4"},
    {0x70853169, "", "Unhandled MMI3 instruction: function 0x5"},
    {0x708531A9, "", "Unhandled MMI3 instruction: function 0x6"},
    {0x708531E9, "", "Unhandled MMI3 instruction: function 0x7"},
    {0x70853229,
     "{ __m128i v = GPR_VEC(ctx, 4); ctx->hi = (uint64_t)_mm_cvtsi128_si64(v); ctx->hi1 = "
     "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(v, 8)); }",
     ""},
    {0x70853269,
     "{ __m128i v = GPR_VEC(ctx, 4); ctx->lo = (uint64_t)_mm_cvtsi128_si64(v); ctx->lo1 = "
     "(uint64_t)_mm_cvtsi128_si64(_mm_srli_si128(v, 8)); }",
     ""},
    {0x708532A9, "SET_GPR_VEC(ctx, 6, PS2_PINTEH(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708532E9, "", "Unhandled MMI3 instruction: function 0xB"},
    {0x70853329,
     "{ alignas(16) uint32_t a[4]; alignas(16) uint32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, 4)); "
     "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, 5)); const uint64_t p0 = (uint64_t)a[0] * (uint64_t)b[0]; const "
     "uint64_t p1 = (uint64_t)a[2] * (uint64_t)b[2]; ctx->lo = (uint64_t)(int64_t)(int32_t)p0; ctx->hi = "
     "(uint64_t)(int64_t)(int32_t)(p0 >> 32); ctx->lo1 = (uint64_t)(int64_t)(int32_t)p1; ctx->hi1 = "
     "(uint64_t)(int64_t)(int32_t)(p1 >> 32); SET_GPR_VEC(ctx, 6, _mm_set_epi64x((int64_t)p1, (int64_t)p0)); }",
     ""},
    {0x70853369,
     "{ alignas(16) uint32_t a[4]; alignas(16) uint32_t b[4]; _mm_store_si128((__m128i *)a, GPR_VEC(ctx, 4)); "
     "_mm_store_si128((__m128i *)b, GPR_VEC(ctx, 5)); uint64_t lo[2] = { ctx->lo, ctx->lo1 }; uint64_t hi[2] = { "
     "ctx->hi, ctx->hi1 }; for (int d = 0; d < 2; ++d) { const uint32_t n = a[d * 2]; const uint32_t m = b[d * 2]; if "
     "(m != 0) { lo[d] = (uint64_t)(int64_t)(int32_t)(n / m); hi[d] = (uint64_t)(int64_t)(int32_t)(n % m); } else { "
     "lo[d] = ~0ull; hi[d] = (uint64_t)(int64_t)(int32_t)n; } } ctx->lo = lo[0]; ctx->lo1 = lo[1]; ctx->hi = hi[0]; "
     "ctx->hi1 = hi[1]; }",
     ""},
    {0x708533A9, "SET_GPR_VEC(ctx, 6, _mm_unpackhi_epi64(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708533E9, "", "Unhandled MMI3 instruction: function 0xF"},
    {0x70853429, "", "Unhandled MMI3 instruction: function 0x10"},
    {0x70853469, "", "Unhandled MMI3 instruction: function 0x11"},
    {0x708534A9, "SET_GPR_VEC(ctx, 6, PS2_POR(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x708534E9, "SET_GPR_VEC(ctx, 6, PS2_PNOR(GPR_VEC(ctx, 4), GPR_VEC(ctx, 5)));", ""},
    {0x70853529, "", "Unhandled MMI3 instruction: function 0x14"},
    {0x70853569, "", "Unhandled MMI3 instruction: function 0x15"},
    {0x708535A9, "", "Unhandled MMI3 instruction: function 0x16"},
    {0x708535E9, "", "Unhandled MMI3 instruction: function 0x17"},
    {0x70853629, "", "Unhandled MMI3 instruction: function 0x18"},
    {0x70853669, "", "Unhandled MMI3 instruction: function 0x19"},
    {0x708536A9,
     "SET_GPR_VEC(ctx, 6, _mm_shufflelo_epi16(_mm_shufflehi_epi16(GPR_VEC(ctx, 5), _MM_SHUFFLE(3,1,2,0)), "
     "_MM_SHUFFLE(3,1,2,0)));",
     ""},
    {0x708536E9,
     "{ __m128i src = GPR_VEC(ctx, 5); uint16_t l = _mm_extract_epi16(src, 0); uint16_t h = _mm_extract_epi16(src, 4); "
     "\n   SET_GPR_VEC(ctx, 6, _mm_set_epi16(h,h,h,h, l,l,l,l)); }",
     ""},
    {0x70853729, "", "Unhandled MMI3 instruction: function 0x1C"},
    {0x70853769, "", "Unhandled MMI3 instruction: function 0x1D"},
    {0x708537A9, "SET_GPR_VEC(ctx, 6, _mm_shuffle_epi32(GPR_VEC(ctx, 5), _MM_SHUFFLE(3,1,2,0)));", ""},
    {0x708537E9, "", "Unhandled MMI3 instruction: function 0x1F"},
    {0x70853030,
     "SET_GPR_VEC(ctx, 6, _mm_set_epi32(static_cast<int32_t>(ctx->hi1), static_cast<int32_t>(ctx->lo1), "
     "static_cast<int32_t>(ctx->hi), static_cast<int32_t>(ctx->lo)));",
     ""},
    {0x70853070,
     "SET_GPR_VEC(ctx, 6, _mm_set_epi32(static_cast<int32_t>(ctx->hi1 >> 32), static_cast<int32_t>(ctx->lo1 >> 32), "
     "static_cast<int32_t>(ctx->hi >> 32), static_cast<int32_t>(ctx->lo >> 32)));",
     ""},
    {0x708530B0,
     "{ const int64_t a0 = (int64_t)(((uint64_t)(uint32_t)ctx->hi << 32) | (uint32_t)ctx->lo); const int64_t a1 = "
     "(int64_t)(((uint64_t)(uint32_t)ctx->hi1 << 32) | (uint32_t)ctx->lo1); const int64_t d0 = a0 >= 0x7FFFFFFFLL ? "
     "0x7FFFFFFFLL : (a0 <= -0x80000000LL ? -0x80000000LL : (int64_t)(int32_t)ctx->lo); const int64_t d1 = a1 >= "
     "0x7FFFFFFFLL ? 0x7FFFFFFFLL : (a1 <= -0x80000000LL ? -0x80000000LL : (int64_t)(int32_t)ctx->lo1); "
     "SET_GPR_VEC(ctx, 6, _mm_set_epi64x(d1, d0)); }",
     ""},
    {0x708530F0,
     "{ const uint64_t a0 = ctx->lo, a1 = ctx->hi, a2 = ctx->lo1, a3 = ctx->hi1; const auto h = [](uint64_t v) { "
     "return (v & 0xFFFFull) | (((v >> 32) & 0xFFFFull) << 16); }; SET_GPR_VEC(ctx, 6, _mm_set_epi64x((int64_t)(h(a2) "
     "| (h(a3) << 32)), (int64_t)(h(a0) | (h(a1) << 32)))); }",
     ""},
    {0x70853130,
     "SET_GPR_VEC(ctx, 6, _mm_packs_epi32(_mm_set_epi64x((int64_t)ctx->hi, (int64_t)ctx->lo), "
     "_mm_set_epi64x((int64_t)ctx->hi1, (int64_t)ctx->lo1)));",
     ""},
    {0x70853170, "", "Unhandled PMFHL instruction: function 0x5"},
    {0x708531B0, "", "Unhandled PMFHL instruction: function 0x6"},
    {0x708531F0, "", "Unhandled PMFHL instruction: function 0x7"},
    {0x70853230, "", "Unhandled PMFHL instruction: function 0x8"},
    {0x70853270, "", "Unhandled PMFHL instruction: function 0x9"},
    {0x708532B0, "", "Unhandled PMFHL instruction: function 0xA"},
    {0x708532F0, "", "Unhandled PMFHL instruction: function 0xB"},
    {0x70853330, "", "Unhandled PMFHL instruction: function 0xC"},
    {0x70853370, "", "Unhandled PMFHL instruction: function 0xD"},
    {0x708533B0, "", "Unhandled PMFHL instruction: function 0xE"},
    {0x708533F0, "", "Unhandled PMFHL instruction: function 0xF"},
    {0x70853430, "", "Unhandled PMFHL instruction: function 0x10"},
    {0x70853470, "", "Unhandled PMFHL instruction: function 0x11"},
    {0x708534B0, "", "Unhandled PMFHL instruction: function 0x12"},
    {0x708534F0, "", "Unhandled PMFHL instruction: function 0x13"},
    {0x70853530, "", "Unhandled PMFHL instruction: function 0x14"},
    {0x70853570, "", "Unhandled PMFHL instruction: function 0x15"},
    {0x708535B0, "", "Unhandled PMFHL instruction: function 0x16"},
    {0x708535F0, "", "Unhandled PMFHL instruction: function 0x17"},
    {0x70853630, "", "Unhandled PMFHL instruction: function 0x18"},
    {0x70853670, "", "Unhandled PMFHL instruction: function 0x19"},
    {0x708536B0, "", "Unhandled PMFHL instruction: function 0x1A"},
    {0x708536F0, "", "Unhandled PMFHL instruction: function 0x1B"},
    {0x70853730, "", "Unhandled PMFHL instruction: function 0x1C"},
    {0x70853770, "", "Unhandled PMFHL instruction: function 0x1D"},
    {0x708537B0, "", "Unhandled PMFHL instruction: function 0x1E"},
    {0x708537F0, "", "Unhandled PMFHL instruction: function 0x1F"},
    {0x70853031,
     "{ alignas(16) uint32_t w[4]; _mm_store_si128((__m128i *)w, GPR_VEC(ctx, 4)); ctx->lo = (ctx->lo & "
     "0xFFFFFFFF00000000ull) | w[0]; ctx->hi = (ctx->hi & 0xFFFFFFFF00000000ull) | w[1]; ctx->lo1 = (ctx->lo1 & "
     "0xFFFFFFFF00000000ull) | w[2]; ctx->hi1 = (ctx->hi1 & 0xFFFFFFFF00000000ull) | w[3]; }",
     ""},
    {0x70853071, "", "Unhandled PMTHL instruction: function 0x1"},
    {0x708530B1, "", "Unhandled PMTHL instruction: function 0x2"},
    {0x708530F1, "", "Unhandled PMTHL instruction: function 0x3"},
    {0x70853131, "", "Unhandled PMTHL instruction: function 0x4"},
    {0x70853171, "", "Unhandled PMTHL instruction: function 0x5"},
    {0x708531B1, "", "Unhandled PMTHL instruction: function 0x6"},
    {0x708531F1, "", "Unhandled PMTHL instruction: function 0x7"},
    {0x70853231, "", "Unhandled PMTHL instruction: function 0x8"},
    {0x70853271, "", "Unhandled PMTHL instruction: function 0x9"},
    {0x708532B1, "", "Unhandled PMTHL instruction: function 0xA"},
    {0x708532F1, "", "Unhandled PMTHL instruction: function 0xB"},
    {0x70853331, "", "Unhandled PMTHL instruction: function 0xC"},
    {0x70853371, "", "Unhandled PMTHL instruction: function 0xD"},
    {0x708533B1, "", "Unhandled PMTHL instruction: function 0xE"},
    {0x708533F1, "", "Unhandled PMTHL instruction: function 0xF"},
    {0x70853431, "", "Unhandled PMTHL instruction: function 0x10"},
    {0x70853471, "", "Unhandled PMTHL instruction: function 0x11"},
    {0x708534B1, "", "Unhandled PMTHL instruction: function 0x12"},
    {0x708534F1, "", "Unhandled PMTHL instruction: function 0x13"},
    {0x70853531, "", "Unhandled PMTHL instruction: function 0x14"},
    {0x70853571, "", "Unhandled PMTHL instruction: function 0x15"},
    {0x708535B1, "", "Unhandled PMTHL instruction: function 0x16"},
    {0x708535F1, "", "Unhandled PMTHL instruction: function 0x17"},
    {0x70853631, "", "Unhandled PMTHL instruction: function 0x18"},
    {0x70853671, "", "Unhandled PMTHL instruction: function 0x19"},
    {0x708536B1, "", "Unhandled PMTHL instruction: function 0x1A"},
    {0x708536F1, "", "Unhandled PMTHL instruction: function 0x1B"},
    {0x70853731, "", "Unhandled PMTHL instruction: function 0x1C"},
    {0x70853771, "", "Unhandled PMTHL instruction: function 0x1D"},
    {0x708537B1, "", "Unhandled PMTHL instruction: function 0x1E"},
    {0x708537F1, "", "Unhandled PMTHL instruction: function 0x1F"},
};

// Each row of kRows holds an instruction word and two strings, of which exactly one is filled: the
// statement, or the message of the run-time error. An encoding that becomes supported therefore
// moves from the third column to the second, and both counts below move with it. The sub-tables
// are walked through the sa field, which starts at bit 6, so neighbouring slots differ by 0x40:
// 0x70853008 is slot 0 of function 8, 0x70853048 is slot 1 and 0x708537C8 is slot 31.
TEST(EmitMmi, EveryTableSlotGivesItsStatementOrTheRunTimeError) {
  // The number that comes back is checked against the rows that carry a statement, so a slot that
  // silently turns from a translation into an error, or the reverse, upsets the total. The lambda
  // adds a check on the decoder: a word whose top six bits are 28 must come out with isMMI set.
  // EXPECT_TRUE does not stop the run, so one bad word does not hide the others, and the word is
  // printed with eight hex digits in the same form as the first column of kRows, which makes the
  // row easy to find by search.
  const std::size_t translated = emitter_rows::expectRows(
      kRows, [](const Instruction& inst) { EXPECT_TRUE(inst.isMMI) << fmt::format("word 0x{:08X}", inst.raw); });
  // 105 templates, eight of them in the short form as well.
  EXPECT_EQ(translated, 113u);
  // The total proves that the table has no gaps. The main table has 64 function values, of which
  // six (0x08, 0x09, 0x28, 0x29, 0x30 and 0x31) lead to sub-tables of 32 slots each. That gives 58
  // + 6 * 32 = 250 encodings, and the eight multiply rows repeated with rd 0 make 258. The 145
  // error rows are 37 in the main table, 7 in MMI0, 14 in MMI1, 10 in MMI2, 19 in MMI3, 27 in
  // PMFHL and 31 in PMTHL. Supporting one more slot takes one from 145 and adds one to 113; only
  // an extra short form raises the sum.
  EXPECT_EQ(std::size(kRows), 113u + 145u);
}

// The main table above tries the halfword shifts with shift amount 20 alone, which shows one
// result of the masking but not the rule. Here each of the three shifts is encoded with several
// amounts and the whole statement is compared. A halfword lane has 16 bits, so only amounts 0 to
// 15 make sense, while the sa field can hold 0 to 31. The SSE2 shifts do not wrap a larger count:
// the logical ones give zero and the arithmetic one fills the lane with the sign. Without the
// mask, an amount of 20 would thus wipe the lane instead of shifting it by 4.
TEST(EmitMmi, HalfwordShiftsUseTheLowFourBitsOfTheShiftAmount) {
  // One generator serves all nine translations, so the expected text must not depend on what was
  // translated before. The statements checked here name only registers and a literal count, with
  // no address or label in them.
  CodeGenerator gen({}, nullptr);
  // Builds the instruction word by hand, so that the loops can vary the function and the shift
  // amount while the registers stay fixed. Nothing is masked, so the caller has to keep function
  // below 64 and sa below 32. A larger value runs into the next field: sa 32 would become 0x800,
  // which is the lowest bit of rd, and would turn register 6 into register 7.
  auto word = [](uint32_t function, uint32_t sa) {
    // From the top: opcode 28 in bits 31 to 26, rt 5 from bit 16, rd 6 from bit 11, sa from bit 6
    // and the function in the low six bits. For function 52 and sa 20 the parts are 0x70000000,
    // 0x50000, 0x3000, 0x500 and 0x34, together 0x70053534. The table has the same slot as
    // 0x70853534; the difference of 0x800000 is rs 4, which is left at zero here because these
    // shifts read only rt and the expected text never mentions rs.
    return (28u << 26) | (5u << 16) | (6u << 11) | (sa << 6) | function;
  };
  // The functions are written in decimal: 52, 54 and 55 are 0x34, 0x36 and 0x37 in the table.
  // Function 53 is left out because its slot, 0x70853535, is an error row. The word shifts 0x3C,
  // 0x3E and 0x3F do not belong here either: their lanes have 32 bits, so all five bits of sa
  // count, and the table expects the amount 20 unchanged for them.
  const struct {
    // Goes unshifted into the low six bits of the word, and selects the slot of the main MMI
    // table.
    uint32_t function;
    // The name that must appear in the generated text, left shift, logical right shift and
    // arithmetic right shift in that order. It is only pasted into the expected string, not
    // called, so a wrong name here shows up as a text mismatch and not as a build error in this
    // test.
    const char* intrinsic;
  } shifts[] = {{52, "_mm_slli_epi16"}, {54, "_mm_srli_epi16"}, {55, "_mm_srai_epi16"}};
  // Every shift runs through every amount, because a mask that is missing from just one of the
  // three would go unnoticed if the amounts were tried on a single function.
  for (const auto& s : shifts) {
    // Each amount has its own job. 4 is already below 16 and must pass through unchanged. 20 is
    // binary 10100, so dropping the top bit gives 4, and its statement must equal the one for 4.
    // 31 is binary 11111 and gives 15, the largest shift of a halfword, which shows that all four
    // low bits are kept: a mask of 7 would still give 4 for the first two amounts but 7 for this
    // one.
    for (uint32_t sa : {4u, 20u, 31u}) {
      // The mask is applied while the code is generated, so the statement holds a plain number and
      // no "& 15". Function 52 with sa 31 must give SET_GPR_VEC(ctx, 6,
      // _mm_slli_epi16(GPR_VEC(ctx, 5), 15)); and nothing else. This differs from shifts such as
      // 0x70853089, whose count comes from a register and which therefore carry "& 31" in their
      // text. The registers 6 and 5 are written out in the format string and have to match rd and
      // rt in the word built above. The address is the first argument of decodeWord and the word
      // the second; both are integers, so a swap would still compile.
      EXPECT_EQ(gen.translateInstruction(fixture::decodeWord(kAddress, word(s.function, sa))),
                fmt::format("SET_GPR_VEC(ctx, 6, {}(GPR_VEC(ctx, 5), {}));", s.intrinsic, sa & 15));
    }
  }
}

// Comparing text shows that the emitter and the table agree, but not that the text is valid C++: a
// misspelt helper or a missing bracket found in both would pass. Building the statements closes
// that gap, since names such as PS2_PADDW, ps2_plzcw32 and Ps2HiLoToU64 have to exist in the
// runtime headers and accept these arguments. Renaming such a helper means changing the runtime,
// the emitter and the rows together. Statements that declare locals are wrapped in their own
// braces, which lets names such as a, b, lo and hi recur from one statement to the next without a
// clash; a new template should keep that form.
TEST(EmitMmi, EveryStatementCompiles) { emitter_rows::expectCompiles("mmi_all", emitter_rows::translateAll(kRows)); }

}  // namespace
