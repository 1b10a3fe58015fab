/* A small freestanding guest program for trnsp: no C library, no start
 * files. It shows the shapes the recompiler cares about: ordinary
 * functions, a loop, a switch that becomes a jump table, a static
 * initializer, library functions the runtime provides (memcpy, strlen,
 * puts) and a kernel call (FlushCache). */

typedef unsigned int size_t;

/* Library functions: the game's runtime has handlers of the same names, so
 * trnsp turns these bodies into calls of those handlers. */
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

/* A kernel call: the guest enters the kernel with SYSCALL, the runtime
 * handles it by name. */
void FlushCache(int mode);
__asm__(".text\n"
        ".globl FlushCache\n"
        ".type FlushCache, @function\n"
        ".ent FlushCache\n"
        "FlushCache:\n"
        "  li $3, 0x64\n"
        "  syscall\n"
        "  jr $31\n"
        "  nop\n"
        ".end FlushCache\n");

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
  return checksum(table, 8) + initialized;
}

/* No start files: the entry point calls the initializer itself, as a
 * guest's start-up code would walk its initializer table, then main. */
void _start(void) {
  extern void (*__init_array_start[])(void) __attribute__((weak));
  extern void (*__init_array_end[])(void) __attribute__((weak));
  for (void (**f)(void) = __init_array_start; f < __init_array_end; ++f) (*f)();
  volatile int result = main();
  (void)result;
  for (;;) {
  }
}
