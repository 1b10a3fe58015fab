// COP2: the EE core's view of VU0. Moves between the register files, the
// control-register transfers, and macro mode, in which the EE issues single
// VU0 operations itself.
#include <fmt/format.h>

#include "codegen/emitters.h"
#include "codegen/vu0_macro_ops.h"

namespace {

std::string cfc2(CodeGenerator&, const Instruction& inst) {
    const uint32_t rt = inst.rt, rd = inst.rd;
    if (rd < 16) return fmt::format("SET_GPR_U32(ctx, {}, static_cast<uint32_t>(ctx->vi[{}]));", rt, rd);
    switch (rd) {
    case 16: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_status);", rt);
    case 17: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_mac_flags);", rt);
    case 18: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_clip_flags & 0x00FFFFFFu);", rt);
    case 20:
        return fmt::format("SET_GPR_U32(ctx, {}, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(ctx->vu0_r))) "
                           "& 0x007FFFFFu);",
                           rt);
    case 21:
        return fmt::format("{{ uint32_t bits; std::memcpy(&bits, &ctx->vu0_i, sizeof(bits)); SET_GPR_U32(ctx, {}, bits); }}",
                           rt);
    case 22:
        return fmt::format("{{ uint32_t bits; std::memcpy(&bits, &ctx->vu0_q, sizeof(bits)); SET_GPR_U32(ctx, {}, bits); }}",
                           rt);
    case 26: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_tpc >> 3);", rt);
    case 27: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_cmsar0);", rt);
    case 28: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_fbrst);", rt);
    case 29: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_vpu_stat);", rt);
    case 31: return fmt::format("SET_GPR_U32(ctx, {}, ctx->vu0_cmsar1);", rt);
    default: return fmt::format("// Unimplemented CFC2 VU control register: {}", rd);
    }
}

std::string ctc2(CodeGenerator&, const Instruction& inst) {
    const uint32_t rt = inst.rt, rd = inst.rd;
    if (rd == 0) return "// CTC2 write to VI0 ignored";
    if (rd < 16) return fmt::format("ctx->vi[{}] = static_cast<uint16_t>(GPR_U32(ctx, {}));", rd, rt);
    switch (rd) {
    case 16: return fmt::format("ctx->vu0_status = static_cast<uint16_t>(GPR_U32(ctx, {}) & 0xFFFFu);", rt);
    case 18: return fmt::format("ctx->vu0_clip_flags = GPR_U32(ctx, {}) & 0x00FFFFFFu;", rt);
    case 20:
        return fmt::format("ctx->vu0_r = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>((GPR_U32(ctx, {}) & "
                           "0x007FFFFFu) | 0x3F800000u)));",
                           rt);
    case 21:
        return fmt::format("{{ uint32_t tmp = GPR_U32(ctx, {}); std::memcpy(&ctx->vu0_i, &tmp, sizeof(tmp)); }}", rt);
    case 22:
        return fmt::format("{{ uint32_t tmp = GPR_U32(ctx, {}); std::memcpy(&ctx->vu0_q, &tmp, sizeof(tmp)); }}", rt);
    case 27: return fmt::format("ctx->vu0_cmsar0 = GPR_U32(ctx, {});", rt);
    case 28: return fmt::format("ctx->vu0_fbrst = GPR_U32(ctx, {}) & 0x00000C0Cu;", rt);
    case 31: return fmt::format("ctx->vu0_cmsar1 = GPR_U32(ctx, {});", rt);
    case 17:
    case 26:
    case 29: return fmt::format("// CTC2 write to read-only VU control register {} ignored", rd);
    default: return fmt::format("// Unimplemented CTC2 VU control register: {}", rd);
    }
}

std::string laneMasks(const Instruction& inst) {
    const int f = inst.vectorField;
    return fmt::format("{}, {}, {}, {}", -(f & 1), -((f >> 1) & 1), -((f >> 2) & 1), -((f >> 3) & 1));
}

