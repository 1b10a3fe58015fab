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

// Instruction words come from assembler lines joined into one source, or from hand-built numbers,
// and go through a CodeGenerator whose output is held to exact strings, to acceptance by the
// compilers, or to the effect of running it. For the run tests, runCases turns each case into a
// generated function, sets registers and memory from probes, calls it and prints the probes back
// as bit patterns. Lines, decoded instructions and expectations are matched by position, so their
// counts have to agree before a comparison means anything. kBase is the address the instructions
// are decoded at, and it reappears in the text of the throw statements.
constexpr uint32_t kBase = 0x100000;

// Assembles the lines in one pass and returns one instruction per line, in the same order. Callers
// pair result i with line i, so a line that assembles to two words, or to none, would shift the
// pairing for the lines after it. Keep each entry a single machine instruction.
std::vector<Instruction> assembleAll(const std::vector<std::string>& lines) {
  std::string source;
  for (const auto& line : lines) source += line + "\n";
  auto insts = fixture::assemble(source, kBase);
  // This check reports a mismatch but lets the function return. Callers that index a parallel
  // table repeat it as an ASSERT, because reading on with a short result would run past the end of
  // the vector.
  EXPECT_EQ(insts.size(), lines.size());
  return insts;
}

// Expands a row's pattern into the text the generator should produce. Doubled braces come out as
// single ones and each {} takes the next argument, so "ctx->vi[{}] = ctx->vi[{}] + {};" with 3, 2,
// -3 becomes "ctx->vi[3] = ctx->vi[2] + -3;". Too few arguments make fmt throw, while surplus ones
// are silently ignored.
std::string fill(std::string pattern, const std::vector<std::string>& args) {
  // The hexadecimal fields take their values already in hexadecimal.
  for (std::size_t at; (at = pattern.find("{:X}")) != std::string::npos;) pattern.replace(at, 4, "{}");
  // The number of arguments differs from row to row and is known at run time, so they go through a
  // dynamic store. They are strings, and the X format is not valid for a string, which is why {:X}
  // had to become {} first.
  fmt::dynamic_format_arg_store<fmt::format_context> store;
  for (const auto& a : args) store.push_back(a);
  return fmt::vformat(pattern, store);
}

// One macro operation with the text expected for it. The pattern keeps its placeholders and the
// operands stand apart in args, so a wrong register, mask or shuffle can be told from a wrong
// statement shape.
struct Row {
  // A single assembler line, also printed as the failure message for its row.
  const char* source;
  // The statement body without the post-step. It is a fmt pattern when formatted is true and the
  // literal text otherwise.
  const char* pattern;
  // Operands in the order the placeholders appear. Mask values follow _mm_set_epi32, which takes
  // the highest lane first, so field xyz reads 0, -1, -1, -1 for w, z, y, x. A blend destination
  // appears twice, once as the target and once as the source of the lanes left alone.
  std::vector<std::string> args;
  // False for text that must not pass through fmt. The vcallmsr body holds single braces, which
  // fmt would try to read as a replacement field.
  bool formatted;
  // Text that follows the body, starting with its own newline, or empty when the operation leaves
  // the MAC flags alone. The last argument is the field mask with x as 8, y as 4, z as 2 and w as
  // 1, so xyz gives 0xE and xy gives 0xC.
  const char* postStep;
};

