// The x86-64 machine-code emitter of the VU recompiler, in one include.
//
// Code is appended at the calling thread's EmitPtr; nothing checks room or
// operands beyond what cannot be encoded at all. SIMD forms write VEX when
// UseAvx is set and legacy SSE otherwise. Generated code follows the Windows
// x64 convention on both builds and calls host functions through the typed
// helpers of jumps_calls.h only.
#pragma once

#include "common/emitter/core_forms.h"
#include "common/emitter/emit_buffer.h"
#include "common/emitter/encoding.h"
#include "common/emitter/general_forms.h"
#include "common/emitter/jumps_calls.h"
#include "common/emitter/operands.h"
#include "common/emitter/registers.h"
#include "common/emitter/simd_descriptor.h"
#include "common/emitter/simd_forms.h"
#include "common/emitter/stack_frame.h"
#include "common/emitter_use_avx.h"
