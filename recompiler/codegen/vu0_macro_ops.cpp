/*
 * Turns decoded VU0 instructions into C++ source text that works on ctx when the generated program
 * runs. The arithmetic emitters build the second operand as an expression and hand it to
 * toRegister or toAccumulator, which join compute with a masked blend. The pieces meet through
 * local names inside the emitted text: writeLanes reads a res declared before it, and storeLanes
 * an addr. Q, I, ACC and R live in ctx and so carry values from one emitted statement to a later
 * one.
 */
#include "codegen/vu0_macro_ops.h"

#include <bit>
#include <cstdint>

#include <fmt/format.h>

namespace {

// VU0 data memory as the EE core sees it: 4 KB, i.e. 256 quadwords, whose
// addresses wrap around inside the window.
constexpr const char* kDataAddress = "0x11004000u + (((uint32_t)ctx->vi[{}] & 0xFFu) << 4)";

uint32_t ft(const Instruction& inst) { return inst.rt; }
uint32_t fs(const Instruction& inst) { return inst.rd; }
uint32_t fd(const Instruction& inst) { return inst.sa; }
// The five-bit field is signed: 0x0F gives 15, while 0x1F gives 31 - 32 = -1.
int imm5(const Instruction& inst) { return (inst.sa & 0x10) ? int(inst.sa) - 32 : int(inst.sa); }
uint32_t bc(const Instruction& inst) { return inst.function & 3; }

// The four lane masks, highest lane (w) first, as _mm_set_epi32 takes them.
std::string laneMasks(const Instruction& inst) {
  // The value 8 in the field selects x and 1 selects w. A field of 0b1010 gives "0, -1, 0, -1",
  // which sets x and z; -1 fills a lane, including the sign bit that _mm_blendv_ps tests.
  const int f = inst.vectorField;
  return fmt::format("{}, {}, {}, {}", -(f & 1), -((f >> 1) & 1), -((f >> 2) & 1), -((f >> 3) & 1));
}
std::string maskText(const Instruction& inst) {
  return fmt::format("_mm_castsi128_ps(_mm_set_epi32({}))", laneMasks(inst));
}
std::string broadcast(const Instruction& inst) {
  // The same number in all four positions copies one lane everywhere: 2 spreads z.
  const uint32_t b = bc(inst);
  return fmt::format("_MM_SHUFFLE({},{},{},{})", b, b, b, b);
}
std::string vf(uint32_t r) { return fmt::format("ctx->vu0_vf[{}]", r); }
// The pattern is parsed when the recompiler runs, so a placeholder without an argument throws
// there instead of failing the build. A register value of 0x105 is cut to 5 and addresses
// 0x11004050.
std::string dataAddress(uint32_t reg) { return fmt::format(fmt::runtime(kDataAddress), reg); }

// The statement part that leaves the result in the local res.
std::string compute(const std::string& op, const std::string& a, const std::string& b) {
  // Both forms read the accumulator and leave it unchanged; msub subtracts the product from it.
  if (op == "madd" || op == "msub")
    return fmt::format("__m128 mul_res = PS2_VMUL({}, {}); __m128 res = {}(ctx->vu0_acc, mul_res);", a, b,
                       op == "madd" ? "PS2_VADD" : "PS2_VSUB");
  // A name that matches no case ends up as the minimum, so a new operation needs its own branch
  // before the last one.
  const char* fn = op == "add"   ? "PS2_VADD"
                   : op == "sub" ? "PS2_VSUB"
                   : op == "mul" ? "PS2_VMUL"
                   : op == "max" ? "ps2_vu_max_ps"
                                 : "ps2_vu_min_ps";
  return fmt::format("__m128 res = {}({}, {});", fn, a, b);
}

// Writes res into the lanes of VF[dest] that the field selects.
std::string writeLanes(const Instruction& inst, uint32_t dest, const char* blend = "_mm_blendv_ps") {
  // The text must follow a declaration of res in the same block, and as it declares mask it can
  // appear once per block. Lanes outside the field keep their old value.
  return fmt::format("__m128i mask = _mm_set_epi32({}); {} = {}({}, res, _mm_castsi128_ps(mask));", laneMasks(inst),
                     vf(dest), blend, vf(dest));
}

std::string toRegister(const Instruction& inst, const std::string& op, const std::string& operand,
                       const char* blend = "_mm_blendv_ps") {
  // The outer braces give the statement its own scope, so the next instruction can declare res and
  // mask again.
  return "{ " + compute(op, vf(fs(inst)), operand) + " " + writeLanes(inst, fd(inst), blend) + " }";
}
std::string toAccumulator(const Instruction& inst, const std::string& op, const std::string& operand) {
  // Braces are doubled only in text that passes through fmt::format; the opening one here is a
  // plain string.
  return "{ " + compute(op, vf(fs(inst)), operand) +
         fmt::format(" ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}", maskText(inst));
}
std::string broadcastOperand(const Instruction& inst) {
  return fmt::format("_mm_shuffle_ps({}, {}, {})", vf(ft(inst)), vf(ft(inst)), broadcast(inst));
}
// One lane of VF[reg] as a float, selected by a 2-bit lane number.
std::string laneOf(uint32_t reg, uint32_t lane) {
  // The shuffle brings the wanted lane to position 0, the one _mm_cvtss_f32 reads.
  return fmt::format("_mm_cvtss_f32(_mm_shuffle_ps({}, {}, _MM_SHUFFLE(0,0,0,{})))", vf(reg), vf(reg), lane);
}
// Integer-register destinations: VI0 always reads zero on the machine, so a
// write to it is dropped.
std::string integerOp(const char* name, uint32_t dest, const std::string& statement) {
  // The result is a line comment, so text placed after it must start on a new line or it is
  // commented out too.
  if (dest == 0) return fmt::format("// {} to VI0 ignored", name);
  return statement;
}
// The first lane the field selects (x, y, z, w), or -1 when none.
int firstLane(const Instruction& inst) {
  // 8 >> lane goes from x to w, so a field of 0b0110 gives 1 (y).
  for (int lane = 0; lane < 4; ++lane)
    if (inst.vectorField & (8 >> lane)) return lane;
  return -1;
}

}  // namespace