std::string special1(CodeGenerator& gen, const Instruction& inst) {
    const uint32_t f = inst.function;
    static const char* const kBroadcastOps[] = {"add", "sub", "madd", "msub", "max", "min", "mul"};
    if (f < 28) return emitVu0Broadcast(inst, kBroadcastOps[f / 4]);
    switch (f) {
    case 28: return emitVu0Q(inst, "mul");
    case 29: return emitVu0I(inst, "max");
    case 30: return emitVu0I(inst, "mul");
    case 31: return emitVu0I(inst, "min");
    case 32: return emitVu0Q(inst, "add");
    case 33: return emitVu0Q(inst, "madd");
    case 34: return emitVu0I(inst, "add");
    case 35: return emitVu0I(inst, "madd");
    case 36: return emitVu0Q(inst, "sub");
    case 37: return emitVu0Q(inst, "msub");
    case 38: return emitVu0I(inst, "sub");
    case 39: return emitVu0I(inst, "msub");
    case 40: return emitVu0Vector(inst, "add");
    case 41: return emitVu0Vector(inst, "madd");
    case 42: return emitVu0Vector(inst, "mul");
    case 43: return emitVu0Vector(inst, "max");
    case 44: return emitVu0Vector(inst, "sub");
    case 45: return emitVu0Vector(inst, "msub");
    case 46: return emitVOPMSUB(inst);
    case 47: return emitVu0Vector(inst, "min");
    case 48: return emitVIADD(inst);
    case 49: return emitVISUB(inst);
    case 50: return emitVIADDI(inst);
    case 52: return emitVIAND(inst);
    case 53: return emitVIOR(inst);
    case 56: return emitVCALLMS(inst);
    case 57: return emitVCALLMSR(inst);
    default: return gen.emitUnhandled(inst, fmt::format("Unhandled VU0 Special1 function: 0x{:X}", f));
    }
}

std::string special2(CodeGenerator& gen, const Instruction& inst, uint32_t index) {
    static const char* const kAccBroadcastOps[] = {"add", "sub", "madd", "msub"};
    if (index < 16) return emitVu0AccBroadcast(inst, kAccBroadcastOps[index / 4]);
    static constexpr int kFractionBits[] = {0, 4, 12, 15};
    if (index < 20) return emitVITOF(inst, kFractionBits[index & 3]);
    if (index < 24) return emitVFTOI(inst, kFractionBits[index & 3]);
    if (index < 28) return emitVu0AccBroadcast(inst, "mul");
    const uint32_t fs = inst.rd, ft = inst.rt;
    switch (index) {
    case 28: return emitVu0AccQ(inst, "mul");
    case 29:
        return fmt::format("{{ __m128 res = _mm_and_ps(ctx->vu0_vf[{}], _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); "
                           "__m128i mask = _mm_set_epi32({}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
                           "_mm_castsi128_ps(mask)); }}",
                           fs, laneMasks(inst), ft, ft);
    case 30: return emitVu0AccI(inst, "mul");
    case 31: {
        const uint32_t b = inst.function & 3;
        const std::string shuffle = fmt::format("_MM_SHUFFLE({},{},{},{})", b, b, b, b);
        return fmt::format(
            "{{ __m128 fs = ctx->vu0_vf[{}]; __m128 ft = _mm_and_ps(_mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], {}), "
            "_mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); __m128 neg_ft = _mm_xor_ps(ft, "
            "_mm_castsi128_ps(_mm_set1_epi32(0x80000000))); __m128 gt = _mm_cmpgt_ps(fs, ft); __m128 lt = "
            "_mm_cmplt_ps(fs, neg_ft); uint32_t gt_mask = (uint32_t)_mm_movemask_ps(gt); uint32_t lt_mask = "
            "(uint32_t)_mm_movemask_ps(lt); uint32_t flags = ((gt_mask & 0x1) << 0) | ((lt_mask & 0x1) << 1) | "
            "((gt_mask & 0x2) << 1) | ((lt_mask & 0x2) << 2) | ((gt_mask & 0x4) << 2) | ((lt_mask & 0x4) << 3); "
            "ctx->vu0_clip_flags = ((ctx->vu0_clip_flags << 6) | (flags & 0x3F)) & 0xFFFFFF; }}",
            fs, ft, ft, shuffle);
    }
    case 32: return emitVu0AccQ(inst, "add");
    case 33: return emitVu0AccQ(inst, "madd");
    case 34: return emitVu0AccI(inst, "add");
    case 35: return emitVu0AccI(inst, "madd");
    case 36: return emitVu0AccQ(inst, "sub");
    case 37: return emitVu0AccQ(inst, "msub");
    case 38: return emitVu0AccI(inst, "sub");
    case 39: return emitVu0AccI(inst, "msub");
    case 40: return emitVu0AccVector(inst, "add");
    case 41: return emitVu0AccVector(inst, "madd");
    case 42: return emitVu0AccVector(inst, "mul");
    case 44: return emitVu0AccVector(inst, "sub");
    case 45: return emitVu0AccVector(inst, "msub");
    case 46: return emitVOPMULA(inst);
    case 47: return "// NOP operation, no action needed for VU0";
    case 48:
        return fmt::format("{{ __m128i mask = _mm_set_epi32({}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], "
                           "ctx->vu0_vf[{}], _mm_castsi128_ps(mask)); }}",
                           laneMasks(inst), ft, ft, fs);
    case 49:
        return fmt::format("{{ __m128 res = _mm_shuffle_ps(ctx->vu0_vf[{}], ctx->vu0_vf[{}], _MM_SHUFFLE(0,3,2,1)); "
                           "__m128i mask = _mm_set_epi32({}); ctx->vu0_vf[{}] = _mm_blendv_ps(ctx->vu0_vf[{}], res, "
                           "_mm_castsi128_ps(mask)); }}",
                           fs, fs, laneMasks(inst), ft, ft);
    case 52: return emitVLQI(inst);
    case 53: return emitVSQI(inst);
    case 54: return emitVLQD(inst);
    case 55: return emitVSQD(inst);
    case 56: return emitVDIV(inst);
    case 57: return emitVSQRT(inst);
    case 58: return emitVRSQRT(inst);
    case 59: return "// VWAITQ (Q already resolved in this runtime)";
    case 60: return emitVMTIR(inst);
    case 61: return emitVMFIR(inst);
    case 62: return emitVILWR(inst);
    case 63: return emitVISWR(inst);
    case 64: return emitVRNEXT(inst);
    case 65: return emitVRGET(inst);
    case 66: return emitVRINIT(inst);
    case 67: return emitVRXOR(inst);
    default: return gen.emitUnhandled(inst, fmt::format("Unhandled VU0 Special2 function: 0x{:X}", index));
    }
}

