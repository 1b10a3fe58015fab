#include <array>

#include <fmt/format.h>

#include "codegen/emitters.h"
#include "r5900/r5900_ids.h"
#include "r5900/r5900_opcodes.h"

// COP0 (system control) and COP1 (the single-precision FPU). In FPU terms
// ft is the rt field, fs is rd and fd is sa. Branches on coprocessor
// conditions only get a comment here; the control-flow emitter writes them.

namespace {

using r5900::Id;

// ---- COP0 ------------------------------------------------------------------

// Context member of each COP0 register that MFC0 can read; empty where the
// R5900 has no register.
constexpr std::array<const char*, 32> kCop0Names = [] {
  std::array<const char*, 32> n{};
  n[0] = "index";
  n[1] = "random";
  n[2] = "entrylo0";
  n[3] = "entrylo1";
  n[4] = "context";
  n[5] = "pagemask";
  n[6] = "wired";
  n[8] = "badvaddr";
  n[9] = "count";
  n[10] = "entryhi";
  n[11] = "compare";
  n[12] = "status";
  n[13] = "cause";
  n[14] = "epc";
  n[15] = "prid";
  n[16] = "config";
  n[23] = "badpaddr";
  n[24] = "debug";
  n[25] = "perf";
  n[28] = "taglo";
  n[29] = "taghi";
  n[30] = "errorepc";
  return n;
}();

// MTC0 by register, each filled with rt: the R5900's writable bits only.
// Read-only registers keep their value.
constexpr std::array<const char*, 32> kMtc0 = [] {
  std::array<const char*, 32> t{};
  t[0] = "ctx->cop0_index = GPR_U32(ctx, {}) & 0x3F;";
  t[1] = "// MTC0 to RANDOM register ignored (read-only)";
  t[2] = "ctx->cop0_entrylo0 = GPR_U32(ctx, {}) & 0x3FFFFFFF;";
  t[3] = "ctx->cop0_entrylo1 = GPR_U32(ctx, {}) & 0x3FFFFFFF;";
  t[4] = "ctx->cop0_context = (ctx->cop0_context & 0xFF800000) | (GPR_U32(ctx, {}) & 0x7FFFFF);";
  t[5] = "ctx->cop0_pagemask = GPR_U32(ctx, {}) & 0x01FFE000;";
  // Writing WIRED restarts RANDOM at the top TLB entry.
  t[6] = "ctx->cop0_wired = GPR_U32(ctx, {}) & 0x3F; ctx->cop0_random = 47;";
  t[8] = "// MTC0 to BADVADDR register ignored (read-only)";
  t[9] = "ctx->cop0_count = GPR_U32(ctx, {});";
  t[10] = "ctx->cop0_entryhi = GPR_U32(ctx, {}) & 0xC00000FF;";
  // Writing COMPARE acknowledges the timer interrupt (cause IP7).
  t[11] = "ctx->cop0_compare = GPR_U32(ctx, {}); ctx->cop0_cause &= ~0x8000;";
  t[12] = "ctx->cop0_status = GPR_U32(ctx, {}) & 0xFF57FFFF;";
  // Only the two software interrupt bits of CAUSE are writable.
  t[13] = "ctx->cop0_cause = (ctx->cop0_cause & ~0x00000300) | (GPR_U32(ctx, {}) & 0x00000300);";
  t[14] = "ctx->cop0_epc = GPR_U32(ctx, {});";
  t[15] = "// MTC0 to PRID register ignored (read-only)";
  t[16] = "ctx->cop0_config = (ctx->cop0_config & ~0x7) | (GPR_U32(ctx, {}) & 0x7);";
  t[23] = "// MTC0 to BADPADDR register ignored (read-only)";
  t[24] = "ctx->cop0_debug = GPR_U32(ctx, {});";
  t[25] = "ctx->cop0_perf = GPR_U32(ctx, {});";
  t[28] = "ctx->cop0_taglo = GPR_U32(ctx, {});";
  t[29] = "ctx->cop0_taghi = GPR_U32(ctx, {});";
  t[30] = "ctx->cop0_errorepc = GPR_U32(ctx, {});";
  return t;
}();

// ERET leaves the generated function (a finished statement, not a format
// string): from an error (status ERL, bit 2) to
// ErrorEPC, else from an exception (EXL, bit 1) to EPC.
constexpr const char* kEret =
    "if (ctx->cop0_status & 0x4) { \n"
    "    ctx->pc = ctx->cop0_errorepc; \n"
    "    ctx->cop0_status &= ~0x4; \n"
    "} else { \n"
    "    ctx->pc = ctx->cop0_epc; \n"
    "    ctx->cop0_status &= ~0x2; \n"
    "} \n"
    "runtime->clearLLBit(ctx); \n"
    "return;";

// ---- COP1 ------------------------------------------------------------------

// FCR31 of the R5900 (no IEEE traps, no rounding-mode field):
//   [31..25 0][24 -][23 C][22..18 0][17 I][16 D][15 O][14 U][13..7 0]
//   [6 SI][5 SD][4 SO][3 SU][2..0 0]
// C is the compare condition; I, D, O, U flag an operation (invalid,
// divide by zero, overflow, underflow) and SI, SD, SO, SU keep them sticky.
// CTC1 writes only bits 24, 23 and 17..0 (mask 0x0183FFFF); the statements
// here give bit 24 no meaning.
constexpr uint32_t kFcrCondition = 1u << 23;
constexpr uint32_t kFcrInvalid = (1u << 17) | (1u << 6);  // I and SI
constexpr uint32_t kFcrDivide = (1u << 16) | (1u << 5);   // D and SD
static_assert(kFcrCondition == 0x800000 && kFcrInvalid == 0x20040 && kFcrDivide == 0x10020);
static_assert((kFcrInvalid & 0x0183FFFF) == kFcrInvalid && (kFcrDivide & 0x0183FFFF) == kFcrDivide);

enum class FpuOperands { None, DFsFt, DFt, DFs, FsD, FsFt, DivS, FsFsD };

constexpr std::size_t slot(Id id) { return static_cast<std::size_t>(id); }

struct FpuRow {
  const char* text = nullptr;
  FpuOperands operands = FpuOperands::None;
};

// Format S by instruction. A divisor of zero sets D and SD, or I and SI when
// the dividend is zero too (0/0 is an invalid operation); the quotient
// itself comes from the runtime (the largest magnitude, signed).
constexpr std::array<FpuRow, r5900::kIdCount> kFormatS = [] {
  std::array<FpuRow, r5900::kIdCount> t{};
  t[slot(Id::AddS)] = {"ctx->f[{}] = FPU_ADD_S(ctx->f[{}], ctx->f[{}]);", FpuOperands::DFsFt};
  t[slot(Id::SubS)] = {"ctx->f[{}] = FPU_SUB_S(ctx->f[{}], ctx->f[{}]);", FpuOperands::DFsFt};
  t[slot(Id::MulS)] = {"ctx->f[{}] = FPU_MUL_S(ctx->f[{}], ctx->f[{}]);", FpuOperands::DFsFt};
  t[slot(Id::DivS)] = {
      "{{ if (ctx->f[{0}] == 0.0f) ctx->fcr31 |= (ctx->f[{1}] == 0.0f) ? 0x20040u : 0x10020u; "
      "ctx->f[{2}] = FPU_DIV_S(ctx->f[{1}], ctx->f[{0}]); }}",
      FpuOperands::DivS};
  t[slot(Id::SqrtS)] = {"ctx->f[{}] = FPU_SQRT_S(ctx->f[{}]);", FpuOperands::DFt};
  t[slot(Id::AbsS)] = {"ctx->f[{}] = FPU_ABS_S(ctx->f[{}]);", FpuOperands::DFs};
  t[slot(Id::MovS)] = {"ctx->f[{}] = FPU_MOV_S(ctx->f[{}]);", FpuOperands::DFs};
  t[slot(Id::NegS)] = {"ctx->f[{}] = FPU_NEG_S(ctx->f[{}]);", FpuOperands::DFs};
  t[slot(Id::RoundWS)] = {"{{ int32_t tmp = FPU_ROUND_W_S(ctx->f[{}]); std::memcpy(&ctx->f[{}], &tmp, sizeof(tmp)); }}",
                          FpuOperands::FsD};
  t[slot(Id::TruncWS)] = {"{{ int32_t tmp = FPU_TRUNC_W_S(ctx->f[{}]); std::memcpy(&ctx->f[{}], &tmp, sizeof(tmp)); }}",
                          FpuOperands::FsD};
  t[slot(Id::CeilWS)] = {"{{ int32_t tmp = FPU_CEIL_W_S(ctx->f[{}]); std::memcpy(&ctx->f[{}], &tmp, sizeof(tmp)); }}",
                         FpuOperands::FsD};
  t[slot(Id::FloorWS)] = {"{{ int32_t tmp = FPU_FLOOR_W_S(ctx->f[{}]); std::memcpy(&ctx->f[{}], &tmp, sizeof(tmp)); }}",
                          FpuOperands::FsD};
  t[slot(Id::RsqrtS)] = {"ctx->f[{}] = FPU_RSQRT_S(ctx->f[{}], ctx->f[{}]);", FpuOperands::DFsFt};
  t[slot(Id::AddaS)] = {"FPU_SET_ACC(ctx, FPU_ADD_S(ctx->f[{}], ctx->f[{}]));", FpuOperands::FsFt};
  t[slot(Id::SubaS)] = {"FPU_SET_ACC(ctx, FPU_SUB_S(ctx->f[{}], ctx->f[{}]));", FpuOperands::FsFt};
  t[slot(Id::MulaS)] = {"FPU_SET_ACC(ctx, FPU_MUL_S(ctx->f[{}], ctx->f[{}]));", FpuOperands::FsFt};
  t[slot(Id::MaddS)] = {"ctx->f[{}] = FPU_ADD_S(ctx->f_acc, FPU_MUL_S(ctx->f[{}], ctx->f[{}]));", FpuOperands::DFsFt};
  t[slot(Id::MsubS)] = {"ctx->f[{}] = FPU_SUB_S(ctx->f_acc, FPU_MUL_S(ctx->f[{}], ctx->f[{}]));", FpuOperands::DFsFt};
  t[slot(Id::MaddaS)] = {"FPU_SET_ACC(ctx, FPU_ADD_S(ctx->f_acc, FPU_MUL_S(ctx->f[{}], ctx->f[{}])));",
                         FpuOperands::FsFt};
  t[slot(Id::MsubaS)] = {"FPU_SET_ACC(ctx, FPU_SUB_S(ctx->f_acc, FPU_MUL_S(ctx->f[{}], ctx->f[{}])));",
                         FpuOperands::FsFt};
  // Saturates: exponent field above that of 2^30 (|x| >= 2^31, and the
  // exponent-255 patterns) gives the extreme of the sign.
  t[slot(Id::CvtWS)] = {
      "{{ uint32_t bits; std::memcpy(&bits, &ctx->f[{}], sizeof(bits)); int32_t tmp; if ((bits & 0x7F800000u) "
      "<= 0x4E800000u) tmp = (int32_t)ctx->f[{}]; else tmp = (bits & 0x80000000u) ? (int32_t)0x80000000u : "
      "0x7FFFFFFF; std::memcpy(&ctx->f[{}], &tmp, sizeof(tmp)); }}",
      FpuOperands::FsFsD};
  t[slot(Id::MaxS)] = {"ctx->f[{}] = FPU_MAX_S(ctx->f[{}], ctx->f[{}]);", FpuOperands::DFsFt};
  t[slot(Id::MinS)] = {"ctx->f[{}] = FPU_MIN_S(ctx->f[{}], ctx->f[{}]);", FpuOperands::DFsFt};
  t[slot(Id::CFS)] = {"ctx->fcr31 &= ~0x800000;", FpuOperands::None};
  t[slot(Id::CSfS)] = {"ctx->fcr31 &= ~0x800000;", FpuOperands::None};
#define VD_FPU_COMPARE(id, xx)                                                                \
  t[slot(Id::id)] = {"ctx->fcr31 = (FPU_C_" xx                                                \
                     "_S(ctx->f[{}], ctx->f[{}])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & " \
                     "~0x800000);",                                                           \
                     FpuOperands::FsFt}
  VD_FPU_COMPARE(CUnS, "UN");
  VD_FPU_COMPARE(CEqS, "EQ");
  VD_FPU_COMPARE(CUeqS, "UEQ");
  VD_FPU_COMPARE(CLtS, "OLT");
  VD_FPU_COMPARE(CUltS, "ULT");
  VD_FPU_COMPARE(CLeS, "OLE");
  VD_FPU_COMPARE(CUleS, "ULE");
  VD_FPU_COMPARE(CNgleS, "NGLE");
  VD_FPU_COMPARE(CSeqS, "SEQ");
  VD_FPU_COMPARE(CNglS, "NGL");
  VD_FPU_COMPARE(CLtSignallingS, "LT");
  VD_FPU_COMPARE(CNgeS, "NGE");
  VD_FPU_COMPARE(CLeSignallingS, "LE");
  VD_FPU_COMPARE(CNgtS, "NGT");
#undef VD_FPU_COMPARE
  return t;
}();

std::string formatS(CodeGenerator& gen, const Instruction& inst) {
  const FpuRow& row = kFormatS[slot(inst.id)];
  if (!row.text)
    return gen.emitUnhandled(inst, fmt::format("Unhandled FPU.S instruction: function 0x{:X}", inst.function));
  const uint32_t ft = inst.rt, fs = inst.rd, fd = inst.sa;
  const auto text = fmt::runtime(row.text);
  switch (row.operands) {
    case FpuOperands::None: return row.text;
    case FpuOperands::DFsFt: return fmt::format(text, fd, fs, ft);
    case FpuOperands::DFt: return fmt::format(text, fd, ft);
    case FpuOperands::DFs: return fmt::format(text, fd, fs);
    case FpuOperands::FsD: return fmt::format(text, fs, fd);
    case FpuOperands::FsFt: return fmt::format(text, fs, ft);
    case FpuOperands::DivS: return fmt::format(text, ft, fs, fd);
    case FpuOperands::FsFsD: return fmt::format(text, fs, fs, fd);
  }
  return {};
}

}  // namespace

