/* The single-precision FPU through inline assembly: moves between the
   units and memory, the sign operations, conversions, arithmetic, square
   roots, compares and the four branches on the condition bit with their
   delay slots, and the condition bit through the control register.

   What makes qemu a fair oracle for the console here:
   - every arithmetic result (square roots of squares included) is exact in
     single precision, so qemu's rounding to nearest and the console's
     rounding toward zero agree; nothing comes near infinities, NaNs,
     denormals or a division by zero, where the console departs from IEEE;
   - CVT.W.S rounds on qemu by the FCSR rounding mode and truncates on the
     console: integral values agree in any mode; the fractional ones run
     with qemu switched to round toward zero (FCSR bits 1..0 = 1), the only
     mode the console has, and the register is cleared again afterwards
     (the inexact flags qemu then keeps are not the console's);
   - only instructions the console has: the compares are written c.olt.s
     and c.ole.s, whose encodings (functions 52 and 54) are the console's
     C.LT.S and C.LE.S (plain c.lt.s would be function 60, which it lacks),
     CVT.W.S stands where a MIPS compiler would use TRUNC.W.S, and nothing
     touches FCR0 (the revision register differs);
   - qemu runs n32 code with Status.FR = 1 (32 independent 64-bit FPU
     registers) on -cpu 5Kf, a MIPS64 core with an FPU (the 5Kc has none);
     single-precision words in the low halves behave the same in either FR
     mode, odd registers included.
   FCSR bit 31 is a further condition code (FCC7) on qemu but not writable
   on the console, so the sign extension of CFC1 cannot be shown here; MFC1
   of negative values shows it. */
#include "guest_io.h"

#define FPU_CLOBBERS "$f0", "$f1", "$f2", "$f3", "$f4", "$f5", "$f6", "$f7"

/* ---- moves -------------------------------------------------------------- */

/* MTC1 then MFC1: the whole 64-bit register MFC1 wrote. */
__attribute__((noinline)) static u64 move_through(u32 bits) {
  u64 out;
  __asm__ volatile("mtc1 %1, $f3\n\tmfc1 %0, $f3" : "=r"(out) : "r"(bits) : FPU_CLOBBERS);
  return out;
}

/* MFC1 into a register that held other bits, its upper half read with a
   64-bit shift and the register stored whole with SD. */
__attribute__((noinline)) static void move_upper(u32 bits, u64* upper, u64* whole) {
  u64 high;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n\t"
      "mtc1 %2, $f5\n\t"
      "daddiu $8, $0, -1\n\t"
      "dsll32 $8, $8, 0\n\t"
      "ori $8, $8, 0x1234\n\t"
      "mfc1 $8, $f5\n\t"
      "dsrl32 %0, $8, 0\n\t"
      "sd $8, 0(%1)\n\t"
      ".set pop"
      : "=&r"(high)
      : "r"(whole), "r"(bits)
      : "$8", "memory", FPU_CLOBBERS);
  *upper = high;
}

static volatile u32 loaded[6] = {0x3f800000, 0xc0490fdb, 0x80000000, 0x12345678, 0xfedcba98, 0x00000000};
static volatile u32 stored[6];

/* LWC1 and SWC1 with positive and negative offsets; the words pass through
   the FPU registers unchanged. */
__attribute__((noinline)) static void load_store(void) {
  __asm__ volatile(
      "lwc1 $f0, 0(%0)\n\t"
      "lwc1 $f1, 4(%0)\n\t"
      "lwc1 $f2, 8(%0)\n\t"
      "lwc1 $f7, -4(%2)\n\t"
      "swc1 $f7, 0(%1)\n\t"
      "swc1 $f2, 4(%1)\n\t"
      "swc1 $f1, -12(%3)\n\t"
      "swc1 $f0, -4(%3)"
      :
      : "r"(loaded), "r"(stored), "r"(&loaded[4]), "r"(&stored[6])
      : "memory", FPU_CLOBBERS);
}

/* ---- one operation on bit patterns --------------------------------------- */

#define UNARY(name, insn)                                                                                    \
  __attribute__((noinline)) static u32 name(u32 a) {                                                         \
    u32 r;                                                                                                   \
    __asm__ volatile("mtc1 %1, $f1\n\t" insn " $f6, $f1\n\tmfc1 %0, $f6" : "=r"(r) : "r"(a) : FPU_CLOBBERS); \
    return r;                                                                                                \
  }
