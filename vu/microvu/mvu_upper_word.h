// Fields of the upper instruction word being compiled (microVU::code), as
// the emitters take them (signed; decoded by vuword, vu_instruction_set.h),
// and the analysis record of the pair being compiled.
#pragma once

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/vu_instruction_set.h"

inline s32 mVUupperMask(u32 code) { return static_cast<s32>(vuword::dest(code)); }
inline s32 mVUupperFt(u32 code) { return static_cast<s32>(vuword::ft(code)); }
inline s32 mVUupperFs(u32 code) { return static_cast<s32>(vuword::fs(code)); }
inline s32 mVUupperFd(u32 code) { return static_cast<s32>(vuword::fd(code)); }
inline s32 mVUupperBc(u32 code) { return static_cast<s32>(vuword::bc(code)); }

inline mVUinstrInfo& mVUcurrentPair(microVU& mVU) { return mVU.compile.pairInfo[mVU.compile.wordIndex / 2]; }

// The passes of an upper emitter: pass 0 runs `analyse`, pass 3 marks the
// flag write of an instruction that writes flags. True only in pass 1, where
// the emitter goes on to emit its code.
template <typename Analyse>
bool mVUupperEmitPass(microVU& mVU, mVUpass pass, bool writesFlags, Analyse&& analyse) {
  if (pass == mVUpass::Analyse) {
    analyse();
    return false;
  }
  if (pass == mVUpass::FlagScan) {
    if (writesFlags) mVU.compile.workState.exactFlagMask |= kFlagScanWriteMark;
    return false;
  }
  return pass == mVUpass::Emit;
}
