/*
 * Follows register values through instructions in order and uses them to recognise four particular
 * stores that one runtime call can replace. The record starts with a reset; the address of a load
 * or store must be asked for before that instruction updates the record, because a load may
 * overwrite its own base register. The search for the stores runs on a copy, so the caller's
 * record stays as it was. Its plan then supplies the text of temporaries and call.
 */
#include "codegen/register_constants.h"

#include <fmt/format.h>

#include "codegen/names.h"
#include "r5900/r5900_ids.h"

namespace {

// The order is part of the pattern: the position here is also the index into the plan's arrays and
// the argument position in the call.
constexpr std::array<uint32_t, 4> kKickAddresses = {
    0x1000E020u,  // D_PCR
    0x1000E010u,  // D_STAT
    0x1000A030u,  // GIF TADR
    0x1000A000u,  // GIF CHCR
};
// Counted in instructions from the start position. A store in a delay slot may lie one beyond it.
constexpr std::size_t kKickWindow = 32;

using r5900::Id;
using r5900::isPlainLoadStore;

void setKnown(RegisterConstants& c, uint32_t reg, uint32_t value) {
  // Register 0 has to stay a known zero, so writes to it are dropped; numbers above 31 would run
  // past the arrays.
  if (reg == 0 || reg > 31) return;
  c.known[reg] = true;
  c.value[reg] = value;
}
void setUnknown(RegisterConstants& c, uint32_t reg) {
  if (reg == 0 || reg > 31) return;
  // The old value stays behind, so known must be tested before value is read.
  c.known[reg] = false;
}

}  // namespace

void resetConstants(RegisterConstants& constants) {
  constants.known.fill(false);
  constants.value.fill(0);
  // Register 0 is known even after a reset, so adding an immediate to it gives a constant at once.
  constants.known[0] = true;
}

ConstAddress constAddressFor(const Instruction& inst, const RegisterConstants& constants) {
  if (!isPlainLoadStore(inst.id) || inst.rs > 31 || !constants.known[inst.rs]) return {};
  // Unsigned wraparound handles negative offsets: 0x10010000 with -0x1FE0 adds 0xFFFFE020 and
  // gives 0x1000E020.
  return {true, constants.value[inst.rs] + static_cast<uint32_t>(inst.simmediate)};
}

void updateConstants(const Instruction& inst, RegisterConstants& c) {
  const auto known = [&](uint32_t reg) { return reg <= 31 && c.known[reg]; };
  switch (inst.id) {
    case Id::Addu:
    // The low 32 bits of a 64-bit sum depend only on the low 32 bits of its operands, so both
    // additions can share this. Adding register 0 copies a known value.
    case Id::Daddu:
      if (known(inst.rs) && known(inst.rt))
        setKnown(c, inst.rd, c.value[inst.rs] + c.value[inst.rt]);
      else
        setUnknown(c, inst.rd);
      return;
    case Id::Or:
      if (known(inst.rs) && known(inst.rt))
        setKnown(c, inst.rd, c.value[inst.rs] | c.value[inst.rt]);
      else
        setUnknown(c, inst.rd);
      return;
    case Id::Addiu:
      if (known(inst.rs))
        setKnown(c, inst.rt, c.value[inst.rs] + static_cast<uint32_t>(inst.simmediate));
      else
        setUnknown(c, inst.rt);
      return;
    case Id::Andi:
    case Id::Ori:
    case Id::Xori:
      if (known(inst.rs)) {
        const uint32_t v = c.value[inst.rs];
        // The logical operations take the unsigned immediate: 0x10000000 | 0xE010 gives
        // 0x1000E010.
        const uint32_t r = inst.id == Id::Andi  ? (v & inst.immediate)
                           : inst.id == Id::Ori ? (v | inst.immediate)
                                                : (v ^ inst.immediate);
        setKnown(c, inst.rt, r);
      } else {
        setUnknown(c, inst.rt);
      }
      return;
    case Id::Lui: setKnown(c, inst.rt, inst.immediate << 16); return;
    // Loads, LL and SC write rt.
    case Id::Ldl:
    case Id::Ldr:
    case Id::Lq:
    case Id::Lb:
    case Id::Lh:
    case Id::Lwl:
    case Id::Lw:
    case Id::Lbu:
    case Id::Lhu:
    case Id::Lwr:
    case Id::Lwu:
    case Id::Ll:
    case Id::Ld:
    case Id::Sc: setUnknown(c, inst.rt); return;
    default:
      // Writes not modelled above clear the whole record, not just one register. That loses
      // constants but leaves no outdated one.
      if (inst.writesGpr || inst.affectsControl) resetConstants(c);
      return;
  }
}