// fd 1, fs 2, ft 3; field xyz for the vector registers, xy for the
// accumulator; broadcasts of lane z (w for the clip test). The assembler
// writes the two sources of VADDA and VMSUBA (both commutative) the other
// way round.
const Row kRows[] = {
    {"vadd.xyz $vf1, $vf2, $vf3",
     "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); "
     "ctx->vu0_vf[{}] = PS2_VBLEND(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vaddz.xyz $vf1, $vf2, $vf3z",
     "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i mask = "
     "_mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vsub.xyz $vf1, $vf2, $vf3",
     "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); "
     "ctx->vu0_vf[{}] = PS2_VBLEND(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vsubz.xyz $vf1, $vf2, $vf3z",
     "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i mask = "
     "_mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmul.xyz $vf1, $vf2, $vf3",
     "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); "
     "ctx->vu0_vf[{}] = PS2_VBLEND(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmulz.xyz $vf1, $vf2, $vf3z",
     "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i mask = "
     "_mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmadd.xyz $vf1, $vf2, $vf3",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); "
     "__m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
     "_mm_castsi128_ps(mask)); }}",
     {"2", "3", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmaddz.xyz $vf1, $vf2, $vf3z",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128 res "
     "= PS2_VADD(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = "
     "_mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmsub.xyz $vf1, $vf2, $vf3",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); "
     "__m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
     "_mm_castsi128_ps(mask)); }}",
     {"2", "3", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmsubz.xyz $vf1, $vf2, $vf3z",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128 res "
     "= PS2_VSUB(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = "
     "_mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmax.xyz $vf1, $vf2, $vf3",
     "{{ __m128 res = ps2_vu_max_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); "
     "ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "0", "-1", "-1", "-1", "1", "1"},
     true,
     ""},
    {"vmaxz.xyz $vf1, $vf2, $vf3z",
     "{{ __m128 res = ps2_vu_max_ps(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i "
     "mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
     "_mm_castsi128_ps(mask)); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"},
     true,
     ""},
    {"vmini.xyz $vf1, $vf2, $vf3",
     "{{ __m128 res = ps2_vu_min_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128i mask = _mm_set_epi32({}, {}, {}, {}); "
     "ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "3", "0", "-1", "-1", "-1", "1", "1"},
     true,
     ""},
    {"vminiz.xyz $vf1, $vf2, $vf3z",
     "{{ __m128 res = ps2_vu_min_ps(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128i "
     "mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
     "_mm_castsi128_ps(mask)); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "0", "-1", "-1", "-1", "1", "1"},
     true,
     ""},
    {"vmulq.xyz $vf1, $vf2, $Q",
     "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vaddq.xyz $vf1, $vf2, $Q",
     "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmaddq.xyz $vf1, $vf2, $Q",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128 res = PS2_VADD(ctx->vu0_acc, "
     "mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
     "_mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vsubq.xyz $vf1, $vf2, $Q",
     "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmsubq.xyz $vf1, $vf2, $Q",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128 res = PS2_VSUB(ctx->vu0_acc, "
     "mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
     "_mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmaxi.xyz $vf1, $vf2, $I",
     "{{ __m128 res = ps2_vu_max_ps(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, "
     "{}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     ""},
    {"vmuli.xyz $vf1, $vf2, $I",
     "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vminii.xyz $vf1, $vf2, $I",
     "{{ __m128 res = ps2_vu_min_ps(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, "
     "{}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     ""},
    {"vaddi.xyz $vf1, $vf2, $I",
     "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmaddi.xyz $vf1, $vf2, $I",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128 res = PS2_VADD(ctx->vu0_acc, "
     "mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
     "_mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vsubi.xyz $vf1, $vf2, $I",
     "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vmsubi.xyz $vf1, $vf2, $I",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128 res = PS2_VSUB(ctx->vu0_acc, "
     "mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
     "_mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vadda.xy $ACC, $vf2, $vf3",
     "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); "
     "}}",
     {"3", "2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vaddaz.xy $ACC, $vf2, $vf3z",
     "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); ctx->vu0_acc = "
     "_mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vaddaq.xy $ACC, $vf2, $Q",
     "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, "
     "res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vaddai.xy $ACC, $vf2, $I",
     "{{ __m128 res = PS2_VADD(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, "
     "res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmadda.xy $ACC, $vf2, $vf3",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128 res = PS2_VADD(ctx->vu0_acc, mul_res); "
     "ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "3", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmaddaz.xy $ACC, $vf2, $vf3z",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128 res "
     "= PS2_VADD(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmaddaq.xy $ACC, $vf2, $Q",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128 res = PS2_VADD(ctx->vu0_acc, "
     "mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmaddai.xy $ACC, $vf2, $I",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128 res = PS2_VADD(ctx->vu0_acc, "
     "mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmula.xy $ACC, $vf2, $vf3",
     "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); "
     "}}",
     {"2", "3", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmulaz.xy $ACC, $vf2, $vf3z",
     "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); ctx->vu0_acc = "
     "_mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmulaq.xy $ACC, $vf2, $Q",
     "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, "
     "res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmulai.xy $ACC, $vf2, $I",
     "{{ __m128 res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, "
     "res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vsuba.xy $ACC, $vf2, $vf3",
     "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); "
     "}}",
     {"2", "3", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vsubaz.xy $ACC, $vf2, $vf3z",
     "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); ctx->vu0_acc = "
     "_mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vsubaq.xy $ACC, $vf2, $Q",
     "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, "
     "res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vsubai.xy $ACC, $vf2, $I",
     "{{ __m128 res = PS2_VSUB(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, "
     "res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmsuba.xy $ACC, $vf2, $vf3",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], ctx->vu0_vf[{}]); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); "
     "ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"3", "2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmsubaz.xy $ACC, $vf2, $vf3z",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {})); __m128 res "
     "= PS2_VSUB(ctx->vu0_acc, mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "3", "3", "_MM_SHUFFLE(2,2,2,2)", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmsubaq.xy $ACC, $vf2, $Q",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_q)); __m128 res = PS2_VSUB(ctx->vu0_acc, "
     "mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vmsubai.xy $ACC, $vf2, $I",
     "{{ __m128 mul_res = PS2_VMUL(ctx->vu0_vf[{}], _mm_set1_ps(ctx->vu0_i)); __m128 res = PS2_VSUB(ctx->vu0_acc, "
     "mul_res); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "_mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xCu);"},
    {"vopmsub.xyz $vf1, $vf2, $vf3",
     "{{ __m128 fs_yzx = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(3,0,2,1)); __m128 ft_zxy = "
     "_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(3,1,0,2)); __m128 mul_res = PS2_VMUL(fs_yzx, "
     "ft_zxy); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); __m128i mask = _mm_set_epi32({}, {}, {}, {}); "
     "ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "2", "3", "3", "0", "-1", "-1", "-1", "1", "1"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[1], 0xEu);"},
    {"vopmula.xyz $ACC, $vf2, $vf3",
     "{{ __m128 fs_yzx = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(3,0,2,1)); __m128 ft_zxy = "
     "_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(3,1,0,2)); __m128 res = PS2_VMUL(fs_yzx, ft_zxy); "
     "ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
     {"2", "2", "3", "3", "_mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))"},
     true,
     "\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0xEu);"},
    {"vitof0.xyz $vf3, $vf2",
     "{{ __m128i src = _mm_castps_si128(ctx->vu0_vf[{}]); __m128 res = _mm_cvtepi32_ps(src); res = _mm_mul_ps(res, "
     "_mm_set1_ps({})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], "
     "res, _mm_castsi128_ps(mask)); }}",
     {"2", "1.0f", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vitof4.xyz $vf3, $vf2",
     "{{ __m128i src = _mm_castps_si128(ctx->vu0_vf[{}]); __m128 res = _mm_cvtepi32_ps(src); res = _mm_mul_ps(res, "
     "_mm_set1_ps({})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], "
     "res, _mm_castsi128_ps(mask)); }}",
     {"2", "0.0625f", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vitof12.xyz $vf3, $vf2",
     "{{ __m128i src = _mm_castps_si128(ctx->vu0_vf[{}]); __m128 res = _mm_cvtepi32_ps(src); res = _mm_mul_ps(res, "
     "_mm_set1_ps({})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], "
     "res, _mm_castsi128_ps(mask)); }}",
     {"2", "0.000244140625f", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vitof15.xyz $vf3, $vf2",
     "{{ __m128i src = _mm_castps_si128(ctx->vu0_vf[{}]); __m128 res = _mm_cvtepi32_ps(src); res = _mm_mul_ps(res, "
     "_mm_set1_ps({})); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], "
     "res, _mm_castsi128_ps(mask)); }}",
     {"2", "3.05175781e-05f", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vftoi0.xyz $vf3, $vf2",
     "{{ __m128 res = _mm_castsi128_ps(ps2_vu_ftoi(ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "1.0f", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vftoi4.xyz $vf3, $vf2",
     "{{ __m128 res = _mm_castsi128_ps(ps2_vu_ftoi(ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "16.0f", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vftoi12.xyz $vf3, $vf2",
     "{{ __m128 res = _mm_castsi128_ps(ps2_vu_ftoi(ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "4096.0f", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vftoi15.xyz $vf3, $vf2",
     "{{ __m128 res = _mm_castsi128_ps(ps2_vu_ftoi(ctx->vu0_vf[{}], {})); __m128i mask = _mm_set_epi32({}, {}, {}, "
     "{}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "32768.0f", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"viadd $vi1, $vi2, $vi3", "ctx->vi[{}] = ctx->vi[{}] + ctx->vi[{}];", {"1", "2", "3"}, true, ""},
    {"visub $vi1, $vi2, $vi3", "ctx->vi[{}] = ctx->vi[{}] - ctx->vi[{}];", {"1", "2", "3"}, true, ""},
    {"viand $vi1, $vi2, $vi3", "ctx->vi[{}] = ctx->vi[{}] & ctx->vi[{}];", {"1", "2", "3"}, true, ""},
    {"vior $vi1, $vi2, $vi3", "ctx->vi[{}] = ctx->vi[{}] | ctx->vi[{}];", {"1", "2", "3"}, true, ""},
    {"viaddi $vi3, $vi2, -3", "ctx->vi[{}] = ctx->vi[{}] + {};", {"3", "2", "-3"}, true, ""},
    {"viaddi $vi3, $vi2, 15", "ctx->vi[{}] = ctx->vi[{}] + {};", {"3", "2", "15"}, true, ""},
    {"vmtir $vi3, $vf2y",
     "{{ uint32_t bits; float src = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], "
     "_MM_SHUFFLE(0,0,0,{}))); std::memcpy(&bits, &src, sizeof(bits)); ctx->vi[{}] = (uint16_t)(bits & 0xFFFF); }}",
     {"2", "2", "1", "3"},
     true,
     ""},
    {"vmfir.xyz $vf3, $vi2",
     "{{ uint32_t tmp = (uint32_t)(int32_t)(int16_t)ctx->vi[{}]; float val; std::memcpy(&val, &tmp, sizeof(val)); "
     "__m128 res = _mm_set1_ps(val); __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = "
     "_mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vdiv $Q, $vf2y, $vf3w",
     "{{ float fs = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); float ft = "
     "_mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); ctx->vu0_q = "
     "ps2_fdiv(fs, ft); }}",
     {"2", "2", "1", "3", "3", "3"},
     true,
     ""},
    {"vsqrt $Q, $vf3w",
     "{{ float ft = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); ctx->vu0_q "
     "= ps2_fsqrt(ft); }}",
     {"3", "3", "3"},
     true,
     ""},
    {"vrsqrt $Q, $vf2y, $vf3w",
     "{{ float fs = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); float ft = "
     "_mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{}))); ctx->vu0_q = "
     "ps2_frsqrt(fs, ft); }}",
     {"2", "2", "1", "3", "3", "3"},
     true,
     ""},
    {"vrget.xyz $vf3, $R",
     "{{ __m128 res = ctx->vu0_r; __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = "
     "_mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vrinit $R, $vf2z",
     "{{\n    float src = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{})));\n    "
     "uint32_t seed; std::memcpy(&seed, &src, sizeof(seed));\n    ctx->vu0_r = "
     "_mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>((seed & 0x007FFFFFu) | 0x3F800000u)));\n}}",
     {"2", "2", "2"},
     true,
     ""},
    {"vrxor $R, $vf2z",
     "{{\n    float src = _mm_cvtss_f32(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,0,0,{})));\n    "
     "uint32_t src_bits; std::memcpy(&src_bits, &src, sizeof(src_bits));\n    uint32_t r = "
     "static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r)));\n    ctx->vu0_r = "
     "_mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x3F800000u | ((r ^ src_bits) & 0x007FFFFFu))));\n}}",
     {"2", "2", "2"},
     true,
     ""},
    {"vcallms 0xff8",
     "{{     ctx->vu0_tpc = 0x{:X};     runtime->executeVU0Microprogram(rdram, ctx, 0x{:X}); }}",
     {"FF8", "FF8"},
     true,
     ""},
    {"vcallmsr $vi27",
     "{     uint16_t instr_index = static_cast<uint16_t>(ctx->vu0_cmsar0 & 0x1FFu);     uint32_t target_byte_addr = "
     "(uint32_t)instr_index << 3;     ctx->vu0_pc = target_byte_addr;     runtime->vu0StartMicroProgram(rdram, ctx, "
     "target_byte_addr); }",
     {},
     false,
     ""},
    {"vabs.xyz $vf3, $vf2",
     "{{ __m128 res = _mm_and_ps(ctx->vu0_vf[{}], _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); __m128i mask = "
     "_mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vclipw.xyz $vf2, $vf3w",
     "{{ __m128 fs = ctx->vu0_vf[{}]; __m128 ft = _mm_and_ps(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {}), "
     "_mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); __m128 neg_ft = _mm_xor_ps(ft, "
     "_mm_castsi128_ps(_mm_set1_epi32(0x80000000))); __m128 gt = _mm_cmpgt_ps(fs, ft); __m128 lt = _mm_cmplt_ps(fs, "
     "neg_ft); uint32_t gt_mask = (uint32_t)_mm_movemask_ps(gt); uint32_t lt_mask = (uint32_t)_mm_movemask_ps(lt); "
     "uint32_t flags = ((gt_mask & 0x1) << 0) | ((lt_mask & 0x1) << 1) | ((gt_mask & 0x2) << 1) | ((lt_mask & 0x2) << "
     "2) | ((gt_mask & 0x4) << 2) | ((lt_mask & 0x4) << 3); ctx->vu0_clip_flags = ((ctx->vu0_clip_flags << 6) | (flags "
     "& 0x3F)) & 0xFFFFFF; }}",
     {"2", "3", "3", "_MM_SHUFFLE(3,3,3,3)"},
     true,
     ""},
    {"vnop", "// NOP operation, no action needed for VU0", {}, false, ""},
    {"vmove.xyz $vf3, $vf2",
     "{{ __m128i mask = _mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], "
     "ctx->vu0_vf[{}], _mm_castsi128_ps(mask)); }}",
     {"0", "-1", "-1", "-1", "3", "3", "2"},
     true,
     ""},
    {"vmr32.xyz $vf3, $vf2",
     "{{ __m128 res = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,3,2,1)); __m128i mask = "
     "_mm_set_epi32({}, {}, {}, {}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, _mm_castsi128_ps(mask)); }}",
     {"2", "2", "0", "-1", "-1", "-1", "3", "3"},
     true,
     ""},
    {"vwaitq", "// VWAITQ (Q already resolved in this runtime)", {}, false, ""},
};

// Compares the generator's text with kRows in two ways, once for the complete translation and once
// for the body alone. A difference in the first comparison but not the second therefore points at
// the post-step and not at the operation table.
TEST(Cop2Text, EveryMacroOperationFromAssembledCode) {
  std::vector<std::string> lines;
  for (const Row& row : kRows) lines.push_back(row.source);
  const auto insts = assembleAll(lines);
  // The loop below uses one index for both tables, so it must not start unless they are equally
  // long.
  ASSERT_EQ(insts.size(), std::size(kRows));
  CodeGenerator gen({}, nullptr);
  for (std::size_t i = 0; i < insts.size(); ++i) {
    const Row& row = kRows[i];
    // Rows marked as unformatted are compared as they stand, and the others have their operands
    // filled in first.
    const std::string body = row.formatted ? fill(row.pattern, row.args) : std::string(row.pattern);
    // The full translation is the body with the MAC update directly behind it. Rows without a
    // post-step expect nothing extra here, not even a trailing newline.
    EXPECT_EQ(gen.translateInstruction(insts[i]), body + row.postStep) << row.source;
    // The body function must leave the MAC update out, so this comparison fails if the post-step
    // is ever moved into the operation text.
    EXPECT_EQ(translateCop2Body(gen, insts[i]), body) << row.source;
  }
}

// VU0 data memory lies at 0x11004000 in the EE's address space, 4 KB that
// wrap; VI0 is never written.
TEST(Cop2Text, DataMemoryAccessesAndTheConstantRegisters) {
  // The address and the register wrap differently. The address takes 8 bits of the register times
  // 16 bytes, which is 4096 bytes, while the register itself is stepped modulo 0x400. With VI0 as
  // the address register the step is left out, but the access remains. A load into VF0 is still
  // emitted and followed by a reset to (0, 0, 0, 1), whereas integer results aimed at VI0 turn
  // into a bare comment.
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
       "_mm_set_epi32(0, -1, -1, -1); ctx->vu0_vf[3] = _mm_blendv_ps(ctx->vu0_vf[3], res, _mm_castsi128_ps(mask)); "
       "}"},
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
  // Stops before the loop reads cases[i] for an instruction that has no matching line.
  ASSERT_EQ(insts.size(), cases.size());
  CodeGenerator gen({}, nullptr);
  for (std::size_t i = 0; i < insts.size(); ++i)
    EXPECT_EQ(gen.translateInstruction(insts[i]), cases[i].second) << cases[i].first;

  // A store of several fields writes each selected lane of the quadword.
  const Instruction xw = fixture::decodeWord(kBase, (0x4a4313ffu & ~(0xFu << 21)) | (0x9u << 21));
  // The word above starts as viswr.z $vi3, ($vi2). Its four field bits, 21 to 24, are cleared and
  // replaced by 0x9, where the top bit stands for x and the lowest for w. Both lanes share one
  // address and one value, and the writes go to byte offsets 0x0 and 0xC.
  EXPECT_EQ(
      gen.translateInstruction(xw),
      "{ uint32_t addr = 0x11004000u + (((uint32_t)ctx->vi[2] & 0xFFu) << 4); uint32_t val = (uint32_t)ctx->vi[3]; "
      "WRITE32(addr + 0x0u, val); WRITE32(addr + 0xCu, val); }");
}

// Covers register transfers, the branch placeholders, writes to VF0, the stepping of R and the
// numbered control registers. The expected strings here are complete, with the operands and the
// post-step already in them.
TEST(Cop2Text, MovesControlRegistersAndPostStep) {
  // When VF0 is the destination of an operation that sets flags, the MAC update must come before
  // the reset of VF0. The flags are taken from the destination register, so the reverse order
  // would compute them from the constant (0, 0, 0, 1). VRNEXT into VF0 drops the register write
  // but still steps R, since later reads of R depend on that step.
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
       "    ctx->vu0_vf[3] = _mm_blendv_ps(ctx->vu0_vf[3], ctx->vu0_r, _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, "
       "-1)));\n}"},
      {"vcallms 0x1ff8", ""},  // the assembler keeps only the index bits; checked below
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.first);
  const auto insts = assembleAll(lines);
  // The vcallms entry at the end counts here too, although its text is not compared in the loop.
  ASSERT_EQ(insts.size(), cases.size());
  CodeGenerator gen({}, nullptr);
  // The bound leaves out the last entry, whose expected text is an empty string and not a real
  // translation. A new case has to be added before that entry, or it would be skipped and the
  // empty one compared in its place.
  for (std::size_t i = 0; i + 1 < insts.size(); ++i)
    EXPECT_EQ(gen.translateInstruction(insts[i]), cases[i].second) << cases[i].first;

  // VCALLMS: index 0x1FF from bits 6..14; higher immediate bits are ignored.
  const Instruction call = fixture::decodeWord(kBase, 0x4A000038u | (0x1FFu << 6) | (0x7Fu << 15));
  // The index counts 8-byte instructions, so 0x1FF becomes the byte address 0x1FF * 8 = 0xFF8.
  // Bits 15 to 21 are set in the word as well, and they must leave no trace in the address.
  EXPECT_EQ(gen.translateInstruction(call),
            "{     ctx->vu0_tpc = 0xFF8;     runtime->executeVU0Microprogram(rdram, ctx, 0xFF8); }");

  // Control registers by number: CFC2 then CTC2 from/to register 4.
  const std::vector<std::tuple<uint32_t, std::string, std::string>> control = {
      {16, "SET_GPR_U32(ctx, 4, ctx->vu0_status);",
       "ctx->vu0_status = static_cast<uint16_t>(GPR_U32(ctx, 4) & 0xFFFFu);"},
      {17, "SET_GPR_U32(ctx, 4, ctx->vu0_mac_flags);", "// CTC2 write to read-only VU control register 17 ignored"},
      {18, "SET_GPR_U32(ctx, 4, ctx->vu0_clip_flags & 0x00FFFFFFu);",
       "ctx->vu0_clip_flags = GPR_U32(ctx, 4) & 0x00FFFFFFu;"},
      {19, "// Unimplemented CFC2 VU control register: 19", "// Unimplemented CTC2 VU control register: 19"},
      {20, "SET_GPR_U32(ctx, 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r))) & 0x007FFFFFu);",
       "ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>((GPR_U32(ctx, 4) & 0x007FFFFFu) | "
       "0x3F800000u)));"},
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
    // In both base words bits 16 to 20 hold general register 4, and the control register number
    // goes into bits 11 to 15. Register 20, for example, adds 20 << 11 = 0xA000.
    EXPECT_EQ(gen.translateInstruction(fixture::decodeWord(kBase, 0x48440000u | reg << 11)), from) << reg;
    // The same operand layout with the opposite direction: 0x48C40000 has 6 in bits 21 to 25 where
    // the CFC2 word has 2.
    EXPECT_EQ(gen.translateInstruction(fixture::decodeWord(kBase, 0x48C40000u | reg << 11)), to) << reg;
  }
}

// An encoding with no operation behind it must not stop the translation. The generator emits a
// throw statement instead, so the failure appears if the guest program really reaches that
// instruction.
TEST(Cop2Text, UnassignedEncodingsThrowAtRunTime) {
  CodeGenerator gen({}, nullptr);
  // The words cover three levels of decoding. The format is bits 21 to 25. The Special1 function
  // is the low 6 bits. The Special2 index joins bits 6 to 10, shifted left by 2, with the low 2
  // bits: 0x4BC312BF has 10 and 3 there, giving 10 * 4 + 3 = 43, and 0x4BC3147C has 17 and 0,
  // giving 68.
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0x48600000u, "Unhandled COP2 format: 0x3"},
      {0x49E00000u, "Unhandled COP2 format: 0xF"},
      {0x4BC31073u, "Unhandled VU0 Special1 function: 0x33"},  // function 51
      {0x4BC310BBu, "Unhandled VU0 Special1 function: 0x3B"},  // function 59
      {0x4BC312BFu, "Unhandled VU0 Special2 function: 0x2B"},  // index 43
      {0x4BC3147Cu, "Unhandled VU0 Special2 function: 0x44"},  // index 68
  };
  for (const auto& [word, reason] : cases) {
    const Instruction inst = fixture::decodeWord(kBase, word);
    // The message names the instruction's address and its raw word padded to eight upper-case
    // digits. The literal 0x100000 is kBase written out, so changing that constant means changing
    // this text too.
    EXPECT_EQ(gen.translateInstruction(inst),
              fmt::format("throw std::runtime_error(\"{} at 0x100000 raw=0x{:08X}\");", reason, word));
  }
}

// Checks how float constants are spelled in generated code. The text has to be a valid C++ float
// literal that reads back as the same float.
TEST(Cop2Text, FloatLiterals) {
  // Nine significant digits are enough to restore any finite float exactly, which is why 0.1f
  // appears as 0.100000001f. A whole number needs the added ".0", because 16f is not a valid
  // literal, while a form with an exponent such as 1.00000002e+20f does without extra digits. The
  // infinities use the INFINITY macro, as no numeric literal can express them.
  const std::vector<std::pair<float, std::string>> cases = {
      {1.0f, "1.0f"},
      {0.0625f, "0.0625f"},
      {1.0f / 4096, "0.000244140625f"},
      {1.0f / 32768, "3.05175781e-05f"},
      {16.0f, "16.0f"},
      {32768.0f, "32768.0f"},
      {-2.5f, "-2.5f"},
      {0.1f, "0.100000001f"},
      {1e20f, "1.00000002e+20f"},
      {std::numeric_limits<float>::infinity(), "INFINITY"},
      {-std::numeric_limits<float>::infinity(), "-INFINITY"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatFloatLiteral(value), text) << value;
}

// Puts the statements into one function and asks each host compiler to accept it. The text tests
// cannot notice a misspelled macro or a wrong type when the expectation holds the same mistake,
// but a compiler can.
TEST(Cop2Compile, EveryStatementCompilesAgainstTheRuntime) {
  std::vector<std::string> lines;
  for (const Row& row : kRows) lines.push_back(row.source);
  for (const char* extra : {"vlqi.xyz $vf3, ($vi2++)", "vlqd.xyzw $vf0, (--$vi0)", "vsqi.xyz $vf2, ($vi3++)",
                            "vsqd.x $vf2, (--$vi3)", "vilwr.z $vi3, ($vi2)", "viswr.x $vi3, ($vi2)",
                            "vrnext.xyzw $vf3, $R", "vrnext.xyzw $vf0, $R", "qmfc2 $4, $vf7", "qmtc2 $4, $vf7",
                            "cfc2 $4, $vi5", "ctc2 $4, $vi5", "bc2t @100000", "vadd.xyzw $vf0, $vf2, $vf3"})
    lines.push_back(extra);
  // Not const, because hand-built control register words are added below. No index ties this list
  // to another table, so the size check inside assembleAll is enough.
  auto insts = assembleAll(lines);
  // Adds a read and a write of control registers 16 to 31, including the ones that translate to a
  // comment.
  for (uint32_t reg = 16; reg < 32; ++reg) {
    insts.push_back(fixture::decodeWord(kBase, 0x48440000u | reg << 11));
    insts.push_back(fixture::decodeWord(kBase, 0x48C40000u | reg << 11));
  }
  // A word with an unassigned format, so that the emitted throw statement is compiled as well. It
  // is the reason the source below includes <stdexcept>.
  insts.push_back(fixture::decodeWord(kBase, 0x48600000u));
  CodeGenerator gen({}, nullptr);
  // The parameter names are part of the contract with the generator: the statements refer to
  // rdram, ctx and runtime by exactly these names.
  std::string source =
      "#include <stdexcept>\n#include \"ps2_runtime.h\"\n#include \"ps2_runtime_macros.h\"\n"
      "void all_cop2(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {\n";
  // The braces give every statement its own scope, since many of them declare the same locals,
  // such as res and mask. The newline before the closing brace is required: some translations are
  // a lone // comment, which would otherwise swallow the brace.
  for (const auto& inst : insts) source += "    {\n" + gen.translateInstruction(inst) + "\n    }\n";
  source += "}\n";
  // Comparing with an empty string makes the compiler's messages show up in the test failure.
  for (const auto& compiler : fixture::compilers()) EXPECT_EQ(fixture::compileErrors(compiler, source), "") << compiler;
}

// ---- statements run on given VU0 state -------------------------------------

// A value a case sets before its statements and reads after them: "vfN",
// "acc", "r" and "gN" (a general-purpose register) are four 32-bit lanes
// x, y, z, w; "viN", "q", "i", "mac", "clip", "fbrst", "tpc", "vpc",
// "cmsar0" are one value; "dOFF" is the quadword at offset OFF
// (hexadecimal) of VU0 data memory.
struct Probe {
  // The name picks the storage by its prefix, and the digits after it give the register number or
  // the memory offset.
  std::string what;
  // Raw bits and not floats, so the comparison is exact. It keeps -0 apart from 0, and it can
  // express results such as 0x7FFFFFFF, which a host float would treat as a NaN that does not
  // equal itself. Scalars use the first element and leave the others zero.
  std::array<uint32_t, 4> v;
};
// Builds a four-lane probe from numbers. The lanes are stored as bits, so F("vf1", 1, 0, 0, 0)
// holds 0x3F800000 in x.
Probe F(const std::string& what, float x, float y, float z, float w) {
  return {
      what,
      {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(z), std::bit_cast<uint32_t>(w)}};
}
// Builds a four-lane probe from bit patterns, for integers, memory words and values that have no
// ordinary float spelling.
Probe W(const std::string& what, uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return {what, {x, y, z, w}}; }
// Builds a one-value probe. The three zero lanes must stay zero, because showScalar prints fixed
// zeros in those places and the lines are compared as text.
Probe S(const std::string& what, uint32_t value) { return {what, {value, 0, 0, 0}}; }
Probe Sf(const std::string& what, float value) { return S(what, std::bit_cast<uint32_t>(value)); }

// One independent experiment. Its statements run in order on the same state, so an earlier one can
// prepare ACC, Q or R for a later one, and nothing carries over to the next case.
struct RunCase {
  std::vector<std::string> source;
  // Applied in order before the first statement. Cases may leave a register out and still expect
  // zero in its untouched lanes, as vftoi15.x does for y, z and w, so they count on a newly
  // created context holding zeros.
  std::vector<Probe> before;
  // The state checked afterwards. A register that is not listed is not compared, so name it here,
  // even if unchanged, when a case is meant to show that it keeps its value.
  std::vector<Probe> after;
};

// Tells four-lane names from single values. General registers and memory count as vectors too,
// which is why setProbe and showProbe have to deal with those two before they ask this function.
bool isVector(const std::string& what) {
  return what.rfind("vf", 0) == 0 || what == "acc" || what == "r" || what[0] == 'g' || what[0] == 'd';
}
// Returns the C++ expression for a single value inside the generated main, where the context is a
// local called c. For example, "vi5" becomes "c.vi[5]".
std::string scalarRef(const std::string& what) {
  if (what.rfind("vi", 0) == 0) return "c.vi[" + what.substr(2) + "]";
  if (what == "q" || what == "i") return "c.vu0_" + what;
  // "vpc" and "tpc" name two separate members. This one needs its own line because the member is
  // called vu0_pc, while tpc follows the common pattern at the end.
  if (what == "vpc") return "c.vu0_pc";
  if (what == "mac") return "c.vu0_mac_flags";
  if (what == "clip") return "c.vu0_clip_flags";
  // Names such as fbrst, tpc and cmsar0 match their member once the prefix is added. A mistyped
  // probe name also ends up here and is noticed when the generated program fails to compile.
  return "c.vu0_" + what;
}
// The counterpart of scalarRef for four-lane registers, turning "g5" into "c.gpr[5].v" and "vf7"
// into "c.vu0_vf[7]". Memory names must not be passed in, since they have no member and would be
// taken for a vf register.
std::string vectorRef(const std::string& what) {
  if (what == "acc") return "c.vu0_acc";
  if (what == "r") return "c.vu0_r";
  if (what[0] == 'g') return "c.gpr[" + what.substr(1) + "].v";
  return "c.vu0_vf[" + what.substr(2) + "]";
}
// Writes the generated line or lines that put a probe's value in place. The branches depend on
// their order: memory and general registers also satisfy isVector, so they must be handled before
// that test.
std::string setProbe(const Probe& p) {
  if (p.what[0] == 'd') {
    std::string text;
    // Stores the quadword as four words through the runtime, x at the lowest address. "d50" covers
    // 0x11004050, 54, 58 and 5C. The offset is read as hexadecimal, so d100 means byte 256.
    for (uint32_t k = 0; k < 4; ++k)
      text += fmt::format("        rt.Store32(rt.rdram(), &c, 0x{:X}u, 0x{:X}u);\n",
                          0x11004000u + std::stoul(p.what.substr(1), nullptr, 16) + 4 * k, p.v[k]);
    return text;
  }
  // The register member takes an integer vector, so the lanes are set as integers here, while the
  // VU0 registers below go through bitsV, which returns a float vector.
  if (p.what[0] == 'g')
    return fmt::format("        {} = _mm_setr_epi32((int)0x{:X}u, (int)0x{:X}u, (int)0x{:X}u, (int)0x{:X}u);\n",
                       vectorRef(p.what), p.v[0], p.v[1], p.v[2], p.v[3]);
  if (isVector(p.what))
    return fmt::format("        {} = bitsV(0x{:X}u, 0x{:X}u, 0x{:X}u, 0x{:X}u);\n", vectorRef(p.what), p.v[0], p.v[1],
                       p.v[2], p.v[3]);
  if (p.what == "q" || p.what == "i")
    return fmt::format("        {{ uint32_t b = 0x{:X}u; std::memcpy(&{}, &b, 4); }}\n", p.v[0], scalarRef(p.what));
  return fmt::format("        {} = 0x{:X}u;\n", scalarRef(p.what), p.v[0]);
}
// Writes the generated line that prints a probe. The case index goes first, so that runCases can
// tell from any output line which case it belongs to. The branches follow the same order as in
// setProbe, for the same reason.
std::string showProbe(std::size_t index, const Probe& p) {
  if (p.what[0] == 'd')
    return fmt::format("        showMem({}, \"{}\", rt, c, 0x{:X}u);\n", index, p.what,
                       0x11004000u + std::stoul(p.what.substr(1), nullptr, 16));
  // The cast changes the type and not the bits, because show takes a float vector and the register
  // is an integer one.
  if (p.what[0] == 'g')
    return fmt::format("        show({}, \"{}\", _mm_castsi128_ps({}));\n", index, p.what, vectorRef(p.what));
  if (isVector(p.what)) return fmt::format("        show({}, \"{}\", {});\n", index, p.what, vectorRef(p.what));
  // The mirror of the copy in setProbe: the bits are taken out unchanged, since a cast to uint32_t
  // would print the rounded number.
  if (p.what == "q" || p.what == "i")
    return fmt::format("        {{ uint32_t b; std::memcpy(&b, &{}, 4); showScalar({}, \"{}\", b); }}\n",
                       scalarRef(p.what), index, p.what);
  // The cast widens narrower members such as the 16-bit VI registers to the type showScalar
  // expects, so 0xFFFF prints as 0000ffff.
  return fmt::format("        showScalar({}, \"{}\", (uint32_t){});\n", index, p.what, scalarRef(p.what));
}

// Builds the program with the test runtime under the undefined-behaviour
// sanitizer and runs it.
std::string buildAndRun(const std::string& source, int* status) {
  const auto dir = fixture::workDir("run");
  fixture::writeFile(dir / "main.cpp", source);
  std::string runtime;
  // These sources are linked in if they are present. A name with no file behind it is left out of
  // the command without an error.
  for (const char* name : {"ps2_runtime.cpp", "ps2_handlers.cpp", "guest_program.cpp"}) {
    const auto path = std::filesystem::path(VD_SOURCE_DIR) / "tests/recompiler/runtime" / name;
    if (std::filesystem::exists(path)) runtime += " " + path.string();
  }
  std::string log;
  const std::string exe = (dir / "main").string();
  // With recovery switched off, undefined behaviour in a statement ends the program with a failing
  // status, so it cannot pass just because the printed values happen to be right. -msse4.1 is
  // needed for _mm_blendv_ps, which most of the statements use.
  if (fixture::run("g++ -std=c++20 -O1 -msse4.1 -fsanitize=undefined -fno-sanitize-recover=all" +
                       fixture::runtimeIncludeFlags() + " -o " + exe + " " + (dir / "main.cpp").string() + runtime,
                   &log) != 0) {
    // A build failure is recorded here together with the compiler's messages. The status of -1
    // then makes the caller's check stop before it tries to read results from an empty string.
    ADD_FAILURE() << "build failed:\n" << log;
    *status = -1;
    return {};
  }
  *status = fixture::run(exe, &log);
  // The text the caller splits into lines. It is returned even when the run failed, so that it can
  // be shown in the failure message.
  return log;
}

// Generates a single program for the whole list: one function per case with the translated
// statements, and a main that sets, calls and prints for each case in turn. The expected lines are
// collected in the same order while the program is being built, which reduces the check to
// comparing two lists of text.
void runCases(const std::vector<RunCase>& cases) {
  // The helpers printed into every program. Their output format, an index, a name and four words
  // of eight lower-case hexadecimal digits, has to match the fmt string that builds the expected
  // lines below. Change both together.
  std::string program = R"(#include "ps2_runtime_macros.h"
#include <cstdio>
static __m128 bitsV(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    return _mm_castsi128_ps(_mm_setr_epi32((int)x, (int)y, (int)z, (int)w));
}
static void show(int i, const char* what, __m128 v) {
    alignas(16) uint32_t b[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_castps_si128(v));
    std::printf("%d %s %08x %08x %08x %08x\n", i, what, b[0], b[1], b[2], b[3]);
}
static void showScalar(int i, const char* what, uint32_t v) { std::printf("%d %s %08x 00000000 00000000 00000000\n", i, what, v); }
static void showMem(int i, const char* what, PS2Runtime& rt, R5900Context& c, uint32_t address) {
    uint32_t b[4];
    for (int k = 0; k < 4; ++k) b[k] = rt.Load32(rt.rdram(), &c, address + 4 * k);
    std::printf("%d %s %08x %08x %08x %08x\n", i, what, b[0], b[1], b[2], b[3]);
}
)";
  std::string body;
  std::vector<std::string> expected;
  std::vector<std::string> lines;
  // The statements of the cases are joined into one list for a single assembler run. The case
  // boundaries are lost here and are recovered below from the size of each source list.
  for (const RunCase& c : cases) lines.insert(lines.end(), c.source.begin(), c.source.end());
  const auto insts = assembleAll(lines);
  ASSERT_EQ(insts.size(), lines.size());
  CodeGenerator gen({}, nullptr);
  // Runs on across the cases and is not reset for each one, because it indexes the joined
  // instruction list.
  std::size_t next = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RunCase& c = cases[i];
    std::string statements;
    // Takes as many instructions as the case has lines. The newline after each translation matters
    // where it is only a comment, such as an ignored write to VI0, since the next statement would
    // otherwise become part of it.
    for (std::size_t k = 0; k < c.source.size(); ++k)
      statements += "    " + gen.translateInstruction(insts[next++]) + "\n";
    // The parameters carry the names the statements use. The void casts cover cases whose
    // statements use none of them, such as a write to VI0 that translates to a comment.
    program += fmt::format(
        "static void case{}(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {{\n"
        "    (void)rdram; (void)ctx; (void)runtime;\n{}}}\n",
        i, statements);
    // A new runtime and context for each case, so registers, flags and VU0 memory set by one case
    // cannot influence another.
    body += "    {\n        PS2Runtime& rt = *new PS2Runtime;\n        R5900Context c;\n";
    // The setup lines come before the call, in the order the case lists them.
    for (const Probe& p : c.before) body += setProbe(p);
    body += fmt::format("        case{}(rt.rdram(), &c, &rt);\n", i);
    // Printing a probe and recording its expected line happen in the same step, which keeps output
    // line n and expected[n] about the same value.
    for (const Probe& p : c.after) {
      body += showProbe(i, p);
      // For the first probe of the first arithmetic case this gives "0 vf1 41300000 41b00000
      // 42040000 41100000", which is 11, 22, 33 and 9 as bits.
      expected.push_back(fmt::format("{} {} {:08x} {:08x} {:08x} {:08x}", i, p.what, p.v[0], p.v[1], p.v[2], p.v[3]));
    }
    body += "        delete &rt;\n    }\n";
  }
  program += "int main() {\n" + body + "    return 0;\n}\n";
  int status = 0;
  const std::string output = buildAndRun(program, &status);
  // Covers a failed build, a crash and an error from the sanitizer. The output is shown because a
  // partial result often tells which case was running.
  ASSERT_EQ(status, 0) << output;
  std::istringstream out(output);
  std::size_t n = 0;
  for (std::string line; std::getline(out, line); ++n) {
    // Guards the access to expected[n] below. More lines than expected also means that something
    // other than the probes was printed.
    ASSERT_LT(n, expected.size()) << line;
    // The leading number is the case index written by showProbe. It is used for the message, not
    // to find the expected line.
    const std::size_t index = std::stoul(line.substr(0, line.find(' ')));
    // Names the first statement of the case. With several statements in a case, the one at fault
    // may be a later one.
    EXPECT_EQ(line, expected[n]) << cases[index].source.front();
  }
  // Without this, a program that printed too little would pass, as the loop compares just the
  // lines that arrived.
  EXPECT_EQ(n, expected.size());
}

// The bits of 9.0f, 0x41100000, for expectations given as words. The cases preset a destination to
// 9 and look for this value in the lanes outside the field, which must come through unchanged.
const uint32_t kNine = std::bit_cast<uint32_t>(9.0f);

// The MAC expectations use two groups of four bits: signs in bits 7 to 4 and zeros in bits 3 to 0,
// each in the order x, y, z, w. Lanes outside the field contribute nothing. In the VMSUBI case w
// is 10 - 4 * 3 = -2, which sets 0x10.
TEST(Cop2Run, VectorArithmeticWithBroadcastQIAndAccumulator) {
  // The first case presets the flags to 0xFF to show that they are replaced and not accumulated.
  // In the cross product, VOPMULA leaves (2*6, 3*4, 1*5) = (12, 12, 5) in ACC, and VOPMSUB with
  // swapped sources subtracts (5*3, 6*1, 4*2) = (15, 6, 8). That gives (-3, 6, -3), and the signs
  // of x and z make 0xA0.
  runCases({
      {{"vadd.xyz $vf1, $vf2, $vf3"},
       {F("vf1", 9, 9, 9, 9), F("vf2", 1, 2, 3, 4), F("vf3", 10, 20, 30, 40), S("mac", 0xFF)},
       {F("vf1", 11, 22, 33, 9), S("mac", 0)}},
      {{"vsubw.xyzw $vf1, $vf2, $vf3w"},
       {F("vf2", 1, 2, 3, 4), F("vf3", 0, 0, 0, 0.5f)},
       {F("vf1", 0.5f, 1.5f, 2.5f, 3.5f)}},
      // x and w written, both negative: sign flags x (bit 7) and w (bit 4)
      {{"vmulz.xw $vf1, $vf2, $vf3z"},
       {F("vf1", 9, 9, 9, 9), F("vf2", 1, 2, 3, 4), F("vf3", 0, 0, -2, 0)},
       {F("vf1", -2, 9, 9, -8), S("mac", 0x90)}},
      {{"vmaddq.xyzw $vf1, $vf2, $Q"},
       {F("acc", 1, 1, 1, 1), Sf("q", 2), F("vf2", 1, 2, 3, 4)},
       {F("vf1", 3, 5, 7, 9)}},
      {{"vmsubi.xyzw $vf1, $vf2, $I"},
       {F("acc", 10, 10, 10, 10), Sf("i", 3), F("vf2", 1, 2, 3, 4)},
       {F("vf1", 7, 4, 1, -2), S("mac", 0x10)}},
      {{"vmadd.xyzw $vf1, $vf2, $vf3"},
       {F("acc", 1, 2, 3, 4), F("vf2", 2, 2, 2, 2), F("vf3", 1, -1, 0.5f, 0)},
       {F("vf1", 3, 0, 4, 4)}},
      {{"vmsubx.xyzw $vf1, $vf2, $vf3x"},
       {F("acc", 1, 2, 3, 4), F("vf2", 1, 2, 3, 4), F("vf3", 2, 0, 0, 0)},
       {F("vf1", -1, -2, -3, -4)}},
      // MAX and MINI leave the MAC flags alone
      {{"vmaxx.xyzw $vf1, $vf2, $vf3x"},
       {F("vf2", 1, -2, 3, -4), F("vf3", 0, 5, 5, 5), S("mac", 0x55)},
       {F("vf1", 1, 0, 3, 0), S("mac", 0x55)}},
      {{"vminii.xyzw $vf1, $vf2, $I"}, {F("vf2", 1, -2, 3, -4), Sf("i", 2)}, {F("vf1", 1, -2, 2, -4)}},
      {{"vmini.yz $vf1, $vf2, $vf3"},
       {F("vf1", 9, 9, 9, 9), F("vf2", 1, -2, 3, -4), F("vf3", 0, 0, 0, 0)},
       {F("vf1", 9, -2, 0, 9)}},
      {{"vmaddaz.xyzw $ACC, $vf2, $vf3z"},
       {F("acc", 1, 1, 1, 1), F("vf2", 1, 2, 3, 4), F("vf3", 0, 0, 10, 0)},
       {F("acc", 11, 21, 31, 41)}},
      // x becomes zero: zero flag x (bit 3)
      {{"vsubaq.xy $ACC, $vf2, $Q"},
       {F("acc", 7, 7, 7, 7), F("vf2", 1, 2, 3, 4), Sf("q", 1)},
       {F("acc", 0, 1, 7, 7), S("mac", 0x8)}},
      {{"vmulai.xyzw $ACC, $vf2, $I"}, {F("vf2", 1, 2, 3, 4), Sf("i", -1)}, {F("acc", -1, -2, -3, -4), S("mac", 0xF0)}},
      {{"vadda.xyzw $ACC, $vf2, $vf3", "vmsuba.xyzw $ACC, $vf2, $vf3"},
       {F("vf2", 1, 2, 3, 4), F("vf3", 2, 2, 2, 2)},
       {F("acc", 1, 0, -1, -2)}},
      // the cross product (1,2,3) x (4,5,6) = (-3,6,-3), with the sources
      // swapped in the second step; w keeps its value
      {{"vopmula.xyz $ACC, $vf2, $vf3", "vopmsub.xyz $vf1, $vf3, $vf2"},
       {F("vf1", 0, 0, 0, 7), F("vf2", 1, 2, 3, 0), F("vf3", 4, 5, 6, 0)},
       {F("vf1", -3, 6, -3, 7), S("mac", 0xA0)}},
      // results beyond the range become the largest value of their sign,
      // results below the smallest normal become zero
      {{"vmul.xyz $vf1, $vf2, $vf3"},
       {W("vf2", 0x7F7FFFFF, 0x7F7FFFFF, 0x0DA24260, 0), F("vf3", 2, -2, 1e-30f, 0)},
       {W("vf1", 0x7FFFFFFF, 0xFFFFFFFF, 0, 0)}},
      // VF0 reads (0,0,0,1) and keeps it
      {{"vadd.xyzw $vf0, $vf2, $vf3", "vaddw.xyzw $vf1, $vf0, $vf0w"},
       {F("vf2", 1, 2, 3, 4), F("vf3", 1, 2, 3, 4)},
       {F("vf0", 0, 0, 0, 1), F("vf1", 1, 1, 1, 2)}},
  });
}

TEST(Cop2Run, ConversionsMovesAndClipping) {
  // Each clip test shifts the history left by 6 and adds bits for +x, -x, +y, -y, +z and -z, from
  // the lowest up. In the first clip case the limit is the magnitude of -1, and 0x1 becomes 0x40
  // plus 0x1 and 0x8, hence 0x49. In the second, the history is cut to 24 bits, 0xFFFFC0, and +z
  // adds 0x10.
  runCases({
      {{"vitof4.xyzw $vf1, $vf2"}, {W("vf2", 16, 0xFFFFFFF8u, 1, 0)}, {F("vf1", 1, -0.5f, 0.0625f, 0)}},
      {{"vitof15.x $vf1, $vf2"}, {F("vf1", 9, 9, 9, 9), W("vf2", 0x8000, 0, 0, 0)}, {F("vf1", 1, 9, 9, 9)}},
      {{"vitof0.xyzw $vf1, $vf2"},
       {W("vf2", 0x40000000, 0x80000000u, 3, 0xFFFFFFFDu)},
       {F("vf1", 1073741824.0f, -2147483648.0f, 3, -3)}},
      // toward zero, saturated to the 32-bit range
      {{"vftoi0.xyzw $vf1, $vf2"}, {F("vf2", 1.5f, -1.5f, -0.5f, 3e9f)}, {W("vf1", 1, 0xFFFFFFFFu, 0, 0x7FFFFFFF)}},
      {{"vftoi12.xy $vf1, $vf2"},
       {F("vf1", 9, 9, 9, 9), F("vf2", 1, -0.25f, 0, 0)},
       {W("vf1", 4096, 0xFFFFFC00u, kNine, kNine)}},
      {{"vftoi4.xyzw $vf1, $vf2"},
       {F("vf2", -1e10f, 0.0625f, 2.99f, -0.0625f)},
       {W("vf1", 0x80000000u, 1, 47, 0xFFFFFFFFu)}},
      {{"vftoi15.x $vf1, $vf2"}, {F("vf2", -1, 0, 0, 0)}, {W("vf1", 0xFFFF8000u, 0, 0, 0)}},
      {{"vabs.xyz $vf3, $vf2"}, {F("vf3", 9, 9, 9, 9), F("vf2", -1, 2, -3, -4)}, {F("vf3", 1, 2, 3, 9)}},
      {{"vmove.yw $vf3, $vf2"}, {F("vf3", 9, 9, 9, 9), F("vf2", 1, 2, 3, -4)}, {F("vf3", 9, 2, 9, -4)}},
      {{"vmr32.xyzw $vf3, $vf2"}, {F("vf2", 1, 2, 3, 4)}, {F("vf3", 2, 3, 4, 1)}},
      {{"vmove.xyzw $vf0, $vf2"}, {F("vf2", 1, 2, 3, 4)}, {F("vf0", 0, 0, 0, 1)}},
      {{"qmtc2 $4, $vf7", "qmfc2 $5, $vf7"}, {W("g4", 1, 2, 3, 4)}, {W("vf7", 1, 2, 3, 4), W("g5", 1, 2, 3, 4)}},
      {{"qmtc2 $4, $vf0"}, {W("g4", 1, 2, 3, 4)}, {F("vf0", 0, 0, 0, 1)}},
      // +x (2 > 1) and -y (-3 < -1) shifted in after the earlier flags
      {{"vclipw.xyz $vf2, $vf3w"},
       {F("vf2", 2, -3, 0.5f, 0), F("vf3", 0, 0, 0, -1), S("clip", 0x1)},
       {S("clip", 0x49)}},
      {{"vclipw.xyz $vf2, $vf3w"},
       {F("vf2", -2, 3, 5, 0), F("vf3", 0, 0, 0, 4), S("clip", 0xFFFFFF)},
       {S("clip", 0xFFFFD0)}},
  });
}

// VI registers hold 16 bits, so 0xFFFF + 2 wraps to 1 and 1 - 2 gives 0xFFFF. VMFIR extends the
// sign on the way to the vector register, turning 0xFFFE into 0xFFFFFFFE, while VMTIR keeps the
// low half of the lane, 0xABCD of 0x3F80ABCD. VSQRT works on the magnitude, so -16 gives 4.
TEST(Cop2Run, IntegerUnitControlRegistersQAndR) {
  // R keeps the exponent of 1.0 and 23 bits of the input: 0x12345678 leaves 0x345678, stored as
  // 0x3FB45678. VRXOR flips within those bits, so 0x0F0F against ones gives 0x7FF0F0. The vcallms
  // statement itself sets tpc, so the expected vpc shows that the call into the runtime took
  // place. For vcallmsr, 0x2FF is cut to 9 bits, 0xFF, and times 8 is 0x7F8.
  runCases({
      {{"viadd $vi1, $vi2, $vi3"}, {S("vi2", 0xFFFF), S("vi3", 2)}, {S("vi1", 1)}},
      {{"visub $vi1, $vi2, $vi3"}, {S("vi2", 1), S("vi3", 2)}, {S("vi1", 0xFFFF)}},
      {{"viaddi $vi3, $vi2, -3"}, {S("vi2", 1)}, {S("vi3", 0xFFFE)}},
      {{"viaddi $vi3, $vi2, 15"}, {S("vi2", 1)}, {S("vi3", 16)}},
      {{"viand $vi1, $vi2, $vi3", "vior $vi4, $vi2, $vi5"},
       {S("vi2", 0xF0F0), S("vi3", 0x3C3C), S("vi5", 0x0F01)},
       {S("vi1", 0x3030), S("vi4", 0xFFF1)}},
      // VI0 stays zero
      {{"viadd $vi0, $vi2, $vi3", "viaddi $vi0, $vi2, 5", "vior $vi0, $vi2, $vi3", "vmtir $vi0, $vf2y",
        "ctc2 $4, $vi0"},
       {S("vi2", 1), S("vi3", 2), W("vf2", 0, 7, 0, 0), W("g4", 9, 0, 0, 0)},
       {S("vi0", 0)}},
      {{"vmfir.xyzw $vf3, $vi2", "vmtir $vi3, $vf2y"},
       {S("vi2", 0xFFFE), W("vf2", 0, 0x3F80ABCD, 0, 0)},
       {W("vf3", 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFEu), S("vi3", 0xABCD)}},
      {{"ctc2 $4, $vi7", "cfc2 $5, $vi7"}, {W("g4", 0x12345, 0, 0, 0)}, {S("vi7", 0x2345), W("g5", 0x2345, 0, 0, 0)}},
      // CFC2 sign-extends the 32-bit word into the 64-bit register
      {{"ctc2 $4, $vi28", "ctc2 $4, $vi21", "cfc2 $5, $vi21"},
       {W("g4", 0xFFFFFFFFu, 0, 0, 0)},
       {S("fbrst", 0xC0C), S("i", 0xFFFFFFFFu), W("g5", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0)}},
      {{"vdiv $Q, $vf2y, $vf3w"}, {F("vf2", 0, 3, 0, 0), F("vf3", 0, 0, 0, -1.5f)}, {Sf("q", -2)}},
      // a zero divisor gives the largest value with the quotient's sign
      {{"vdiv $Q, $vf2x, $vf3x"}, {F("vf2", 1, 0, 0, 0), F("vf3", 0, 0, 0, 0)}, {S("q", 0x7FFFFFFF)}},
      {{"vdiv $Q, $vf2x, $vf3x"}, {F("vf2", -1, 0, 0, 0), F("vf3", 0, 0, 0, 0)}, {S("q", 0xFFFFFFFF)}},
      {{"vsqrt $Q, $vf3w"}, {F("vf3", 0, 0, 0, -16)}, {Sf("q", 4)}},
      {{"vrsqrt $Q, $vf2y, $vf3z"}, {F("vf2", 0, 3, 0, 0), F("vf3", 0, 0, 9, 0)}, {Sf("q", 1)}},
      {{"vdiv $Q, $vf0w, $vf2z", "vmulq.xyzw $vf1, $vf3, $Q"},
       {F("vf2", 0, 0, 4, 0), F("vf3", 1, 2, 3, 4)},
       {F("vf1", 0.25f, 0.5f, 0.75f, 1)}},
      // R: a value in [1, 2); its mantissa is the random part
      {{"vrinit $R, $vf2z", "cfc2 $4, $vi20"},
       {W("vf2", 0, 0, 0x12345678, 0)},
       {W("r", 0x3FB45678, 0x3FB45678, 0x3FB45678, 0x3FB45678), W("g4", 0x345678, 0, 0, 0)}},
      {{"vrxor $R, $vf2z"},
       {W("vf2", 0, 0, 0xFFFFFFFFu, 0), W("r", 0x3F800F0F, 0x3F800F0F, 0x3F800F0F, 0x3F800F0F)},
       {W("r", 0x3FFFF0F0, 0x3FFFF0F0, 0x3FFFF0F0, 0x3FFFF0F0)}},
      {{"ctc2 $4, $vi20", "vrget.xz $vf3, $R"},
       {W("g4", 0xFFB45678u, 0, 0, 0), F("vf3", 9, 9, 9, 9)},
       {W("vf3", 0x3FB45678, kNine, 0x3FB45678, kNine)}},
      {{"vrget.xyzw $vf0, $R", "vrnext.xyzw $vf0, $R"},
       {W("r", 0x3FB45678, 0x3FB45678, 0x3FB45678, 0x3FB45678)},
       {F("vf0", 0, 0, 0, 1)}},
      {{"vcallms 0x1ff8"}, {}, {S("tpc", 0xFF8), S("vpc", 0xFF8)}},
      {{"vcallmsr $vi27"}, {S("cmsar0", 0x2FF)}, {S("vpc", 0x7F8)}},
  });
}

// Quadword and integer loads and stores reach VU0 data memory (4 KB at
// 0x11004000 for the EE), wrapping inside it.
TEST(Cop2Run, DataMemoryLoadsAndStores) {
  // Register values above 0xFF show the wrap: 0x105 and 0x305 both reach slot 5 at offset 0x50,
  // and 0x120 reaches 0x200, while the register keeps its upper bits when stepped. Decrementing 0
  // gives 0x3FF, whose low 8 bits select the last quadword at 0xFF0. VILWR takes the low 16 bits
  // of the word, 0x1234 of 0xABCD1234, and VISWR writes a full word with zeros above the value, so
  // 5 becomes 0x0000BEEF.
  runCases({
      {{"vlqi.xyzw $vf3, ($vi2++)"}, {W("d50", 1, 2, 3, 4), S("vi2", 5)}, {W("vf3", 1, 2, 3, 4), S("vi2", 6)}},
      {{"vlqi.xyzw $vf3, ($vi2++)"}, {W("d50", 1, 2, 3, 4), S("vi2", 0x105)}, {W("vf3", 1, 2, 3, 4), S("vi2", 0x106)}},
      {{"vlqd.xz $vf3, (--$vi2)"},
       {W("d50", 1, 2, 3, 4), S("vi2", 6), F("vf3", 9, 9, 9, 9)},
       {W("vf3", 1, kNine, 3, kNine), S("vi2", 5)}},
      {{"vsqi.xz $vf2, ($vi3++)"},
       {W("d100", 7, 7, 7, 7), S("vi3", 0x10), W("vf2", 1, 2, 3, 4)},
       {W("d100", 1, 7, 3, 7), S("vi3", 0x11)}},
      // VI0 as the address register: the decremented address is used, VI0 stays 0
      {{"vsqd.xyzw $vf2, (--$vi0)", "vsqi.xyzw $vf3, ($vi0++)"},
       {W("vf2", 1, 2, 3, 4), W("vf3", 5, 6, 7, 8)},
       {W("dff0", 1, 2, 3, 4), W("d0", 5, 6, 7, 8), S("vi0", 0)}},
      {{"vsqd.xyzw $vf2, (--$vi3)"}, {W("vf2", 1, 2, 3, 4), S("vi3", 0)}, {W("dff0", 1, 2, 3, 4), S("vi3", 0x3FF)}},
      {{"vlqi.xyzw $vf0, ($vi2++)"}, {W("d50", 1, 2, 3, 4), S("vi2", 5)}, {F("vf0", 0, 0, 0, 1), S("vi2", 6)}},
      {{"vilwr.y $vi3, ($vi2)", "vilwr.x $vi0, ($vi2)"},
       {W("d50", 0x11112222, 0xABCD1234u, 0, 0), S("vi2", 5)},
       {S("vi3", 0x1234), S("vi0", 0)}},
      {{"vilwr.w $vi3, ($vi2)"}, {W("d50", 0, 0, 0, 0x5678), S("vi2", 0x305)}, {S("vi3", 0x5678)}},
      {{"viswr.w $vi3, ($vi2)"},
       {W("d200", 5, 5, 5, 5), S("vi3", 0xBEEF), S("vi2", 0x120)},
       {W("d200", 5, 5, 5, 0xBEEF)}},
  });
}

}  // namespace
