// The COP0 and COP1 emitters against their statement tables: every COP0
// register for MFC0 and MTC0, every COP0 operation, every format-S function
// and the other FPU formats, with distinct register numbers (COP0: rt 5;
// FPU: ft 3, fs 7, fd 9). Everything emitted compiles against the test
// runtime with both host compilers.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "guest_fixture.h"

namespace {

// Every word is decoded as if it stood here. In the expected texts the address shows only in the
// throw statements, so expectedFor() and the decoding must use the same one.
constexpr uint32_t kAddress = 0x100000;

// One machine word and what the generator must write for it. In each row exactly one of the two
// strings is filled: a statement for a translated word, or a reason for one that ends in a throw.
// Neither may be null, since expectedFor() reads the first character of the statement and formats
// the reason.
struct GoldenRow {
    // The register numbers inside a word differ from each other so that a mix-up of operands
    // alters the text: with fs 7 and ft 3, a reversed subtraction would show f[3] before f[7] and
    // fail.
    uint32_t word;
    // Compared character by character, so trailing comments, double spaces and the line breaks
    // inside the ERET text count too.
    const char* statement;  // empty: the word has no translation
    // Holds only the first part of the message; expectedFor() appends the address and the raw
    // word.
    const char* reason;     // the run-time error of an untranslated word
};

// Bits 25 to 21 pick the format, 20 to 16 the general register and 15 to 11 the COP0 register:
// 0x40056000 is format 0, register 5 and 0x6000 >> 11 = 12, the status register. Format 4 writes,
// 8 branches, and 0x10 selects an operation by the low six bits. Some writes merge with the old
// value: with context 0x80000010, writing 0xFFFFFFFF gives 0x80000000 | 0x7FFFFF = 0x807FFFFF.
// Writing wired also sets random to 47, and writing compare clears bit 15 of cause. The last rows
// hold the remaining formats.
const GoldenRow kCop0Rows[] = {
    {0x40050000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_index);", ""},
    {0x40050800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_random);", ""},
    {0x40051000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_entrylo0);", ""},
    {0x40051800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_entrylo1);", ""},
    {0x40052000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_context);", ""},
    {0x40052800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_pagemask);", ""},
    {0x40053000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_wired);", ""},
    {0x40053800, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 7", ""},
    {0x40054000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_badvaddr);", ""},
    {0x40054800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_count);", ""},
    {0x40055000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_entryhi);", ""},
    {0x40055800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_compare);", ""},
    {0x40056000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_status);", ""},
    {0x40056800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_cause);", ""},
    {0x40057000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_epc);", ""},
    {0x40057800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_prid);", ""},
    {0x40058000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_config);", ""},
    {0x40058800, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 17", ""},
    {0x40059000, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 18", ""},
    {0x40059800, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 19", ""},
    {0x4005A000, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 20", ""},
    {0x4005A800, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 21", ""},
    {0x4005B000, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 22", ""},
    {0x4005B800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_badpaddr);", ""},
    {0x4005C000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_debug);", ""},
    {0x4005C800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_perf);", ""},
    {0x4005D000, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 26", ""},
    {0x4005D800, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 27", ""},
    {0x4005E000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_taglo);", ""},
    {0x4005E800, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_taghi);", ""},
    {0x4005F000, "SET_GPR_S32(ctx, 5, (int32_t)ctx->cop0_errorepc);", ""},
    {0x4005F800, "SET_GPR_S32(ctx, 5, 0);  // Unimplemented COP0 register 31", ""},
    {0x40850000, "ctx->cop0_index = GPR_U32(ctx, 5) & 0x3F;", ""},
    {0x40850800, "// MTC0 to RANDOM register ignored (read-only)", ""},
    {0x40851000, "ctx->cop0_entrylo0 = GPR_U32(ctx, 5) & 0x3FFFFFFF;", ""},
    {0x40851800, "ctx->cop0_entrylo1 = GPR_U32(ctx, 5) & 0x3FFFFFFF;", ""},
    {0x40852000, "ctx->cop0_context = (ctx->cop0_context & 0xFF800000) | (GPR_U32(ctx, 5) & 0x7FFFFF);", ""},
    {0x40852800, "ctx->cop0_pagemask = GPR_U32(ctx, 5) & 0x01FFE000;", ""},
    {0x40853000, "ctx->cop0_wired = GPR_U32(ctx, 5) & 0x3F; ctx->cop0_random = 47;", ""},
    {0x40853800, "// Unimplemented MTC0 to COP0 7", ""},
    {0x40854000, "// MTC0 to BADVADDR register ignored (read-only)", ""},
    {0x40854800, "ctx->cop0_count = GPR_U32(ctx, 5);", ""},
    {0x40855000, "ctx->cop0_entryhi = GPR_U32(ctx, 5) & 0xC00000FF;", ""},
    {0x40855800, "ctx->cop0_compare = GPR_U32(ctx, 5); ctx->cop0_cause &= ~0x8000;", ""},
    {0x40856000, "ctx->cop0_status = GPR_U32(ctx, 5) & 0xFF57FFFF;", ""},
    {0x40856800, "ctx->cop0_cause = (ctx->cop0_cause & ~0x00000300) | (GPR_U32(ctx, 5) & 0x00000300);", ""},
    {0x40857000, "ctx->cop0_epc = GPR_U32(ctx, 5);", ""},
    {0x40857800, "// MTC0 to PRID register ignored (read-only)", ""},
    {0x40858000, "ctx->cop0_config = (ctx->cop0_config & ~0x7) | (GPR_U32(ctx, 5) & 0x7);", ""},
    {0x40858800, "// Unimplemented MTC0 to COP0 17", ""},
    {0x40859000, "// Unimplemented MTC0 to COP0 18", ""},
    {0x40859800, "// Unimplemented MTC0 to COP0 19", ""},
    {0x4085A000, "// Unimplemented MTC0 to COP0 20", ""},
    {0x4085A800, "// Unimplemented MTC0 to COP0 21", ""},
    {0x4085B000, "// Unimplemented MTC0 to COP0 22", ""},
    {0x4085B800, "// MTC0 to BADPADDR register ignored (read-only)", ""},
    {0x4085C000, "ctx->cop0_debug = GPR_U32(ctx, 5);", ""},
    {0x4085C800, "ctx->cop0_perf = GPR_U32(ctx, 5);", ""},
    {0x4085D000, "// Unimplemented MTC0 to COP0 26", ""},
    {0x4085D800, "// Unimplemented MTC0 to COP0 27", ""},
    {0x4085E000, "ctx->cop0_taglo = GPR_U32(ctx, 5);", ""},
    {0x4085E800, "ctx->cop0_taghi = GPR_U32(ctx, 5);", ""},
    {0x4085F000, "ctx->cop0_errorepc = GPR_U32(ctx, 5);", ""},
    {0x4085F800, "// Unimplemented MTC0 to COP0 31", ""},
    {0x41000000, "// BC0 (Condition: 0x0) - Handled by branch logic", ""},
    {0x41010000, "// BC0 (Condition: 0x1) - Handled by branch logic", ""},
    {0x41020000, "// BC0 (Condition: 0x2) - Handled by branch logic", ""},
    {0x41030000, "// BC0 (Condition: 0x3) - Handled by branch logic", ""},
    {0x42000000, "", "Unhandled COP0 CO-OP: 0x0"},
    {0x42000001, "runtime->handleTLBR(rdram, ctx);", ""},
    {0x42000002, "runtime->handleTLBWI(rdram, ctx);", ""},
    {0x42000003, "", "Unhandled COP0 CO-OP: 0x3"},
    {0x42000004, "", "Unhandled COP0 CO-OP: 0x4"},
    {0x42000005, "", "Unhandled COP0 CO-OP: 0x5"},
    {0x42000006, "runtime->handleTLBWR(rdram, ctx);", ""},
    {0x42000007, "", "Unhandled COP0 CO-OP: 0x7"},
    {0x42000008, "runtime->handleTLBP(rdram, ctx);", ""},
    {0x42000009, "", "Unhandled COP0 CO-OP: 0x9"},
    {0x4200000A, "", "Unhandled COP0 CO-OP: 0xA"},
    {0x4200000B, "", "Unhandled COP0 CO-OP: 0xB"},
    {0x4200000C, "", "Unhandled COP0 CO-OP: 0xC"},
    {0x4200000D, "", "Unhandled COP0 CO-OP: 0xD"},
    {0x4200000E, "", "Unhandled COP0 CO-OP: 0xE"},
    {0x4200000F, "", "Unhandled COP0 CO-OP: 0xF"},
    {0x42000010, "", "Unhandled COP0 CO-OP: 0x10"},
    {0x42000011, "", "Unhandled COP0 CO-OP: 0x11"},
    {0x42000012, "", "Unhandled COP0 CO-OP: 0x12"},
    {0x42000013, "", "Unhandled COP0 CO-OP: 0x13"},
    {0x42000014, "", "Unhandled COP0 CO-OP: 0x14"},
    {0x42000015, "", "Unhandled COP0 CO-OP: 0x15"},
    {0x42000016, "", "Unhandled COP0 CO-OP: 0x16"},
    {0x42000017, "", "Unhandled COP0 CO-OP: 0x17"},
    {0x42000018, "if (ctx->cop0_status & 0x4) { \n    ctx->pc = ctx->cop0_errorepc; \n    ctx->cop0_status &= ~0x4; \n} else { \n    ctx->pc = ctx->cop0_epc; \n    ctx->cop0_status &= ~0x2; \n} \nruntime->clearLLBit(ctx); \nreturn;", ""},
    {0x42000019, "", "Unhandled COP0 CO-OP: 0x19"},
    {0x4200001A, "", "Unhandled COP0 CO-OP: 0x1A"},
    {0x4200001B, "", "Unhandled COP0 CO-OP: 0x1B"},
    {0x4200001C, "", "Unhandled COP0 CO-OP: 0x1C"},
    {0x4200001D, "", "Unhandled COP0 CO-OP: 0x1D"},
    {0x4200001E, "", "Unhandled COP0 CO-OP: 0x1E"},
    {0x4200001F, "", "Unhandled COP0 CO-OP: 0x1F"},
    {0x42000020, "", "Unhandled COP0 CO-OP: 0x20"},
    {0x42000021, "", "Unhandled COP0 CO-OP: 0x21"},
    {0x42000022, "", "Unhandled COP0 CO-OP: 0x22"},
    {0x42000023, "", "Unhandled COP0 CO-OP: 0x23"},
    {0x42000024, "", "Unhandled COP0 CO-OP: 0x24"},
    {0x42000025, "", "Unhandled COP0 CO-OP: 0x25"},
    {0x42000026, "", "Unhandled COP0 CO-OP: 0x26"},
    {0x42000027, "", "Unhandled COP0 CO-OP: 0x27"},
    {0x42000028, "", "Unhandled COP0 CO-OP: 0x28"},
    {0x42000029, "", "Unhandled COP0 CO-OP: 0x29"},
    {0x4200002A, "", "Unhandled COP0 CO-OP: 0x2A"},
    {0x4200002B, "", "Unhandled COP0 CO-OP: 0x2B"},
    {0x4200002C, "", "Unhandled COP0 CO-OP: 0x2C"},
    {0x4200002D, "", "Unhandled COP0 CO-OP: 0x2D"},
    {0x4200002E, "", "Unhandled COP0 CO-OP: 0x2E"},
    {0x4200002F, "", "Unhandled COP0 CO-OP: 0x2F"},
    {0x42000030, "", "Unhandled COP0 CO-OP: 0x30"},
    {0x42000031, "", "Unhandled COP0 CO-OP: 0x31"},
    {0x42000032, "", "Unhandled COP0 CO-OP: 0x32"},
    {0x42000033, "", "Unhandled COP0 CO-OP: 0x33"},
    {0x42000034, "", "Unhandled COP0 CO-OP: 0x34"},
    {0x42000035, "", "Unhandled COP0 CO-OP: 0x35"},
    {0x42000036, "", "Unhandled COP0 CO-OP: 0x36"},
    {0x42000037, "", "Unhandled COP0 CO-OP: 0x37"},
    {0x42000038, "ctx->cop0_status |= 0x10000; // Enable interrupts", ""},
    {0x42000039, "ctx->cop0_status &= ~0x10000; // Disable interrupts", ""},
    {0x4200003A, "", "Unhandled COP0 CO-OP: 0x3A"},
    {0x4200003B, "", "Unhandled COP0 CO-OP: 0x3B"},
    {0x4200003C, "", "Unhandled COP0 CO-OP: 0x3C"},
    {0x4200003D, "", "Unhandled COP0 CO-OP: 0x3D"},
    {0x4200003E, "", "Unhandled COP0 CO-OP: 0x3E"},
    {0x4200003F, "", "Unhandled COP0 CO-OP: 0x3F"},
    {0x40251800, "", "Unhandled COP0 instruction format: 0x1"},
    {0x40451800, "", "Unhandled COP0 instruction format: 0x2"},
    {0x40651800, "", "Unhandled COP0 instruction format: 0x3"},
    {0x40A51800, "", "Unhandled COP0 instruction format: 0x5"},
    {0x40C51800, "", "Unhandled COP0 instruction format: 0x6"},
    {0x40E51800, "", "Unhandled COP0 instruction format: 0x7"},
    {0x41251800, "", "Unhandled COP0 instruction format: 0x9"},
    {0x41451800, "", "Unhandled COP0 instruction format: 0xA"},
    {0x41651800, "", "Unhandled COP0 instruction format: 0xB"},
    {0x41851800, "", "Unhandled COP0 instruction format: 0xC"},
    {0x41A51800, "", "Unhandled COP0 instruction format: 0xD"},
    {0x41C51800, "", "Unhandled COP0 instruction format: 0xE"},
    {0x41E51800, "", "Unhandled COP0 instruction format: 0xF"},
    {0x42251800, "", "Unhandled COP0 instruction format: 0x11"},
    {0x42451800, "", "Unhandled COP0 instruction format: 0x12"},
    {0x42651800, "", "Unhandled COP0 instruction format: 0x13"},
    {0x42851800, "", "Unhandled COP0 instruction format: 0x14"},
    {0x42A51800, "", "Unhandled COP0 instruction format: 0x15"},
    {0x42C51800, "", "Unhandled COP0 instruction format: 0x16"},
    {0x42E51800, "", "Unhandled COP0 instruction format: 0x17"},
    {0x43051800, "", "Unhandled COP0 instruction format: 0x18"},
    {0x43251800, "", "Unhandled COP0 instruction format: 0x19"},
    {0x43451800, "", "Unhandled COP0 instruction format: 0x1A"},
    {0x43651800, "", "Unhandled COP0 instruction format: 0x1B"},
    {0x43851800, "", "Unhandled COP0 instruction format: 0x1C"},
    {0x43A51800, "", "Unhandled COP0 instruction format: 0x1D"},
    {0x43C51800, "", "Unhandled COP0 instruction format: 0x1E"},
    {0x43E51800, "", "Unhandled COP0 instruction format: 0x1F"},

};

// 0x46033A43 is format 0x10 (single), ft 3, fs 7, fd 9 and function 3, a division. Its flags are
// set before the result is stored, so they stay right when fd is also an operand; 0/0 sets
// 0x20040, any other division by zero 0x10020. SQRT reads ft, not fs. Function 0x24 goes by the
// exponent: up to 0x4E800000 the magnitude is below 2^31 and the cast is defined; from 0x4F000000
// (2^31) on, the sign picks 0x7FFFFFFF or 0x80000000. Integer results are stored with memcpy,
// since an assignment to a float register would convert the value.
const GoldenRow kFpuRows[] = {
    {0x46033A40, "ctx->f[9] = FPU_ADD_S(ctx->f[7], ctx->f[3]);", ""},
    {0x46033A41, "ctx->f[9] = FPU_SUB_S(ctx->f[7], ctx->f[3]);", ""},
    {0x46033A42, "ctx->f[9] = FPU_MUL_S(ctx->f[7], ctx->f[3]);", ""},
    {0x46033A43, "{ if (ctx->f[3] == 0.0f) ctx->fcr31 |= (ctx->f[7] == 0.0f) ? 0x20040u : 0x10020u; ctx->f[9] = FPU_DIV_S(ctx->f[7], ctx->f[3]); }", ""},
    {0x46033A44, "ctx->f[9] = FPU_SQRT_S(ctx->f[3]);", ""},
    {0x46033A45, "ctx->f[9] = FPU_ABS_S(ctx->f[7]);", ""},
    {0x46033A46, "ctx->f[9] = FPU_MOV_S(ctx->f[7]);", ""},
    {0x46033A47, "ctx->f[9] = FPU_NEG_S(ctx->f[7]);", ""},
    {0x46033A48, "", "Unhandled FPU.S instruction: function 0x8"},
    {0x46033A49, "", "Unhandled FPU.S instruction: function 0x9"},
    {0x46033A4A, "", "Unhandled FPU.S instruction: function 0xA"},
    {0x46033A4B, "", "Unhandled FPU.S instruction: function 0xB"},
    {0x46033A4C, "{ int32_t tmp = FPU_ROUND_W_S(ctx->f[7]); std::memcpy(&ctx->f[9], &tmp, sizeof(tmp)); }", ""},
    {0x46033A4D, "{ int32_t tmp = FPU_TRUNC_W_S(ctx->f[7]); std::memcpy(&ctx->f[9], &tmp, sizeof(tmp)); }", ""},
    {0x46033A4E, "{ int32_t tmp = FPU_CEIL_W_S(ctx->f[7]); std::memcpy(&ctx->f[9], &tmp, sizeof(tmp)); }", ""},
    {0x46033A4F, "{ int32_t tmp = FPU_FLOOR_W_S(ctx->f[7]); std::memcpy(&ctx->f[9], &tmp, sizeof(tmp)); }", ""},
    {0x46033A50, "", "Unhandled FPU.S instruction: function 0x10"},
    {0x46033A51, "", "Unhandled FPU.S instruction: function 0x11"},
    {0x46033A52, "", "Unhandled FPU.S instruction: function 0x12"},
    {0x46033A53, "", "Unhandled FPU.S instruction: function 0x13"},
    {0x46033A54, "", "Unhandled FPU.S instruction: function 0x14"},
    {0x46033A55, "", "Unhandled FPU.S instruction: function 0x15"},
    {0x46033A56, "ctx->f[9] = FPU_RSQRT_S(ctx->f[7], ctx->f[3]);", ""},
    {0x46033A57, "", "Unhandled FPU.S instruction: function 0x17"},
    {0x46033A58, "FPU_SET_ACC(ctx, FPU_ADD_S(ctx->f[7], ctx->f[3]));", ""},
    {0x46033A59, "FPU_SET_ACC(ctx, FPU_SUB_S(ctx->f[7], ctx->f[3]));", ""},
    {0x46033A5A, "FPU_SET_ACC(ctx, FPU_MUL_S(ctx->f[7], ctx->f[3]));", ""},
    {0x46033A5B, "", "Unhandled FPU.S instruction: function 0x1B"},
    {0x46033A5C, "ctx->f[9] = FPU_ADD_S(ctx->f_acc, FPU_MUL_S(ctx->f[7], ctx->f[3]));", ""},
    {0x46033A5D, "ctx->f[9] = FPU_SUB_S(ctx->f_acc, FPU_MUL_S(ctx->f[7], ctx->f[3]));", ""},
    {0x46033A5E, "FPU_SET_ACC(ctx, FPU_ADD_S(ctx->f_acc, FPU_MUL_S(ctx->f[7], ctx->f[3])));", ""},
    {0x46033A5F, "FPU_SET_ACC(ctx, FPU_SUB_S(ctx->f_acc, FPU_MUL_S(ctx->f[7], ctx->f[3])));", ""},
    {0x46033A60, "", "Unhandled FPU.S instruction: function 0x20"},
    {0x46033A61, "", "Unhandled FPU.S instruction: function 0x21"},
    {0x46033A62, "", "Unhandled FPU.S instruction: function 0x22"},
    {0x46033A63, "", "Unhandled FPU.S instruction: function 0x23"},
    {0x46033A64, "{ uint32_t bits; std::memcpy(&bits, &ctx->f[7], sizeof(bits)); int32_t tmp; if ((bits & 0x7F800000u) <= 0x4E800000u) tmp = (int32_t)ctx->f[7]; else tmp = (bits & 0x80000000u) ? (int32_t)0x80000000u : 0x7FFFFFFF; std::memcpy(&ctx->f[9], &tmp, sizeof(tmp)); }", ""},
    {0x46033A65, "", "Unhandled FPU.S instruction: function 0x25"},
    {0x46033A66, "", "Unhandled FPU.S instruction: function 0x26"},
    {0x46033A67, "", "Unhandled FPU.S instruction: function 0x27"},
    {0x46033A68, "ctx->f[9] = FPU_MAX_S(ctx->f[7], ctx->f[3]);", ""},
    {0x46033A69, "ctx->f[9] = FPU_MIN_S(ctx->f[7], ctx->f[3]);", ""},
    {0x46033A6A, "", "Unhandled FPU.S instruction: function 0x2A"},
    {0x46033A6B, "", "Unhandled FPU.S instruction: function 0x2B"},
    {0x46033A6C, "", "Unhandled FPU.S instruction: function 0x2C"},
    {0x46033A6D, "", "Unhandled FPU.S instruction: function 0x2D"},
    {0x46033A6E, "", "Unhandled FPU.S instruction: function 0x2E"},
    {0x46033A6F, "", "Unhandled FPU.S instruction: function 0x2F"},
    {0x46033A70, "ctx->fcr31 &= ~0x800000;", ""},
    {0x46033A71, "ctx->fcr31 = (FPU_C_UN_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A72, "ctx->fcr31 = (FPU_C_EQ_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A73, "ctx->fcr31 = (FPU_C_UEQ_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A74, "ctx->fcr31 = (FPU_C_OLT_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A75, "ctx->fcr31 = (FPU_C_ULT_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A76, "ctx->fcr31 = (FPU_C_OLE_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A77, "ctx->fcr31 = (FPU_C_ULE_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A78, "ctx->fcr31 &= ~0x800000;", ""},
    {0x46033A79, "ctx->fcr31 = (FPU_C_NGLE_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A7A, "ctx->fcr31 = (FPU_C_SEQ_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A7B, "ctx->fcr31 = (FPU_C_NGL_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A7C, "ctx->fcr31 = (FPU_C_LT_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A7D, "ctx->fcr31 = (FPU_C_NGE_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A7E, "ctx->fcr31 = (FPU_C_LE_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x46033A7F, "ctx->fcr31 = (FPU_C_NGT_S(ctx->f[7], ctx->f[3])) ? (ctx->fcr31 | 0x800000) : (ctx->fcr31 & ~0x800000);", ""},
    {0x44033800, "{ uint32_t bits; std::memcpy(&bits, &ctx->f[7], sizeof(bits)); SET_GPR_U32(ctx, 3, bits); }", ""},
    {0x4443F800, "SET_GPR_U32(ctx, 3, ctx->fcr31);", ""},
    {0x44430000, "SET_GPR_U32(ctx, 3, 0x00000000);", ""},
    {0x44433800, "SET_GPR_U32(ctx, 3, 0); // Unimplemented FCR7", ""},
    {0x44833800, "{ uint32_t bits = GPR_U32(ctx, 3); std::memcpy(&ctx->f[7], &bits, sizeof(bits)); }", ""},
    {0x44C3F800, "ctx->fcr31 = GPR_U32(ctx, 3) & 0x0183FFFF;", ""},
    {0x44C30000, "// CTC1 to FCR0 ignored", ""},
    {0x45000010, "// FPU branch instruction - handled elsewhere", ""},
    {0x45010010, "// FPU branch instruction - handled elsewhere", ""},
    {0x45020010, "// FPU branch instruction - handled elsewhere", ""},
    {0x45030010, "// FPU branch instruction - handled elsewhere", ""},
    {0x46803A60, "{ int32_t tmp; std::memcpy(&tmp, &ctx->f[7], sizeof(tmp)); ctx->f[9] = FPU_CVT_S_W(tmp); }", ""},
    {0x46803A61, "", "Unhandled FPU.W instruction: function 0x21"},
    {0x46803A40, "", "Unhandled FPU.W instruction: function 0x0"},
    {0x44233A45, "", "Unhandled FPU instruction: format 0x1, function 0x5"},
    {0x44633A45, "", "Unhandled FPU instruction: format 0x3, function 0x5"},
    {0x44A33A45, "", "Unhandled FPU instruction: format 0x5, function 0x5"},
    {0x44E33A45, "", "Unhandled FPU instruction: format 0x7, function 0x5"},
    {0x45233A45, "", "Unhandled FPU instruction: format 0x9, function 0x5"},
    {0x46233A45, "", "Unhandled FPU instruction: format 0x11, function 0x5"},
    {0x46A33A45, "", "Unhandled FPU instruction: format 0x15, function 0x5"},
    {0x47E33A45, "", "Unhandled FPU instruction: format 0x1F, function 0x5"},
};

// Builds the exact text for a row. For 0x42000000 the statement is empty, so the result is a throw
// whose message reads Unhandled COP0 CO-OP: 0x0 at 0x100000 raw=0x42000000.
std::string expectedFor(const GoldenRow& row) {
    // The first character is enough to tell an empty string from a filled one; testing the pointer
    // would not do, as it is set in both cases.
    if (row.statement[0]) return row.statement;
    // Both numbers are in upper-case hex; the address is not padded, while the raw word always
    // fills eight digits. The reason goes in as an argument, so braces in it would not be read as
    // format fields.
    return fmt::format("throw std::runtime_error(\"{} at 0x{:X} raw=0x{:08X}\");", row.reason, kAddress, row.word);
}

// Translates each row on its own and compares it with expectedFor(). The tables differ in length,
// and an array passed to a function decays to a pointer, so the count has to come with it.
void expectRows(const GoldenRow* rows, std::size_t count) {
    // No symbols, sections or names are given and no report is attached, so the text rests on the
    // decoded instruction. One generator serves all rows, which also means that a translation must
    // not be affected by the rows before it.
    CodeGenerator gen({}, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        // Decoded at the same address that expectedFor() prints; a different one would make the
        // rows with a reason fail.
        const Instruction inst = fixture::decodeWord(kAddress, rows[i].word);
        // EXPECT_EQ lets the loop go on after a mismatch, so one run lists every differing row.
        // The word is added to the message because the text alone may not identify the row: the
        // four FPU branch words, for example, share one text.
        EXPECT_EQ(gen.translateInstruction(inst), expectedFor(rows[i])) << fmt::format("word 0x{:08X}", rows[i].word);
    }
}

// std::size() takes the count from the array, so a row added to the table is tested with no other
// change. The rows cover 32 registers in each direction, four branch conditions, the 64 operation
// codes and the formats that the generator rejects.
TEST(EmitCop0, EveryRegisterAndOperation) { expectRows(kCop0Rows, std::size(kCop0Rows)); }

// Format S is covered for all 64 function codes, the other formats by samples. Format W has
// function 0x20, which converts an integer, and two codes that it rejects. The unknown formats are
// tried with function 5, which is a valid ABS in format S, so a generator that looked at the
// function before the format would fail here.
TEST(EmitFpu, EveryFormatAndFunction) { expectRows(kFpuRows, std::size(kFpuRows)); }

// Comparing text can't show that the statements are valid C++, or that the macros, context fields
// and runtime methods they name exist. This test therefore puts the translation of every row,
// throw statements included, into one function and compiles it. The text comes from the generator,
// not from the statement column of the tables.
TEST(EmitCop0Fpu, EveryStatementCompiles) {
    CodeGenerator gen({}, nullptr);
    // The statements share one function body and so one scope. Those that declare tmp or bits
    // bring their own braces; without them, the second declaration of tmp, as in ROUND followed by
    // TRUNC, would be a redefinition.
    std::string body;
    // The line break after each translation matters: some end in a // comment, such as the one for
    // FCR7, and would otherwise swallow the next statement. None of the FPU rows returns, so they
    // all go into body.
    for (const auto& row : kFpuRows) body += "    " + gen.translateInstruction(fixture::decodeWord(kAddress, row.word)) + "\n";
    // ERET returns; it goes last so that every other statement is reachable.
    std::string eret;
    // The COP0 rows have to be sorted into two strings, as one of them holds a return statement;
    // the others keep their table order after the FPU rows.
    for (const auto& row : kCop0Rows) {
        // The search for a return finds the row 0x42000018 alone, by its text and not by its word.
        // Both strings are lvalues of the same type, so the conditional below yields the chosen
        // string itself and += appends to it, not to a copy.
        const std::string text = gen.translateInstruction(fixture::decodeWord(kAddress, row.word));
        (text.find("return;") != std::string::npos ? eret : body) += "    " + text + "\n";
    }
    // The parameters are called rdram, ctx and runtime because the statements use exactly these
    // names, for example in runtime->handleTLBR(rdram, ctx). The two headers come first, as the
    // body relies on the runtime declarations.
    const std::string source = "#include \"ps2_runtime_macros.h\"\n#include \"ps2_runtime.h\"\n"
                               "void cop_all(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {\n" +
                               body + eret + "}\n";
    // An empty result means that the source compiled. Comparing it with an empty string, rather
    // than testing for emptiness, makes a failure print the messages themselves. Each compiler
    // gets the same source, and its name in the message tells which one objected.
    for (const auto& compiler : fixture::compilers()) EXPECT_EQ(fixture::compileErrors(compiler, source), "") << compiler;
}

}  // namespace
