/* Loops, recursion, a switch that compiles to a jump table, calls through
   function pointers and a computed sum over a few kilobytes. */
#include "guest_io.h"

static u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

/* Each call lowers m, or keeps m and lowers n, so the recursion ends; (2,3) gives 9. */
static u32 ackermann(u32 m, u32 n) {
  if (m == 0) return n + 1;
  if (n == 0) return ackermann(m - 1, 1);
  return ackermann(m - 1, ackermann(m, n - 1));
}

__attribute__((noinline)) static u32 classify(u32 v) {
  /* Remainder 10 is the only one to reach the default: 2654435761 leaves 10 and returns 42. */
  switch (v % 11) {
    case 0: return v * 3;
    case 1: return v + 17;
    case 2: return v ^ 0x55;
    case 3: return v >> 2;
    case 4: return v << 3;
    case 5: return ~v;
    case 6: return v - 1000;
    case 7: return v | 0x80000000u;
    case 8: return v & 0xff;
    case 9: return v * v;
    default: return 42;
  }
}

static u32 add(u32 a, u32 b) { return a + b; }
static u32 sub(u32 a, u32 b) { return a - b; }
static u32 mul(u32 a, u32 b) { return a * b; }
static u32 xor_(u32 a, u32 b) { return a ^ b; }
/* Volatile entries must be loaded at run time, so the calls stay indirect. */
static u32 (*const volatile operations[])(u32, u32) = {add, sub, mul, xor_};

static u32 data[1024];

int main(void) {
  put_str("fib(20) ");
  put_dec((s32)fib(20));
  put_char('\n');
  put_str("ackermann(2,3) ");
  put_dec((s32)ackermann(2, 3));
  put_char('\n');

  u32 h = 0;
  /* The odd multiplier spreads i over 32 bits, wrapping as unsigned arithmetic may, so the cases
     come in mixed order. */
  for (u32 i = 0; i < 500; ++i) h = h * 31 + classify(i * 2654435761u);
  show32("switch", h);

  u32 acc = 1;
  /* i & 3 cycles through the table; from 1 the first four steps give 4, 0, 0 and 6. */
  for (u32 i = 0; i < 400; ++i) acc = operations[i & 3](acc, i + 3);
  show32("pointers", acc);

  for (u32 i = 0; i < 1024; ++i) data[i] = i * 2654435761u ^ (i >> 3);
  u32 sum = 0, nested = 0;
  for (u32 i = 0; i < 1024; ++i) sum += data[i] >> (i & 7);
  /* The multiplier is 1 modulo 4, so the low bits match only where bits 3 and 4 of j are zero: 8
     columns in 32 rows, 256 in all. */
  for (u32 i = 0; i < 32; ++i)
    for (u32 j = 0; j < 32; ++j)
      if ((data[i * 32 + j] & 3) == (j & 3)) ++nested;
  show32("sum", sum);
  put_str("nested ");
  put_dec((s32)nested);
  put_char('\n');
  s32 down = 0;
  /* The counter is signed because it passes zero: 67 values from 100 down to -98, which sum to 67. */
  for (s32 i = 100; i > -100; i -= 3) down += i;
  put_str("down ");
  put_dec(down);
  put_char('\n');
  return 0;
}

void __attribute__((noreturn)) _start(void) { guest_exit(main()); }
