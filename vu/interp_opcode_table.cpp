// The interpreter's opcode table, built from the instruction rows: every
// row's slot gets the unit's handler of its mnemonic (the empty entry on a
// unit that lacks the instruction, VU0's idle handler for an idle one) and
// the decoder of its register-usage class; the nine dispatcher slots get
// the set's dispatchers; every other slot the empty entry.
#include "vu/interp_opcode_table.h"

#include <array>
#include <utility>

#include "common/empty_hook.h"
#include "vu/interp_context.h"
#include "vu/interp_handlers.h"
#include "vu/vu_instruction_set.h"

void interpEmptyRegs(VURegisterUsage&) {}

namespace {

constexpr size_t kDispatchCount = std::size(kVuDispatches);
constexpr auto kEachDispatch = std::make_index_sequence<kDispatchCount>();

// Second-level dispatchers: they read the word from the unit's `code` and
// forward to the entry of their sub-table (a decoder passes its record
// along).
template <int kUnit>
const VUContext& unitOf() {
  return kUnit == 0 ? interpVu0() : interpVu1();
}
template <int kUnit, VuTable kTo>
void dispatchHandler() {
  const u32 code = unitOf<kUnit>().code;
  const auto& set = kUnit == 0 ? interpOpcodeTable.vu0 : interpOpcodeTable.vu1;
  vuTableEntries(set, kTo)[vuTableIndex(kTo, code)]();
}
template <int kUnit, VuTable kTo>
void dispatchDecoder(VURegisterUsage& usage) {
  const u32 code = unitOf<kUnit>().code;
  const auto& set = kUnit == 0 ? interpOpcodeTable.vu0Regs : interpOpcodeTable.vu1Regs;
  vuTableEntries(set, kTo)[vuTableIndex(kTo, code)](usage);
}
template <int kUnit, size_t... k>
constexpr std::array<VuOpHandler, kDispatchCount> handlerDispatchers(std::index_sequence<k...>) {
  return {dispatchHandler<kUnit, kVuDispatches[k].to>...};
}
template <int kUnit, size_t... k>
constexpr std::array<VuRegsDecoder, kDispatchCount> decoderDispatchers(std::index_sequence<k...>) {
  return {dispatchDecoder<kUnit, kVuDispatches[k].to>...};
}

// Each unit's handlers and decoders by mnemonic and class.
struct Handlers {
  VuOpHandler of[kVuOpCount];
  bool has[kVuOpCount];
};
#define VU_HANDLER(unit, m)                 \
  h.of[vuIndex(VuOp::m)] = vu##unit##Op##m; \
  h.has[vuIndex(VuOp::m)] = true;
#define VU0_HANDLER(m) VU_HANDLER(0, m)
#define VU1_HANDLER(m) VU_HANDLER(1, m)
constexpr Handlers vu0Handlers() {
  Handlers h{};
  VU_UPPER_MNEMONICS(VU0_HANDLER)
  VU_LOWER_COMMON_MNEMONICS(VU0_HANDLER)
  return h;
}
constexpr Handlers vu1Handlers() {
  Handlers h{};
  VU_UPPER_MNEMONICS(VU1_HANDLER)
  VU_LOWER_COMMON_MNEMONICS(VU1_HANDLER)
  VU_VU1_ONLY_MNEMONICS(VU1_HANDLER)
  return h;
}
#undef VU1_HANDLER
#undef VU0_HANDLER
#undef VU_HANDLER

// Every instruction that a unit runs and that is not idle has that unit's
// handler.
template <int kUnit>
constexpr bool everyHandlerExists() {
  const u8 unit = kUnit == 0 ? kVuOnVu0 : kVuOnVu1;
  const Handlers h = kUnit == 0 ? vu0Handlers() : vu1Handlers();
  for (const VuInstruction* r = vuInstructionsBegin(); r != vuInstructionsEnd(); ++r) {
    if ((r->units & unit) && !(r->flags & kVuIdle) && !h.has[vuIndex(r->op)]) return false;
  }
  return true;
}
static_assert(everyHandlerExists<0>() && everyHandlerExists<1>());

struct Decoders {
  VuRegsDecoder of[kVuRegsCount];
};
template <int kUnit>
constexpr Decoders decoders() {
  Decoders d{};
#define VU_DECODER(g) d.of[vuIndex(VuRegs::g)] = kUnit == 0 ? vu0Regs##g : vu1Regs##g;
  VU_REGS_GROUPS(VU_DECODER)
#undef VU_DECODER
  return d;
}

template <int kUnit>
constexpr VuOpHandler handlerOf(const VuInstruction& r) {
  const u8 unit = kUnit == 0 ? kVuOnVu0 : kVuOnVu1;
  if (!(r.units & unit)) return emptyHook;
  if (r.flags & kVuIdle) return kUnit == 0 ? vu0OpNOP : emptyHook;
  return (kUnit == 0 ? vu0Handlers() : vu1Handlers()).of[vuIndex(r.op)];
}

template <typename Entry, typename EntryOf>
constexpr VuOpcodeSet<Entry> makeSet(Entry empty, EntryOf entryOf,
                                     const std::array<Entry, kDispatchCount>& dispatchers) {
  VuOpcodeSet<Entry> s{};
  vuFillTables(s, empty);
  for (const VuInstruction* r = vuInstructionsBegin(); r != vuInstructionsEnd(); ++r) {
    vuTableEntries(s, r->slot.table)[r->slot.index] = entryOf(*r);
  }
  for (size_t k = 0; k < kDispatchCount; ++k) {
    vuTableEntries(s, kVuDispatches[k].at.table)[kVuDispatches[k].at.index] = dispatchers[k];
  }
  return s;
}

template <int kUnit>
constexpr VuOpcodeSet<VuOpHandler> handlerSet() {
  constexpr auto dispatchers = handlerDispatchers<kUnit>(kEachDispatch);
  return makeSet<VuOpHandler>(emptyHook, handlerOf<kUnit>, dispatchers);
}
template <int kUnit>
constexpr VuOpcodeSet<VuRegsDecoder> decoderSet() {
  constexpr auto dispatchers = decoderDispatchers<kUnit>(kEachDispatch);
  const auto decoderOf = [](const VuInstruction& r) { return decoders<kUnit>().of[vuIndex(r.regs)]; };
  return makeSet<VuRegsDecoder>(interpEmptyRegs, decoderOf, dispatchers);
}

constexpr InterpOpcodeTable kTable = {handlerSet<0>(), handlerSet<1>(), decoderSet<0>(), decoderSet<1>()};

// The slots that hold something other than the empty entry, as the rows
// give them (function addresses are no constants under every build's
// options): the dispatchers, and every row's but VU0's XTOP and XGKICK and
// VU1's idle ones.
template <int kUnit>
constexpr int handlerSlots() {
  const u8 unit = kUnit == 0 ? kVuOnVu0 : kVuOnVu1;
  int n = static_cast<int>(kDispatchCount);
  for (const VuInstruction* r = vuInstructionsBegin(); r != vuInstructionsEnd(); ++r) {
    n += (r->units & unit) && !(kUnit == 1 && (r->flags & kVuIdle));
  }
  return n;
}
static_assert(handlerSlots<0>() == 171 && handlerSlots<1>() == 170);

}  // namespace

constinit const InterpOpcodeTable interpOpcodeTable = kTable;
