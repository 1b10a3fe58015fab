#pragma once

#include <cstddef>
#include <cstdint>

namespace r5900 {

// One name per instruction of the opcode table (r5900_table.h): what the
// decoder records for a word and what the code generator switches on.
// Encodings that differ only in a field the instructions share a name
// (MFC0 for every COP0 register range, VILWR for each of its four fields).
// clang-format off
enum class Id : uint16_t {
    Invalid,  // no row names the word
    // SPECIAL (op 0), by fn.
    Sll, Srl, Sra, Sllv, Srlv, Srav, Jr, Jalr, Movz, Movn, Syscall, Break, Sync, SyncP, Mfhi, Mthi, Mflo, Mtlo,
    Dsllv, Dsrlv, Dsrav, Mult, Multu, Div, Divu, Add, Addu, Sub, Subu, And, Or, Xor, Nor, Mfsa, Mtsa, Slt, Sltu,
    Dadd, Daddu, Dsub, Dsubu, Tge, Tgeu, Tlt, Tltu, Teq, Tne, Dsll, Dsrl, Dsra, Dsll32, Dsrl32, Dsra32,
    // REGIMM (op 1), by rt.
    Bltz, Bgez, Bltzl, Bgezl, Tgei, Tgeiu, Tlti, Tltiu, Teqi, Tnei, Bltzal, Bgezal, Bltzall, Bgezall, Mtsab,
    Mtsah,
    // Primary opcodes.
    J, Jal, Beq, Bne, Blez, Bgtz, Addi, Addiu, Slti, Sltiu, Andi, Ori, Xori, Lui, Beql, Bnel, Blezl, Bgtzl,
    Daddi, Daddiu, Ldl, Ldr, Lq, Sq, Lb, Lh, Lwl, Lw, Lbu, Lhu, Lwr, Lwu, Sb, Sh, Swl, Sw, Sdl, Sdr, Swr, Cache,
    Lwc1, Pref, Lqc2, Ld, Swc1, Sqc2, Sd,
    // COP0 (op 16): moves, the debug and performance registers, branches, operations.
    Mfc0, Mtc0, Mfbpc, Mfiab, Mfiabm, Mfdab, Mfdabm, Mfdvb, Mfdvbm, Mtbpc, Mtiab, Mtiabm, Mtdab, Mtdabm, Mtdvb,
    Mtdvbm, Mfps, Mfpc, Mtps, Mtpc, Cfc0, Ctc0, Bc0f, Bc0t, Bc0fl, Bc0tl, Tlbr, Tlbwi, Tlbwr, Tlbp, Eret, Ei,
    Di,
    // COP1 (op 17): moves, branches and the single-precision set.
    Mfc1, Cfc1, Mtc1, Ctc1, Bc1f, Bc1t, Bc1fl, Bc1tl, AddS, SubS, MulS, DivS, SqrtS, AbsS, MovS, NegS, RsqrtS,
    AddaS, SubaS, MulaS, MaddS, MsubS, MaddaS, MsubaS, CvtWS, MaxS, MinS, CFS, CEqS, CLtS, CLeS, CvtSW,
    // COP2 (op 18): moves (bit 0 asks for a VU0 interlock) and branches.
    Qmfc2, Qmfc2I, Cfc2, Cfc2I, Qmtc2, Qmtc2I, Ctc2, Ctc2I, Bc2f, Bc2t, Bc2fl, Bc2tl,
    // VU0 macro operations, first table (fn 0..59).
    Vaddx, Vaddy, Vaddz, Vaddw, Vsubx, Vsuby, Vsubz, Vsubw, Vmaddx, Vmaddy, Vmaddz, Vmaddw, Vmsubx, Vmsuby,
    Vmsubz, Vmsubw, Vmaxx, Vmaxy, Vmaxz, Vmaxw, Vminix, Vminiy, Vminiz, Vminiw, Vmulx, Vmuly, Vmulz, Vmulw,
    Vmulq, Vmaxi, Vmuli, Vminii, Vaddq, Vmaddq, Vaddi, Vmaddi, Vsubq, Vmsubq, Vsubi, Vmsubi, Vadd, Vmadd, Vmul,
    Vmax, Vsub, Vmsub, Vopmsub, Vmini, Viadd, Visub, Viaddi, Viand, Vior, Vcallms, Vcallmsr,
    // VU0 macro operations, second table (fn 60..63, by sa * 4 + (fn & 3)).
    Vaddax, Vadday, Vaddaz, Vaddaw, Vsubax, Vsubay, Vsubaz, Vsubaw, Vmaddax, Vmadday, Vmaddaz, Vmaddaw, Vmsubax,
    Vmsubay, Vmsubaz, Vmsubaw, Vitof0, Vitof4, Vitof12, Vitof15, Vftoi0, Vftoi4, Vftoi12, Vftoi15, Vmulax,
    Vmulay, Vmulaz, Vmulaw, Vmulaq, Vabs, Vmulai, Vclipw, Vaddaq, Vmaddaq, Vaddai, Vmaddai, Vsubaq, Vmsubaq,
    Vsubai, Vmsubai, Vadda, Vmadda, Vmula, Vsuba, Vmsuba, Vopmula, Vnop, Vmove, Vmr32, Vlqi, Vsqi, Vlqd, Vsqd,
    Vdiv, Vsqrt, Vrsqrt, Vwaitq, Vmtir, Vmfir, Vilwr, Viswr, Vrnext, Vrget, Vrinit, Vrxor,
    // MMI (op 28), by fn; PMFHL and PMTHL by sa.
    Madd, Maddu, Plzcw, Mfhi1, Mthi1, Mflo1, Mtlo1, Mult1, Multu1, Div1, Divu1, Madd1, Maddu1, PmfhlLw, PmfhlUw,
    PmfhlSlw, PmfhlLh, PmfhlSh, PmthlLw, Psllh, Psrlh, Psrah, Psllw, Psrlw, Psraw,
    // MMI0 (fn 8).
    Paddw, Psubw, Pcgtw, Pmaxw, Paddh, Psubh, Pcgth, Pmaxh, Paddb, Psubb, Pcgtb, Paddsw, Psubsw, Pextlw, Ppacw,
    Paddsh, Psubsh, Pextlh, Ppach, Paddsb, Psubsb, Pextlb, Ppacb, Pext5, Ppac5,
    // MMI1 (fn 40).
    Pabsw, Pceqw, Pminw, Padsbh, Pabsh, Pceqh, Pminh, Pceqb, Padduw, Psubuw, Pextuw, Padduh, Psubuh, Pextuh,
    Paddub, Psubub, Pextub, Qfsrv,
    // MMI2 (fn 9).
    Pmaddw, Psllvw, Psrlvw, Pmsubw, Pmfhi, Pmflo, Pinth, Pmultw, Pdivw, Pcpyld, Pmaddh, Phmadh, Pand, Pxor,
    Pmsubh, Phmsbh, Pexeh, Prevh, Pmulth, Pdivbw, Pexew, Prot3w,
    // MMI3 (fn 41).
    Pmadduw, Psravw, Pmthi, Pmtlo, Pinteh, Pmultuw, Pdivuw, Pcpyud, Por, Pnor, Pexch, Pcpyh, Pexcw,
    // Encodings of other MIPS processors (see kNotR5900).
    Ll, Lld, Sc, Scd, RoundWS, TruncWS, CeilWS, FloorWS,
    CUnS, CUeqS, CUltS, CUleS, CSfS, CNgleS, CSeqS, CNglS, CLtSignallingS, CNgeS, CLeSignallingS, CNgtS,
    Msub, Msubu,
    Count  // not an instruction: the number of names
};
// clang-format on

inline constexpr std::size_t kIdCount = static_cast<std::size_t>(Id::Count);

// The loads and stores of one datum at base + offset, whose address a known
// base register makes constant (the unaligned and linked forms, CACHE and
// PREF are not among them).
constexpr bool isPlainLoadStore(Id id) {
  switch (id) {
    case Id::Lq:
    case Id::Sq:
    case Id::Lb:
    case Id::Lh:
    case Id::Lw:
    case Id::Lbu:
    case Id::Lhu:
    case Id::Lwu:
    case Id::Sb:
    case Id::Sh:
    case Id::Sw:
    case Id::Lwc1:
    case Id::Lqc2:
    case Id::Ld:
    case Id::Swc1:
    case Id::Sqc2:
    case Id::Sd: return true;
    default: return false;
  }
}

}  // namespace r5900