std::string formatFloatLiteral(float value) {
  // An exponent of all ones marks NaNs as well as infinities, and both become INFINITY with the
  // value's sign. Formatted as numbers they would come out as words such as "inf", which the
  // suffix cannot make a literal.
  if (((std::bit_cast<uint32_t>(value) >> 23) & 0xFF) == 0xFF)
    return (std::bit_cast<uint32_t>(value) >> 31) ? "-INFINITY" : "INFINITY";
  // Nine significant digits are enough to read the same float back. 16 prints as "16" and needs
  // the ".0", since "16f" is not valid C++; "1e+20" takes the f alone.
  std::string text = fmt::format("{:.9g}", value);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text + "f";
}

std::string emitVu0Vector(const Instruction& inst, const std::string& op) {
  // max, min, madd and msub use the same blend that toRegister has as its default.
  const bool plain = op == "add" || op == "sub" || op == "mul";
  return toRegister(inst, op, vf(ft(inst)), plain ? "PS2_VBLEND" : "_mm_blendv_ps");
}
std::string emitVu0Broadcast(const Instruction& inst, const std::string& op) {
  return toRegister(inst, op, broadcastOperand(inst));
}
std::string emitVu0Q(const Instruction& inst, const std::string& op) {
  // Q is read when the emitted statement runs, so it sees what an earlier emitVDIV, emitVSQRT or
  // emitVRSQRT statement stored.
  return toRegister(inst, op, "_mm_set1_ps(ctx->vu0_q)");
}
std::string emitVu0I(const Instruction& inst, const std::string& op) {
  return toRegister(inst, op, "_mm_set1_ps(ctx->vu0_i)");
}
std::string emitVu0AccVector(const Instruction& inst, const std::string& op) {
  // Lanes the field leaves out keep their old accumulator value, which a later madd or msub form
  // then reads.
  return toAccumulator(inst, op, vf(ft(inst)));
}
std::string emitVu0AccBroadcast(const Instruction& inst, const std::string& op) {
  return toAccumulator(inst, op, broadcastOperand(inst));
}
std::string emitVu0AccQ(const Instruction& inst, const std::string& op) {
  return toAccumulator(inst, op, "_mm_set1_ps(ctx->vu0_q)");
}
std::string emitVu0AccI(const Instruction& inst, const std::string& op) {
  return toAccumulator(inst, op, "_mm_set1_ps(ctx->vu0_i)");
}

