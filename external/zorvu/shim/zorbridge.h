/* zorbridge: the VU0/VU1 and IPU interfaces of the bridge library for the
 * host program.
 *
 * VU call order: zorb_vu_init once (again whenever the configuration changes);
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
typedef void (*zorb_gs_packet_fn)(void* user, const uint8_t* data, uint32_t size, uint32_t qword_addr);

/* Copied whole by every zorb_vu_init; there are no defaults. */
typedef struct zorb_vu_config {
  uint8_t vu1_recompiler; /* nonzero: VU1 on the recompiler, else interpreter */
  uint8_t pad0[3];
  int32_t vu1_clamp_mode;     /* 0..3, values outside are clamped */
  uint8_t runtime_i_register; /* recompiler option */
  uint8_t flag_shortcut;      /* recompiler option */
  uint8_t xgkick_timed;       /* nonzero: XGKICK paced by VU1 cycles */
  uint8_t pad1[5];
  zorb_gs_packet_fn gs_packet; /* may be null: packets are then dropped */
  void* gs_packet_user;
  uint8_t vu0_recompiler; /* nonzero: VU0 on the recompiler */
  uint8_t pad2[3];
  int32_t vu0_clamp_mode; /* above 3 is 3; negative: as VU1 */
} zorb_vu_config;

/* Pointers into the caller's copy of VU0's registers, read before and
 * written after a zorb_vu0_call; all ten must be valid. */
typedef struct zorb_vu0_regs {
  float (*vf)[4]; /* 32 vectors; VF1-VF31 in and out, VF0 written as (0,0,0,1) */
  uint16_t* vi;   /* 16 entries; VI1-VI15 in and out, VI0 written as 0 */
  float* acc;     /* 4 floats */
  uint16_t* status;
  uint32_t* mac;
  uint32_t* clip;
  uint32_t* clip_out; /* written only: the clip flag again */
  uint32_t* r;        /* the first word in, all four out */
  uint32_t* i;        /* f32 bits */
  uint32_t* q;        /* f32 bits */
} zorb_vu0_regs;

/* ---- IPU ----
 * Call order: zorb_ipu_init first (again for a full reset); route every
 * console hardware access whose address zorb_ipu_handles_address accepts to
 * the read/write exports by width, except the FIFO window 0x10007000-
 * 0x1000701F: move each quadword the game writes there with
 * zorb_ipu_write_in_fifo (count 1; 0 means full, keep it and retry after
 * stepping) and each one it reads with zorb_ipu_read_out_fifo (count 1).
 * Pass bit 0 of every write of DMAC control (0x1000E000) to
 * zorb_ipu_set_dmac_enabled. Call zorb_ipu_step to let IPU time pass: after
 * command writes, channel starts and FIFO traffic, and while waiting for
 * CTRL.BUSY, the CMD/TOP busy bits or a channel's CHCR.STR.
 *
 * Before zorb_ipu_init, zorb_ipu_handles_address answers as always (it
 * looks at the address alone); every other IPU export does nothing and
 * returns 0.
 *
 * Callbacks run on the caller's thread inside the export call. A callback
 * must not call the zorb_ipu_ exports again (zorb_ipu_handles_address
 * excepted): such a call is refused and does nothing (it returns 0), and a
 * debug build of the library reports it as a failed assertion. A host that
 * runs guest code on an IPU interrupt queues it and runs it after the export
 * has returned.
 *
 * End of a command: CTRL.BUSY clears and ipu_interrupt is called when the
 * command's work is done, which can be before its output has left the
 * output FIFO: always after CSC and PACK, and after IDEC and BDEC when the
 * host read fewer quadwords than the FIFO held. A host that drains the FIFO
 * itself (host_drains_output) reads it until CTRL.OFC (bits 4-7 of the
 * 32-bit CTRL read) is 0 too.
 *
 * IDEC starts reading at the first macroblock's macroblock_type. The host
 * consumes the slice header and the first macroblock_address_increment
 * (with any macroblock_escape before it) itself, for instance with FDEC and
 * VDEC table 0: the FB field (bits 0-5) of a command word skips that many
 * bits before the command runs, and VDEC consumes the code it decodes. IDEC
 * reads the later increments of the slice itself.
 *
 * dct_type: in a picture whose frame_pred_frame_dct is 0, every macroblock
 * carries a dct_type bit after its macroblock_type. IDEC reads it only with
 * DTD (bit 24 of its command word) set, so such pictures need DTD = 1 (ffmpeg,
 * for one, writes frame_pred_frame_dct 0 for alternate-scan and interlaced
 * streams). VDEC's macroblock_type (table 1) decodes as if
 * frame_pred_frame_dct were 1 and leaves the bit in the stream: a host that
 * parses macroblocks for BDEC takes dct_type from bit 31 of TOP after that
 * VDEC and hands it to BDEC as DT (bit 25).
 *
 * Quantiser matrices: SETIQ stores the 64 bytes in the order they come, and
 * the decoder indexes them by scan position. MPEG streams send matrices in
 * zigzag order, which is right for the zigzag scan; for a picture with
 * alternate_scan the host hands SETIQ the matrix permuted into alternate
 * scan order (entry i = the coefficient that the alternate scan visits
 * i-th), the default matrix included. */

