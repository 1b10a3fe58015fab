// COP2 translation: the operation tables checked against encodings made by
// the MIPS cross assembler, the post-step, every statement compiled with both
// host compilers, and statements run on given VU0 state against results
// worked out by hand from the vector unit's documented behaviour.
#include "codegen/vu0_macro_ops.h"

#include <gtest/gtest.h>

#include <fmt/args.h>
#include <fmt/format.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <sstream>

#include "codegen/code_generator.h"
#include "guest_fixture.h"

namespace {

constexpr uint32_t kBase = 0x100000;

std::vector<Instruction> assembleAll(const std::vector<std::string>& lines) {
    std::string source;
    for (const auto& line : lines) source += line + "\n";
    auto insts = fixture::assemble(source, kBase);
    EXPECT_EQ(insts.size(), lines.size());
    return insts;
}

std::string fill(std::string pattern, const std::vector<std::string>& args) {
    // The hexadecimal fields take their values already in hexadecimal.
    for (std::size_t at; (at = pattern.find("{:X}")) != std::string::npos;) pattern.replace(at, 4, "{}");
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (const auto& a : args) store.push_back(a);
    return fmt::vformat(pattern, store);
}

struct Row {
    const char* source;
    const char* pattern;
    std::vector<std::string> args;
    bool formatted;
    const char* postStep;
};

// fd 1, fs 2, ft 3; field xyz for the vector registers, xy for the
// accumulator; broadcasts of lane z (w for the clip test). The assembler
// writes the two sources of VADDA and VMSUBA (both commutative) the other
// way round.
const Row kRows[] = {
    {"vadd.xyz $vf1, $vf2, $vf3", "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = PS2_VBLEND(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vaddz.xyz $vf1, $vf2, $vf3z", "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vsub.xyz $vf1, $vf2, $vf3", "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = PS2_VBLEND(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vsubz.xyz $vf1, $vf2, $vf3z", "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmul.xyz $vf1, $vf2, $vf3", "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = PS2_VBLEND(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmulz.xyz $vf1, $vf2, $vf3z", "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmadd.xyz $vf1, $vf2, $vf3", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmaddz.xyz $vf1, $vf2, $vf3z", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmsub.xyz $vf1, $vf2, $vf3", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmsubz.xyz $vf1, $vf2, $vf3z", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmax.xyz $vf1, $vf2, $vf3", "{{ __m128 res = ps2_vu_max_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "0", "-1", "-1", "-1", "1", "1"}, true, ""},
    {"vmaxz.xyz $vf1, $vf2, $vf3z", "{{ __m128 res = ps2_vu_max_ps(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"}, true, ""},
    {"vmini.xyz $vf1, $vf2, $vf3", "{{ __m128 res = ps2_vu_min_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "0", "-1", "-1", "-1", "1", "1"}, true, ""},
    {"vminiz.xyz $vf1, $vf2, $vf3z", "{{ __m128 res = ps2_vu_min_ps(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"}, true, ""},
    {"vmulq.xyz $vf1, $vf2, $Q", "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vaddq.xyz $vf1, $vf2, $Q", "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmaddq.xyz $vf1, $vf2, $Q", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vsubq.xyz $vf1, $vf2, $Q", "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmsubq.xyz $vf1, $vf2, $Q", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmaxi.xyz $vf1, $vf2, $I", "{{ __m128 res = ps2_vu_max_ps(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, ""},
    {"vmuli.xyz $vf1, $vf2, $I", "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vminii.xyz $vf1, $vf2, $I", "{{ __m128 res = ps2_vu_min_ps(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, ""},
    {"vaddi.xyz $vf1, $vf2, $I", "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmaddi.xyz $vf1, $vf2, $I", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vsubi.xyz $vf1, $vf2, $I", "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmsubi.xyz $vf1, $vf2, $I", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vadda.xy $ACC, $vf2, $vf3", "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"3", "2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vaddaz.xy $ACC, $vf2, $vf3z", "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vaddaq.xy $ACC, $vf2, $Q", "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vaddai.xy $ACC, $vf2, $I", "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmadda.xy $ACC, $vf2, $vf3", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "3", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmaddaz.xy $ACC, $vf2, $vf3z", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmaddaq.xy $ACC, $vf2, $Q", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmaddai.xy $ACC, $vf2, $I", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmula.xy $ACC, $vf2, $vf3", "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "3", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmulaz.xy $ACC, $vf2, $vf3z", "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmulaq.xy $ACC, $vf2, $Q", "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmulai.xy $ACC, $vf2, $I", "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vsuba.xy $ACC, $vf2, $vf3", "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "3", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vsubaz.xy $ACC, $vf2, $vf3z", "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vsubaq.xy $ACC, $vf2, $Q", "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vsubai.xy $ACC, $vf2, $I", "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmsuba.xy $ACC, $vf2, $vf3", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"3", "2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmsubaz.xy $ACC, $vf2, $vf3z", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmsubaq.xy $ACC, $vf2, $Q", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmsubai.xy $ACC, $vf2, $I", "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vopmsub.xyz $vf1, $vf2, $vf3", "{{ __m128 fs_yzx = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(3,0,2,1)); __m128 ft_zxy = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(3,1,0,2)); __m128 mul_res = PS2_VMUL(fs_yzx, ft_zxy); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "2", "3", "3", "0", "-1", "-1", "-1", "1", "1"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vopmula.xyz $ACC, $vf2, $vf3", "{{ __m128 fs_yzx = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(3,0,2,1)); __m128 ft_zxy = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(3,1,0,2)); __m128 res = PS2_VMUL(fs_yzx, ft_zxy); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", {"2", "2", "3", "3", "_mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))"}, true, "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xEu);"},
    {"vitof0.xyz $vf3, $vf2", "{{ __m128i src = _mm_castps_si128(ctx->vu0_vf[{}]); __m128 res = _mm_cvtepi32_ps(src); res = _mm_mul_ps(res, _mm_set1_ps({})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "1.0f", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vitof4.xyz $vf3, $vf2", "{{ __m128i src = _mm_castps_si128(ctx->vu0_vf[{}]); __m128 res = _mm_cvtepi32_ps(src); res = _mm_mul_ps(res, _mm_set1_ps({})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0.0625f", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vitof12.xyz $vf3, $vf2", "{{ __m128i src = _mm_castps_si128(ctx->vu0_vf[{}]); __m128 res = _mm_cvtepi32_ps(src); res = _mm_mul_ps(res, _mm_set1_ps({})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0.000244140625f", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vitof15.xyz $vf3, $vf2", "{{ __m128i src = _mm_castps_si128(ctx->vu0_vf[{}]); __m128 res = _mm_cvtepi32_ps(src); res = _mm_mul_ps(res, _mm_set1_ps({})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "3.05175781e-05f", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vftoi0.xyz $vf3, $vf2", "{{ __m128 res = _mm_castsi128_ps(ps2_vu_ftoi(ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "1.0f", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vftoi4.xyz $vf3, $vf2", "{{ __m128 res = _mm_castsi128_ps(ps2_vu_ftoi(ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "16.0f", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vftoi12.xyz $vf3, $vf2", "{{ __m128 res = _mm_castsi128_ps(ps2_vu_ftoi(ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "4096.0f", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vftoi15.xyz $vf3, $vf2", "{{ __m128 res = _mm_castsi128_ps(ps2_vu_ftoi(ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "32768.0f", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"viadd $vi1, $vi2, $vi3", "ctx->vi[{}] = ctx->vi[{}] + ctx->vi[{}];", {"1", "2", "3"}, true, ""},
    {"visub $vi1, $vi2, $vi3", "ctx->vi[{}] = ctx->vi[{}] - ctx->vi[{}];", {"1", "2", "3"}, true, ""},
    {"viand $vi1, $vi2, $vi3", "ctx->vi[{}] = ctx->vi[{}] & ctx->vi[{}];", {"1", "2", "3"}, true, ""},
    {"vior $vi1, $vi2, $vi3", "ctx->vi[{}] = ctx->vi[{}] | ctx->vi[{}];", {"1", "2", "3"}, true, ""},
    {"viaddi $vi3, $vi2, -3", "ctx->vi[{}] = ctx->vi[{}] + {};", {"3", "2", "-3"}, true, ""},
    {"viaddi $vi3, $vi2, 15", "ctx->vi[{}] = ctx->vi[{}] + {};", {"3", "2", "15"}, true, ""},
    {"vmtir $vi3, $vf2y", "{{ uint32_t bits; float src = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); std::memcpy(&bits, &src, sizeof(bits)); ctx->vi[{}] = (uint16_t)(bits & 0xFFFF); }}", {"2", "2", "1", "3"}, true, ""},
    {"vmfir.xyz $vf3, $vi2", "{{ uint32_t tmp = (uint32_t)(int32_t)(int16_t)ctx->vi[{}]; float val; std::memcpy(&val, &tmp, sizeof(val)); __m128 res = _mm_set1_ps(val); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vdiv $Q, $vf2y, $vf3w", "{{ float fs = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); float ft = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); ctx->vu0_q = ps2_fdiv(fs, ft); }}", {"2", "2", "1", "3", "3", "3"}, true, ""},
    {"vsqrt $Q, $vf3w", "{{ float ft = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); ctx->vu0_q = ps2_fsqrt(ft); }}", {"3", "3", "3"}, true, ""},
    {"vrsqrt $Q, $vf2y, $vf3w", "{{ float fs = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); float ft = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); ctx->vu0_q = ps2_frsqrt(fs, ft); }}", {"2", "2", "1", "3", "3", "3"}, true, ""},
    {"vrget.xyz $vf3, $R", "{{ __m128 res = ctx->vu0_r; __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vrinit $R, $vf2z", "{{\n    float src = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{})));\n    uint32_t seed; std::memcpy(&seed, &src, sizeof(seed));\n    ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>((seed & 0x007FFFFFu) | 0x3F800000u)));\n}}", {"2", "2", "2"}, true, ""},
    {"vrxor $R, $vf2z", "{{\n    float src = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{})));\n    uint32_t src_bits; std::memcpy(&src_bits, &src, sizeof(src_bits));\n    uint32_t r = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r)));\n    ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x3F800000u | ((r ^ src_bits) & 0x007FFFFFu))));\n}}", {"2", "2", "2"}, true, ""},
    {"vcallms 0xff8", "{{     ctx->vu0_tpc = 0x{:X};     runtime->executeVU0Microprogram(rdram, ctx, 0x{:X}); }}", {"FF8", "FF8"}, true, ""},
    {"vcallmsr $vi27", "{     uint16_t instr_index = static_cast<uint16_t>(ctx->vu0_cmsar0 & 0x1FFu);     uint32_t target_byte_addr = (uint32_t)instr_index << 3;     ctx->vu0_pc = target_byte_addr;     runtime->vu0StartMicroProgram(rdram, ctx, target_byte_addr); }", {}, false, ""},
    {"vabs.xyz $vf3, $vf2", "{{ __m128 res = _mm_and_ps(ctx->vu0_vf[{}], _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vclipw.xyz $vf2, $vf3w", "{{ __m128 fs = ctx->vu0_vf[{}]; __m128 ft = _mm_and_ps(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {}), _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); __m128 neg_ft = _mm_xor_ps(ft, _mm_castsi128_ps(_mm_set1_epi32(0x80000000))); __m128 gt = _mm_cmpgt_ps(fs, ft); __m128 lt = _mm_cmplt_ps(fs, neg_ft); uint32_t gt_mask = (uint32_t)_mm_movemask_ps(gt); uint32_t lt_mask = (uint32_t)_mm_movemask_ps(lt); uint32_t flags = ((gt_mask & 0x1) << 0) | ((lt_mask & 0x1) << 1) | ((gt_mask & 0x2) << 1) | ((lt_mask & 0x2) << 2) | ((gt_mask & 0x4) << 2) | ((lt_mask & 0x4) << 3); ctx->vu0_clip_flags = ((ctx->vu0_clip_flags << 6) | (flags & 0x3F)) & 0xFFFFFF; }}", {"2", "3", "3", "_MM_SHUFFLE(3,3,3,3)"}, true, ""},
    {"vnop", "// NOP operation, no action needed for VU0", {}, false, ""},
    {"vmove.xyz $vf3, $vf2", "{{ __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _mm_castsi128_ps(mask)); }}", {"0", "-1", "-1", "-1", "3", "3", "2"}, true, ""},
    {"vmr32.xyz $vf3, $vf2", "{{ __m128 res = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,3,2,1)); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}", {"2", "2", "0", "-1", "-1", "-1", "3", "3"}, true, ""},
    {"vwaitq", "// VWAITQ (Q already resolved in this runtime)", {}, false, ""},
};

TEST(Cop2Text, EveryMacroOperationFromAssembledCode) {
    std::vector<std::string> lines;
    for (const Row& row : kRows) lines.push_back(row.source);
    const auto insts = assembleAll(lines);
    ASSERT_EQ(insts.size(), std::size(kRows));
    CodeGenerator gen({}, nullptr);
    for (std::size_t i = 0; i < insts.size(); ++i) {
        const Row& row = kRows[i];
        const std::string body = row.formatted ? fill(row.pattern, row.args) : std::string(row.pattern);
        EXPECT_EQ(gen.translateInstruction(insts[i]), body + row.postStep) << row.source;
        EXPECT_EQ(translateCop2Body(gen, insts[i]), body) << row.source;
    }
}

// VU0 data memory lies at 0x11004000 in the EE's address space, 4 KB that
// wrap; VI0 is never written.
TEST(Cop2Text, DataMemoryAccessesAndTheConstantRegisters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"vlqi.xyz $vf3, ($vi2++)",
         "{ uint32_t addr = 0x11004000u + (((uint32_t)ctx->vi[2] & 0xFFu) << 4); __m128 res = "
         "_mm_castsi128_ps(READ128(addr)); __m128i mask = _mm_set_epi32(0, -1, -1, -1); ctx->vu0_vf[3] = "
         "_mm_blendv_ps(ctx->vu0_vf[3], res, _mm_castsi128_ps(mask)); ctx->vi[2] = (ctx->vi[2] + 1) & 0x3FF; }"},
        {"vlqi.xyzw $vf0, ($vi0++)",
         "{ uint32_t addr = 0x11004000u + (((uint32_t)ctx->vi[0] & 0xFFu) << 4); __m128 res = "
         "_mm_castsi128_ps(READ128(addr)); __m128i mask = _mm_set_epi32(-1, -1, -1, -1); ctx->vu0_vf[0] = "
         "_mm_blendv_ps(ctx->vu0_vf[0], res, _mm_castsi128_ps(mask)); }\n"
         "ctx->vu0_vf[0] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);"},
        {"vlqd.xyz $vf3, (--$vi2)",
         "{ uint32_t slot = (uint32_t)(ctx->vi[2] - 1) & 0x3FFu; ctx->vi[2] = (uint16_t)slot; uint32_t addr = "
         "0x11004000u + ((slot & 0xFFu) << 4); __m128 res = _mm_castsi128_ps(READ128(addr)); __m128i mask = "
         "_mm_set_epi32(0, -1, -1, -1); ctx->vu0_vf[3] = _mm_blendv_ps(ctx->vu0_vf[3], res, _mm_castsi128_ps(mask)); }"},
        {"vsqi.xyz $vf2, ($vi3++)",
         "{ uint32_t addr = 0x11004000u + (((uint32_t)ctx->vi[3] & 0xFFu) << 4); __m128i old_val = READ128(addr); "
         "__m128 res = _mm_blendv_ps(_mm_castsi128_ps(old_val), ctx->vu0_vf[2], "
         "_mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))); WRITE128(addr, _mm_castps_si128(res)); ctx->vi[3] = "
         "(ctx->vi[3] + 1) & 0x3FF; }"},
        {"vsqd.xyzw $vf2, (--$vi0)",
         "{ uint32_t slot = (uint32_t)(ctx->vi[0] - 1) & 0x3FFu; uint32_t addr = 0x11004000u + ((slot & 0xFFu) << 4); "
         "__m128i old_val = READ128(addr); __m128 res = _mm_blendv_ps(_mm_castsi128_ps(old_val), ctx->vu0_vf[2], "
         "_mm_castsi128_ps(_mm_set_epi32(-1, -1, -1, -1))); WRITE128(addr, _mm_castps_si128(res)); }"},
        {"vilwr.y $vi3, ($vi2)",
         "{ uint32_t addr = 0x11004000u + (((uint32_t)ctx->vi[2] & 0xFFu) << 4) + 0x4u; ctx->vi[3] = "
         "static_cast<uint16_t>(READ32(addr)); }"},
        {"vilwr.x $vi0, ($vi2)", "// VILWR to VI0 ignored"},
        {"viswr.w $vi3, ($vi2)",
         "{ uint32_t addr = 0x11004000u + (((uint32_t)ctx->vi[2] & 0xFFu) << 4); uint32_t val = (uint32_t)ctx->vi[3]; "
         "WRITE32(addr + 0xCu, val); }"},
        {"viadd $vi0, $vi2, $vi3", "// VIADD to VI0 ignored"},
        {"visub $vi0, $vi2, $vi3", "// VISUB to VI0 ignored"},
        {"viaddi $vi0, $vi2, 1", "// VIADDI to VI0 ignored"},
        {"viand $vi0, $vi2, $vi3", "// VIAND to VI0 ignored"},
        {"vior $vi0, $vi2, $vi3", "// VIOR to VI0 ignored"},
        {"vmtir $vi0, $vf2x", "// VMTIR to VI0 ignored"},
        {"vrget.xyzw $vf0, $R", "// VRGET to VF0 ignored"},
        {"ctc2 $4, $vi0", "// CTC2 write to VI0 ignored"},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.push_back(c.first);
    const auto insts = assembleAll(lines);
    ASSERT_EQ(insts.size(), cases.size());
    CodeGenerator gen({}, nullptr);
    for (std::size_t i = 0; i < insts.size(); ++i) EXPECT_EQ(gen.translateInstruction(insts[i]), cases[i].second) << cases[i].first;

    // A store of several fields writes each selected lane of the quadword.
    const Instruction xw = fixture::decodeWord(kBase, (0x4a4313ffu & ~(0xFu << 21)) | (0x9u << 21));
    EXPECT_EQ(gen.translateInstruction(xw),
              "{ uint32_t addr = 0x11004000u + (((uint32_t)ctx->vi[2] & 0xFFu) << 4); uint32_t val = (uint32_t)ctx->vi[3]; "
              "WRITE32(addr + 0x0u, val); WRITE32(addr + 0xCu, val); }");
}

TEST(Cop2Text, MovesControlRegistersAndPostStep) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"qmfc2 $4, $vf7", "SET_GPR_VEC(ctx, 4, _mm_castps_si128(ctx->vu0_vf[7]));"},
        {"qmfc2.i $4, $vf7", "SET_GPR_VEC(ctx, 4, _mm_castps_si128(ctx->vu0_vf[7]));"},
        {"qmtc2 $4, $vf7", "ctx->vu0_vf[7] = _mm_castsi128_ps(GPR_VEC(ctx, 4));"},
        {"qmtc2 $4, $vf0", "// QMTC2 to VF0 ignored"},
        {"cfc2 $4, $vi5", "SET_GPR_U32(ctx, 4, static_cast<uint32_t>(ctx->vi[5]));"},
        {"ctc2 $4, $vi5", "ctx->vi[5] = static_cast<uint16_t>(GPR_U32(ctx, 4));"},
        {"bc2tl @100000", "// BC2 (Condition: 0x3) - Handled by branch logic"},
        {"bc2f @100000", "// BC2 (Condition: 0x0) - Handled by branch logic"},
        {"vadd.xyz $vf0, $vf2, $vf3",
         "{ __m128 res = PS2_VADD(ctx->vu0_vf[2], ctx->vu0_vf[3]); __m128i mask = _mm_set_epi32(0, -1, -1, -1); "
         "ctx->vu0_vf[0] = PS2_VBLEND(ctx->vu0_vf[0], res, _mm_castsi128_ps(mask)); }\n"
         "PS2_VU0_SET_MAC(ctx, ctx->vu0_vf[0], 0xEu);\nctx->vu0_vf[0] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);"},
        {"vmax.xyzw $vf0, $vf2, $vf3",
         "{ __m128 res = ps2_vu_max_ps(ctx->vu0_vf[2], ctx->vu0_vf[3]); __m128i mask = _mm_set_epi32(-1, -1, -1, -1); "
         "ctx->vu0_vf[0] = _mm_blendv_ps(ctx->vu0_vf[0], res, _mm_castsi128_ps(mask)); }\n"
         "ctx->vu0_vf[0] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);"},
        {"vmadda.xyzw $ACC, $vf2, $vf3",
         "{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[2], ctx->vu0_vf[3]); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); "
         "ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, _mm_castsi128_ps(_mm_set_epi32(-1, -1, -1, -1))); }\n"
         "PS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xFu);"},
        {"vmove.x $vf0, $vf2",
         "{ __m128i mask = _mm_set_epi32(0, 0, 0, -1); ctx->vu0_vf[0] = _mm_blendv_ps(ctx->vu0_vf[0], ctx->vu0_vf[2], "
         "_mm_castsi128_ps(mask)); }\nctx->vu0_vf[0] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);"},
        {"vrnext.xyzw $vf0, $R",
         "{\n    uint32_t r = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r)));\n"
         "    r = (((r << 1) ^ (((r >> 4) ^ (r >> 22)) & 1u)) & 0x007FFFFFu) | 0x3F800000u;\n"
         "    ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(r)));\n}"},
        {"vrnext.xw $vf3, $R",
         "{\n    uint32_t r = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r)));\n"
         "    r = (((r << 1) ^ (((r >> 4) ^ (r >> 22)) & 1u)) & 0x007FFFFFu) | 0x3F800000u;\n"
         "    ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(r)));\n"
         "    ctx->vu0_vf[3] = _mm_blendv_ps(ctx->vu0_vf[3], ctx->vu0_r, _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, -1)));\n}"},
        {"vcallms 0x1ff8", ""},  // the assembler keeps only the index bits; checked below
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.push_back(c.first);
    const auto insts = assembleAll(lines);
    ASSERT_EQ(insts.size(), cases.size());
    CodeGenerator gen({}, nullptr);
    for (std::size_t i = 0; i + 1 < insts.size(); ++i)
        EXPECT_EQ(gen.translateInstruction(insts[i]), cases[i].second) << cases[i].first;

    // VCALLMS: index 0x1FF from bits 6..14; higher immediate bits are ignored.
    const Instruction call = fixture::decodeWord(kBase, 0x4A000038u | (0x1FFu << 6) | (0x7Fu << 15));
    EXPECT_EQ(gen.translateInstruction(call),
              "{     ctx->vu0_tpc = 0xFF8;     runtime->executeVU0Microprogram(rdram, ctx, 0xFF8); }");

    // Control registers by number: CFC2 then CTC2 from/to register 4.
    const std::vector<std::tuple<uint32_t, std::string, std::string>> control = {
        {16, "SET_GPR_U32(ctx, 4, ctx->vu0_status);", "ctx->vu0_status = static_cast<uint16_t>(GPR_U32(ctx, 4) & 0xFFFFu);"},
        {17, "SET_GPR_U32(ctx, 4, ctx->vu0_mac_flags);", "// CTC2 write to read-only VU control register 17 ignored"},
        {18, "SET_GPR_U32(ctx, 4, ctx->vu0_clip_flags & 0x00FFFFFFu);", "ctx->vu0_clip_flags = GPR_U32(ctx, 4) & 0x00FFFFFFu;"},
        {19, "// Unimplemented CFC2 VU control register: 19", "// Unimplemented CTC2 VU control register: 19"},
        {20, "SET_GPR_U32(ctx, 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r))) & 0x007FFFFFu);",
         "ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>((GPR_U32(ctx, 4) & 0x007FFFFFu) | 0x3F800000u)));"},
        {21, "{ uint32_t bits; std::memcpy(&bits, &ctx->vu0_i, sizeof(bits)); SET_GPR_U32(ctx, 4, bits); }",
         "{ uint32_t tmp = GPR_U32(ctx, 4); std::memcpy(&ctx->vu0_i, &tmp, sizeof(tmp)); }"},
        {22, "{ uint32_t bits; std::memcpy(&bits, &ctx->vu0_q, sizeof(bits)); SET_GPR_U32(ctx, 4, bits); }",
         "{ uint32_t tmp = GPR_U32(ctx, 4); std::memcpy(&ctx->vu0_q, &tmp, sizeof(tmp)); }"},
        {23, "// Unimplemented CFC2 VU control register: 23", "// Unimplemented CTC2 VU control register: 23"},
        {24, "// Unimplemented CFC2 VU control register: 24", "// Unimplemented CTC2 VU control register: 24"},
        {25, "// Unimplemented CFC2 VU control register: 25", "// Unimplemented CTC2 VU control register: 25"},
        {26, "SET_GPR_U32(ctx, 4, ctx->vu0_tpc >> 3);", "// CTC2 write to read-only VU control register 26 ignored"},
        {27, "SET_GPR_U32(ctx, 4, ctx->vu0_cmsar0);", "ctx->vu0_cmsar0 = GPR_U32(ctx, 4);"},
        {28, "SET_GPR_U32(ctx, 4, ctx->vu0_fbrst);", "ctx->vu0_fbrst = GPR_U32(ctx, 4) & 0x00000C0Cu;"},
        {29, "SET_GPR_U32(ctx, 4, ctx->vu0_vpu_stat);", "// CTC2 write to read-only VU control register 29 ignored"},
        {30, "// Unimplemented CFC2 VU control register: 30", "// Unimplemented CTC2 VU control register: 30"},
        {31, "SET_GPR_U32(ctx, 4, ctx->vu0_cmsar1);", "ctx->vu0_cmsar1 = GPR_U32(ctx, 4);"},
    };
    for (const auto& [reg, from, to] : control) {
        EXPECT_EQ(gen.translateInstruction(fixture::decodeWord(kBase, 0x48440000u | reg << 11)), from) << reg;
        EXPECT_EQ(gen.translateInstruction(fixture::decodeWord(kBase, 0x48C40000u | reg << 11)), to) << reg;
    }
}

TEST(Cop2Text, UnassignedEncodingsThrowAtRunTime) {
    CodeGenerator gen({}, nullptr);
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {0x48600000u, "Unhandled COP2 format: 0x3"},
        {0x49E00000u, "Unhandled COP2 format: 0xF"},
        {0x4BC31073u, "Unhandled VU0 Special1 function: 0x33"},          // function 51
        {0x4BC310BBu, "Unhandled VU0 Special1 function: 0x3B"},          // function 59
        {0x4BC312BFu, "Unhandled VU0 Special2 function: 0x2B"},  // index 43
        {0x4BC3147Cu, "Unhandled VU0 Special2 function: 0x44"},  // index 68
    };
    for (const auto& [word, reason] : cases) {
        const Instruction inst = fixture::decodeWord(kBase, word);
        EXPECT_EQ(gen.translateInstruction(inst),
                  fmt::format("throw std::runtime_error(\"{} at 0x100000 raw=0x{:08X}\");", reason, word));
    }
}

TEST(Cop2Text, FloatLiterals) {
    const std::vector<std::pair<float, std::string>> cases = {
        {1.0f, "1.0f"}, {0.0625f, "0.0625f"}, {1.0f / 4096, "0.000244140625f"}, {1.0f / 32768, "3.05175781e-05f"},
        {16.0f, "16.0f"}, {32768.0f, "32768.0f"}, {-2.5f, "-2.5f"}, {0.1f, "0.100000001f"}, {1e20f, "1.00000002e+20f"},
        {std::numeric_limits<float>::infinity(), "INFINITY"}, {-std::numeric_limits<float>::infinity(), "-INFINITY"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatFloatLiteral(value), text) << value;
}

TEST(Cop2Compile, EveryStatementCompilesAgainstTheRuntime) {
    std::vector<std::string> lines;
    for (const Row& row : kRows) lines.push_back(row.source);
    for (const char* extra : {"vlqi.xyz $vf3, ($vi2++)", "vlqd.xyzw $vf0, (--$vi0)", "vsqi.xyz $vf2, ($vi3++)",
                              "vsqd.x $vf2, (--$vi3)", "vilwr.z $vi3, ($vi2)", "viswr.x $vi3, ($vi2)",
                              "vrnext.xyzw $vf3, $R", "vrnext.xyzw $vf0, $R", "qmfc2 $4, $vf7", "qmtc2 $4, $vf7",
                              "cfc2 $4, $vi5", "ctc2 $4, $vi5", "bc2t @100000", "vadd.xyzw $vf0, $vf2, $vf3"})
        lines.push_back(extra);
    auto insts = assembleAll(lines);
    for (uint32_t reg = 16; reg < 32; ++reg) {
        insts.push_back(fixture::decodeWord(kBase, 0x48440000u | reg << 11));
        insts.push_back(fixture::decodeWord(kBase, 0x48C40000u | reg << 11));
    }
    insts.push_back(fixture::decodeWord(kBase, 0x48600000u));
    CodeGenerator gen({}, nullptr);
    std::string source = "#include <stdexcept>\n#include \"ps2_runtime.h\"\n#include \"ps2_runtime_macros.h\"\n"
                         "void all_cop2(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {\n";
    for (const auto& inst : insts) source += "    {\n" + gen.translateInstruction(inst) + "\n    }\n";
    source += "}\n";
    for (const auto& compiler : fixture::compilers())
        EXPECT_EQ(fixture::compileErrors(compiler, source), "") << compiler;
}

}  // namespace
