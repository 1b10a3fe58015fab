// COP2: the EE core's view of VU0. Moves between the register files, the
// control-register transfers, and macro mode, in which the EE issues single
// VU0 operations itself.
#include <fmt/format.h>

#include "codegen/emitters.h"
#include "codegen/vu0_macro_ops.h"
#include "r5900/r5900_ids.h"
#include "r5900/r5900_opcodes.h"

namespace {

using r5900::Id;

// Returns C++ source text for the recompiled program and runs nothing itself. rd picks the VU0
// integer or control register to read, and rt is the EE register that receives the value as 32
// bits.
std::string cfc2(CodeGenerator&, const Instruction& inst) {
  const uint32_t rt = inst.rt, rd = inst.rd;
  // Numbers below 16 are the integer registers. VI0 gets no special case here, so reading it gives
  // zero only while vi[0] stays zero; ctc2 helps keep that by dropping writes to it.
  if (rd < 16) return fmt::format("SET_GPR_U32(ctx, {}, static_cast<uint32_t>(ctx->vi[{}]));", rt, rd);
  switch (rd) {
    case 16: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_status);", rt);
    case 17: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_mac_flags);", rt);
    // The clip register holds 24 bits, which is four CLIP results of six bits each, so anything
    // above them is masked off.
    case 18: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_clip_flags & 0x00FFFFFFu);", rt);
    // R is kept as a vector of floats, and the register view is the 23 mantissa bits of lane 0.
    // The mask strips the exponent that ctc2 adds: a stored 0x3F800123 reads back as 0x123.
    case 20:
      return fmt::format(
          "SET_GPR_U32(ctx, {}, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r))) "
          "& 0x007FFFFFu);",
          rt);
    case 21:
      return fmt::format(
          "{{ uint32_t bits; std::memcpy(&bits, &ctx->vu0_i, sizeof(bits)); SET_GPR_U32(ctx, {}, bits); }}", rt);
    case 22:
      return fmt::format(
          "{{ uint32_t bits; std::memcpy(&bits, &ctx->vu0_q, sizeof(bits)); SET_GPR_U32(ctx, {}, bits); }}", rt);
    // The stored counter is divided by 8, the size in bytes of one VU instruction pair, so a
    // vu0_tpc of 0x40 reads as 8.
    case 26: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_tpc >> 3);", rt);
    case 27: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_cmsar0);", rt);
    case 28: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_fbrst);", rt);
    case 29: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_vpu_stat);", rt);
    case 31: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_cmsar1);", rt);
    default: return fmt::format("// Unimplemented CFC2 VU control register: {}", rd);
  }
}

// The reverse of cfc2, with the same numbering: rd is the VU0 register written and rt the EE
// register read. Where a write must have no effect, the returned text is only a comment, which
// leaves the state untouched.
std::string ctc2(CodeGenerator&, const Instruction& inst) {
  const uint32_t rt = inst.rt, rd = inst.rd;
  if (rd == 0) return "// CTC2 write to VI0 ignored";
  // Integer registers are 16 bits wide, so the upper half of the source is cut off: 0x12345 is
  // stored as 0x2345.
  if (rd < 16) return fmt::format("ctx->vi[{}] = static_cast<uint16_t>(GPR_U32(ctx, {}));", rd, rt);
  switch (rd) {
    case 16: return fmt::format("ctx->vu0_status = static_cast<uint16_t>(GPR_U32(ctx, {}) & 0xFFFFu);", rt);
    case 18: return fmt::format("ctx->vu0_clip_flags = GPR_U32(ctx, {}) & 0x00FFFFFFu;", rt);
    // Only the low 23 bits are taken, and 0x3F800000 supplies the sign and exponent, so R is
    // always a float from 1.0 up to but not including 2.0. The value goes into all four lanes;
    // cfc2 reads it back from lane 0.
    case 20:
      return fmt::format(
          "ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>((GPR_U32(ctx, {}) & "
          "0x007FFFFFu) | 0x3F800000u)));",
          rt);
    case 21:
      return fmt::format("{{ uint32_t tmp = GPR_U32(ctx, {}); std::memcpy(&ctx->vu0_i, &tmp, sizeof(tmp)); }}", rt);
    case 22:
      return fmt::format("{{ uint32_t tmp = GPR_U32(ctx, {}); std::memcpy(&ctx->vu0_q, &tmp, sizeof(tmp)); }}", rt);
    case 27: return fmt::format("ctx->vu0_cmsar0 = GPR_U32(ctx, {});", rt);
    // The mask keeps bits 2, 3, 10 and 11. Other bits are dropped before the store, so writing
    // 0x0F0F leaves 0x0C0C for a later cfc2 to read.
    case 28: return fmt::format("ctx->vu0_fbrst = GPR_U32(ctx, {}) & 0x00000C0Cu;", rt);
    case 31: return fmt::format("ctx->vu0_cmsar1 = GPR_U32(ctx, {});", rt);
    // MAC flags, TPC and VPU_STAT can be read through cfc2 but not set from here.
    case 17:
    case 26:
    case 29: return fmt::format("// CTC2 write to read-only VU control register {} ignored", rd);
    default: return fmt::format("// Unimplemented CTC2 VU control register: {}", rd);
  }
}

