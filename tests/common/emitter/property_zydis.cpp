/*
 * Decodes a form's bytes one instruction at a time and holds each against the list from
 * ExpectedInstructions. CheckWithDisassembler checks the mnemonic, then the operand count, then
 * each operand through CompareOperand, and returns the first difference as text. An empty string
 * means a match throughout. Since absolute operands are compared by the address they reach, the
 * bytes must still lie in the buffer they were emitted into.
 */
#include "tests/common/emitter/property_zydis.h"

#include <Zydis/Zydis.h>

#include <cstdio>

#include "tests/common/emitter/property_model.h"

namespace emitter_property {

namespace {

// Relies on Zydis listing the registers of each size consecutively in encoding order.
ZydisRegister ToZydis(const Register& r) {
  if (r.IsNone()) return ZYDIS_REGISTER_NONE;
  const int n = r.number;
  switch (r.size) {
    case 1:
      // Byte registers 20 to 23 are spl, bpl, sil and dil, while 4 to 7 give ah, ch, dh and bh, as
      // Zydis lists those right after bl. The test for 20 has to precede the one for 8, which
      // would also accept these numbers.
      if (n >= 20) return static_cast<ZydisRegister>(ZYDIS_REGISTER_SPL + (n - 20));
      if (n >= 8) return static_cast<ZydisRegister>(ZYDIS_REGISTER_R8B + (n - 8));
      return static_cast<ZydisRegister>(ZYDIS_REGISTER_AL + n);
    case 2: return static_cast<ZydisRegister>(ZYDIS_REGISTER_AX + n);
    case 4: return static_cast<ZydisRegister>(ZYDIS_REGISTER_EAX + n);
    case 8: return static_cast<ZydisRegister>(ZYDIS_REGISTER_RAX + n);
    case 16: return static_cast<ZydisRegister>(ZYDIS_REGISTER_XMM0 + n);
    case 32: return static_cast<ZydisRegister>(ZYDIS_REGISTER_YMM0 + n);
  }
  return ZYDIS_REGISTER_NONE;
}

std::string Name(ZydisRegister r) {
  const char* s = ZydisRegisterGetString(r);
  // A null result must not reach the std::string constructor.
  return s ? s : "?";
}

// Returns an empty string on a match. runtimeAddress is where the instruction starts, and base is
// the value rbx stands for in base-relative operands.
std::string CompareOperand(const ExpectedOperand& e, const ZydisDecodedInstruction& insn, const ZydisDecodedOperand& d,
                           u64 runtimeAddress, const u8* base) {
  char text[200];
  switch (e.type) {
    case ExpectedOperand::Type::Reg:
      if (d.type != ZYDIS_OPERAND_TYPE_REGISTER || d.reg.value != ToZydis(e.reg)) {
        std::snprintf(text, sizeof(text), "register %s expected", Name(ToZydis(e.reg)).c_str());
        return text;
      }
      return "";
    case ExpectedOperand::Type::Imm: {
      if (d.type != ZYDIS_OPERAND_TYPE_IMMEDIATE) return "immediate expected";
      // Only the bits of the decoded operand count, so an expected -1 matches 0xFF in an 8-bit
      // one. Size 64 is handled apart because shifting a 64-bit value by 64 is undefined.
      const u64 mask = d.size >= 64 ? ~0ull : ((1ull << d.size) - 1);
      if ((d.imm.value.u & mask) != (static_cast<u64>(e.imm) & mask)) {
        std::snprintf(text, sizeof(text), "immediate %llx expected, decoded %llx",
                      static_cast<unsigned long long>(e.imm), static_cast<unsigned long long>(d.imm.value.u));
        return text;
      }
      return "";
    }
    case ExpectedOperand::Type::Mem: {
      if (d.type != ZYDIS_OPERAND_TYPE_MEMORY) return "memory operand expected";
      if (e.mem.bits != 0 && d.size != e.mem.bits) {
        std::snprintf(text, sizeof(text), "memory of %d bits expected, decoded %d", e.mem.bits, d.size);
        return text;
      }
      // The encoder may reach an absolute address relative to rip, relative to rbx, or by a bare
      // displacement. All three are accepted as long as the address agrees; rbx counts only when
      // the form has a base.
      if (e.mem.absolute) {
        u64 reached = 0;
        if (d.mem.base == ZYDIS_REGISTER_RIP) {
          if (ZYAN_FAILED(ZydisCalcAbsoluteAddress(&insn, &d, runtimeAddress, &reached))) {
            return "RIP-relative address not computable";
          }
        } else if (d.mem.base == ZYDIS_REGISTER_RBX && d.mem.index == ZYDIS_REGISTER_NONE && base != nullptr) {
          // A negative displacement wraps in unsigned arithmetic, so -8 gives the address 8 below
          // the base.
          reached = reinterpret_cast<u64>(base) + static_cast<u64>(d.mem.disp.value);
        } else if (d.mem.base == ZYDIS_REGISTER_NONE && d.mem.index == ZYDIS_REGISTER_NONE) {
          reached = static_cast<u64>(d.mem.disp.value);
        } else {
          return "absolute operand decoded with registers " + Name(d.mem.base) + "/" + Name(d.mem.index);
        }
        if (reached != static_cast<u64>(e.mem.address)) {
          std::snprintf(text, sizeof(text), "absolute %llx expected, reached %llx",
                        static_cast<unsigned long long>(e.mem.address), static_cast<unsigned long long>(reached));
          return text;
        }
        return "";
      }
      if (d.mem.base != ToZydis(e.mem.base) || d.mem.index != ToZydis(e.mem.index)) {
        return "memory registers " + Name(ToZydis(e.mem.base)) + "/" + Name(ToZydis(e.mem.index)) +
               " expected, decoded " + Name(d.mem.base) + "/" + Name(d.mem.index);
      }
      // Without an index the model's scale is just its default of 1 and says nothing about the
      // encoding.
      if (!e.mem.index.IsNone() && d.mem.scale != e.mem.scale) return "scale differs";
      if (d.mem.disp.value != e.mem.displacement) {
        std::snprintf(text, sizeof(text), "displacement %lld expected, decoded %lld",
                      static_cast<long long>(e.mem.displacement), static_cast<long long>(d.mem.disp.value));
        return text;
      }
      return "";
    }
  }
  return "";
}

}  // namespace

std::string CheckWithDisassembler(const Form& form, u8* buffer, size_t length) {
  ZydisDecoder decoder;
  ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
  const std::vector<ExpectedInstruction> expected = ExpectedInstructions(form, buffer);
  const u8* base = BaseFor(form, buffer);
  size_t at = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedInstruction& e = expected[i];
    ZydisDecodedInstruction insn;
    ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
    // Limiting the decoder to length - at keeps bytes left in the buffer by an earlier, longer
    // form from completing a truncated instruction.
    if (at >= length || ZYAN_FAILED(ZydisDecoderDecodeFull(&decoder, buffer + at, length - at, &insn, ops))) {
      return "instruction " + std::to_string(i) + " (" + e.name + ") does not decode";
    }
    const std::string decodedName = ZydisMnemonicGetString(insn.mnemonic);
    const std::string where = "instruction " + std::to_string(i) + " " + e.name + ": ";
    if (decodedName != e.name) return where + "decoded as " + decodedName;
    // Hidden operands, such as the flags or the stack pointer of push, follow the visible ones and
    // are not modelled.
    if (insn.operand_count_visible != e.operands.size()) {
      return where + std::to_string(insn.operand_count_visible) + " operands decoded";
    }
    const u64 runtime = reinterpret_cast<u64>(buffer + at);
    for (size_t k = 0; k < e.operands.size(); ++k) {
      size_t decodedIndex = k;
      if (e.sourcesInEitherOrder && (k == 1 || k == 2)) {
        // Exchanged sources of a commutative operation.
        const bool straight = CompareOperand(e.operands[1], insn, ops[1], runtime, base).empty() &&
                              CompareOperand(e.operands[2], insn, ops[2], runtime, base).empty();
        if (!straight) decodedIndex = k == 1 ? 2 : 1;
      }
      const std::string diff = CompareOperand(e.operands[k], insn, ops[decodedIndex], runtime, base);
      if (!diff.empty()) return where + "operand " + std::to_string(k) + ": " + diff;
    }
    at += insn.length;
  }
  // For an empty expected list the loop never runs, so this is the check that the form emitted
  // nothing.
  if (at != length) return "bytes left after the expected instructions";
  return "";
}

}  // namespace emitter_property
