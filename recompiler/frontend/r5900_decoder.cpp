#include "frontend/r5900_decoder.h"

#include <fmt/format.h>

#include <cstdio>

#include "r5900/r5900_disasm.h"
#include "r5900/r5900_opcodes.h"

namespace {

constexpr uint32_t kOpSpecial = 0;
constexpr uint32_t kOpCop2 = 18;
constexpr uint32_t kOpMmi = 28;

// COP2 operations from rs 16 on are VU0 macro operations; the second
// operation table (fn 60..63) is indexed by sa*4 + (fn & 3).
void applyCop2Rules(Instruction& in) {
    switch (in.rs) {
    case 1:  // QMFC2
    case 2:  // CFC2
        if (in.rt != 0) in.writesGpr = true;
        return;
    case 6:  // CTC2
        in.affectsControl = true;
        return;
    case 8:  // BC2F, BC2T, BC2FL, BC2TL
        in.isBranch = true;
        in.hasDelaySlot = true;
        in.affectsControl = true;
        return;
    default:
        break;
    }
    if (in.rs < 16) return;
    in.vectorField = static_cast<uint8_t>((in.raw >> 21) & 0xF);
    const uint32_t index = in.function < 60 ? in.function : ((in.sa * 4 + (in.function & 3)) & 127);
    // In the second table: 56 VDIV, 57 VSQRT, 58 VRSQRT, 60 VMTIR, 66 VRINIT, 67 VRXOR.
    if (index == 56 || index == 58 || index == 60 || index == 66 || index == 67) {
        in.fsf = static_cast<uint8_t>((in.raw >> 21) & 3);
    }
    if (index == 56 || index == 57 || index == 58) in.ftf = static_cast<uint8_t>((in.raw >> 23) & 3);
    // VABS, VNOP, VMOVE, VMR32 and VRGET touch nothing but vector registers.
    const bool pureMove = in.function >= 60 && (index == 29 || index == 47 || index == 48 || index == 49 || index == 65);
    in.affectsControl = !pureMove;
}

void applySpecialRules(Instruction& in) {
    if (in.rd != 0) in.writesGpr = true;
    switch (in.function) {
    case 8:  // JR
        in.isJump = true;
        in.hasDelaySlot = true;
        in.writesGpr = false;
        in.affectsControl = true;
        break;
    case 9:  // JALR
        in.isJump = true;
        in.hasDelaySlot = true;
        in.writesGpr = in.rd != 0;
        in.affectsControl = true;
        break;
    case 24: case 25:  // MULT, MULTU also write rd
        in.writesGpr = in.rd != 0;
        in.affectsControl = true;
        break;
    case 12: case 13: case 15: case 17: case 19: case 26: case 27: case 41:
    case 48: case 49: case 50: case 51: case 52: case 54:
        // SYSCALL, BREAK, SYNC, MTHI, MTLO, DIV, DIVU, MTSA, register traps
        in.writesGpr = false;
        in.affectsControl = true;
        break;
    case 1: case 5: case 14: case 21: case 28: case 29: case 30: case 31:
    case 53: case 55: case 57: case 61:
        break;
    default:
        if (in.rd == 0) in.writesGpr = false;
        break;
    }
}

void applyMmiRules(Instruction& in) {
    in.writesGpr = in.rd != 0;
    switch (in.function) {
    case 0: case 1: case 2: case 3: case 24: case 25: case 32: case 33:
        // MADD, MADDU, MULT1, MULTU1, MADD1, MADDU1: HI/LO and rd
        in.affectsControl = true;
        break;
    case 4: case 52: case 54: case 55: case 60: case 62: case 63:  // PLZCW, shifts
    case 8: case 40:                                              // MMI0, MMI1
    case 48:                                                      // PMFHL
        break;
    case 9:  // MMI2: the multiply, divide and multiply-add forms use HI/LO
        switch (in.sa) {
        case 0: case 4: case 12: case 13: case 16: case 17: case 20: case 21: case 28: case 29:
            in.affectsControl = true;
            break;
        default:
            break;
        }
        break;
    case 41:  // MMI3
        if (in.sa == 0 || in.sa == 12 || in.sa == 13) in.affectsControl = true;
        if (in.sa == 8 || in.sa == 9) {  // PMTHI, PMTLO
            in.writesGpr = false;
            in.affectsControl = true;
        }
        break;
    case 16: case 18:  // MFHI1, MFLO1
        in.affectsControl = false;
        break;
    case 17: case 19: case 26: case 27: case 49:  // MTHI1, MTLO1, DIV1, DIVU1, PMTHL
        in.writesGpr = false;
        in.affectsControl = true;
        break;
    default: {
        const std::string line = fmt::format("Unknown MMI function: {:x}\n", in.function);
        std::fputs(line.c_str(), stderr);
        break;
    }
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

    // A word that is no R5900 instruction keeps every descriptor flag false.
    if (const r5900::Opcode* op = r5900::lookup(word)) {
        in.isBranch = op->has(r5900::kBranch);
        in.isJump = op->has(r5900::kJump);
        in.hasDelaySlot = op->hasDelaySlot();
        in.writesGpr = op->has(r5900::kLinks) || (op->has(r5900::kWritesRs) && in.rs != 0) ||
                       (op->has(r5900::kWritesRt) && in.rt != 0) || (op->has(r5900::kWritesRd) && in.rd != 0);
        in.affectsControl = in.isBranch || in.isJump || op->has(r5900::kTrap) || op->has(r5900::kWritesHi) ||
                            op->has(r5900::kWritesLo);
        if (op->mnemonic == "eret") {
            in.hasDelaySlot = false;
            in.affectsControl = true;
        }
    }
    in.isMMI = in.opcode == kOpMmi;

    // LL, LLD, SC, SCD.
    if (in.opcode == 48 || in.opcode == 52 || in.opcode == 56 || in.opcode == 60) {
        in.affectsControl = true;
        if (in.rt != 0) in.writesGpr = true;
    }
    if (in.opcode == kOpCop2) applyCop2Rules(in);
    if (in.opcode == kOpSpecial) applySpecialRules(in);
    if (in.opcode == kOpMmi) applyMmiRules(in);

    if (keepText) in.text = r5900::disassemble(word, address);
    return in;
}

std::string R5900Decoder::getDisassembly(const Instruction& instruction) const {
    return disassemblyText(instruction);
}