// Builds the argument list for _mm_set_epi32, which takes the highest lane first. Bit 0 of the
// field is therefore printed first and controls w, while bit 3 is printed last and controls x.
// Negating a bit gives 0 or -1, a full-lane mask whose sign bit _mm_blendv_ps tests. A field of
// 12, meaning x and y, becomes "0, 0, -1, -1".
std::string laneMasks(const Instruction& inst) {
  const int f = inst.vectorField;
  return fmt::format("{}, {}, {}, {}", -(f & 1), -((f >> 1) & 1), -((f >> 2) & 1), -((f >> 3) & 1));
}

// Joins bits 6 to 10 of the instruction with its low two bits to form the second table's index.
// With 7 in the upper part and 3 in the lower, the index is 7 * 4 + 3 = 31. It serves only the
// unhandled message, since special2 selects by id.
uint32_t special2Index(const Instruction& inst) { return (((inst.raw >> 6) & 0x1F) << 2) | (inst.raw & 3); }

// The first table: function 0..59.
std::string special1(CodeGenerator& gen, const Instruction& inst) {
  switch (inst.id) {
    case Id::Vaddx:
    case Id::Vaddy:
    case Id::Vaddz:
    case Id::Vaddw: return emitVu0Broadcast(inst, "add");
    case Id::Vsubx:
    case Id::Vsuby:
    case Id::Vsubz:
    case Id::Vsubw: return emitVu0Broadcast(inst, "sub");
    case Id::Vmaddx:
    case Id::Vmaddy:
    case Id::Vmaddz:
    case Id::Vmaddw: return emitVu0Broadcast(inst, "madd");
    case Id::Vmsubx:
    case Id::Vmsuby:
    case Id::Vmsubz:
    case Id::Vmsubw: return emitVu0Broadcast(inst, "msub");
    case Id::Vmaxx:
    case Id::Vmaxy:
    case Id::Vmaxz:
    case Id::Vmaxw: return emitVu0Broadcast(inst, "max");
    case Id::Vminix:
    case Id::Vminiy:
    case Id::Vminiz:
    case Id::Vminiw: return emitVu0Broadcast(inst, "min");
    case Id::Vmulx:
    case Id::Vmuly:
    case Id::Vmulz:
    case Id::Vmulw: return emitVu0Broadcast(inst, "mul");
    case Id::Vmulq: return emitVu0Q(inst, "mul");
    case Id::Vmaxi: return emitVu0I(inst, "max");
    case Id::Vmuli: return emitVu0I(inst, "mul");
    case Id::Vminii: return emitVu0I(inst, "min");
    case Id::Vaddq: return emitVu0Q(inst, "add");
    case Id::Vmaddq: return emitVu0Q(inst, "madd");
    case Id::Vaddi: return emitVu0I(inst, "add");
    case Id::Vmaddi: return emitVu0I(inst, "madd");
    case Id::Vsubq: return emitVu0Q(inst, "sub");
    case Id::Vmsubq: return emitVu0Q(inst, "msub");
    case Id::Vsubi: return emitVu0I(inst, "sub");
    case Id::Vmsubi: return emitVu0I(inst, "msub");
    case Id::Vadd: return emitVu0Vector(inst, "add");
    case Id::Vmadd: return emitVu0Vector(inst, "madd");
    case Id::Vmul: return emitVu0Vector(inst, "mul");
    case Id::Vmax: return emitVu0Vector(inst, "max");
    case Id::Vsub: return emitVu0Vector(inst, "sub");
    case Id::Vmsub: return emitVu0Vector(inst, "msub");
    case Id::Vopmsub: return emitVOPMSUB(inst);
    case Id::Vmini: return emitVu0Vector(inst, "min");
    case Id::Viadd: return emitVIADD(inst);
    case Id::Visub: return emitVISUB(inst);
    case Id::Viaddi: return emitVIADDI(inst);
    case Id::Viand: return emitVIAND(inst);
    case Id::Vior: return emitVIOR(inst);
    case Id::Vcallms: return emitVCALLMS(inst);
    case Id::Vcallmsr: return emitVCALLMSR(inst);
    default: return gen.emitUnhandled(inst, fmt::format("Unhandled VU0 Special1 function: 0x{:X}", inst.function));
  }
}

