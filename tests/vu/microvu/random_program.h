// Random whole micro programs for comparing the recompiler with the
// interpreter through the library's exports: the generator, the start state
// of a program, the runs on either engine and the comparison of their ends.
// The gate test and the fuzz target share it; the generator draws its
// choices from a word source, a seeded engine or the fuzzer's bytes.
//
// Known differences between the engines (numbered in
// known_differences_test.cpp, each shown by a test there or named there)
// are left out by construction, never by loosening the comparison:
//  - the MADD/MSUB families and OPMSUB: the interpreter fuses the
//    multiply-add, the recompiler rounds the product first (last-bit
//    differences, 9);
//  - OPMULA: the recompiler writes and flags the lanes of its mask, the
//    interpreter x, y and z, and keeps the w bits of the MAC flag from the
//    instruction before (2, 10);
//  - programs whose interpreted run sets an overflow or underflow flag: the
//    recompiler derives no overflow or underflow flags (43; such programs
//    are skipped after the interpreted run, and counted); operands are
//    finite, so the clamp modes treat them alike (42);
//  - integer results reused as floats: the loads write VF28-VF29, FTOI and
//    MFIR VF30-VF31, which no instruction reads (and no upper instruction
//    writes a load's register in the same pair: the interpreter then drops
//    the load with its address update, the recompiler keeps the update:
//    11);
//  - ILW/ILWR with other than one lane, LQD/SQD with VI0 as the base (3,
//    4), RNEXT into VF0, RXOR from an R not made by RINIT or RNEXT, XITOP,
//    and MFP on VU0 (5-8);
//  - XGKICK of a chain that cannot be measured (16 KB or more, or one that
//    never ends): the interpreter leaves VPU_STAT's XGKICK bit set, which
//    generated code never touches (12). Kicks (timed or untimed, VU1)
//    read only the chains the generator places, valid and ending, one of
//    them across the end of data memory, and a program that kicks stores
//    nothing;
//  - the flag-update option: by design the recompiler then leaves out the
//    status updates that no flag instruction reads, so the status the host
//    reads at the end lacks them (44). Programs run under the option use
//    only the upper forms that write no status flag (MAX, MINI, ITOF,
//    FTOI, ABS, CLIP, NOP);
//  - the divide unit and the EFU: their operands come from VF24-VF27, which
//    no instruction writes and which hold values where the engines agree
//    (no negative zero for SQRT and RSQRT, no zero dividend for RSQRT,
//    non-zero small integers for the sums, positive values for the roots,
//    non-zero values for ERCPR); ESIN, EEXP and the arctangents are left
//    out (series rounding, different arguments); VU0 gets no EFU (13-21);
//  - a VU0 program that divides starts with the sticky IS and DS status
//    bits set: the interpreter's divisions set only I or D, generated code
//    the sticky bits as well (22);
//  - a program with the divide unit or the EFU has no integer loads (their
//    results stall every reader in generated code, only branches in the
//    interpreter) and no kicks (the interpreter counts the cycles of a
//    flushed kick, generated code's pipeline model does not): Q and P
//    would show the timing (23, 24);
//  - on VU1, the current zero/sign bits of the status flag and the MAC flag
//    at the program's end: the end of a VU1 program keeps the instances that
//    later flag reads need, not the last values (45; VU0's flags, which the
//    host reads back, are compared whole);
//  - the flag instructions go only into programs without kicks and integer
//    loads (the timing those show in Q and P shows in the flag instances
//    read as well, 34);
//  - FSSET always sets the sticky zero and sign bits (and never the sticky
//    overflow and underflow bits, which would have the program skipped):
//    in the interpreter every later pipeline entry ORs the current zero and
//    sign bits into the sticky bits again, in generated code only the next
//    flag-setting upper instruction, so sticky bits that FSSET cleared
//    would differ (25);
//  - the status tests (FSAND, FSEQ, FSOR) leave the overflow and underflow
//    bits out (generated code derives none, and an FSSET may clear the
//    sticky bits by which such a program is found and skipped), and in a
//    program with the divide unit also I, D, IS and DS (FSEQ is then
//    FSAND), where FSSET sets IS and DS: the sticky divide bits differ
//    (above), and so does when I and D show after a stall (26);
//  - FCSET in a pair whose upper instruction is CLIP (FCAND instead): the
//    interpreter drops that FCSET, generated code writes it over the CLIP's
//    result (27);
//  - D bits are never enabled in FBRST: generated code takes no D-bit stop
//    (46).
//
// Branches and jumps (the known differences 28-31 of
// known_differences_test.cpp among them):
//  - every transfer backwards is a loop of 1-4 rounds on VI12 or the return
//    of a subroutine; forward targets never skip a loop's set-up, a JR's
//    VI10 or a kick's VI15, so every program ends; random instructions
//    never write VI10-VI14;
//  - BAL and JALR never link past the end of micro memory, and a JR whose
//    delay slot holds a BAL has no bits above micro memory in its register:
//    the interpreter links from unwrapped addresses (28);
//  - no T bit on a branch pair or in a branch's delay slot (29, 30);
//  - E bits: at the end, on a branch pair too (B, BAL or a conditional
//    branch to any pair of the program), with any pair in its delay slot,
//    a branch (B, BAL, conditional, JR, JALR) included, behind a branch on
//    the E-bit pair too; and on pairs that forward branches reach, the
//    destinations of branches with a branch in their delay slot among them
//    (whose own delay slot is then the inner branch's destination), which
//    may be a branch's delay slot or an E bit's on another path; those
//    destinations also get T and (VU0) M bits. Left out: an E bit on a
//    branch that sits at such a destination (generated code then ends the
//    program at once, where the pending branch leads, without running the
//    pair there as the E bit's delay slot), and on the pairs of the control
//    flow in general;
//  - the VI delay: a conditional branch whose operand the pair before wrote
//    sees the value from before that write, or from before the first of a
//    run of writes of the operand in consecutive pairs. The generator puts
//    runs of one to three writes right before branches, sometimes behind an
//    earlier write one or two pairs before the run, and a loop's set-up one
//    to four pairs before its step (a step right before the branch and the
//    set-up right before the step make the first round's branch see the
//    counter from before the set-up); on VU0 the writes sometimes carry an
//    M bit (the call returns inside the delay). Never in a program that
//    kicks (the delay lasts so many cycles, and a kick that meets one still
//    sending counts them differently), and these writes, every write of a
//    loop counter and the branch pair have upper instructions that read only
//    VF0 and VF24-VF27, so that they never stall: a stall ends the delay or cuts the run short, and the
//    engines count it differently where generated code takes it from the
//    pipeline state of another path that reaches the same block (35) or
//    where an integer load's reader before it waited in generated code
//    only (23); ILW and ILWR never write VI0 (31); a loop whose step is
//    right before its branch ends on a sign test, since whether the branch
//    sees the step depends on stalls; the delay from the pair at the
//    destination of a branch with a branch in its delay slot to a branch at
//    the inner destination is left to branch_program_test.cpp (that pair
//    is a random one here, which never writes a branch operand);
//  - D bits are never enabled (FBRST's D enable bits stay clear): generated
//    code takes no D-bit stop;
//  - VF stalls where their cycles show (36): a block whose entry state
//    asks for no exact flag instances is found by the first eight bytes of
//    the state it was compiled for and keeps that state's VF stalls, so a
//    stall that another path or a wait of another length would have moves
//    a pending Q or P, or the flag instance that a later flag instruction
//    reads, a cycle apart in the two engines (compiling a block compiles
//    every block it can lead to, along paths that never run as well). In a
//    program with a division, an EFU function or the flag instructions, the
//    first three pairs from every pair that a branch, jump, call, return or
//    loop leads to, and the three pairs after every divide-unit or EFU
//    instruction and wait, read no VF register that an instruction writes
//    (their upper instructions, MOVE, MR32, MTIR and the stores read VF0
//    and VF24-VF27 only): a VF result written before them is ready after
//    them on every path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "external/zorvu/shim/zorbridge.h"
#include "tests/vu/vu_test_encoder.h"

