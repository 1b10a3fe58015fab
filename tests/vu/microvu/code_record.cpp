#include "tests/vu/microvu/code_record.h"

#include <Zydis/Zydis.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "common/emitter/x86_emitter.h"
#include "external/zorvu/shim/vu_bridge.h"
#include "tests/vu/microvu/random_program.h"
#include "vu/ee_state.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_compile_queue.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_context.h"
#include "vu/vu_thread_state.h"

namespace vurecord {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// FNV-1a, 64 bits.
struct Digest {
  u64 value = 0xcbf29ce484222325ull;
  void add(const void* data, size_t size) {
    const u8* p = static_cast<const u8*>(data);
    for (size_t k = 0; k < size; ++k) value = (value ^ p[k]) * 0x100000001b3ull;
  }
  void add(const std::string& s) { add(s.data(), s.size() + 1); }
  template <typename T>
  void addValue(const T& v) {
    add(&v, sizeof v);
  }
};

std::string hex(u64 v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
  return text;
}

// ---------------------------------------------------------------------------
// The executable's own symbols (the ELF symbol table of /proc/self/exe, local
// symbols included), by address.
struct Symbol {
  u64 start, size;
  std::string name;
};

std::vector<Symbol> readSymbols() {
  u64 bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        *static_cast<u64*>(data) = info->dlpi_addr;
        return 1;  // the first entry is the program itself
      },
      &bias);
  std::ifstream file("/proc/self/exe", std::ios::binary);
  const std::vector<char> image{std::istreambuf_iterator<char>(file), {}};
  std::vector<Symbol> symbols;
  if (image.size() < sizeof(Elf64_Ehdr)) return symbols;
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  const auto section = [&](u32 index) {
    Elf64_Shdr s;
    std::memcpy(&s, image.data() + header.e_shoff + index * sizeof s, sizeof s);
    return s;
  };
  for (u32 i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr table = section(i);
    if (table.sh_type != SHT_SYMTAB) continue;
    const Elf64_Shdr strings = section(table.sh_link);
    for (u64 at = table.sh_offset; at + sizeof(Elf64_Sym) <= table.sh_offset + table.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, image.data() + at, sizeof sym);
      const int type = ELF64_ST_TYPE(sym.st_info);
      if ((type != STT_OBJECT && type != STT_FUNC) || sym.st_size == 0) continue;
      symbols.push_back({sym.st_value + bias, sym.st_size, image.data() + strings.sh_offset + sym.st_name});
    }
  }
  // Aliases: the first name in order wins, whatever order the table has.
  std::sort(symbols.begin(), symbols.end(),
            [](const Symbol& a, const Symbol& b) { return a.start != b.start ? a.start < b.start : a.name < b.name; });
  return symbols;
}

// ---------------------------------------------------------------------------
// The blocks of one unit since its code was last dropped, in compile order.
struct Block {
  u8* start;
  u8* end;  // known once the next block starts or the run ends
  // The block's record and jump cache on the heap, as addresses only (they
  // may be freed before the block is written out).
  const void* record;
  const void* jumps;
  u32 startPC;
  mVUpipeState entry;
  std::vector<u32> offsets;  // instruction starts, once decoded
  bool written = false;
};

struct Epoch {
  std::vector<Block> blocks;
  std::vector<u32> routineOffsets;  // of the dispatcher routines
  u8* routines = nullptr;
  u8* routinesEnd = nullptr;
  bool routinesWritten = false;
};

// A value that generated code holds as an immediate and that depends on
// where the build placed its data, not on what the code does.
struct LayoutConstant {
  const char* name;
  s64 value;
};

struct Recorder final : vurandom::RunObserver {
  std::FILE* out = nullptr;
  bool avx = true;
  bool listings = false;
  std::vector<Symbol> symbols;
  std::vector<LayoutConstant> layoutConstants;
  Epoch epochs[2];
  std::string label;
  u32 runInLabel = 0;
  u32 runBlocks = 0;

  void beforeRun(int unit) override;
  void afterRun(int unit, const vurandom::End& end, u32 cycles) override;

