/* Every load and store width, signed and unsigned, the unaligned forms
   (packed fields become LWL/LWR, SWL/SWR, LDL/LDR, SDL/SDR), load-linked and
   store-conditional, and a checksum over a few kilobytes of data. */
#include "guest_io.h"

struct __attribute__((packed)) Packed {
  u8 pad;
  u32 word;
  u64 dword;
  u16 half;
  s32 sword;
};

static u8 buffer[4096 + 64];
static struct Packed packed[40];
static u32 counter;

static u64 mix(u64 h, u64 v) { return (h << 5) + h + v; }

/* Atomic add through LL/SC; the loop retries when SC fails. */
static u32 atomic_add(u32* where, u32 amount) {
  u32 old, tmp;
  __asm__ volatile(
      ".set push\n.set noreorder\n"
      "1: ll %0, 0(%2)\n"
      "   addu %1, %0, %3\n"
      "   sc %1, 0(%2)\n"
      "   beqz %1, 1b\n"
      "   nop\n"
      ".set pop\n"
      : "=&r"(old), "=&r"(tmp)
      : "r"(where), "r"(amount)
      : "memory");
  return old;
}

/* The sign- and zero-extending loads the compiler does not pick here by itself. */
static s64 load_lh(const volatile void* p) {
  s64 v;
  __asm__ volatile("lh %0, 0(%1)" : "=r"(v) : "r"(p) : "memory");
  return v;
}
static u64 load_lwu(const volatile void* p) {
  u64 v;
  __asm__ volatile("lwu %0, 0(%1)" : "=r"(v) : "r"(p) : "memory");
  return v;
}

__attribute__((noinline)) static u64 widths(const volatile u8* p) {
  u64 h = 1;
  for (int i = 0; i < 64; i += 8) {
    h = mix(h, *(const volatile u8*)(p + i));
    h = mix(h, (u64)(s64) * (const volatile signed char*)(p + i + 1));
    h = mix(h, *(const volatile u16*)(p + i));
    h = mix(h, (u64)(s64) * (const volatile short*)(p + i + 2));
    h = mix(h, *(const volatile u32*)(p + i));
    h = mix(h, (u64)(s64) * (const volatile s32*)(p + i + 4));
    h = mix(h, *(const volatile u64*)(p + i));
    h = mix(h, (u64)load_lh(p + i + 6));
    h = mix(h, load_lwu(p + i + 4));
  }
  return h;
}

int main(void) {
  for (u32 i = 0; i < sizeof buffer; ++i) buffer[i] = (u8)(i * 37 + (i >> 3) + 0x5a);
  show64("widths", widths(buffer));
  show64("widths-high", widths(buffer + 1024));

  /* stores of each width */
  volatile u8* b = buffer + 256;
  *(volatile u8*)(b + 3) = 0xa5;
  *(volatile u16*)(b + 6) = 0xbeef;
  *(volatile u32*)(b + 12) = 0xdeadbeef;
  *(volatile u64*)(b + 16) = 0x0123456789abcdefull;
  show64("stored", widths(buffer + 256));

  /* unaligned fields at every offset */
  u64 h = 0;
  for (u32 i = 0; i < 40; ++i) {
    packed[i].pad = (u8)i;
    packed[i].word = 0x11111111u * (i + 1) ^ (i << 24);
    packed[i].dword = 0x0101010101010101ull * (i + 3) ^ ((u64)i << 56);
    packed[i].half = (u16)(0x8000 + i * 517);
    packed[i].sword = -(s32)(i * 100003);
  }
  for (u32 i = 0; i < 40; ++i) {
    volatile struct Packed* p = &packed[i];
    h = mix(h, p->word);
    h = mix(h, p->dword);
    h = mix(h, p->half);
    h = mix(h, (u64)(s64)p->sword);
  }
  show64("packed", h);
  for (u32 offset = 0; offset < 8; ++offset) {
    u64 v;
    __builtin_memcpy(&v, buffer + 100 + offset, 8);
    u32 w;
    __builtin_memcpy(&w, buffer + 300 + offset, 4);
    show64("unaligned64", v);
    show32("unaligned32", w);
    __builtin_memcpy(buffer + 500 + offset, &v, 8);
    __builtin_memcpy(buffer + 600 + offset, &w, 4);
  }
  show64("after-unaligned-stores", widths(buffer + 496));

  for (u32 i = 0; i < 1000; ++i) atomic_add(&counter, i);
  show32("llsc", counter);

  /* a checksum over the whole buffer, bytes and words */
  u32 crc = 0xffffffffu;
  for (u32 i = 0; i < 4096; ++i) {
    crc ^= buffer[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  show32("crc32", ~crc);
  return 7;
}

void __attribute__((noreturn)) _start(void) { guest_exit(main()); }