// The second table: function 60..63, by operation index.
std::string special2(CodeGenerator& gen, const Instruction& inst) {
  // VU operand fields sit in the EE's register positions: fs is where rd is, and ft is where rt
  // is. The operations written out in this function that store to a vector register use ft as the
  // destination, not sa.
  const uint32_t fs = inst.rd, ft = inst.rt;
  switch (inst.id) {
    // These forms write the accumulator instead of a numbered register, so they go to their own
    // set of helpers.
    case Id::Vaddax:
    case Id::Vadday:
    case Id::Vaddaz:
    case Id::Vaddaw: return emitVu0AccBroadcast(inst, "add");
    case Id::Vsubax:
    case Id::Vsubay:
    case Id::Vsubaz:
    case Id::Vsubaw: return emitVu0AccBroadcast(inst, "sub");
    case Id::Vmaddax:
    case Id::Vmadday:
    case Id::Vmaddaz:
    case Id::Vmaddaw: return emitVu0AccBroadcast(inst, "madd");
    case Id::Vmsubax:
    case Id::Vmsubay:
    case Id::Vmsubaz:
    case Id::Vmsubaw: return emitVu0AccBroadcast(inst, "msub");
    // The number is the count of fraction bits on the fixed-point side of the conversion. With 4,
    // an integer of 24 stands for 1.5.
    case Id::Vitof0: return emitVITOF(inst, 0);
    case Id::Vitof4: return emitVITOF(inst, 4);
    case Id::Vitof12: return emitVITOF(inst, 12);
    case Id::Vitof15: return emitVITOF(inst, 15);
    case Id::Vftoi0: return emitVFTOI(inst, 0);
    case Id::Vftoi4: return emitVFTOI(inst, 4);
    case Id::Vftoi12: return emitVFTOI(inst, 12);
    case Id::Vftoi15: return emitVFTOI(inst, 15);
    case Id::Vmulax:
    case Id::Vmulay:
    case Id::Vmulaz:
    case Id::Vmulaw: return emitVu0AccBroadcast(inst, "mul");
    case Id::Vmulaq: return emitVu0AccQ(inst, "mul");
    // Clearing the sign bit gives the absolute value without a compare. The blend then takes the
    // result only in the selected lanes and keeps the old ft in the rest.
    case Id::Vabs:
      return fmt::format(
          "{{ __m128 res = _mm_and_ps(ctx->vu0_vf[{}], _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); "
          "__m128i mask = _mm_set_epi32({}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
          "_mm_castsi128_ps(mask)); }}",
          fs, laneMasks(inst), ft, ft);
    case Id::Vmulai: return emitVu0AccI(inst, "mul");
    case Id::Vclipw: {
      // The low two function bits name the lane of ft to compare against. For 3 the text becomes
      // _MM_SHUFFLE(3,3,3,3), which copies w into all lanes.
      const uint32_t b = inst.function & 3;
      const std::string shuffle = fmt::format("_MM_SHUFFLE({},{},{},{})", b, b, b, b);
      // Compares x, y and z of fs with plus and minus the absolute value of the chosen ft lane.
      // The two masks are interleaved as +x, -x, +y, -y, +z, -z from bit 0 up; the w bits are
      // ignored. For fs = (2, -3, 0.5) and a limit of 1, bits 0 and 3 are set, giving 0x09. The
      // older flags move up six bits, and the 24-bit mask discards the oldest result.
      return fmt::format(
          "{{ __m128 fs = ctx->vu0_vf[{}]; __m128 ft = _mm_and_ps(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], "
          "{}), "
          "_mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); __m128 neg_ft = _mm_xor_ps(ft, "
          "_mm_castsi128_ps(_mm_set1_epi32(0x80000000))); __m128 gt = _mm_cmpgt_ps(fs, ft); __m128 lt = "
          "_mm_cmplt_ps(fs, neg_ft); uint32_t gt_mask = (uint32_t)_mm_movemask_ps(gt); uint32_t lt_mask = "
          "(uint32_t)_mm_movemask_ps(lt); uint32_t flags = ((gt_mask & 0x1) << 0) | ((lt_mask & 0x1) << 1) | "
          "((gt_mask & 0x2) << 1) | ((lt_mask & 0x2) << 2) | ((gt_mask & 0x4) << 2) | ((lt_mask & 0x4) << 3); "
          "ctx->vu0_clip_flags = ((ctx->vu0_clip_flags << 6) | (flags & 0x3F)) & 0xFFFFFF; }}",
          fs, ft, ft, shuffle);
    }
    case Id::Vaddaq: return emitVu0AccQ(inst, "add");
    case Id::Vmaddaq: return emitVu0AccQ(inst, "madd");
    case Id::Vaddai: return emitVu0AccI(inst, "add");
    case Id::Vmaddai: return emitVu0AccI(inst, "madd");
    case Id::Vsubaq: return emitVu0AccQ(inst, "sub");
    case Id::Vmsubaq: return emitVu0AccQ(inst, "msub");
    case Id::Vsubai: return emitVu0AccI(inst, "sub");
    case Id::Vmsubai: return emitVu0AccI(inst, "msub");
    case Id::Vadda: return emitVu0AccVector(inst, "add");
    case Id::Vmadda: return emitVu0AccVector(inst, "madd");
    case Id::Vmula: return emitVu0AccVector(inst, "mul");
    case Id::Vsuba: return emitVu0AccVector(inst, "sub");
    case Id::Vmsuba: return emitVu0AccVector(inst, "msub");
    case Id::Vopmula: return emitVOPMULA(inst);
    case Id::Vnop: return "// NOP operation, no action needed for VU0";
    // A blend is used instead of a plain copy because the move may cover only some lanes; the
    // others must keep their old ft value.
    case Id::Vmove:
      return fmt::format(
          "{{ __m128i mask = _mm_set_epi32({}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], "
          "ctx->vu0_vf[{}], _mm_castsi128_ps(mask)); }}",
          laneMasks(inst), ft, ft, fs);
    // Rotates the lanes down by one, so (1, 2, 3, 4) becomes (2, 3, 4, 1). The rotated copy is
    // complete before ft is written, so fs and ft may be the same register.
    case Id::Vmr32:
      return fmt::format(
          "{{ __m128 res = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,3,2,1)); "
          "__m128i mask = _mm_set_epi32({}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
          "_mm_castsi128_ps(mask)); }}",
          fs, fs, laneMasks(inst), ft, ft);
    case Id::Vlqi: return emitVLQI(inst);
    case Id::Vsqi: return emitVSQI(inst);
    case Id::Vlqd: return emitVLQD(inst);
    case Id::Vsqd: return emitVSQD(inst);
    case Id::Vdiv: return emitVDIV(inst);
    case Id::Vsqrt: return emitVSQRT(inst);
    case Id::Vrsqrt: return emitVRSQRT(inst);
    case Id::Vwaitq: return "// VWAITQ (Q already resolved in this runtime)";
    case Id::Vmtir: return emitVMTIR(inst);
    case Id::Vmfir: return emitVMFIR(inst);
    case Id::Vilwr: return emitVILWR(inst);
    case Id::Viswr: return emitVISWR(inst);
    case Id::Vrnext: return emitVRNEXT(inst);
    case Id::Vrget: return emitVRGET(inst);
    case Id::Vrinit: return emitVRINIT(inst);
    case Id::Vrxor: return emitVRXOR(inst);
    default:
      // The index is reported because the function field alone is just 60 to 63 here and could not
      // tell the operations apart.
      return gen.emitUnhandled(inst, fmt::format("Unhandled VU0 Special2 function: 0x{:X}", special2Index(inst)));
  }
}