#define BINARY(name, insn)                                                                    \
  __attribute__((noinline)) static u32 name(u32 a, u32 b) {                                   \
    u32 r;                                                                                    \
    __asm__ volatile("mtc1 %1, $f2\n\tmtc1 %2, $f7\n\t" insn " $f4, $f2, $f7\n\tmfc1 %0, $f4" \
                     : "=r"(r)                                                                \
                     : "r"(a), "r"(b)                                                         \
                     : FPU_CLOBBERS);                                                         \
    return r;                                                                                 \
  }

UNARY(f_mov, "mov.s")
UNARY(f_neg, "neg.s")
UNARY(f_abs, "abs.s")
UNARY(f_cvt_s_w, "cvt.s.w")
/* SQRT.S $f6, $f1 with the operand in both fs (where MIPS reads it) and ft
   (where the console reads it); the assembler would fill only fs. */
UNARY(f_sqrt, ".word 0x46010984 #")
UNARY(f_cvt_w_s, "cvt.w.s")
BINARY(f_add, "add.s")
BINARY(f_sub, "sub.s")
BINARY(f_mul, "mul.s")
BINARY(f_div, "div.s")

/* ---- compares and branches ------------------------------------------------ */

/* One compare, then its condition read four ways: bit 0 BC1T's delay slot
   (always runs), bit 1 BC1T not taken, bit 2 BC1F's delay slot, bit 3 BC1F
   not taken, bit 4 BC1TL's delay slot (only when taken), bit 5 BC1TL not
   taken, bit 6 BC1FL's delay slot, bit 7 BC1FL not taken. The first branch
   directly follows the compare. */
#define COMPARE(name, insn)                                            \
  __attribute__((noinline)) static u32 name(u32 a, u32 b, u32* fcsr) { \
    u32 r, c;                                                          \
    __asm__ volatile(                                                  \
        ".set push\n\t.set noreorder\n\t"                              \
        "mtc1 %2, $f0\n\t"                                             \
        "mtc1 %3, $f1\n\t"                                             \
        "move %0, $0\n\t" insn                                         \
        " $f0, $f1\n\t"                                                \
        "bc1t 1f\n\t"                                                  \
        "ori %0, %0, 1\n\t"                                            \
        "ori %0, %0, 2\n"                                              \
        "1:\n\t"                                                       \
        "bc1f 2f\n\t"                                                  \
        "ori %0, %0, 4\n\t"                                            \
        "ori %0, %0, 8\n"                                              \
        "2:\n\t"                                                       \
        "bc1tl 3f\n\t"                                                 \
        "ori %0, %0, 16\n\t"                                           \
        "ori %0, %0, 32\n"                                             \
        "3:\n\t"                                                       \
        "bc1fl 4f\n\t"                                                 \
        "ori %0, %0, 64\n\t"                                           \
        "ori %0, %0, 128\n"                                            \
        "4:\n\t"                                                       \
        "cfc1 %1, $31\n\t"                                             \
        ".set pop"                                                     \
        : "=&r"(r), "=&r"(c)                                           \
        : "r"(a), "r"(b)                                               \
        : FPU_CLOBBERS);                                               \
    *fcsr = c;                                                         \
    return r;                                                          \
  }

COMPARE(c_f, "c.f.s")
COMPARE(c_eq, "c.eq.s")
COMPARE(c_lt, "c.olt.s")
COMPARE(c_le, "c.ole.s")

/* The condition bit written with CTC1 and read back with CFC1 and BC1T. */
__attribute__((noinline)) static u32 condition_from_ctc1(u32 word, u32* readback) {
  u32 r, c;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n\t"
      "ctc1 %2, $31\n\t"
      "move %0, $0\n\t"
      "nop\n\t"
      "bc1t 1f\n\t"
      "nop\n\t"
      "ori %0, %0, 1\n"
      "1:\n\t"
      "cfc1 %1, $31\n\t"
      ".set pop"
      : "=&r"(r), "=&r"(c)
      : "r"(word));
  *readback = c;
  return r;
}

/* A loop closed by a backward BC1TL whose delay slot adds the step: x runs
   from start by step while x < limit; gives the final x, the pass count in
   the upper half. */