namespace {

void recordStore(GifKickPlan& plan, int k, std::size_t position, const Instruction& store, const RegisterConstants& c) {
  plan.storeIndex[k] = static_cast<int>(position);
  // A known value becomes a literal. Otherwise a temporary is named after the store's address and
  // k, such as gifDmaKickValue_1000f0_2, which keeps the names of one plan apart.
  if (store.rt <= 31 && c.known[store.rt]) {
    plan.name[k] = fmt::format("0x{:x}u", c.value[store.rt]);
    plan.declare[k] = false;
  } else {
    plan.name[k] = fmt::format("gifDmaKickValue_{:x}_{}", store.address, k);
    plan.valueExpr[k] = fmt::format("GPR_U32(ctx, {})", store.rt);
    plan.declare[k] = true;
  }
}

bool matchesStore(const Instruction& inst, const RegisterConstants& c, int k) {
  if (inst.id != Id::Sw) return false;
  const ConstAddress address = constAddressFor(inst, c);
  return address.known && address.address == kKickAddresses[k];
}

}  // namespace

GifKickPlan findGifKick(const std::vector<Instruction>& insts, std::size_t start, const RegisterConstants& constants,
                        const std::unordered_set<uint32_t>& labels) {
  GifKickPlan plan;
  RegisterConstants c = constants;
  // Counts the matched stores and is thereby the index of the next one expected.
  int m = 0;
  const std::size_t end = std::min(start + kKickWindow, insts.size());
  for (std::size_t i = start; i < end; ++i) {
    const Instruction& inst = insts[i];
    // A jump to a label between the stores would arrive without the earlier ones having run, so
    // they cannot be merged.
    if (i != start && m > 0 && labels.count(inst.address)) return {};
    if (isPlainLoadStore(inst.id)) {
      // No other plain load or store may come before or between the four, which also fixes their
      // order.
      if (!matchesStore(inst, c, m)) return {};
      recordStore(plan, m, i, inst, c);
      updateConstants(inst, c);
      if (m == 3) {
        plan.found = true;
        plan.kickIndex = static_cast<int>(i);
        return plan;
      }
      ++m;
      continue;
    }
    // The fourth store may sit in the delay slot of the return. The slot must directly follow the
    // jump, as 0x100204 follows 0x100200, and must not be a label.
    if (inst.id == Id::Jr && inst.rs == 31 && inst.hasDelaySlot) {
      if (m != 3 || i + 1 >= insts.size()) return {};
      const Instruction& slot = insts[i + 1];
      if (slot.address != inst.address + 4 || labels.count(slot.address) || !matchesStore(slot, c, 3)) return {};
      recordStore(plan, 3, i + 1, slot, c);
      plan.found = true;
      plan.branchIndex = static_cast<int>(i);
      plan.kickIndex = static_cast<int>(i + 1);
      plan.kickInDelaySlot = true;
      return plan;
    }
    if (inst.hasDelaySlot || inst.isBranch || inst.isJump || inst.affectsControl) return {};
    updateConstants(inst, c);
  }
  return {};
}

std::string gifKickDeclaration(const GifKickPlan& plan, int store, const std::string& indent) {
  // A literal needs no declaration; the empty text can be appended as it is.
  if (!plan.declare[store]) return {};
  return fmt::format("{}uint32_t {} = {};\n", indent, plan.name[store], plan.valueExpr[store]);
}

std::string gifKickCall(const GifKickPlan& plan) {
  return fmt::format("runtime->kickGifDmaChainFromMMIO(rdram, ctx, {}, {}, {}, {});", plan.name[0], plan.name[1],
                     plan.name[2], plan.name[3]);
}

std::string gifKickDelaySlotText(const Instruction& delaySlot, const GifKickPlan& plan, bool emitComments) {
  std::string text;
  if (emitComments) {
    const std::string disasm = commentText(CodeGenerator::disassembly(delaySlot));
    text += fmt::format("// 0x{:x}: 0x{:x}", delaySlot.address, delaySlot.raw);
    if (!disasm.empty()) text += "  " + disasm;
    text += " (Delay Slot)\n";
  }
  // Only the fourth value is declared here. Temporaries for the first three must already stand in
  // the text before this call.
  text += gifKickDeclaration(plan, 3, "");
  text += gifKickCall(plan);
  return text;
}