// Where a macro operation leaves its result: the MAC flags follow it, and
// VF0 must keep reading (0, 0, 0, 1) after a write to it.
enum class Result { Elsewhere, Fd, FdWithoutFlags, Acc, Ft };

// Tells translateCop2Instruction what to append after an operation. It must be kept in step with
// special1 and special2: a new operation left out of this list falls to the default and silently
// gets neither a MAC update nor a VF0 reset.
Result resultOf(Id id) {
  switch (id) {
    case Id::Vaddx:
    case Id::Vaddy:
    case Id::Vaddz:
    case Id::Vaddw:
    case Id::Vsubx:
    case Id::Vsuby:
    case Id::Vsubz:
    case Id::Vsubw:
    case Id::Vmaddx:
    case Id::Vmaddy:
    case Id::Vmaddz:
    case Id::Vmaddw:
    case Id::Vmsubx:
    case Id::Vmsuby:
    case Id::Vmsubz:
    case Id::Vmsubw:
    case Id::Vmulx:
    case Id::Vmuly:
    case Id::Vmulz:
    case Id::Vmulw:
    case Id::Vmulq:
    case Id::Vmuli:
    case Id::Vaddq:
    case Id::Vmaddq:
    case Id::Vaddi:
    case Id::Vmaddi:
    case Id::Vsubq:
    case Id::Vmsubq:
    case Id::Vsubi:
    case Id::Vmsubi:
    case Id::Vadd:
    case Id::Vmadd:
    case Id::Vmul:
    case Id::Vsub:
    case Id::Vmsub:
    case Id::Vopmsub: return Result::Fd;
    // MAX and MINI set no MAC flags.
    case Id::Vmaxx:
    case Id::Vmaxy:
    case Id::Vmaxz:
    case Id::Vmaxw:
    case Id::Vminix:
    case Id::Vminiy:
    case Id::Vminiz:
    case Id::Vminiw:
    case Id::Vmaxi:
    case Id::Vminii:
    case Id::Vmax:
    // Kept apart from Elsewhere because the destination can still be VF0, which then has to be
    // restored.
    case Id::Vmini: return Result::FdWithoutFlags;
    case Id::Vaddax:
    case Id::Vadday:
    case Id::Vaddaz:
    case Id::Vaddaw:
    case Id::Vsubax:
    case Id::Vsubay:
    case Id::Vsubaz:
    case Id::Vsubaw:
    case Id::Vmaddax:
    case Id::Vmadday:
    case Id::Vmaddaz:
    case Id::Vmaddaw:
    case Id::Vmsubax:
    case Id::Vmsubay:
    case Id::Vmsubaz:
    case Id::Vmsubaw:
    case Id::Vmulax:
    case Id::Vmulay:
    case Id::Vmulaz:
    case Id::Vmulaw:
    case Id::Vmulaq:
    case Id::Vmulai:
    case Id::Vaddaq:
    case Id::Vmaddaq:
    case Id::Vaddai:
    case Id::Vmaddai:
    case Id::Vsubaq:
    case Id::Vmsubaq:
    case Id::Vsubai:
    case Id::Vmsubai:
    case Id::Vadda:
    case Id::Vmadda:
    case Id::Vmula:
    case Id::Vsuba:
    case Id::Vmsuba:
    // The accumulator is not a numbered register, so these need the flag update but never the VF0
    // reset.
    case Id::Vopmula: return Result::Acc;
    // These write the register in the ft field and leave the MAC flags alone, so only the VF0
    // check applies.
    case Id::Vitof0:
    case Id::Vitof4:
    case Id::Vitof12:
    case Id::Vitof15:
    case Id::Vftoi0:
    case Id::Vftoi4:
    case Id::Vftoi12:
    case Id::Vftoi15:
    case Id::Vabs:
    case Id::Vmove:
    case Id::Vmr32:
    case Id::Vlqi:
    case Id::Vlqd:
    case Id::Vmfir: return Result::Ft;
    // Stores, divides and integer arithmetic are among the ids that land here, as are the register
    // transfers.
    default: return Result::Elsewhere;
  }
}

}  // namespace