std::string emitCop0(CodeGenerator& gen, const Instruction& inst) {
  switch (inst.id) {
    case Id::Mfc0:
    case Id::Mfbpc:
    case Id::Mfiab:
    case Id::Mfiabm:
    case Id::Mfdab:
    case Id::Mfdabm:
    case Id::Mfdvb:
    case Id::Mfdvbm:
    case Id::Mfps:
    case Id::Mfpc:
      if (inst.rd < kCop0Names.size() && kCop0Names[inst.rd])
        return fmt::format("SET_GPR_S32(ctx, {}, (int32_t)ctx->cop0_{});", inst.rt, kCop0Names[inst.rd]);
      return fmt::format("SET_GPR_S32(ctx, {}, 0);  // Unimplemented COP0 register {}", inst.rt, inst.rd);
    case Id::Mtc0:
    case Id::Mtbpc:
    case Id::Mtiab:
    case Id::Mtiabm:
    case Id::Mtdab:
    case Id::Mtdabm:
    case Id::Mtdvb:
    case Id::Mtdvbm:
    case Id::Mtps:
    case Id::Mtpc:
      if (inst.rd < kMtc0.size() && kMtc0[inst.rd]) return fmt::format(fmt::runtime(kMtc0[inst.rd]), inst.rt);
      return fmt::format("// Unimplemented MTC0 to COP0 {}", inst.rd);
    case Id::Bc0f:
    case Id::Bc0t:
    case Id::Bc0fl:
    case Id::Bc0tl: return fmt::format("// BC0 (Condition: 0x{:X}) - Handled by branch logic", inst.rt);
    case Id::Tlbr: return "runtime->handleTLBR(rdram, ctx);";
    case Id::Tlbwi: return "runtime->handleTLBWI(rdram, ctx);";
    case Id::Tlbwr: return "runtime->handleTLBWR(rdram, ctx);";
    case Id::Tlbp: return "runtime->handleTLBP(rdram, ctx);";
    case Id::Eret: return kEret;
    // EIE, status bit 16, is the R5900's master interrupt enable.
    case Id::Ei: return "ctx->cop0_status |= 0x10000; // Enable interrupts";
    case Id::Di: return "ctx->cop0_status &= ~0x10000; // Disable interrupts";
    default:
      // The operations (rs 16) are named by their function field.
      if (inst.rs == r5900::kCopOperation)
        return gen.emitUnhandled(inst, fmt::format("Unhandled COP0 CO-OP: 0x{:X}", inst.raw & 0x3F));
      return gen.emitUnhandled(inst, fmt::format("Unhandled COP0 instruction format: 0x{:X}", inst.rs));
  }
}