__attribute__((noinline)) static u64 count_up(u32 start, u32 step, u32 limit) {
  u32 x, passes;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n\t"
      "mtc1 %2, $f0\n\t"
      "mtc1 %3, $f2\n\t"
      "mtc1 %4, $f4\n\t"
      "move %1, $0\n"
      "1:\n\t"
      "addiu %1, %1, 1\n\t"
      "c.olt.s $f0, $f4\n\t"
      "bc1tl 1b\n\t"
      "add.s $f0, $f0, $f2\n\t"
      "mfc1 %0, $f0\n\t"
      ".set pop"
      : "=&r"(x), "=&r"(passes)
      : "r"(start), "r"(step), "r"(limit)
      : FPU_CLOBBERS);
  return ((u64)passes << 32) | x;
}

/* FCSR through CTC1/CFC1; clearing it also drops qemu's sticky flags. */
__attribute__((noinline)) static void set_fcsr(u32 word) { __asm__ volatile("ctc1 %0, $31" : : "r"(word)); }

/* ---- operands ------------------------------------------------------------- */

static volatile u32 sign_operands[] = {0x3f800000, 0xbf800000, 0x00000000, 0x80000000,
                                       0x7f7fffff, 0xff7fffff, 0x12345678, 0xc0490fdb};

/* Squares of single-precision values; their roots are exact. */
static volatile u32 squares[] = {0x41800000 /* 16 */,
                                 0x40100000 /* 2.25 */,
                                 0x3d800000 /* 0.0625 */,
                                 0x49800000 /* 2^20 */,
                                 0x00000000,
                                 0x40c80000 /* 6.25 */,
                                 0x0d800000 /* 2^-100 */};
/* Integers whose single-precision value is exact, and integral floats. */
static volatile u32 integers[] = {0,          1,          0xffffffff, 100,        0xff000000, 0x01000000,
                                  0x007fffff, 0x40000000, 0x80000000, 0x7fffff80, 0xffffff80};
static volatile u32 integral[] = {0x00000000,
                                  0x80000000,
                                  0x3f800000,
                                  0xbf800000,
                                  0x4640e400 /* 12345 */,
                                  0xcf000000 /* -2^31 */,
                                  0x4e800000 /* 2^30 */,
                                  0x4b7fffff /* 2^24-1 */,
                                  0x4effffff /* 2^31-128 */};
/* Fractional values for the round-toward-zero run. */
static volatile u32 fractional[] = {0x40300000 /* 2.75 */,
                                    0xc0300000 /* -2.75 */,
                                    0x3f7fffff /* 0.99999994 */,
                                    0xbf000000 /* -0.5 */,
                                    0x4b7fffff,
                                    0x4afffffe /* 8388607.0 */,
                                    0x4b000001 /* 8388609.0 */,
                                    0x4cbebc21 /* 100000008.0 */,
                                    0x461c4080 /* 10000.125 */};

/* Operand pairs and which of a+b, a-b (both ways), a*b and a/b are exact
   in single precision for them. */
enum { ADD = 1, SUB = 2, MUL = 4, DIV = 8, ALL = 15 };
static volatile u32 pairs[][3] = {
    {0x3fc00000 /* 1.5 */, 0x40100000 /* 2.25 */, ADD | SUB | MUL},
    {0x40400000 /* 3 */, 0x40e00000 /* 7 */, ADD | SUB | MUL},
    {0xbfc00000 /* -1.5 */, 0x40200000 /* 2.5 */, ADD | SUB | MUL},
    {0x40f00000 /* 7.5 */, 0xc0200000 /* -2.5 */, ALL},
    {0x49742400 /* 1000000 */, 0x3f000000 /* 0.5 */, ALL},
    {0x4b800000 /* 2^24 */, 0x40000000 /* 2 */, ALL},
    {0x4b7fffff /* 2^24-1 */, 0x3f800000 /* 1 */, ALL},
    {0x3dcccccd /* 0.1f */, 0x3dcccccd /* 0.1f */, ADD | SUB | DIV},
    {0x40a00000 /* 5 */, 0xc0a00000 /* -5 */, ALL},
    {0x00000000 /* +0 */, 0xc0a00000 /* -5 */, ALL},
    {0x80000000 /* -0 */, 0x80000000 /* -0 */, ADD | SUB | MUL},
    {0xc1000000 /* -8 */, 0x3f400000 /* 0.75 */, ADD | SUB | MUL},
    {0x71800000 /* 2^100 */, 0x49800000 /* 2^20 */, MUL | DIV},
    {0x0d800000 /* 2^-100 */, 0x35800000 /* 2^-20 */, MUL | DIV},
    {0x3f800000 /* 1 */, 0x3e800000 /* 0.25 */, ALL},
};