uint32_t special2Index(const Instruction& inst) { return (((inst.raw >> 6) & 0x1F) << 2) | (inst.raw & 3); }

bool inList(uint32_t value, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    for (const auto& [low, high] : ranges)
        if (value >= low && value <= high) return true;
    return false;
}

}  // namespace

std::string translateCop2Body(CodeGenerator& gen, const Instruction& inst) {
    switch (inst.rs) {
    case 1: return fmt::format("SET_GPR_VEC(ctx, {}, _mm_castps_si128(ctx->vu0_vf[{}]));", inst.rt, inst.rd);
    case 2: return cfc2(gen, inst);
    case 5: return fmt::format("ctx->vu0_vf[{}] = _mm_castsi128_ps(GPR_VEC(ctx, {}));", inst.rd, inst.rt);
    case 6: return ctc2(gen, inst);
    case 8: return fmt::format("// BC2 (Condition: 0x{:X}) - Handled by branch logic", inst.rt);
    default: break;
    }
    if (inst.rs < 16) return gen.emitUnhandled(inst, fmt::format("Unhandled COP2 format: 0x{:X}", inst.rs));
    if (inst.function >= 60) return special2(gen, inst, special2Index(inst));
    return special1(gen, inst);
}

std::string translateCop2Instruction(CodeGenerator& gen, const Instruction& inst) {
    if (inst.rs == 5 && inst.rd == 0) return "// QMTC2 to VF0 ignored";
    std::string text = translateCop2Body(gen, inst);
    if (inst.rs < 16) return text;

    std::string macDestination;
    int vfDestination = -1;
    const uint32_t f = inst.raw & 0x3F;
    if (f >= 60) {
        const uint32_t e = special2Index(inst);
        if (inList(e, {{0, 15}, {24, 28}, {30, 30}, {32, 42}, {44, 46}}))
            macDestination = "ctx->vu0_acc";
        else if (inList(e, {{16, 23}, {29, 29}, {48, 49}, {52, 52}, {54, 54}, {61, 61}}))
            vfDestination = int(inst.rt);
    } else if (f < 48) {
        vfDestination = int(inst.sa);
        if (!inList(f, {{16, 23}, {29, 29}, {31, 31}, {43, 43}, {47, 47}}))
            macDestination = fmt::format("ctx->vu0_vf[{}]", inst.sa);
    }
    if (!macDestination.empty())
        text += fmt::format("\nPS2_VU0_SET_MAC(ctx, {}, 0x{:X}u);", macDestination, (inst.raw >> 21) & 15);
    if (vfDestination == 0) text += "\nctx->vu0_vf[0] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);";
    return text;
}

std::string emitCop2(CodeGenerator& gen, const Instruction& inst) { return translateCop2Instruction(gen, inst); }
