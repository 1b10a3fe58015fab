/* 32- and 64-bit arithmetic, shifts, compares, multiply and divide over a
   table of operands the compiler cannot fold. */
#include "guest_io.h"

static volatile u64 operands[] = {
    0,
    1,
    2,
    7,
    0x7fffffffull,
    0x80000000ull,
    0xffffffffull,
    0xfffffffffffffff9ull,
    0x123456789abcdef0ull,
    0x8000000000000000ull,
    0x7fffffffffffffffull,
    0xffffffff80000001ull,
};
#define COUNT (sizeof operands / sizeof operands[0])

/* Computes h * 33 + v modulo 2^64, so the order of the calls counts as well as the values. */
static u64 mix(u64 h, u64 v) { return (h << 5) + h + v; }

__attribute__((noinline)) static u64 ops32(u32 a, u32 b, u32 s) {
  s32 sa = (s32)a, sb = (s32)b;
  u64 h = 5381;
  /* Adding as unsigned lets the sum wrap; the casts then sign-extend it: 0x7fffffff + 1 enters the
     hash as 0xffffffff80000000. */
  h = mix(h, (u64)(s64)(s32)(a + b));
  h = mix(h, (u64)(s64)(s32)(a - b));
  h = mix(h, a & b);
  h = mix(h, a | b);
  h = mix(h, a ^ b);
  h = mix(h, ~(a | b));
  /* The mask keeps the count below 32, since C leaves larger shifts of a 32-bit value undefined. */
  h = mix(h, a << (s & 31));
  h = mix(h, a >> (s & 31));
  h = mix(h, (u32)(sa >> (s & 31)));
  h = mix(h, a << 7);
  h = mix(h, a >> 13);
  h = mix(h, (u32)(sa >> 29));
  h = mix(h, sa < sb);
  h = mix(h, a < b);
  h = mix(h, sa < 100);
  h = mix(h, a < 100u);
  h = mix(h, a == b);
  h = mix(h, (u32)(a * b));
  /* The product is taken before the shift, leaving its high word: 0xffffffff squared gives
     0xfffffffe. */
  h = mix(h, (u64)a * (u64)b >> 32);
  h = mix(h, (u64)((s64)sa * (s64)sb));
  if (b != 0) {
    h = mix(h, a / b);
    h = mix(h, a % b);
    /* Besides zero divisors, the one signed quotient that does not fit is left out: -2^31 / -1
       would be 2^31. */
    if (!(sa == (s32)0x80000000 && sb == -1)) {
      h = mix(h, (u32)(sa / sb));
      h = mix(h, (u32)(sa % sb));
    }
  }
  h = mix(h, a + 12345u);
  h = mix(h, (u32)(sa - 77));
  h = mix(h, a & 0xf0f0u);
  h = mix(h, a | 0x8001u);
  h = mix(h, a ^ 0xffffu);
  return h;
}

__attribute__((noinline)) static u64 ops64(u64 a, u64 b, u32 s) {
  s64 sa = (s64)a, sb = (s64)b;
  u64 h = 7;
  h = mix(h, a + b);
  h = mix(h, a - b);
  h = mix(h, a & b);
  h = mix(h, a | b);
  h = mix(h, a ^ b);
  h = mix(h, ~(a | b));
  h = mix(h, a << (s & 63));
  h = mix(h, a >> (s & 63));
  h = mix(h, (u64)(sa >> (s & 63)));
  h = mix(h, a << 3);
  /* MIPS encodes constant shifts of 32 and more as separate instructions (DSLL32 with 8 for this
     one), so small and large counts are both needed. */
  h = mix(h, a << 40);
  h = mix(h, a >> 5);
  h = mix(h, a >> 44);
  h = mix(h, (u64)(sa >> 9));
  h = mix(h, (u64)(sa >> 50));
  h = mix(h, sa < sb);
  h = mix(h, a < b);
  h = mix(h, sa <= sb);
  h = mix(h, sa < -5);
  h = mix(h, a < 1000u);
  h = mix(h, a + 0x1234u);
  h = mix(h, a - 0x7fff);
  /* The same low word widened both ways: 0x80000000 becomes 0xffffffff80000000 here and stays
     0x80000000 in the next step. */
  h = mix(h, (u64)(s64)(s32)a);
  h = mix(h, (u64)(u32)a);
  return h;
}

int main(void) {
  u64 all = 0;
  for (u32 i = 0; i < COUNT; ++i) {
    for (u32 j = 0; j < COUNT; ++j) {
      const u64 a = operands[i], b = operands[j];
      const u64 h32 = ops32((u32)a, (u32)b, (u32)(i * 5 + j));
      const u64 h64 = ops64(a, b, (u32)(i * 11 + j * 3));
      all = mix(all, h32 ^ h64);
      /* Only the 12 pairs of equal operands print their hashes; a difference in one of the other
         132 shows up in the final total alone. */
      if (j == i) {
        show64("ops32", h32);
        show64("ops64", h64);
      }
    }
  }
  show64("all", all);
  /* Seven bits fit an exit status, which therefore depends on the results too. */
  return (int)(all & 0x7f);
}

void __attribute__((noreturn)) _start(void) { guest_exit(main()); }
