// Calling convention of every host function that generated code calls.
//
// Generated x86-64 code follows the Windows x64 convention on both builds
// (first arguments in rcx and rdx, a 32-byte shadow area, rbx, rbp, rdi,
// rsi, r12-r15 and xmm6-xmm15 preserved), so on Linux such functions carry
// the ms_abi attribute. The Windows build needs nothing.
#pragma once

#if defined(_WIN32)
#define ZORVU_HOSTCALL
#else
#define ZORVU_HOSTCALL __attribute__((ms_abi))
#endif
