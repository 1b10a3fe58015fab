// Functions of a main-processor (EE) recompiler that this library does not
// have. Only the COP2 macro-mode paths of the VU register allocator refer to
// them (through the registry of vu/microvu/mvu_ee_recompiler.h, which this
// layer fills at load), and nothing here enters that mode: each one reports
// a broken invariant naming itself and ends the process. They accept any
// arguments and read none.
#pragma once

namespace eeRec {

// Reports `name` through the assertion handler, then aborts even when the
// handler returns (Ignore, Retry): there is nothing sound to return to.
[[noreturn]] void Unreachable(const char* name);

namespace BaseVUmicroCPU {
[[noreturn]] void ExecuteBlockJIT(...);
}
namespace R5900::Dynarec {
[[noreturn]] void recDoBranchImm(...);
}

[[noreturn]] void TrySwapDelaySlot(...);
[[noreturn]] void VCALLMS(...);
[[noreturn]] void VCALLMSR(...);
[[noreturn]] void _allocGPRtoXMMreg(...);
[[noreturn]] void _allocIfUsedGPRtoX86(...);
[[noreturn]] void _allocIfUsedGPRtoXMM(...);
[[noreturn]] void _allocIfUsedVItoX86(...);
[[noreturn]] void _allocTempXMMreg(...);
[[noreturn]] void _allocVFtoXMMreg(...);
[[noreturn]] void _allocX86reg(...);
[[noreturn]] void _checkXMMreg(...);
[[noreturn]] void _deleteEEreg128(...);
[[noreturn]] void _eeFlushAllDirty(...);
[[noreturn]] void _eeMoveGPRtoM(...);
[[noreturn]] void _eeMoveGPRtoR(...);
[[noreturn]] void _freeX86reg(...);
[[noreturn]] void _freeX86regWithoutWriteback(...);
[[noreturn]] void _freeXMMreg(...);
[[noreturn]] void _freeXMMregWithoutWriteback(...);
[[noreturn]] void _hasX86reg(...);
[[noreturn]] void _reallocateXMMreg(...);
[[noreturn]] void _vu0FinishMicro(...);
[[noreturn]] void _vu0WaitMicro(...);
[[noreturn]] void iFlushCall(...);
[[noreturn]] void recCall(...);
[[noreturn]] void scaleblockcycles_clear(...);
[[noreturn]] void vu0ResetRegs(...);
[[noreturn]] void vu1ExecMicro(...);
[[noreturn]] void vu1Finish(...);
[[noreturn]] void vu1ResetRegs(...);

}  // namespace eeRec