// Outer product: fs in lane order y, z, x and ft in z, x, y.
static std::string outerProductHead(const Instruction& inst) {
  // Multiplied, lane x holds fs.y * ft.z, y holds fs.z * ft.x and z holds fs.x * ft.y; the leading
  // 3 in both shuffles leaves w in place.
  return fmt::format(
      "__m128 fs_yzx = _mm_shuffle_ps({0}, {0}, _MM_SHUFFLE(3,0,2,1)); "
      "__m128 ft_zxy = _mm_shuffle_ps({1}, {1}, _MM_SHUFFLE(3,1,0,2));",
      vf(fs(inst)), vf(ft(inst)));
}
std::string emitVOPMSUB(const Instruction& inst) {
  // Completes a cross product: once emitVOPMULA text for a and b has put a.y * b.z in lane x of
  // the accumulator, this form with the operands swapped subtracts b.y * a.z.
  return "{ " + outerProductHead(inst) +
         " __m128 mul_res = PS2_VMUL(fs_yzx, ft_zxy); __m128 res = PS2_VSUB(ctx->vu0_acc, mul_res); " +
         writeLanes(inst, fd(inst)) + " }";
}
std::string emitVOPMULA(const Instruction& inst) {
  return "{ " + outerProductHead(inst) +
         fmt::format(" __m128 res = PS2_VMUL(fs_yzx, ft_zxy); ctx->vu0_acc = _mm_blendv_ps(ctx->vu0_acc, res, {}); }}",
                     maskText(inst));
}

std::string emitVITOF(const Instruction& inst, int fractionBits) {
  // fractionBits must be 0 to 31 for the shift. With 4 the scale is 0.0625, so a source lane
  // holding the integer 24 becomes 1.5. The destination is ft, not fd.
  const std::string scale = formatFloatLiteral(1.0f / float(1u << fractionBits));
  return fmt::format(
      "{{ __m128i src = _mm_castps_si128({}); __m128 res = _mm_cvtepi32_ps(src); "
      "res = _mm_mul_ps(res, _mm_set1_ps({})); {} }}",
      vf(fs(inst)), scale, writeLanes(inst, ft(inst)));
}
std::string emitVFTOI(const Instruction& inst, int fractionBits) {
  // The inverse scale: 12 fraction bits give "4096.0f". The integer result is viewed as float
  // lanes without conversion, so that writeLanes can blend it.
  const std::string scale = formatFloatLiteral(float(1u << fractionBits));
  return fmt::format("{{ __m128 res = _mm_castsi128_ps(ps2_vu_ftoi({}, {})); {} }}", vf(fs(inst)), scale,
                     writeLanes(inst, ft(inst)));
}

std::string emitVIADD(const Instruction& inst) {
  return integerOp("VIADD", fd(inst),
                   fmt::format("ctx->vi[{}] = ctx->vi[{}] + ctx->vi[{}];", fd(inst), fs(inst), ft(inst)));
}
std::string emitVISUB(const Instruction& inst) {
  return integerOp("VISUB", fd(inst),
                   fmt::format("ctx->vi[{}] = ctx->vi[{}] - ctx->vi[{}];", fd(inst), fs(inst), ft(inst)));
}
std::string emitVIADDI(const Instruction& inst) {
  // The destination is ft, because the bits that name fd hold the immediate. A negative one is
  // printed as it is: "+ -3" is valid C++.
  return integerOp("VIADDI", ft(inst), fmt::format("ctx->vi[{}] = ctx->vi[{}] + {};", ft(inst), fs(inst), imm5(inst)));
}
std::string emitVIAND(const Instruction& inst) {
  return integerOp("VIAND", fd(inst),
                   fmt::format("ctx->vi[{}] = ctx->vi[{}] & ctx->vi[{}];", fd(inst), fs(inst), ft(inst)));
}
std::string emitVIOR(const Instruction& inst) {
  return integerOp("VIOR", fd(inst),
                   fmt::format("ctx->vi[{}] = ctx->vi[{}] | ctx->vi[{}];", fd(inst), fs(inst), ft(inst)));
}

