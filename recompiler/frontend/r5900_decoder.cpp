#include "frontend/r5900_decoder.h"

#include <fmt/format.h>

#include <cstdio>

#include "r5900/r5900_disasm.h"
#include "r5900/r5900_opcodes.h"

namespace {

using r5900::Id;

// The COP2 rules. Moves to a GPR write it, CTC2 reaches VU0's control, the
// BC2 branches (whatever their condition field) branch. The VU0 macro
// operations (bit 25 set) carry a destination mask; a few name source and
// target fields by operation index, which the rule takes from the function
// field in the first table and from sa and fn in the second, without
// telling the tables apart.
void applyCop2Rules(Instruction& in) {
  switch (in.id) {
    case Id::Qmfc2:
    case Id::Qmfc2I:
    case Id::Cfc2:
    case Id::Cfc2I:
      if (in.rt != 0) in.writesGpr = true;
      return;
    case Id::Ctc2:
    case Id::Ctc2I: in.affectsControl = true; return;
    case Id::Bc2f:
    case Id::Bc2t:
    case Id::Bc2fl:
    case Id::Bc2tl:
      in.isBranch = true;
      in.hasDelaySlot = true;
      in.affectsControl = true;
      return;
    default: break;
  }
  if (in.rs < r5900::kCopOperation) return;
  in.vectorField = static_cast<uint8_t>((in.raw >> 21) & 0xF);
  const uint32_t index = in.function < 60 ? in.function : ((in.sa * 4 + (in.function & 3)) & 127);
  using r5900::secondTableIndex;
  if (index == secondTableIndex(Id::Vdiv) || index == secondTableIndex(Id::Vrsqrt) ||
      index == secondTableIndex(Id::Vmtir) || index == secondTableIndex(Id::Vrinit) ||
      index == secondTableIndex(Id::Vrxor)) {
    in.fsf = static_cast<uint8_t>((in.raw >> 21) & 3);
  }
  if (index == secondTableIndex(Id::Vdiv) || index == secondTableIndex(Id::Vsqrt) ||
      index == secondTableIndex(Id::Vrsqrt)) {
    in.ftf = static_cast<uint8_t>((in.raw >> 23) & 3);
  }
  // These touch nothing but vector registers.
  const bool pureMove =
      in.id == Id::Vabs || in.id == Id::Vnop || in.id == Id::Vmove || in.id == Id::Vmr32 || in.id == Id::Vrget;
  in.affectsControl = !pureMove;
}

void applySpecialRules(Instruction& in) {
  if (in.rd != 0) in.writesGpr = true;
  switch (in.id) {
    case Id::Jr:
      in.isJump = true;
      in.hasDelaySlot = true;
      in.writesGpr = false;
      in.affectsControl = true;
      break;
    case Id::Jalr:
      in.isJump = true;
      in.hasDelaySlot = true;
      in.writesGpr = in.rd != 0;
      in.affectsControl = true;
      break;
    case Id::Mult:
    case Id::Multu:  // also write rd
      in.writesGpr = in.rd != 0;
      in.affectsControl = true;
      break;
    case Id::Syscall:
    case Id::Break:
    case Id::Sync:
    case Id::SyncP:
    case Id::Mthi:
    case Id::Mtlo:
    case Id::Div:
    case Id::Divu:
    case Id::Mtsa:
    case Id::Tge:
    case Id::Tgeu:
    case Id::Tlt:
    case Id::Tltu:
    case Id::Teq:
    case Id::Tne:
      in.writesGpr = false;
      in.affectsControl = true;
      break;
    case Id::Invalid:  // a function field no instruction has: left as it is
      break;
    default:
      if (in.rd == 0) in.writesGpr = false;
      break;
  }
}

void applyMmiRules(Instruction& in) {
  in.writesGpr = in.rd != 0;
  switch (in.id) {
    case Id::Madd:
    case Id::Maddu:
    case Id::Msub:
    case Id::Msubu:
    case Id::Mult1:
    case Id::Multu1:
    case Id::Madd1:
    case Id::Maddu1:
      // HI/LO and rd
      in.affectsControl = true;
      break;
    // The multiply, divide and multiply-add forms of MMI2 and MMI3 use HI/LO.
    case Id::Pmaddw:
    case Id::Pmsubw:
    case Id::Pmultw:
    case Id::Pdivw:
    case Id::Pmaddh:
    case Id::Phmadh:
    case Id::Pmsubh:
    case Id::Phmsbh:
    case Id::Pmulth:
    case Id::Pdivbw:
    case Id::Pmadduw:
    case Id::Pmultuw:
    case Id::Pdivuw: in.affectsControl = true; break;
    case Id::Mfhi1:
    case Id::Mflo1: in.affectsControl = false; break;
    case Id::Mthi1:
    case Id::Mtlo1:
    case Id::Div1:
    case Id::Divu1:
    case Id::Pmthi:
    case Id::Pmtlo:
    case Id::PmthlLw:
      in.writesGpr = false;
      in.affectsControl = true;
      break;
    case Id::Invalid:
      // An empty slot of a group is left as it is (PMTHL's still moves to
      // HI/LO); any other function is unknown.
      switch (in.function) {
        case r5900::kPmthl:
          in.writesGpr = false;
          in.affectsControl = true;
          break;
        case r5900::kMmi0:
        case r5900::kMmi1:
        case r5900::kMmi2:
        case r5900::kMmi3:
        case r5900::kPmfhl: break;
        default: {
          const std::string line = fmt::format("Unknown MMI function: {:x}\n", in.function);
          std::fputs(line.c_str(), stderr);
          break;
        }
      }
      break;
    default:  // PLZCW, the shifts, the other group members
      break;
  }
}

}  // namespace

