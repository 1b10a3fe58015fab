/* The benchmark's workload, four rounds of: fill 1 MB with pseudo-random
   words, sort it in 16 KB blocks and then as a whole (heap sort, and a
   merge sort of a copy), check that both agree and are in order, and print
   checksums. Built for the guest and for the host alike. */
#include "guest_io.h"

#define WORDS (1024 * 1024 / 4)

static u32 data[WORDS];
static u32 copy[WORDS];
static u32 scratch[WORDS];

static void sift(u32* a, u32 start, u32 end) {
  u32 root = start;
  while (2 * root + 1 < end) {
    u32 child = 2 * root + 1;
    if (child + 1 < end && a[child] < a[child + 1]) ++child;
    if (a[root] >= a[child]) return;
    u32 t = a[root];
    a[root] = a[child];
    a[child] = t;
    root = child;
  }
}

static void heap_sort(u32* a, u32 n) {
  for (u32 start = n / 2; start-- > 0;) sift(a, start, n);
  for (u32 end = n; end-- > 1;) {
    u32 t = a[0];
    a[0] = a[end];
    a[end] = t;
    sift(a, 0, end);
  }
}

static void merge_sort(u32* a, u32* tmp, u32 n) {
  if (n < 2) return;
  u32 half = n / 2;
  merge_sort(a, tmp, half);
  merge_sort(a + half, tmp, n - half);
  u32 i = 0, j = half, k = 0;
  while (i < half && j < n) tmp[k++] = a[i] <= a[j] ? a[i++] : a[j++];
  while (i < half) tmp[k++] = a[i++];
  while (j < n) tmp[k++] = a[j++];
  for (k = 0; k < n; ++k) a[k] = tmp[k];
}

static u32 checksum(const u32* a, u32 n) {
  u32 h = 2166136261u;
  for (u32 i = 0; i < n; ++i) h = (h ^ a[i]) * 16777619u;
  return h;
}

#define ROUNDS 4
#define BLOCK 4096

int main(void) {
  u32 x = 12345, ordered = 1;
  for (u32 round = 0; round < ROUNDS; ++round) {
    for (u32 i = 0; i < WORDS; ++i) {
      x = x * 1103515245u + 12345u;
      data[i] = x ^ (x >> 16);
      copy[i] = data[i];
    }
    show32("before", checksum(data, WORDS));
    /* Blocks of 16 KB, sorted in the cache, then the whole buffer. */
    for (u32 b = 0; b < WORDS; b += BLOCK) {
      heap_sort(data + b, BLOCK);
      merge_sort(copy + b, scratch, BLOCK);
    }
    heap_sort(data, WORDS);
    merge_sort(copy, scratch, WORDS);
    for (u32 i = 1; i < WORDS; ++i) ordered &= data[i - 1] <= data[i];
    for (u32 i = 0; i < WORDS; ++i) ordered &= data[i] == copy[i];
    show32("sorted", checksum(data, WORDS));
  }
  show32("ordered", ordered);
  return ordered ? 0 : 1;
}

void __attribute__((noreturn)) _start(void) { guest_exit(main()); }