namespace vurandom {

using u32 = std::uint32_t;
using u16 = std::uint16_t;
using u8 = std::uint8_t;

constexpr u32 kNopLower = 0x8000033C;
constexpr u32 kNopUpper = 0x000002FF;
constexpr u32 kKickVi = 15;  // the VI register that XGKICK reads
// VI registers of the control flow, which no random instruction writes: the
// jump target of JR and JALR, the link of BAL and JALR, the loop counter
// and the two operands of the conditional branches.
constexpr u32 kJumpVi = 10, kLinkVi = 11, kLoopVi = 12, kCondVi = 13, kCondVi2 = 14;
// Operands of the divide unit and the EFU, which no instruction writes.
constexpr u32 kPositiveVf = 24, kIntegerVf = 25, kDividendVf = 26, kDivisorVf = 27;

struct Generator {
  Generator(std::function<u32()> choices, bool unit0) : word(std::move(choices)), vu0(unit0) {}

  std::function<u32()> word;  // the source of every choice
  // The source of the start state's bulk (data memory and register values);
  // when empty, `word` serves for it too.
  std::function<u32()> bulk;
  bool vu0;
  // Quadword addresses of the GS packet chains placed in data memory; a
  // program that kicks stores nothing, so the chains stay as placed.
  std::vector<u32> chains;
  bool statusFree = false;  // only upper forms that write no status flag
  // The flag instructions (FS*, FM*, FC*), in some of the programs without
  // kicks (flagUnits: the program may use them).
  bool flagOps = true;
  // Denser programs for long local runs: longer, with more branches, loops,
  // calls and VI-delay writes, more programs with the divide unit, the EFU
  // and the flag instructions, more of those instructions and of the upper
  // forms that read Q. The shapes stay those of the ordinary programs.
  bool dense = false;
  bool flagUnits = false;
  bool divideUnits = false;   // the program may use the divide unit and the EFU
  bool divides = false;       // the last program has a DIV, SQRT or RSQRT
  bool pends = false;         // the last program has a division or an EFU function
  bool quietSources = false;  // upper sources only VF0 and VF24-VF27 (never a stall)
  // The settings of the current stretch of cases (see makeCase).
  zorb_vu_config settings{};
  bool legacySse = false;
  u32 stretch = 0;
  // The pair index in micro memory at which the program is placed (programs
  // wrap at its end); JR and JALR targets are absolute.
  u32 origin = 0;
  // The pairs of the last program whose lower instruction belongs to its
  // control flow or to a kick: rewrites between runs leave them alone.
  std::vector<bool> fixed;