/* The IPU raised its interrupt (interrupt controller line 8). */
typedef void (*zorb_ipu_interrupt_fn)(void* user);
/* A DMA channel ended (3 or 4), or a source-chain tag was missing (15). */
typedef void (*zorb_dma_interrupt_fn)(void* user, uint32_t channel);
/* Host pointer to byte_count bytes of console main memory at ee_address, or
 * null. write is 1 when the library will write there. The library touches no
 * byte beyond byte_count and keeps no pointer past the export call. */
typedef void* (*zorb_translate_address_fn)(void* user, uint32_t ee_address, uint32_t byte_count, uint32_t write);
/* One message; level 2 error, 1 warning, 0 info. The text lives only
 * during the call. */
typedef void (*zorb_ipu_log_fn)(void* user, uint32_t level, const char* text);

/* Passed to zorb_ipu_init, which copies it; any callback may be null (a null
 * translate_address fails every translation). */
typedef struct zorb_ipu_host {
  void* user; /* first argument of every callback */
  zorb_ipu_interrupt_fn ipu_interrupt;
  zorb_dma_interrupt_fn dma_interrupt;
  zorb_translate_address_fn translate_address;
  zorb_ipu_log_fn log;
  uint8_t host_drains_output; /* nonzero: the host reads the output FIFO with
                                 zorb_ipu_read_out_fifo; channel 3 is not emulated */
  uint8_t idec_qscale_fix;    /* 1 for standard streams: an IDEC command's QSC
                                 field is the slice's quantiser_scale_code and
                                 is mapped to its quantiser scale (q_scale_type
                                 from CTRL.QST). 0, as in a zero-filled record,
                                 dequantises with the 5-bit code itself, and
                                 the pictures of standard streams come out
                                 wrong (colours off by up to 137). */
} zorb_ipu_host;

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
ZORB_STATIC_ASSERT(sizeof(zorb_ipu_host) == 48, "zorb_ipu_host is 48 bytes");
ZORB_STATIC_ASSERT(offsetof(zorb_ipu_host, ipu_interrupt) == 8, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_ipu_host, dma_interrupt) == 16, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_ipu_host, translate_address) == 24, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_ipu_host, log) == 32, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_ipu_host, host_drains_output) == 40, "layout");
ZORB_STATIC_ASSERT(offsetof(zorb_ipu_host, idec_qscale_fix) == 41, "layout");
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
ZORB_API uint32_t zorb_vu0_call(const zorb_vu0_regs* regs, uint32_t start_address, uint32_t cycles, uint32_t fbrst,
                                uint32_t* pc_out, uint32_t* status_out);
/* Cycles run in total. */
ZORB_API uint32_t zorb_vu_execute(uint32_t start_address, uint32_t cycles);
ZORB_API uint32_t zorb_vu_continue(uint32_t cycles);
ZORB_API int zorb_vu_running(void);
/* VPU_STAT & 0xFF00: VU1 running, D stop, T stop, XGKICK in progress. */
ZORB_API uint32_t zorb_vu_vpu_stat(void);

/* IPU. Addresses are console physical addresses. */
/* 1 for the IPU page 0x10002000-0x10002FFF, the FIFO window
 * 0x10007000-0x1000701F and the pages of DMA channels 3 (0x1000B000-0x1000B0FF)
 * and 4 (0x1000B400-0x1000B4FF); else 0. */
ZORB_API int zorb_ipu_handles_address(uint32_t address);
/* Resets the IPU side completely (a busy command is dropped); always 1. */
ZORB_API int zorb_ipu_init(const zorb_ipu_host* host);
ZORB_API uint32_t zorb_ipu_read32(uint32_t address);
ZORB_API uint64_t zorb_ipu_read64(uint32_t address);
/* Pops up to count quadwords into destination (16 bytes each); returns how many. */
ZORB_API uint32_t zorb_ipu_read_out_fifo(void* destination, uint32_t count);
ZORB_API void zorb_ipu_set_dmac_enabled(int enabled);
/* Runs up to max_events due events, earliest first; returns how many ran
 * (0 while the DMAC is off). */
ZORB_API uint32_t zorb_ipu_step(uint32_t max_events);
ZORB_API void zorb_ipu_write32(uint32_t address, uint32_t value);
ZORB_API void zorb_ipu_write64(uint32_t address, uint64_t value);
/* Pushes up to count quadwords (16 bytes each) while the input FIFO has room;
 * returns how many were taken. */
ZORB_API uint32_t zorb_ipu_write_in_fifo(const void* source, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif /* ZORBRIDGE_H */
