/* Output and exit for freestanding test programs: two Linux n32 system
   calls (write 6001, exit 6058) and a few formatting helpers, so that the
   same program prints the same text under qemu and when recompiled. */
#ifndef GUEST_IO_H
#define GUEST_IO_H

typedef unsigned int u32;
typedef int s32;
typedef unsigned long long u64;
typedef long long s64;
typedef unsigned short u16;
typedef unsigned char u8;

#ifdef __mips__
static inline long guest_syscall3(long number, long a0, long a1, long a2) {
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

#else
/* The same program built for the host (the benchmark's native baseline). */
#include <stdlib.h>
#include <unistd.h>
static inline long guest_syscall3(long number, long a0, long a1, long a2) {
  if (number == 6001) return write((int)a0, (const void*)a1, (size_t)a2);
  exit((int)a0);
}
#endif

static inline __attribute__((noreturn)) void guest_exit(int status) {
  guest_syscall3(6058, status, 0, 0);
  for (;;) {}
}

static char guest_line[256];
static u32 guest_used;

static void guest_flush(void) {
  if (guest_used) guest_syscall3(6001, 1, (long)guest_line, guest_used);
  guest_used = 0;
}
static void put_char(char c) {
  if (guest_used == sizeof guest_line) guest_flush();
  guest_line[guest_used++] = c;
  if (c == '\n') guest_flush();
}
static void put_str(const char* s) {
  while (*s) put_char(*s++);
}
static void put_hex64(u64 v) {
  for (int shift = 60; shift >= 0; shift -= 4) put_char("0123456789abcdef"[(v >> shift) & 15]);
}
static void put_hex32(u32 v) {
  for (int shift = 28; shift >= 0; shift -= 4) put_char("0123456789abcdef"[(v >> shift) & 15]);
}
static void put_dec(s32 v) {
  char digits[12];
  int n = 0;
  u32 u = v < 0 ? 0u - (u32)v : (u32)v;
  if (v < 0) put_char('-');
  do {
    digits[n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  while (n) put_char(digits[--n]);
}
/* "name value\n" lines are what the programs print. */
static void show64(const char* name, u64 v) {
  put_str(name);
  put_char(' ');
  put_hex64(v);
  put_char('\n');
}
static void show32(const char* name, u32 v) {
  put_str(name);
  put_char(' ');
  put_hex32(v);
  put_char('\n');
}

#endif