Instruction R5900Decoder::decodeInstruction(uint32_t address, uint32_t word, bool keepText) const {
  Instruction in;
  in.address = address;
  in.opcode = word >> 26;
  in.rs = (word >> 21) & 31;
  in.rt = (word >> 16) & 31;
  in.rd = (word >> 11) & 31;
  in.sa = (word >> 6) & 31;
  in.function = word & 63;
  in.immediate = word & 0xFFFF;
  in.simmediate = static_cast<int16_t>(word & 0xFFFF);
  in.target = word & 0x03FFFFFF;
  in.raw = word;

  const r5900::Identity identity = r5900::identify(word);
  in.id = identity.id;
  // A word that is no R5900 instruction keeps every descriptor flag false.
  if (const r5900::Opcode* op = identity.row) {
    in.isBranch = op->has(r5900::kBranch);
    in.isJump = op->has(r5900::kJump);
    in.hasDelaySlot = op->hasDelaySlot();
    in.writesGpr = op->has(r5900::kLinks) || (op->has(r5900::kWritesRs) && in.rs != 0) ||
                   (op->has(r5900::kWritesRt) && in.rt != 0) || (op->has(r5900::kWritesRd) && in.rd != 0);
    in.affectsControl =
        in.isBranch || in.isJump || op->has(r5900::kTrap) || op->has(r5900::kWritesHi) || op->has(r5900::kWritesLo);
    if (op->id == Id::Eret) {
      in.hasDelaySlot = false;
      in.affectsControl = true;
    }
  }
  in.isMMI = in.opcode == r5900::kMmi;

  switch (in.id) {
    case Id::Ll:
    case Id::Lld:
    case Id::Sc:
    case Id::Scd:
      in.affectsControl = true;
      if (in.rt != 0) in.writesGpr = true;
      break;
    default: break;
  }
  if (in.opcode == r5900::kCop2) applyCop2Rules(in);
  if (in.opcode == r5900::kSpecial) applySpecialRules(in);
  if (in.opcode == r5900::kMmi) applyMmiRules(in);

  if (keepText) in.text = r5900::disassemble(word, address);
  return in;
}

std::string R5900Decoder::getDisassembly(const Instruction& instruction) const { return disassemblyText(instruction); }
