/* A small freestanding guest program for trnsp: no C library, no start
 * files. It shows the shapes the recompiler cares about: ordinary
 * functions, a loop, a switch that becomes a jump table, a static
 * initializer, library functions the runtime provides (memcpy, strlen,
 * puts) and a kernel call (FlushCache). It prints what it computed and
 * ends, through the Linux o32 system calls write and exit, so the same ELF
 * runs under qemu's user mode and, recompiled, with the test runtime
 * (scripts/run-example.sh runs both and compares). */

typedef unsigned int size_t;

/* Library functions: the game's runtime has handlers of the same names, so
 * trnsp turns these bodies into calls of those handlers. Under qemu these
 * bodies run; the test runtime's handlers only note the call, so nothing
 * the program prints depends on them. */
void* memcpy(void* dst, const void* src, size_t n) {
  unsigned char* d = dst;
  const unsigned char* s = src;
  while (n--) *d++ = *s++;
  return dst;
}

size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

int puts(const char* s) { return (int)strlen(s); }

/* A kernel call: the guest enters the kernel with SYSCALL and the call
 * number in $v1; the runtime handles it by name. $v0 is cleared first, so
 * that a Linux kernel (qemu's user mode), which reads the number from $v0,
 * sees no call of its own and only returns an error. */
void FlushCache(int mode);
__asm__(
    ".text\n"
    ".globl FlushCache\n"
    ".type FlushCache, @function\n"
    ".ent FlushCache\n"
    "FlushCache:\n"
    "  li $3, 0x64\n"
    "  move $2, $0\n"
    "  syscall\n"
    "  jr $31\n"
    "  nop\n"
    ".end FlushCache\n");

/* Output and exit: the Linux o32 system calls write (4004) and exit
 * (4001), which qemu's user mode and the test runtime both implement. */
static long linux_call(long number, long a0, long a1, long a2) {
  register long v0 __asm__("$2") = number;
  register long r4 __asm__("$4") = a0;
  register long r5 __asm__("$5") = a1;
  register long r6 __asm__("$6") = a2;
  register long r7 __asm__("$7");
  __asm__ volatile("syscall"
                   : "+r"(v0), "=r"(r7), "+r"(r4), "+r"(r5), "+r"(r6)
                   :
                   : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi", "lo",
                     "memory");
  return v0;
}

static char line[64];
static int used;

static void put_char(char c) { line[used++] = c; }
static void put_text(const char* s) {
  while (*s) put_char(*s++);
}
static void put_number(int value) {
  char digits[12];
  int n = 0;
  unsigned u = value < 0 ? 0u - (unsigned)value : (unsigned)value;
  if (value < 0) put_char('-');
  do {
    digits[n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  while (n) put_char(digits[--n]);
}
static void end_line(void) {
  put_char('\n');
  linux_call(4004, 1, (long)line, used);
  used = 0;
}

static int table[8];
static int initialized;
char greeting[32];

/* Runs before main through the initializer table. */
__attribute__((constructor)) static void setup_table(void) {
  for (int i = 0; i < 8; ++i) table[i] = i * i;
  initialized = 1;
}

static int classify(int value) {
  switch (value & 7) {
    case 0: return 10;
    case 1: return table[1] + 3;
    case 2: return table[2] * 5;
    case 3: return -7;
    case 4: return table[4] ^ 0x55;
    case 5: return 99;
    case 6: return table[6] - 1;
    default: return 0;
  }
}

int checksum(const int* values, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum = sum * 31 + classify(values[i]);
  return sum;
}

int main(void) {
  static const char text[] = "hello from the guest";
  memcpy(greeting, text, sizeof text);
  puts(greeting);
  FlushCache(0);

  put_text("table:");
  for (int i = 0; i < 8; ++i) {
    put_char(' ');
    put_number(table[i]);
  }
  end_line();
  put_text("classify:");
  for (int i = 0; i < 8; ++i) {
    put_char(' ');
    put_number(classify(i));
  }
  end_line();
  put_text("checksum: ");
  put_number(checksum(table, 8));
  end_line();
  return initialized ? 0 : 1;
}

/* No start files: the entry point calls the initializer itself, as a
 * guest's start-up code would walk its initializer table, then main, and
 * ends the program with main's result. */
void _start(void) {
  extern void (*__init_array_start[])(void) __attribute__((weak));
  extern void (*__init_array_end[])(void) __attribute__((weak));
  for (void (**f)(void) = __init_array_start; f < __init_array_end; ++f) (*f)();
  linux_call(4001, main(), 0, 0);
  for (;;) {}
}