// VILWR and VISWR move the low 16 bits of the selected 32-bit lanes of one
// quadword of VU0 data memory.
std::string emitVILWR(const Instruction& inst) {
  // One lane is loaded even when the field selects several; the first decides the offset, so z
  // adds 0x8.
  const int lane = firstLane(inst);
  if (lane < 0) return "// VILWR without a destination field: nothing loaded";
  return integerOp("VILWR", ft(inst),
                   fmt::format("{{ uint32_t addr = {} + 0x{:X}u; ctx->vi[{}] = static_cast<uint16_t>(READ32(addr)); }}",
                               dataAddress(fs(inst)), lane * 4, ft(inst)));
}
std::string emitVISWR(const Instruction& inst) {
  if (firstLane(inst) < 0) return "// VISWR without a destination field: nothing stored";
  std::string stores;
  // A field of 0b1001 yields two writes of the same value, at offsets 0x0 and 0xC. VI0 needs no
  // check, as the integer register is only read.
  for (int lane = 0; lane < 4; ++lane)
    if (inst.vectorField & (8 >> lane)) stores += fmt::format(" WRITE32(addr + 0x{:X}u, val);", lane * 4);
  return fmt::format("{{ uint32_t addr = {}; uint32_t val = (uint32_t)ctx->vi[{}];{} }}", dataAddress(fs(inst)),
                     ft(inst), stores);
}
std::string emitVMTIR(const Instruction& inst) {
  // Takes the low half of the lane's bit pattern, not of its numeric value: 0.1 is 0x3DCCCCCD and
  // gives 0xCCCD.
  return integerOp("VMTIR", ft(inst),
                   fmt::format("{{ uint32_t bits; float src = {}; std::memcpy(&bits, &src, sizeof(bits)); "
                               "ctx->vi[{}] = (uint16_t)(bits & 0xFFFF); }}",
                               laneOf(fs(inst), inst.fsf), ft(inst)));
}
std::string emitVMFIR(const Instruction& inst) {
  // Going through int16_t extends the sign: 0xFFFE becomes 0xFFFFFFFE, the integer -2. The lanes
  // receive those bits unconverted.
  return fmt::format(
      "{{ uint32_t tmp = (uint32_t)(int32_t)(int16_t)ctx->vi[{}]; float val; "
      "std::memcpy(&val, &tmp, sizeof(val)); __m128 res = _mm_set1_ps(val); {} }}",
      fs(inst), writeLanes(inst, ft(inst)));
}

// Quadword loads and stores with post-increment or pre-decrement. The
// register keeps its 10-bit count; the address wraps inside the 4 KB data
// memory. VI0 stays zero: with it as the address register the access uses
// the incremented or decremented value without keeping it.
static std::string bump(uint32_t reg) {
  // 0x3FF + 1 wraps to 0. The text starts with a space because callers append it directly to the
  // statement before.
  return reg == 0 ? std::string() : fmt::format(" ctx->vi[{0}] = (ctx->vi[{0}] + 1) & 0x3FF;", reg);
}
static std::string predecrement(uint32_t reg) {
  // With the register at 0 the slot becomes 0x3FF and the address 0x11004FF0, the last quadword.
  return fmt::format(
      "uint32_t slot = (uint32_t)(ctx->vi[{0}] - 1) & 0x3FFu;{1} "
      "uint32_t addr = 0x11004000u + ((slot & 0xFFu) << 4);",
      reg, reg == 0 ? std::string() : fmt::format(" ctx->vi[{}] = (uint16_t)slot;", reg));
}
std::string emitVLQI(const Instruction& inst) {
  // addr is computed before the increment, so the load uses the old count. Here fs is the address
  // register and ft the vector; the stores swap these roles.
  return fmt::format("{{ uint32_t addr = {}; __m128 res = _mm_castsi128_ps(READ128(addr)); {}{} }}",
                     dataAddress(fs(inst)), writeLanes(inst, ft(inst)), bump(fs(inst)));
}
std::string emitVLQD(const Instruction& inst) {
  return fmt::format("{{ {} __m128 res = _mm_castsi128_ps(READ128(addr)); {} }}", predecrement(fs(inst)),
                     writeLanes(inst, ft(inst)));
}
static std::string storeLanes(const Instruction& inst) {
  // WRITE128 replaces the whole quadword, so the old one is read first to preserve the lanes the
  // field leaves out.
  return fmt::format(
      "__m128i old_val = READ128(addr); __m128 res = _mm_blendv_ps(_mm_castsi128_ps(old_val), {}, "
      "{}); WRITE128(addr, _mm_castps_si128(res));",
      vf(fs(inst)), maskText(inst));
}
std::string emitVSQI(const Instruction& inst) {
  return fmt::format("{{ uint32_t addr = {}; {}{} }}", dataAddress(ft(inst)), storeLanes(inst), bump(ft(inst)));
}
std::string emitVSQD(const Instruction& inst) {
  return fmt::format("{{ {} {} }}", predecrement(ft(inst)), storeLanes(inst));
}