  void newBlock(microVU& unit, u8* at);
  void closeEpoch(int unit, u8* end);
  void writeBlocks(int unit, u8* end);
  std::string name(int unit, u64 address, std::map<u64, int>& unknown) const;
  std::string canonical(int unit, const u8* from, const u8* to, std::vector<u32>* offsets, bool render) const;
};

Recorder recorder;

u8* recordingBuilder(microVU& unit, u32 startPC, const mVUpipeState* state) {
  u8* const at = x86Emitter::GetEmitPtr();
  recorder.newBlock(unit, at);
  const mVUpipeState entry = *state;
  u8* const code = mVUbuildBlock(unit, startPC, state);
  Epoch& e = recorder.epochs[unit.index & 1];
  const mVUblock* record = unit.compile.block;
  e.blocks.push_back({code, x86Emitter::GetEmitPtr(), record, record->targetCache, startPC, entry, {}});
  return code;
}

ZydisDecoder& decoder() {
  static ZydisDecoder d = [] {
    ZydisDecoder z;
    ZydisDecoderInit(&z, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    return z;
  }();
  return d;
}

// The fields of a unit's record, so that an address inside microVU0 or
// microVU1 is named by field and not by its offset in the record: a
// change that moves fields (and no code) then records the same text.
struct FieldPlace {
  const char* name;
  size_t offset;
  size_t size;
};
#define MVU_FIELD(f) \
  FieldPlace { #f, offsetof(microVU, f), sizeof(microVU::f) }
const std::vector<FieldPlace>& unitFields() {
  static const std::vector<FieldPlace> fields = {
      MVU_FIELD(macInstances),  MVU_FIELD(clipInstances), MVU_FIELD(xmmSaveSlots),   MVU_FIELD(index),
      MVU_FIELD(microMemBytes), MVU_FIELD(microWords),    MVU_FIELD(microWordMask),  MVU_FIELD(compile),
      MVU_FIELD(programLists),  MVU_FIELD(quickSlots),    MVU_FIELD(currentProgram), MVU_FIELD(programSerial),
      MVU_FIELD(cleared),       MVU_FIELD(emitPosition),  MVU_FIELD(programArea),    MVU_FIELD(cacheLimit),
      MVU_FIELD(lastState),     MVU_FIELD(allocator),     MVU_FIELD(cacheBase),      MVU_FIELD(startFunc),
      MVU_FIELD(exitFunc),      MVU_FIELD(startFuncXG),   MVU_FIELD(exitFuncXG),     MVU_FIELD(compareState),
      MVU_FIELD(copyPLState),   MVU_FIELD(resumeXG),      MVU_FIELD(code),           MVU_FIELD(divFlagWord),
      MVU_FIELD(viBackup),      MVU_FIELD(xgkickAddress), MVU_FIELD(branchCond),     MVU_FIELD(slotTarget),
      MVU_FIELD(slotTarget2),   MVU_FIELD(slotTarget3),   MVU_FIELD(pInstance),      MVU_FIELD(qInstance),
      MVU_FIELD(cycleBudget),   MVU_FIELD(cyclesLeft),    MVU_FIELD(cacheEnd),       MVU_FIELD(leaveForRoom),
      MVU_FIELD(outOfRoom),
  };
  return fields;
}
#undef MVU_FIELD

// "microVU1.viBackup+0" for an address inside a unit's record, "" elsewhere.
std::string unitField(u64 address) {
  for (int k = 0; k < 2; ++k) {
    const u64 start = reinterpret_cast<uintptr_t>(k == 0 ? &microVU0 : &microVU1);
    if (address < start || address >= start + sizeof(microVU)) continue;
    const u64 offset = address - start;
    for (const FieldPlace& f : unitFields()) {
      if (offset >= f.offset && offset < f.offset + f.size) {
        return "microVU" + std::to_string(k) + "." + f.name + "+" + hex(offset - f.offset);
      }
    }
    return "microVU" + std::to_string(k) + "+" + hex(offset);  // padding
  }
  return "";
}

// Whether a value could be a host address (a pointer into user space).
bool pointerLike(u64 v) { return v >= 0x10000 && v < 0x800000000000ull; }

std::string Recorder::name(int unit, u64 address, std::map<u64, int>& unknown) const {
  const microVU& mvu = unit == 0 ? microVU0 : microVU1;
  const auto in = [address](const void* start, size_t size) {
    const u64 s = reinterpret_cast<uintptr_t>(start);
    return address >= s && address < s + size;
  };
  // Code: the unit's dispatcher routines and blocks, by instruction, and
  // the records of its blocks (code never reaches the other unit's).
  const Epoch& e = epochs[unit];
  const std::string u = "u" + std::to_string(unit);
  const auto at = [&](const u8* start, const std::vector<u32>& offsets, const std::string& what) {
    const u32 offset = static_cast<u32>(address - reinterpret_cast<uintptr_t>(start));
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
    if (it != offsets.end() && *it == offset) return what + ".i" + std::to_string(it - offsets.begin());
    return what + "@" + hex(offset);
  };
  if (e.routines && in(e.routines, static_cast<size_t>(e.routinesEnd - e.routines))) {
    return at(e.routines, e.routineOffsets, u + ".routines");
  }
  for (size_t k = 0; k < e.blocks.size(); ++k) {
    const Block& b = e.blocks[k];
    const std::string n = std::to_string(k);
    if (in(b.start, static_cast<size_t>(b.end - b.start))) return at(b.start, b.offsets, u + ".b" + n);
    if (in(b.record, sizeof(mVUblock))) {
      return u + ".block" + n + "+" + hex(address - reinterpret_cast<uintptr_t>(b.record));
    }
    if (b.jumps && in(b.jumps, sizeof(mVUjumpCache))) {
      return u + ".jumps" + n + "+" + hex(address - reinterpret_cast<uintptr_t>(b.jumps));
    }
  }
  if (in(mvu.cacheBase, static_cast<size_t>(mvu.cacheEnd - mvu.cacheBase))) {
    return u + ".cache+" + hex(address - reinterpret_cast<uintptr_t>(mvu.cacheBase));
  }
  if (in(&vuThread(), sizeof(VuThreadState))) {
    return "vuThread+" + hex(address - reinterpret_cast<uintptr_t>(&vuThread()));
  }
  // The units' records, by field.
  if (const std::string field = unitField(address); !field.empty()) return field;
  // Host data and functions, by symbol.
  const auto it =
      std::upper_bound(symbols.begin(), symbols.end(), address, [](u64 a, const Symbol& s) { return a < s.start; });
  if (it != symbols.begin()) {
    const Symbol& s = *std::prev(it);
    if (address < s.start + s.size) return s.name + "+" + hex(address - s.start);
  }
  if (!pointerLike(address)) return hex(address);
  const auto known = unknown.find(address);
  if (known != unknown.end()) return "?" + std::to_string(known->second);
  const int n = static_cast<int>(unknown.size());
  unknown[address] = n;
  return "?" + std::to_string(n);
}

// The code in [from, to) as text: the bytes of every instruction that holds
// no address, and for one that does (RIP- or rbx-relative or absolute
// memory, a 64-bit immediate, a relative branch) its mnemonic and operands
// with the addresses named. Offsets of the instruction starts go to
// `offsets`; `render` false only measures.
std::string Recorder::canonical(int unit, const u8* from, const u8* to, std::vector<u32>* offsets, bool render) const {
  std::string text;
  std::map<u64, int> unknown;
  // Generated code holds this address in rbx (the recompiler's base).
  const u64 base = reinterpret_cast<uintptr_t>(&vuEeCpu);
  for (const u8* p = from; p < to;) {
    ZydisDecodedInstruction insn;
    ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
    if (offsets) offsets->push_back(static_cast<u32>(p - from));
    if (ZYAN_FAILED(ZydisDecoderDecodeFull(&decoder(), p, static_cast<ZyanUSize>(to - p), &insn, ops))) {
      // Not code (or cut off): the bytes as they are.
      if (render) {
        text += "bytes";
        for (; p < to; ++p) text += " " + hex(*p);
        text += "\n";
      }
      break;
    }
    const u64 runtime = reinterpret_cast<uintptr_t>(p);
    std::vector<std::string> operands;
    bool named = false;
    for (u8 i = 0; i < insn.operand_count_visible; ++i) {
      const ZydisDecodedOperand& op = ops[i];
      std::string o;
      if (op.type == ZYDIS_OPERAND_TYPE_REGISTER) {
        o = ZydisRegisterGetString(op.reg.value);
      } else if (op.type == ZYDIS_OPERAND_TYPE_IMMEDIATE) {
        if (op.imm.is_relative) {
          ZyanU64 target = 0;
          ZydisCalcAbsoluteAddress(&insn, &op, runtime, &target);
          o = name(unit, target, unknown);
          named = true;
        } else if (op.size == 64 && pointerLike(op.imm.value.u)) {
          o = name(unit, op.imm.value.u, unknown);
          named = true;
        } else {
          const u64 mask = op.size >= 64 ? ~0ull : ((1ull << op.size) - 1);
          o = hex(op.imm.value.u & mask);
          // Only in 64-bit arithmetic: the VU's own values live in 32-bit
          // registers, and one of them may equal a layout constant.
          for (const LayoutConstant& k : layoutConstants) {
            if (insn.operand_width == 64 && op.imm.is_signed && op.imm.value.s == k.value) {
              o = k.name;
              named = true;
            }
          }
        }
      } else if (op.type == ZYDIS_OPERAND_TYPE_MEMORY) {
        const auto& m = op.mem;
        const s64 disp = m.disp.has_displacement ? m.disp.value : 0;
        o = "m" + std::to_string(op.size) + "[";
        if (m.base == ZYDIS_REGISTER_RIP) {
          ZyanU64 target = 0;
          ZydisCalcAbsoluteAddress(&insn, &op, runtime, &target);
          o += name(unit, target, unknown);
          named = true;
        } else if (m.base == ZYDIS_REGISTER_RBX) {
          // rbx + disp names host data, an index register (if any) an
          // element of it.
          o += name(unit, base + static_cast<u64>(disp), unknown);
          if (m.index != ZYDIS_REGISTER_NONE) {
            o += std::string("+") + ZydisRegisterGetString(m.index) + "*" + std::to_string(m.scale);
          }
          named = true;
        } else if (m.base == ZYDIS_REGISTER_NONE && m.index == ZYDIS_REGISTER_NONE) {
          o += name(unit, static_cast<u64>(disp), unknown);
          named = true;
        } else {
          if (m.base != ZYDIS_REGISTER_NONE) o += ZydisRegisterGetString(m.base);
          if (m.index != ZYDIS_REGISTER_NONE) {
            o += std::string("+") + ZydisRegisterGetString(m.index) + "*" + std::to_string(m.scale);
          }
          o += (disp < 0 ? "-" : "+") + hex(static_cast<u64>(disp < 0 ? -disp : disp));
        }
        o += "]";
      }
      operands.push_back(o);
    }
    if (render) {
      if (named) {
        text += ZydisMnemonicGetString(insn.mnemonic);
        text += insn.encoding == ZYDIS_INSTRUCTION_ENCODING_VEX ? ".vex" : "";
        for (size_t k = 0; k < operands.size(); ++k) text += (k ? ", " : " ") + operands[k];
      } else {
        for (u8 k = 0; k < insn.length; ++k) text += (k ? " " : "") + hex(p[k]);
      }
      text += "\n";
    }
    p += insn.length;
  }
  return text;
}

void Recorder::newBlock(microVU& unit, u8* at) {
  Epoch& e = epochs[unit.index & 1];
  if (!e.blocks.empty() && at <= e.blocks.back().start) {
    // The unit dropped its code and compiles from the start of its program
    // area again: what it had is written out while it is still there.
    closeEpoch(unit.index & 1, e.blocks.back().end);
  } else if (!e.blocks.empty()) {
    e.blocks.back().end = at;
  }
  if (e.routines == nullptr) {
    e.routines = unit.cacheBase;
    e.routinesEnd = unit.programArea;
    e.routineOffsets.clear();
    canonical(unit.index & 1, e.routines, e.routinesEnd, &e.routineOffsets, false);
  }
}

void Recorder::writeBlocks(int unit, u8* end) {
  Epoch& e = epochs[unit];
  if (e.blocks.empty()) return;
  if (!e.blocks.back().written && end > e.blocks.back().start) e.blocks.back().end = end;
  for (Block& b : e.blocks) {
    if (b.offsets.empty()) canonical(unit, b.start, b.end, &b.offsets, false);
  }
  if (!e.routinesWritten && e.routines) {
    const std::string text = canonical(unit, e.routines, e.routinesEnd, nullptr, true);
    Digest d;
    d.add(text);
    std::fprintf(out, "routines u%d %s %016llx\n", unit, avx ? "avx" : "sse", static_cast<unsigned long long>(d.value));
    e.routinesWritten = true;
  }
  for (size_t k = 0; k < e.blocks.size(); ++k) {
    Block& b = e.blocks[k];
    if (b.written) continue;
    const std::string text = canonical(unit, b.start, b.end, nullptr, true);
    Digest code, key;
    code.add(text);
    key.addValue(b.entry);
    std::fprintf(out, "block %s #%u u%d b%zu pc=%04x key=%016llx instructions=%zu code=%016llx\n", label.c_str(),
                 runInLabel, unit, k, b.startPC, static_cast<unsigned long long>(key.value), b.offsets.size(),
                 static_cast<unsigned long long>(code.value));
    if (listings) std::fprintf(out, "%s", text.c_str());
    b.written = true;
    ++runBlocks;
  }
}

void Recorder::closeEpoch(int unit, u8* end) {
  writeBlocks(unit, end);
  Epoch& e = epochs[unit];
  e.blocks.clear();
}

void Recorder::beforeRun(int) {
  vurandom::useEncoding(avx);
  // VU0's window onto VU1's registers, in quadwords from VU0's data memory
  // (the loads and stores add it to a register address); known once the
  // units are set up.
  const s64 window = reinterpret_cast<s64>(&vu1Regs) - reinterpret_cast<s64>(vu0Context().mem);
  layoutConstants = {{"(vu1Regs-vu0Data)/16", window / 16}};
  // A set-up regenerates the routines and drops the blocks.
  for (int u = 0; u < 2; ++u) {
    Epoch& e = epochs[u];
    const microVU& mvu = u == 0 ? microVU0 : microVU1;
    if (e.routines != mvu.cacheBase || e.routinesEnd != mvu.programArea) {
      closeEpoch(u, nullptr);
      e.routines = nullptr;
      e.routinesWritten = false;
    }
  }
}

void Recorder::afterRun(int unit, const vurandom::End& end, u32 cycles) {
  BaseVUmicroCPU* provider = unit == 0 ? vuBridge.activeVu0Provider : vuBridge.activeVu1Provider;
  const std::string engine = provider ? provider->ShortName() : "none";
  runBlocks = 0;
  writeBlocks(unit, x86Emitter::GetEmitPtr());
  Digest d;
  d.add(end.data.data(), end.data.size());
  d.add(end.gs.data(), end.gs.size());
  d.addValue(end.vf);
  d.addValue(end.vi);
  d.addValue(end.acc);
  for (u32 v : {end.status, end.mac, end.clip, end.i, end.q, end.p, end.tpc, end.stat}) d.addValue(v);
  std::fprintf(out, "run %s #%u u%d %s end=%016llx cycles=%u blocks=%u\n", label.c_str(), runInLabel, unit,
               engine.c_str(), static_cast<unsigned long long>(d.value), cycles, runBlocks);
  ++runInLabel;
}

}  // namespace

void start(std::FILE* out, bool avx, bool listings) {
  recorder.out = out;
  recorder.avx = avx;
  recorder.listings = listings;
  recorder.symbols = readSymbols();
  vurandom::setRunObserver(&recorder);
  setBlockBuilderForTesting(recordingBuilder);
}

void setLabel(const std::string& label) {
  recorder.label = label;
  recorder.runInLabel = 0;
}

void finish() {
  for (int u = 0; u < 2; ++u) recorder.closeEpoch(u, nullptr);
  vurandom::setRunObserver(nullptr);
  setBlockBuilderForTesting(nullptr);
  std::fflush(recorder.out);
}

}  // namespace vurecord