// Produces the operation alone. A caller that uses it directly must handle the MAC flags and VF0
// itself, including a QMTC2 aimed at VF0, which is not stopped here.
std::string translateCop2Body(CodeGenerator& gen, const Instruction& inst) {
  switch (inst.id) {
    case Id::Qmfc2:
    // The cast reinterprets all 128 bits without converting them, so integer data held in a vector
    // register survives the move. Both ids give the same text.
    case Id::Qmfc2I: return fmt::format("SET_GPR_VEC(ctx, {}, _mm_castps_si128(ctx->vu0_vf[{}]));", inst.rt, inst.rd);
    case Id::Cfc2:
    case Id::Cfc2I: return cfc2(gen, inst);
    case Id::Qmtc2:
    case Id::Qmtc2I: return fmt::format("ctx->vu0_vf[{}] = _mm_castsi128_ps(GPR_VEC(ctx, {}));", inst.rd, inst.rt);
    case Id::Ctc2:
    case Id::Ctc2I: return ctc2(gen, inst);
    case Id::Bc2f:
    case Id::Bc2t:
    case Id::Bc2fl:
    case Id::Bc2tl: return fmt::format("// BC2 (Condition: 0x{:X}) - Handled by branch logic", inst.rt);
    // Macro operations leave the switch here. The transfers and branches have to be matched first,
    // because their rs values would fail the range test that follows.
    default: break;
  }
  // The macro operations (rs 16..31) are named by their function field.
  if (inst.rs < r5900::kCopOperation)
    return gen.emitUnhandled(inst, fmt::format("Unhandled COP2 format: 0x{:X}", inst.rs));
  // Functions 60 to 63 do not name an operation by themselves; they lead to the second table,
  // where their low two bits are part of the index.
  if (inst.function >= 60) return special2(gen, inst);
  return special1(gen, inst);
}

