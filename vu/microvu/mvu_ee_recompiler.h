// The main-processor (EE) recompiler as the register allocator's COP2
// macro-mode paths call it. This library has no EE recompiler and nothing
// enters macro mode: the layer of the exports registers, when the library
// is loaded, placeholders that report the call by name and end the process
// (external/zorvu/shim/ee_recompiler_placeholders.h). The allocator owns
// this declaration, so that it never reaches up to the layer that fills it.
#pragma once

// The placeholders accept any arguments.
using mVUeeRecompilerCall = void (*)(...);

struct mVUeeRecompiler {
  mVUeeRecompilerCall allocVFtoXMMreg = nullptr;  // a host XMM register for a VF register
  mVUeeRecompilerCall allocX86reg = nullptr;      // a host general register for a VI register
};

void mVUregisterEeRecompiler(const mVUeeRecompiler& calls);

// What was registered; a broken invariant when nothing was.
const mVUeeRecompiler& mVUeeRecompilerCalls();
