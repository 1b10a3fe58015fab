// A VU instruction encoder for tests, written from the instruction formats:
//
// upper word:
//   [31 I][30 E][29 M][28 D][27 T][26..25 0][24..21 dest xyzw][20..16 ft]
//   [15..11 fs][10..6 fd][5..0 op]; op 60-63 take a second opcode from
//   bits 6-10 (the low two bits of op are part of it).
// lower word:
//   [31..25 op7][24..21 dest][20..16 ft/it][15..11 fs/is][10..6 fd/id]
//   [5..0 funct]; op7 0x40 takes funct as the opcode, and funct 60-63 a
//   further one from bits 6-10.
#pragma once

#include <cstdint>
#include <vector>

namespace enc {

using u32 = std::uint32_t;

constexpr u32 kI = 1u << 31;
constexpr u32 kE = 1u << 30;
constexpr u32 kM = 1u << 29;
constexpr u32 kD = 1u << 28;
constexpr u32 kT = 1u << 27;

constexpr u32 X = 8, Y = 4, Z = 2, W = 1, XYZ = 14, XYZW = 15;

constexpr u32 fields(u32 dest, u32 ft, u32 fs, u32 fd) {
  return (dest & 15) << 21 | (ft & 31) << 16 | (fs & 31) << 11 | (fd & 31) << 6;
}

// Upper forms.
constexpr u32 upper(u32 op, u32 dest, u32 fd, u32 fs, u32 ft) { return fields(dest, ft, fs, fd) | (op & 63); }
// Second-level upper opcodes: `group` is the low two bits of op 60-63 and
// `sub` the value of bits 6-10.
constexpr u32 upperGroup(u32 group, u32 sub, u32 dest, u32 fs, u32 ft) {
  return fields(dest, ft, fs, sub) | 60 | (group & 3);
}

// Lower forms.
constexpr u32 lower(u32 op7, u32 dest, u32 ft, u32 fs, u32 low11) {
  return (op7 & 127) << 25 | fields(dest, ft, fs, 0) | (low11 & 0x7FF);
}
constexpr u32 lowerFunct(u32 funct, u32 dest, u32 ft, u32 fs, u32 fd) {
  return 0x80000000u | fields(dest, ft, fs, fd) | (funct & 63);
}
constexpr u32 lowerGroup(u32 group, u32 sub, u32 dest, u32 ft, u32 fs) {
  return 0x80000000u | fields(dest, ft, fs, sub) | 60 | (group & 3);
}

// Broadcast component codes for the x/y/z/w forms.
constexpr u32 bx = 0, by = 1, bz = 2, bw = 3;

// Frequently used instructions.
constexpr u32 ADD(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(40, dest, fd, fs, ft); }
constexpr u32 SUB(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(44, dest, fd, fs, ft); }
constexpr u32 MUL(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(42, dest, fd, fs, ft); }
constexpr u32 MADD(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(41, dest, fd, fs, ft); }
constexpr u32 MAX(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(43, dest, fd, fs, ft); }
constexpr u32 ADDbc(u32 bc, u32 dest, u32 fd, u32 fs, u32 ft) { return upper(0 + bc, dest, fd, fs, ft); }
constexpr u32 MULi(u32 dest, u32 fd, u32 fs) { return upper(30, dest, fd, fs, 0); }
constexpr u32 ADDq(u32 dest, u32 fd, u32 fs) { return upper(32, dest, fd, fs, 0); }
constexpr u32 CLIP(u32 fs, u32 ft) { return upperGroup(3, 7, XYZ, fs, ft); }
constexpr u32 NOP() { return upperGroup(3, 11, 0, 0, 0); }

constexpr u32 LQ(u32 dest, u32 ft, u32 is, u32 imm11) { return lower(0x00, dest, ft, is, imm11); }
constexpr u32 SQ(u32 dest, u32 fs, u32 it, u32 imm11) { return lower(0x01, dest, it, fs, imm11); }
constexpr u32 ILW(u32 dest, u32 it, u32 is, u32 imm11) { return lower(0x04, dest, it, is, imm11); }
constexpr u32 IADDIU(u32 it, u32 is, u32 imm15) { return lower(0x08, (imm15 >> 11) & 15, it, is, imm15 & 0x7FF); }
constexpr u32 FCSET(u32 imm24) { return (0x11u << 25) | (imm24 & 0xFFFFFF); }
constexpr u32 FSAND(u32 it, u32 imm12) {
  return (0x16u << 25) | ((imm12 >> 11) & 1) << 21 | (it & 31) << 16 | (imm12 & 0x7FF);
}
constexpr u32 FMAND(u32 it, u32 is) { return lower(0x1A, 0, it, is, 0); }
constexpr u32 B(u32 imm11) { return lower(0x20, 0, 0, 0, imm11); }
constexpr u32 BAL(u32 it, u32 imm11) { return lower(0x21, 0, it, 0, imm11); }
constexpr u32 JR(u32 is) { return lower(0x24, 0, 0, is, 0); }
constexpr u32 JALR(u32 it, u32 is) { return lower(0x25, 0, it, is, 0); }
constexpr u32 IBEQ(u32 it, u32 is, u32 imm11) { return lower(0x28, 0, it, is, imm11); }
constexpr u32 IBNE(u32 it, u32 is, u32 imm11) { return lower(0x29, 0, it, is, imm11); }
constexpr u32 IADD(u32 id, u32 is, u32 it) { return lowerFunct(48, 0, it, is, id); }
constexpr u32 IADDI(u32 it, u32 is, u32 imm5) { return lowerFunct(50, 0, it, is, imm5); }
constexpr u32 MOVE(u32 dest, u32 ft, u32 fs) { return lowerGroup(0, 12, dest, ft, fs); }
constexpr u32 DIV(u32 fs, u32 fsf, u32 ft, u32 ftf) { return lowerGroup(0, 14, (ftf << 2) | fsf, ft, fs); }
constexpr u32 WAITQ() { return lowerGroup(3, 14, 0, 0, 0); }
constexpr u32 ESIN(u32 fs, u32 fsf) { return lowerGroup(0, 31, fsf, 0, fs); }
constexpr u32 WAITP() { return lowerGroup(3, 30, 0, 0, 0); }
constexpr u32 XGKICK(u32 is) { return lowerGroup(0, 27, 0, 0, is); }
constexpr u32 XTOP(u32 it) { return lowerGroup(0, 26, 0, it, 0); }
constexpr u32 XITOP(u32 it) { return lowerGroup(1, 26, 0, it, 0); }
// MOVE with every field zero: runs nothing and occupies no pipeline.
constexpr u32 NOPL() { return MOVE(0, 0, 0); }

struct Pair {
  u32 lower;
  u32 upper;
};

// One representative word per mnemonic, for checking the opcode map.
struct Mnemonic {
  const char* name;
  u32 word;
  bool isUpper;
};
std::vector<Mnemonic> allMnemonics();

}  // namespace enc