// Wraps translateCop2Body and adds the follow-up statements on new lines, so one instruction can
// yield several lines of generated code.
std::string translateCop2Instruction(CodeGenerator& gen, const Instruction& inst) {
  // This has to be caught up front: resultOf gives Elsewhere for QMTC2, so no later step would
  // restore VF0.
  if ((inst.id == Id::Qmtc2 || inst.id == Id::Qmtc2I) && inst.rd == 0) return "// QMTC2 to VF0 ignored";
  std::string text = translateCop2Body(gen, inst);
  // The low four bits of the rs field are the lane selection for a macro operation, with x as the
  // highest bit. An rs of 28 gives 12, meaning x and y.
  const uint32_t dest = (inst.raw >> 21) & 15;
  switch (resultOf(inst.id)) {
    // The flags must be taken before VF0 is reset. With sa at 0 the result sits in vf[0] for just
    // that moment; resetting first would compute the flags from (0, 0, 0, 1).
    case Result::Fd:
      text += fmt::format("\nPS2_VU0_SET_MAC(ctx, ctx->vu0_vf[{}], 0x{:X}u);", inst.sa, dest);
      [[fallthrough]];
    case Result::FdWithoutFlags:
      // sa holds the fd field. The test runs at generation time, so the reset is emitted only for
      // operations that name VF0. _mm_setr_ps lists lanes from x upward, which puts the 1 in w.
      if (inst.sa == 0) text += "\nctx->vu0_vf[0] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);";
      break;
    case Result::Acc: text += fmt::format("\nPS2_VU0_SET_MAC(ctx, ctx->vu0_acc, 0x{:X}u);", dest); break;
    // Here the destination number comes from rt, unlike the Fd cases, which use sa.
    case Result::Ft:
      if (inst.rt == 0) text += "\nctx->vu0_vf[0] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);";
      break;
    case Result::Elsewhere: break;
  }
  return text;
}

std::string emitCop2(CodeGenerator& gen, const Instruction& inst) { return translateCop2Instruction(gen, inst); }