/* Compare operands: less, equal, greater, +0 against -0, negatives, and
   values one unit apart. */
static volatile u32 compared[][2] = {
    {0x3f800000, 0x40000000}, {0x40000000, 0x3f800000}, {0x3f800000, 0x3f800000}, {0x00000000, 0x80000000},
    {0x80000000, 0x00000000}, {0xc0000000, 0xbf800000}, {0xbf800000, 0xc0000000}, {0x3f800000, 0x3f800001},
    {0xbf800001, 0xbf800000}, {0x7f7fffff, 0xff7fffff}, {0xc0490fdb, 0xc0490fdb},
};

static void show_pair(const char* name, u32 a, u32 b, u32 value) {
  put_str(name);
  put_char(' ');
  put_hex32(a);
  put_char(' ');
  put_hex32(b);
  put_char(' ');
  put_hex32(value);
  put_char('\n');
}

int main(void) {
  for (u32 i = 0; i < sizeof sign_operands / sizeof sign_operands[0]; ++i) {
    const u32 v = sign_operands[i];
    show64("mfc1", move_through(v));
    u64 upper, whole;
    move_upper(v, &upper, &whole);
    show64("mfc1.upper", upper);
    show64("mfc1.sd", whole);
    show_pair("mov.s", v, 0, f_mov(v));
    show_pair("neg.s", v, 0, f_neg(v));
    show_pair("abs.s", v, 0, f_abs(v));
  }

  load_store();
  for (u32 i = 0; i < 6; ++i) show32("swc1", stored[i]);

  for (u32 i = 0; i < sizeof squares / sizeof squares[0]; ++i) show_pair("sqrt.s", squares[i], 0, f_sqrt(squares[i]));
  for (u32 i = 0; i < sizeof integers / sizeof integers[0]; ++i)
    show_pair("cvt.s.w", integers[i], 0, f_cvt_s_w(integers[i]));
  for (u32 i = 0; i < sizeof integral / sizeof integral[0]; ++i)
    show_pair("cvt.w.s", integral[i], 0, f_cvt_w_s(integral[i]));

  for (u32 i = 0; i < sizeof pairs / sizeof pairs[0]; ++i) {
    const u32 a = pairs[i][0], b = pairs[i][1], exact = pairs[i][2];
    if (exact & ADD) show_pair("add.s", a, b, f_add(a, b));
    if (exact & SUB) show_pair("sub.s", a, b, f_sub(a, b));
    if (exact & SUB) show_pair("sub.s", b, a, f_sub(b, a));
    if (exact & MUL) show_pair("mul.s", a, b, f_mul(a, b));
    if (exact & DIV) show_pair("div.s", a, b, f_div(a, b));
  }

  for (u32 i = 0; i < sizeof compared / sizeof compared[0]; ++i) {
    const u32 a = compared[i][0], b = compared[i][1];
    u32 fcsr;
    show_pair("c.f.s", a, b, c_f(a, b, &fcsr));
    show32("fcsr", fcsr);
    show_pair("c.eq.s", a, b, c_eq(a, b, &fcsr));
    show32("fcsr", fcsr);
    show_pair("c.lt.s", a, b, c_lt(a, b, &fcsr));
    show32("fcsr", fcsr);
    show_pair("c.le.s", a, b, c_le(a, b, &fcsr));
    show32("fcsr", fcsr);
  }

  u32 readback;
  show_pair("ctc1", 0x00800000, 0, condition_from_ctc1(0x00800000, &readback));
  show32("cfc1", readback);
  show_pair("ctc1", 0, 0, condition_from_ctc1(0, &readback));
  show32("cfc1", readback);

  show64("loop 0+0.5<10", count_up(0x00000000, 0x3f000000, 0x41200000));
  show64("loop -3+0.25<-1", count_up(0xc0400000, 0x3e800000, 0xbf800000));
  show64("loop 5+1<5", count_up(0x40a00000, 0x3f800000, 0x40a00000));

  /* Round toward zero, the console's only mode, for the fractional
     conversions. */
  set_fcsr(1);
  for (u32 i = 0; i < sizeof fractional / sizeof fractional[0]; ++i)
    show_pair("cvt.w.s.rz", fractional[i], 0, f_cvt_w_s(fractional[i]));
  set_fcsr(0);

  return (int)(f_cvt_w_s(f_add(0x40400000, 0x40800000)) + 0);
}

void __attribute__((noreturn)) _start(void) { guest_exit(main()); }
