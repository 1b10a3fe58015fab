// Tables of the software AES round, computed at compile time from the
// field arithmetic rather than typed in: GF(2^8) modulo x^8+x^4+x^3+x+1
// (0x11B), the S-box as the affine map of the multiplicative inverse, and
// one combined SubBytes+MixColumns table per row.
#pragma once

#include <array>
#include <bit>

#include "common/types.h"

namespace aes_detail {

constexpr u8 xtime(u8 a) { return static_cast<u8>((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

constexpr u8 multiply(u8 a, u8 b) {
  u8 product = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & 1) product ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return product;
}

// a^254 = a^-1 in GF(2^8) (and 0 for 0).
constexpr u8 inverse(u8 a) {
  u8 result = 1;
  u8 power = a;
  for (int e = 254; e != 0; e >>= 1) {
    if (e & 1) result = multiply(result, power);
    power = multiply(power, power);
  }
  return a == 0 ? 0 : result;
}

constexpr u8 rotl8(u8 v, int n) { return static_cast<u8>((v << n) | (v >> (8 - n))); }

constexpr std::array<u8, 256> makeSbox() {
  std::array<u8, 256> box{};
  for (int x = 0; x < 256; ++x) {
    const u8 b = inverse(static_cast<u8>(x));
    box[x] = b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63;
  }
  return box;
}

inline constexpr std::array<u8, 256> kSbox = makeSbox();

// Column word (little-endian: byte 0 is row 0) contributed by an input byte
// of row 0: MixColumns' first column {2, 1, 1, 3} times S[x].
constexpr std::array<u32, 256> makeRow0Table() {
  std::array<u32, 256> table{};
  for (int x = 0; x < 256; ++x) {
    const u8 s = kSbox[x];
    table[x] = static_cast<u32>(multiply(s, 2)) | static_cast<u32>(s) << 8 | static_cast<u32>(s) << 16 |
               static_cast<u32>(multiply(s, 3)) << 24;
  }
  return table;
}

inline constexpr std::array<u32, 256> kRow0 = makeRow0Table();

static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xED, "S-box values of FIPS-197 figure 7");

}  // namespace aes_detail

// Output column c of SubBytes(ShiftRows(s)) then MixColumns, for the state as
// four little-endian column words. ShiftRows moves row r left by r, so
// column c takes row r from input column (c + r) mod 4; MixColumns is
// circulant, so rows 1-3 use row 0's table rotated by 8, 16 and 24 bits.
inline u32 aesColumn(const u32 s[4], int c) {
  using aes_detail::kRow0;
  return kRow0[s[c] & 0xFF] ^ std::rotl(kRow0[(s[(c + 1) & 3] >> 8) & 0xFF], 8) ^
         std::rotl(kRow0[(s[(c + 2) & 3] >> 16) & 0xFF], 16) ^ std::rotl(kRow0[s[(c + 3) & 3] >> 24], 24);
}
