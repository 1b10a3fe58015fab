/* zorbridge: the VU0/VU1 interface of the bridge library for the host program.
 *
 * Call order: zorb_vu_init once (again whenever the configuration changes);
 * write microcode into the code memories and call the matching
 * micro-written export after each upload; set FBRST (zorb_vu_set_fbrst, or
 * pass it to zorb_vu0_call) and VIF1 TOP/ITOP (zorb_vu_set_top) before
 * starting VU1; start VU1 with zorb_vu_execute and continue it with
 * zorb_vu_continue while zorb_vu_running reports 1. One thread at a time;
 * VU0 runs on the thread that set FBRST. A start address of 0xFFFFFFFF
 * continues from the current program counter. */
#ifndef ZORBRIDGE_H
#define ZORBRIDGE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(ZORBRIDGE_BUILDING)
#define ZORB_API __declspec(dllexport)
#else
#define ZORB_API __declspec(dllimport)
#endif
#else
#define ZORB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Called once per complete GS packet with the packet's bytes (valid during
 * the call only), its length and the VU1 data-memory quadword address of its
 * first byte (0..0x3FF). Runs with the host's MXCSR, in the middle of the
 * XGKICK that sent the packet: the callback may call none of the zorb_
 * functions below. Such a call is reported as a failed assertion; if it is
 * ignored, the functions that run or change the VUs do nothing and return 0
 * (zorb_vu_init fails with a text saying why), and the others answer as
 * usual. */
typedef void (*zorb_gs_packet_fn)(void* user, const uint8_t* data, uint32_t size,
                                  uint32_t qword_addr);

/* Copied whole by every zorb_vu_init; there are no defaults. */
typedef struct zorb_vu_config {
  uint8_t vu1_recompiler;      /* nonzero: VU1 on the recompiler, else interpreter */
  uint8_t pad0[3];
  int32_t vu1_clamp_mode;      /* 0..3, values outside are clamped */
  uint8_t runtime_i_register;  /* recompiler option */
  uint8_t flag_shortcut;       /* recompiler option */
  uint8_t xgkick_timed;        /* nonzero: XGKICK paced by VU1 cycles */
  uint8_t pad1[5];
  zorb_gs_packet_fn gs_packet; /* may be null: packets are then dropped */
  void* gs_packet_user;
  uint8_t vu0_recompiler;      /* nonzero: VU0 on the recompiler */
  uint8_t pad2[3];
  int32_t vu0_clamp_mode;      /* above 3 is 3; negative: as VU1 */
} zorb_vu_config;

/* Pointers into the caller's copy of VU0's registers, read before and
 * written after a zorb_vu0_call; all ten must be valid. */
typedef struct zorb_vu0_regs {
  float (*vf)[4];     /* 32 vectors; VF1-VF31 in and out, VF0 written as (0,0,0,1) */
  uint16_t* vi;       /* 16 entries; VI1-VI15 in and out, VI0 written as 0 */
  float* acc;         /* 4 floats */
  uint16_t* status;
  uint32_t* mac;
  uint32_t* clip;
  uint32_t* clip_out; /* written only: the clip flag again */
  uint32_t* r;        /* the first word in, all four out */
  uint32_t* i;        /* f32 bits */
  uint32_t* q;        /* f32 bits */
} zorb_vu0_regs;

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifdef __cplusplus
#define ZORB_STATIC_ASSERT static_assert
#else
#define ZORB_STATIC_ASSERT _Static_assert
#endif
ZORB_STATIC_ASSERT(sizeof(zorb_vu_config) == 40, "zorb_vu_config is 40 bytes");
ZORB_STATIC_ASSERT(offsetof(zorb_vu_config, vu1_clamp_mode) == 0x04, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu_config, runtime_i_register) == 0x08, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu_config, flag_shortcut) == 0x09, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu_config, xgkick_timed) == 0x0A, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu_config, gs_packet) == 0x10, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu_config, gs_packet_user) == 0x18, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu_config, vu0_recompiler) == 0x20, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu_config, vu0_clamp_mode) == 0x24, "layout");
ZORB_STATIC_ASSERT(sizeof(zorb_vu0_regs) == 80, "zorb_vu0_regs is 80 bytes");
ZORB_STATIC_ASSERT(offsetof(zorb_vu0_regs, vi) == 0x08, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu0_regs, acc) == 0x10, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu0_regs, status) == 0x18, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu0_regs, mac) == 0x20, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu0_regs, clip) == 0x28, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu0_regs, clip_out) == 0x30, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu0_regs, r) == 0x38, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu0_regs, i) == 0x40, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_vu0_regs, q) == 0x48, "layout");
#undef ZORB_STATIC_ASSERT
#endif

ZORB_API uint32_t zorb_abi_version(void);
/* 1 on success, 0 on failure; the error text (empty on success) is copied to
 * the buffer, always zero-terminated when len > 0. */
ZORB_API int zorb_vu_init(const zorb_vu_config* config, char* error, int len);
ZORB_API uint8_t* zorb_vu0_code_mem(void); /* 4 KB */
ZORB_API uint8_t* zorb_vu0_data_mem(void); /* 4 KB */
ZORB_API uint8_t* zorb_vu_code_mem(void);  /* VU1, 16 KB */
ZORB_API uint8_t* zorb_vu_data_mem(void);  /* VU1, 16 KB */
ZORB_API void zorb_vu0_micro_written(uint32_t address, uint32_t size);
ZORB_API void zorb_vu_micro_written(uint32_t address, uint32_t size);
ZORB_API void zorb_vu_set_fbrst(uint32_t fbrst);
ZORB_API void zorb_vu_set_top(uint32_t top, uint32_t itop);
/* Returns VPU_STAT & 0xFF; pc_out receives the stop address in bytes. */
ZORB_API uint32_t zorb_vu0_call(const zorb_vu0_regs* regs, uint32_t start_address,
                                uint32_t cycles, uint32_t fbrst, uint32_t* pc_out,
                                uint32_t* status_out);
/* Cycles run in total. */
ZORB_API uint32_t zorb_vu_execute(uint32_t start_address, uint32_t cycles);
ZORB_API uint32_t zorb_vu_continue(uint32_t cycles);
ZORB_API int zorb_vu_running(void);
/* VPU_STAT & 0xFF00: VU1 running, D stop, T stop, XGKICK in progress. */
ZORB_API uint32_t zorb_vu_vpu_stat(void);

#ifdef __cplusplus
}
#endif

#endif /* ZORBRIDGE_H */
