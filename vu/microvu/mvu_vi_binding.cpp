// The VI side of the register allocator. A VI value sits in the low 16 bits
// of its 32-bit host register; upperZero records whether bits 16-31 are
// zero, and a dirty value is stored back as 16 bits.
#include "common/emitter/core_forms.h"
#include "common/emitter/general_forms.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/vu_context.h"

using namespace x86Emitter;

namespace {

Register Gpr32(s32 index) { return {4, index}; }
Register Gpr16(s32 index) { return {2, index}; }

IndirectOperand ViWord(VUContext& vu, s32 vi) { return IndirectOperand::Absolute(&vu.VI[vi]).WithSize(2); }

}  // namespace

Register mVUregAlloc::bindVI(s32 readVI, s32 writeVI, bool saveOld, bool zeroExtend) {
  const s32 stamp = useCounter++;
  VUContext& vu = context();

  if (writeVI == 0) {  // VI0 is never written: a zeroed register, dropped afterwards
    const s32 x = victimGpr();
    writeBackGpr(Gpr32(x), true);
    EmitAluRegReg(XOR, Gpr32(x), Gpr32(x));
    mVUgprEntry& e = gpr[x];
    e.heldVI = -1;
    e.needed = 1;
    e.unsaved = 0;
    e.upperZero = 1;
    e.lastUse = stamp;
    return Gpr32(x);
  }

  if (readVI >= 0) {
    for (s32 i = 0; i < kGprCount; ++i) {
      if (gpr[i].heldVI != readVI) continue;
      gpr[i].lastUse = stamp;
      s32 r = i;
      if (writeVI >= 0) {
        if (writeVI == readVI) {
          gpr[i].upperZero = 0;
        } else {
          // The loaded value goes to a new register that becomes writeVI.
          unbindVI(writeVI, saveOld);
          const s32 x = victimGpr();
          writeBackGpr(Gpr32(x), true);
          if (saveOld && gpr[x].heldVI != writeVI) {
            EmitMovExtendMem(ZeroExtend, Gpr32(x), ViWord(vu, writeVI));
            storeViBackup(Gpr32(x));
            saveOld = false;
          }
          if (zeroExtend) {
            EmitMovExtendReg(ZeroExtend, Gpr32(x), Gpr16(i));
          } else {
            EmitMovRegReg(Gpr32(x), Gpr32(i));
          }
          gpr[x].upperZero = zeroExtend;
          r = x;
        }
        gpr[r].heldVI = writeVI;
        gpr[r].unsaved = 1;
      } else if (zeroExtend && !gpr[i].upperZero) {
        EmitMovExtendReg(ZeroExtend, Gpr32(i), Gpr16(i));
        gpr[i].upperZero = 1;
      }
      gpr[r].needed = 1;
      if (saveOld) storeViBackup(Gpr32(r));  // r still holds the old value
      return Gpr32(r);
    }
  }

  if (writeVI >= 0) unbindVI(writeVI, saveOld);
  const s32 x = victimGpr();
  writeBackGpr(Gpr32(x), true);
  if (saveOld && readVI >= 0 && writeVI > 0 && readVI != writeVI) {
    EmitMovExtendMem(ZeroExtend, Gpr32(x), ViWord(vu, writeVI));
    storeViBackup(Gpr32(x));
    saveOld = false;
  }
  if (readVI > 0) {
    EmitMovExtendMem(ZeroExtend, Gpr32(x), ViWord(vu, readVI));
  } else if (readVI == 0) {
    EmitAluRegReg(XOR, Gpr32(x), Gpr32(x));
  }
  mVUgprEntry& e = gpr[x];
  e.heldVI = readVI;
  e.upperZero = 1;
  if (writeVI >= 0) {
    e.heldVI = writeVI;
    e.unsaved = 1;
    e.upperZero = 0;
    if (saveOld) {
      if (readVI < 0) EmitMovExtendMem(ZeroExtend, Gpr32(x), ViWord(vu, writeVI));
      storeViBackup(Gpr32(x));
    }
  } else if (saveOld && readVI >= 0) {
    // A read-only binding saves the value read, uncached as when cached
    // above; skipping it would leave the branch an older backup.
    storeViBackup(Gpr32(x));
  }
  e.lastUse = stamp;
  e.needed = 1;
  return Gpr32(x);
}

void mVUregAlloc::unbindVI(s32 vi, bool& saveOld) {
  for (s32 i = 0; i < kGprCount; ++i) {
    if (gpr[i].heldVI != vi) continue;
    if (saveOld) {
      storeViBackup(Gpr32(i));  // the unstored value is the old one
      saveOld = false;
    }
    if (gpr[i].needed) {
      // The register stays with the current instruction; its value is about
      // to be overwritten, so it is never stored.
      gpr[i].heldVI = -1;
      gpr[i].unsaved = 0;
      gpr[i].upperZero = 0;
    } else {
      releaseGpr(i);
    }
    return;
  }
}

void mVUregAlloc::storeViBackup(const Register& reg) {
  EmitMovMemReg(IndirectOperand::Absolute(&owner_->viBackup).WithSize(4), reg.Resized(4));
}

void mVUregAlloc::writeBackGpr(const Register& reg, bool markSaved) {
  mVUgprEntry& e = gpr[reg.number];
  if (e.unsaved && e.heldVI >= 0 && e.heldVI < 16) {
    EmitMovMemReg(ViWord(context(), e.heldVI), Gpr16(reg.number));
  }
  if (markSaved) e.unsaved = 0;
}

void mVUregAlloc::releaseGpr(s32 index) {
  mVUgprEntry& e = gpr[index];
  e.heldVI = -1;
  e.lastUse = 0;
  e.needed = 0;
  e.unsaved = 0;
  e.upperZero = 0;
}

void mVUregAlloc::clearNeededGpr(const Register& reg) { gpr[reg.number].needed = 0; }

void mVUregAlloc::copyVIToGpr(const Register& dst, s32 vi, bool signExtend) {
  if (vi == 0) {
    EmitAluRegReg(XOR, dst.Resized(4), dst.Resized(4));
    return;
  }
  const Register r = bindVI(vi, -1, false, false);
  EmitMovExtendReg(signExtend ? SignExtend : ZeroExtend, dst.Resized(4), r.Resized(2));
  clearNeededGpr(r);
}

void mVUstoreVIWord::operator()(s32 offset) const {
  if (firstOffset_ == -1) {
    EmitLoadPointer(rcx, static_cast<const u8*>(base_) + offset);
    firstOffset_ = offset;
  }
  const IndirectOperand m = Address{rcx, index_.Resized(8), 1, offset - firstOffset_}.Reduced().WithSize(4);
  EmitMovMemReg(m, value_.Resized(4));
}