  u32 pick(u32 n) { return word() % n; }
  bool chance(u32 percent) { return pick(100) < percent; }

  u32 value();  // a float of magnitude 2^-4 .. 2^4, sometimes 0 or 1
  u32 upper();
  u32 accForm(u32 row, u32 group);
  u32 lower();
  u32 memory(u32 is, u32 it);
  u32 divide();
  u32 flag(u32 is, u32 it);
  void keepClipFromFcset(std::vector<enc::Pair>& pairs);
  // Writes a chain of one to three IMAGE tags at quadword q of VU1 data
  // memory (wrapping at its end); returns the quadword after it.
  u32 putChain(std::vector<u8>& data, u32 q);
  void placeChains(std::vector<u8>& data);
  void addKick(std::vector<enc::Pair>& pairs, u32 at);
  // A random pair: upper and lower instruction, sometimes an I-bit
  // immediate, T and (VU0) M bits when `stops`.
  enc::Pair plain(bool stops);
  // The main line with its branches, jumps, calls and loops, the E bit on
  // its last pair, its delay slot, then the subroutines that calls reach.
  std::vector<enc::Pair> program();
};

struct Start {
  std::vector<u8> data;  // the unit's data memory
  u32 vf[32][4];
  u16 vi[16];
  u32 acc[4];
  u32 i, q, p, clip;
  u16 status;  // VU0: the status flag given to the call
  u32 fbrst;
};

struct End {
  std::vector<u8> data;
  std::vector<u8> gs;  // the GS packet bytes, in delivery order
  u32 vf[32][4];
  u32 vi[16];
  u32 acc[4];
  u32 status, mac, clip, i, q, p, tpc, stat;
  bool operator==(const End&) const = default;
};

// How the recompiled runs of a case are made, besides the configuration.
struct Campaign {
  bool legacySse = false;      // VEX off (only legacy SSE) while compiling
  bool memo = true;            // the VU1 state memo
  bool cacheRestarts = false;  // the cache limit just past the program area
  // A program run first at the same address and then overwritten by the
  // case's own (micro memory rewritten between runs); empty for none.
  std::vector<enc::Pair> earlier;
};

struct Case {
  int unit = 1;
  Start start;
  std::vector<enc::Pair> pairs;
  u32 address = 0;  // byte address of the first pair
  zorb_vu_config config{};
  Campaign campaign;
  u32 sliceSeed = 0;
  // The first three pairs from every pair that paths join at, and after
  // every wait, read no VF register that an instruction writes.
  bool quietJoins = false;
};

// A whole case from the generator: start state, program and options.
// `campaign` also draws the options of the campaign (else they stay off).
Case makeCase(Generator& gen, int unit, bool campaign);

enum class Outcome { kEqual, kSkipped, kMismatch };

// The cycles of a case's runs. The interpreter's count includes the cycles
// it waited for its pipeline at the program's end or stop (`endWait`);
// generated code counts no such wait (known difference 37), so the
// recompiled count is the interpreted one less that wait. That is checked
// exactly (`exact`) where the program can show no other difference in
// cycles: no integer load (23), no kick (24, 39), no T stop taken (38), and
// every pair that paths join at starts without VF stalls (`quietJoins`: a
// block keeps the stalls of the path that compiled it first, 36). Run in
// budget slices, generated code never counts more than run at once: a block
// that overruns a slice's budget is counted up to the budget (40).
struct Cycles {
  unsigned long long interpreted = 0, endWait = 0, recompiled = 0, sliced = 0;
  bool exact = false;
  bool agree() const { return sliced <= recompiled && (!exact || recompiled + endWait == interpreted); }
};

struct Comparison {
  Outcome outcome = Outcome::kEqual;
  std::string report;  // what differs, with the program, for a mismatch
  Cycles cycles;
};

// Runs the case interpreted, recompiled and (VU1) recompiled in budget
// slices through zorb_vu_continue, and compares the ends and the cycles.
Comparison compareCase(const Case& c);

// Whether this processor can run VEX-encoded code.
bool hostHasAvx();

// Back to a plain interpreter configuration (after a campaign).
void resetEngines();

// GS packets as the host receives them (the gate's callback).
extern std::vector<u8> gsStream;
void captureGs(void* user, const u8* data, u32 size, u32 qwordAddress);

// One run through the exports from `s`, starting at byte address `start`,
// and the end state it leaves. `load` writes the program into the unit's
// micro memory (`bytes` long); programAt places `pairs` from `start`,
// wrapping at the end of micro memory, with an E-bit pair after them. VU0
// runs through zorb_vu0_call with one long budget (its TPC is a byte
// address); VU1 through zorb_vu_execute and, when `slice` is not 0, in
// budgets of 1..slice cycles continued through zorb_vu_continue (the same
// budgets for every run with the same `sliceSeed`). `cycles` gets the
// cycles the run took, and `endWait` (when given) those of them that the
// interpreter spent waiting for its pipeline at the program's end or stop
// (0 on the recompiler, which counts no such wait).
using MicroLoader = std::function<void(u8* micro, u32 bytes)>;
MicroLoader programAt(const std::vector<enc::Pair>& pairs, u32 start);
End runVu0(const Start& s, const MicroLoader& load, u32 start, u32* cycles, u32* endWait = nullptr);
End runVu0(const Start& s, const std::vector<enc::Pair>& pairs, u32 address, u32* cycles, u32* endWait = nullptr);
End runVu1(const Start& s, const MicroLoader& load, u32 start, u32 slice, u32 sliceSeed, u32* cycles,
           u32* endWait = nullptr);
End runVu1(const Start& s, const std::vector<enc::Pair>& pairs, u32 address, u32 slice, u32 sliceSeed, u32* cycles,
           u32* endWait = nullptr);
void initEngines(const zorb_vu_config& config);
std::string listing(const std::vector<enc::Pair>& pairs);

// Sets the encoding the recompilers write (VEX when `avx` and the processor
// has it, legacy SSE otherwise); when it changes, both units are set up
// again, so that their routines and programs all use it.
void useEncoding(bool avx);

// Sees every run of the runners above: beforeRun once the engines are set
// up, afterRun with the end state and the cycles. Null (the default) for
// none; the identical-code record is the one observer.
struct RunObserver {
  virtual ~RunObserver() = default;
  virtual void beforeRun(int unit) = 0;
  virtual void afterRun(int unit, const End& end, u32 cycles) = 0;
};
void setRunObserver(RunObserver* observer);

}  // namespace vurandom