std::string emitFpu(CodeGenerator& gen, const Instruction& inst) {
  const uint32_t ft = inst.rt, fs = inst.rd, fd = inst.sa;
  switch (inst.id) {
    case Id::Mfc1:
      return fmt::format(
          "{{ uint32_t bits; std::memcpy(&bits, &ctx->f[{}], sizeof(bits)); SET_GPR_U32(ctx, {}, bits); }}", fs,
          inst.rt);
    case Id::Cfc1:  // FCR0 is the implementation/revision register, read as 0 here
      if (fs == 31) return fmt::format("SET_GPR_U32(ctx, {}, ctx->fcr31);", inst.rt);
      if (fs == 0) return fmt::format("SET_GPR_U32(ctx, {}, 0x00000000);", inst.rt);
      return fmt::format("SET_GPR_U32(ctx, {}, 0); // Unimplemented FCR{}", inst.rt, fs);
    case Id::Mtc1:
      return fmt::format("{{ uint32_t bits = GPR_U32(ctx, {}); std::memcpy(&ctx->f[{}], &bits, sizeof(bits)); }}",
                         inst.rt, fs);
    case Id::Ctc1:
      if (fs == 31) return fmt::format("ctx->fcr31 = GPR_U32(ctx, {}) & 0x0183FFFF;", inst.rt);
      return fmt::format("// CTC1 to FCR{} ignored", fs);
    case Id::Bc1f:
    case Id::Bc1t:
    case Id::Bc1fl:
    case Id::Bc1tl: return "// FPU branch instruction - handled elsewhere";
    case Id::CvtSW:
      return fmt::format(
          "{{ int32_t tmp; std::memcpy(&tmp, &ctx->f[{}], sizeof(tmp)); ctx->f[{}] = "
          "FPU_CVT_S_W(tmp); }}",
          fs, fd);
    default:
      // Formats S and W are named by their function field.
      if (inst.rs == r5900::kCop1S) return formatS(gen, inst);
      if (inst.rs == r5900::kCop1W)
        return gen.emitUnhandled(inst, fmt::format("Unhandled FPU.W instruction: function 0x{:X}", inst.function));
      return gen.emitUnhandled(
          inst, fmt::format("Unhandled FPU instruction: format 0x{:X}, function 0x{:X}", inst.rs, inst.function));
  }
}