std::string emitVDIV(const Instruction& inst) {
  // fsf and ftf choose the two lanes independently, so x can be divided by w. The result goes to Q
  // alone, not to a VF register.
  return fmt::format("{{ float fs = {}; float ft = {}; ctx->vu0_q = ps2_fdiv(fs, ft); }}", laneOf(fs(inst), inst.fsf),
                     laneOf(ft(inst), inst.ftf));
}
std::string emitVSQRT(const Instruction& inst) {
  return fmt::format("{{ float ft = {}; ctx->vu0_q = ps2_fsqrt(ft); }}", laneOf(ft(inst), inst.ftf));
}
std::string emitVRSQRT(const Instruction& inst) {
  return fmt::format("{{ float fs = {}; float ft = {}; ctx->vu0_q = ps2_frsqrt(fs, ft); }}", laneOf(fs(inst), inst.fsf),
                     laneOf(ft(inst), inst.ftf));
}

std::string emitVRNEXT(const Instruction& inst) {
  // R is a 23-bit shift register in the mantissa of a float: bits 4 and 22 are XORed into the new
  // lowest bit, and 0x3F800000 keeps the value from 1 up to below 2. From 0x3F800010, bit 4 is 1
  // and bit 22 is 0, so 0x3F800021 follows.
  std::string text =
      "{\n    uint32_t r = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r)));\n"
      "    r = (((r << 1) ^ (((r >> 4) ^ (r >> 22)) & 1u)) & 0x007FFFFFu) | 0x3F800000u;\n"
      "    ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(r)));\n";
  // R advances even when the destination is VF0; only the copy is left out.
  if (ft(inst) != 0)
    text += fmt::format("    {0} = _mm_blendv_ps({0}, ctx->vu0_r, _mm_castsi128_ps(_mm_set_epi32({1})));\n",
                        vf(ft(inst)), laneMasks(inst));
  return text + "}";
}
// VF0 is constant on the machine: VRGET into it changes nothing.
std::string emitVRGET(const Instruction& inst) {
  if (ft(inst) == 0) return "// VRGET to VF0 ignored";
  return "{ __m128 res = ctx->vu0_r; " + writeLanes(inst, ft(inst)) + " }";
}
std::string emitVRINIT(const Instruction& inst) {
  // Only the mantissa of the source lane is kept: 2.5 (0x40200000) gives 0x3FA00000, or 1.25. R is
  // spread over four lanes so that emitVRGET can blend it lane by lane.
  return fmt::format(
      "{{\n    float src = {};\n    uint32_t seed; std::memcpy(&seed, &src, sizeof(seed));\n"
      "    ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>((seed & 0x007FFFFFu) | "
      "0x3F800000u)));\n}}",
      laneOf(fs(inst), inst.fsf));
}
std::string emitVRXOR(const Instruction& inst) {
  // The exponent is set again after the XOR, so a source with the same mantissa as R leaves
  // exactly 1.0.
  return fmt::format(
      "{{\n    float src = {};\n    uint32_t src_bits; std::memcpy(&src_bits, &src, sizeof(src_bits));\n"
      "    uint32_t r = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r)));\n"
      "    ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x3F800000u | ((r ^ "
      "src_bits) & 0x007FFFFFu))));\n}}",
      laneOf(fs(inst), inst.fsf));
}

std::string emitVCALLMS(const Instruction& inst) {
  // The field counts 8-byte steps: 0x10 becomes byte address 0x80, and the largest, 0x1FF, becomes
  // 0xFF8. The target is a constant in the emitted text.
  const uint32_t target = ((inst.raw >> 6) & 0x1FF) * 8;
  return fmt::format("{{     ctx->vu0_tpc = 0x{:X};     runtime->executeVU0Microprogram(rdram, ctx, 0x{:X}); }}",
                     target, target);
}
std::string emitVCALLMSR(const Instruction&) {
  // The start address is known only at run time, from ctx->vu0_cmsar0, so the instruction is not
  // consulted and the text is the same for each use.
  return "{     uint16_t instr_index = static_cast<uint16_t>(ctx->vu0_cmsar0 & 0x1FFu);     uint32_t "
         "target_byte_addr = "
         "(uint32_t)instr_index << 3;     ctx->vu0_pc = target_byte_addr;     runtime->vu0StartMicroProgram(rdram, "
         "ctx, target_byte_addr); }";
}
