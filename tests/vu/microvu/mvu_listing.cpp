/*
 * Turns a routine's emitted bytes into one line of text per instruction, so that tests can compare
 * them with expected strings. Zydis decodes the body in place, and memory operands are resolved to
 * absolute addresses where possible. Those addresses are looked up in a table of the unit's state,
 * which keeps the text independent of where that state lies in memory. The lookup of rbx-relative
 * operands relies on the emitter's base address, which is switched for the duration of a listing.
 */
#include "tests/vu/microvu/mvu_listing.h"

#include <Zydis/Zydis.h>

#include <cstdio>

#include "vu/ee_state.h"
#include "vu/vu_context.h"
#include "vu/vu_thread_state.h"

namespace mvutest {

namespace {

// Covers the bytes from start up to, but not including, start + size. With stride 0 the name
// stands alone and only a byte offset can follow.
struct Region {
  const char* name;
  u64 start;
  u64 size;
  u64 stride;  // > 0: numbered elements of this size ("VF5")
};

// An address 56 bytes into VF, with stride 16, is element 3 with 8 left over and prints as
// "VF3+8". Addresses outside the table all print as "mem", so a listing can't tell them apart.
std::string Named(const std::vector<Region>& regions, u64 address) {
  for (const Region& r : regions) {
    if (address < r.start || address >= r.start + r.size) continue;
    u64 offset = address - r.start;
    std::string name = r.name;
    if (r.stride > 0) {
      const u64 element = offset / r.stride;
      offset %= r.stride;
      name += std::to_string(element);
      if (name == "VI21") name = "I";
    }
    if (offset != 0) name += "+" + std::to_string(offset);
    return name;
  }
  return "mem";
}

std::vector<Region> RegionsOf(const microVU& unit) {
  const VUContext& vu = unit.index == 0 ? vu0Context() : vu1Regs;
  auto at = [](const void* p) { return static_cast<u64>(reinterpret_cast<uintptr_t>(p)); };
  return {
      {"VF", at(vu.VF), sizeof vu.VF, 16},
      {"VI", at(vu.VI), sizeof vu.VI, 16},
      {"ACC", at(&vu.ACC), 16, 0},
      {"viBackup", at(&unit.viBackup), 4, 0},
      {"mac", at(unit.macInstances), 16, 4},
      {"scratch", at(&scratch), sizeof scratch, 0},
      {"pq", at(io.pq), 16, 0},
      {"status", at(io.status), 16, 4},
  };
}

std::string Hex(u64 v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

// Tries the forms that reduce to a known address first: rip-relative, rbx with the emitter's base,
// then a bare displacement. Anything else is spelled out with its registers.
std::string MemoryOperand(const ZydisDecodedInstruction& insn, const ZydisDecodedOperand& op, u64 runtimeAddress,
                          const std::vector<Region>& regions) {
  const auto& m = op.mem;
  const s64 disp = m.disp.has_displacement ? m.disp.value : 0;
  if (m.base == ZYDIS_REGISTER_RIP) {
    ZyanU64 target = 0;
    ZydisCalcAbsoluteAddress(&insn, &op, runtimeAddress, &target);
    return "[" + Named(regions, target) + "]";
  }
  const u64 base = reinterpret_cast<uintptr_t>(x86Emitter::GetBaseAddress());
  if (m.base == ZYDIS_REGISTER_RBX && m.index == ZYDIS_REGISTER_NONE && base != 0) {
    // The unsigned addition wraps, so a negative displacement still reaches the right address
    // below the base.
    return "[" + Named(regions, base + static_cast<u64>(disp)) + "]";
  }
  if (m.base == ZYDIS_REGISTER_NONE && m.index == ZYDIS_REGISTER_NONE) {
    return "[" + Named(regions, static_cast<u64>(disp)) + "]";
  }
  std::string text = "[";
  if (m.base != ZYDIS_REGISTER_NONE) text += ZydisRegisterGetString(m.base);
  if (m.index != ZYDIS_REGISTER_NONE) {
    text += std::string("+") + ZydisRegisterGetString(m.index);
    if (m.scale > 1) text += "*" + std::to_string(m.scale);
  }
  if (disp > 0) text += "+" + Hex(static_cast<u64>(disp));
  if (disp < 0) text += "-" + Hex(static_cast<u64>(-disp));
  return text + "]";
}

}  // namespace

std::vector<std::string> listing(const Emitted& emitted, const microVU& unit) {
  // The body was emitted with the harness's base address; name rbx-relative
  // operands with the same one.
  const u8* const savedBase = x86Emitter::GetBaseAddress();
  x86Emitter::SetBaseAddress(&vuEeCpu);
  const std::vector<Region> regions = RegionsOf(unit);
  ZydisDecoder decoder;
  ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
  std::vector<std::string> lines;
  for (const u8* p = emitted.bodyStart; p < emitted.bodyEnd;) {
    ZydisDecodedInstruction insn;
    ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
    // Without a valid length the next instruction can't be found, so the listing ends here with a
    // marker line.
    if (ZYAN_FAILED(ZydisDecoderDecodeFull(&decoder, p, static_cast<ZyanUSize>(emitted.bodyEnd - p), &insn, ops))) {
      lines.push_back("(undecodable)");
      break;
    }
    std::string line = ZydisMnemonicGetString(insn.mnemonic);
    const u64 runtime = reinterpret_cast<uintptr_t>(p);
    for (u8 i = 0; i < insn.operand_count_visible; ++i) {
      line += i == 0 ? " " : ", ";
      const ZydisDecodedOperand& op = ops[i];
      if (op.type == ZYDIS_OPERAND_TYPE_REGISTER) {
        line += ZydisRegisterGetString(op.reg.value);
      } else if (op.type == ZYDIS_OPERAND_TYPE_IMMEDIATE) {
        // Decoded immediates may be sign-extended to 64 bits; the mask cuts them to operand size,
        // so an 8-bit -1 prints as 0xff. Size 64 is handled apart because shifting by 64 is
        // undefined.
        const u64 mask = op.size >= 64 ? ~0ull : ((1ull << op.size) - 1);
        line += Hex(op.imm.value.u & mask);
      } else if (op.type == ZYDIS_OPERAND_TYPE_MEMORY) {
        line += MemoryOperand(insn, op, runtime, regions);
      }
    }
    lines.push_back(line);
    p += insn.length;
  }
  // The early break above also arrives here, so the caller's base address is restored in both
  // cases.
  x86Emitter::SetBaseAddress(savedBase);
  return lines;
}

}  // namespace mvutest
