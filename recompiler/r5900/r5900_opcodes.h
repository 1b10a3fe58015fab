#pragma once

#include <cstdint>
#include <string_view>

// The R5900 instruction set as data: one row per instruction, matched by
// (word & mask) == match. No two rows match the same word (checked at
// compile time), so the table order only matters for readability.
//
// Word layout:
//   [31..26 op][25..21 rs][20..16 rt][15..11 rd][10..6 sa][5..0 fn]
//   [31..26 op][25..21 rs][20..16 rt][15..0 imm]
//   [31..26 op][25..0 target]
// COP2 VU macro operations (rs 16..31, bit 25 set):
//   [31..26 18][25 1][24..21 dest][20..16 ft][15..11 fs][10..6 fd][5..0 fn]
namespace r5900 {

// How the operands of an instruction are written in its disassembly.
enum class Format : uint8_t {
    None,        // eret
    RdRsRt,      // addu rd,rs,rt
    RdRtRs,      // sllv rd,rt,rs
    RdRtSa,      // sll rd,rt,sa
    RdRs,        // plzcw rd,rs
    RdRt,        // pexcw rd,rt
    RsRt,        // pdivbw rs,rt
    ZeroRsRt,    // div zero,rs,rt
    MulRdRsRt,   // mult [rd,]rs,rt: rd is left out when it is $zero
    Rd,          // mfhi rd
    Rs,          // mthi rs
    Jr,          // jr rs
    Jalr,        // jalr [rd,]rs: rd is left out when it is $ra
    Syscall,     // syscall [code]
    Break,       // break [code1[,code2]]
    TrapRsRt,    // teq rs,rt[,code]
    Sync,        // sync
    RtRsSImm,    // addiu rt,rs,simm
    RtRsUImm,    // ori rt,rs,0xuimm
    RtUImm,      // lui rt,0xuimm
    RsSImm,      // teqi rs,simm
    RsImm,       // mtsab rs,imm
    Mem,         // lw rt,simm(rs)
    MemOp,       // cache 0xop,simm(rs)
    MemFt,       // lwc1 $ft,simm(rs)
    MemVf,       // lqc2 $vft,simm(rs)
    Branch2,     // beq rs,rt,target
    Branch1,     // bgez rs,target
    Branch0,     // bc1t target
    Jump,        // jal target
    Cop0Move,    // mfc0 rt,c0reg
    Cop0CtlMove, // cfc0 rt,$rd
    Cop0Debug,   // mfbpc rt
    Cop0Perf,    // mfpc rt,reg
    Cop1Move,    // mfc1 rt,$fs
    Cop1CtlMove, // cfc1 rt,c1reg
    Cop2Move,    // qmfc2 rt,$vfd
    Cop2CtlMove, // cfc2 rt,$vid
    FdFsFt,      // add.s $fd,$fs,$ft
    FdFs,        // abs.s $fd,$fs
    FdFt,        // sqrt.s $fd,$ft
    FsFt,        // c.eq.s $fs,$ft
    VuFdFsFt,    // vadd.dest $vfd,$vfs,$vft
    VuFdFsFtBc,  // vaddx.dest $vfd,$vfs,$vftx
    VuFdFsQ,     // vaddq.dest $vfd,$vfs,$Q
    VuFdFsI,     // vaddi.dest $vfd,$vfs,$I
    VuAccFsFt,   // vadda.dest $ACC,$vfs,$vft
    VuAccFsFtBc, // vaddax.dest $ACC,$vfs,$vftx
    VuAccFsQ,    // vaddaq.dest $ACC,$vfs,$Q
    VuAccFsI,    // vaddai.dest $ACC,$vfs,$I
    VuFtFs,      // vmove.dest $vft,$vfs
    VuClip,      // vclipw.dest $vfs,$vftw
    VuDiv,       // vdiv $Q,$vfs<fsf>,$vft<ftf>
    VuSqrt,      // vsqrt $Q,$vft<ftf>
    VuMtir,      // vmtir $vit,$vfs<fsf>
    VuRFs,       // vrinit $R,$vfs<fsf>
    VuFtR,       // vrget.dest $vft,$R
    VuLqi,       // vlqi.dest $vft,($vis++)
    VuSqi,       // vsqi.dest $vfs,($vit++)
    VuLqd,       // vlqd.dest $vft,(--$vis)
    VuSqd,       // vsqd.dest $vfs,(--$vit)
    VuMfir,      // vmfir.dest $vft,$vis
    VuIlwr,      // vilwr.dest $vit,($vis)
    VuIdIsIt,    // viadd $vid,$vis,$vit
    VuItIsImm5,  // viaddi $vit,$vis,imm5
    VuCallms,    // vcallms imm15*8
    VuCallmsr,   // vcallmsr $vis
};

// Descriptor properties. GPR writes name the field that holds the written
// general-purpose register; writes to FPU, VU or control registers are not
// GPR writes.
enum Flag : uint16_t {
    kBranch = 1 << 0,
    kJump = 1 << 1,
    kTrap = 1 << 2,
    kWritesRs = 1 << 3,
    kWritesRt = 1 << 4,
    kWritesRd = 1 << 5,
    kWritesHi = 1 << 6,
    kWritesLo = 1 << 7,
    kLinks = 1 << 8,  // writes the return-address register $ra
    kLikely = 1 << 9, // branch likely: the delay slot runs only when taken
};

struct Opcode {
    std::string_view mnemonic;
    uint32_t mask;
    uint32_t match;
    Format format;
    uint16_t flags;

    bool has(Flag f) const { return (flags & f) != 0; }
    bool hasDelaySlot() const { return (flags & (kBranch | kJump)) != 0; }
};

// The row that describes `word`, or nullptr when the word is not a valid
// R5900 instruction. Stateless and thread-safe.
const Opcode* lookup(uint32_t word);

// Every row, for tests and tools.
struct OpcodeTable {
    const Opcode* rows;
    size_t size;
};
OpcodeTable allOpcodes();

}  // namespace r5900
