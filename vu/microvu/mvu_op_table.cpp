#include "vu/microvu/mvu_op_table.h"

#include <iterator>
#include <utility>

#include "vu/microvu/mvu_branch_ops.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_fdiv_efu.h"
#include "vu/microvu/mvu_flag_ops.h"
#include "vu/microvu/mvu_integer_ops.h"
#include "vu/microvu/mvu_load_store.h"
#include "vu/microvu/mvu_random_wait_vif.h"
#include "vu/microvu/mvu_upper_ops.h"
#include "vu/microvu/mvu_xgkick.h"
#include "vu/vu_instruction_set.h"

namespace {

// The nine sub-table dispatchers: the selected emitter returns straight to
// the dispatcher's caller.
template <VuTable kTo>
void mVUsubTableDispatch(microVU& mVU, mVUpass pass) {
  vuTableEntries(mVUopTable, kTo)[vuTableIndex(kTo, mVU.code)](mVU, pass);
}

// Every instruction's emitter, by mnemonic: mVU_ and the mnemonic.
struct Emitters {
  mVUopEmitter of[kVuOpCount];
};
constexpr Emitters emitters() {
  Emitters e{};
#define MVU_EMITTER(m) e.of[vuIndex(VuOp::m)] = mVU_##m;
  VU_MNEMONICS(MVU_EMITTER)
#undef MVU_EMITTER
  return e;
}

// The table from the instruction rows: every row's slot holds its emitter,
// the dispatcher slots their dispatchers, every other slot the
// unknown-opcode emitter.
template <size_t... k>
constexpr mVUopTableSet BuildTable(std::index_sequence<k...>) {
  mVUopTableSet t{};
  vuFillTables(t, mVUopEmitter{mVU_Unknown});
  for (const VuInstruction* r = vuInstructionsBegin(); r != vuInstructionsEnd(); ++r) {
    vuTableEntries(t, r->slot.table)[r->slot.index] = emitters().of[vuIndex(r->op)];
  }
  const mVUopEmitter dispatchers[] = {mVUsubTableDispatch<kVuDispatches[k].to>...};
  for (size_t d = 0; d < sizeof...(k); ++d) {
    vuTableEntries(t, kVuDispatches[d].at.table)[kVuDispatches[d].at.index] = dispatchers[d];
  }
  return t;
}

constexpr mVUopTableSet kTable = BuildTable(std::make_index_sequence<std::size(kVuDispatches)>());

}  // namespace

constinit const mVUopTableSet mVUopTable = kTable;

void mVU_Unknown(microVU& mVU, mVUpass pass) {
  if (mVU.code == vuword::kLowerNop) return;
  const u32 pairIndex = mVU.compile.wordIndex / 2;
  if (pass == mVUpass::Analyse) {
    mVU.compile.pairInfo[pairIndex].illegalOp = true;
  } else if (pass == mVUpass::Emit) {
    logError("microVU%d: Unknown Micro VU opcode called (%x) [%04x]\n", mVU.index, mVU.code, pairIndex * 8);
  }
}
