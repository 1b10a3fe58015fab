/*
 * Scans the decoded instructions of one guest function and works out which addresses need labels,
 * where execution may re-enter, and which targets fall inside other functions. A first pass
 * handles system calls, direct jumps and branches and sets register jumps aside; a second tries to
 * trace each of those to a jump table. One that cannot be traced turns every decoded address in
 * the function's range into a label and fallback entry. The owner of an outside address comes from
 * a sorted range index if the context has one, otherwise from a walk over the function list.
 */
#include "codegen/function_analysis.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "r5900/r5900_ids.h"
#include "records/diagnostics_report.h"

namespace {

using r5900::Id;

constexpr uint32_t kRegRa = 31;

// Backward search windows of the jump-table pattern, and its size bound.
constexpr int kLoadWindow = 20;
constexpr int kAdduWindow = 10;
constexpr int kLuiWindow = 20;
constexpr int kSllWindow = 10;
constexpr int kBoundWindow = 30;
constexpr uint32_t kMaxTableEntries = 1000;

// The top four bits come from the delay slot's address, the rest from the target field times four:
// a jump at 0x100000 with field 0x40100 goes to 0x100400.
uint32_t jumpTarget(const Instruction& inst) { return ((inst.address + 4) & 0xF0000000u) | (inst.target << 2); }
// Counts words from the delay slot; unsigned wraparound handles negative offsets. A branch at
// 0x100010 with offset -4 goes to 0x100014 - 16 = 0x100004.
uint32_t branchTarget(const Instruction& inst) {
  return inst.address + 4 + static_cast<uint32_t>(inst.simmediate) * 4u;
}

// Whether a function can own a call target: recompiled, and not one of the
// synthesized "entry_" functions that sit inside their owners.
bool isOwnerCandidate(const Function& function) {
  if (!function.isDozoviiled || function.isStub || function.isSkipped) return false;
  return std::string_view(function.name).substr(0, 6) != "entry_";
}

// JR through $ra is a return, not a register jump.
bool isRegisterJump(const Instruction& inst) { return (inst.id == Id::Jr && inst.rs != kRegRa) || inst.id == Id::Jalr; }

// Serves a single run, which moves the result out. It keeps references to the function,
// instructions and context, so these must outlive it.
class Analyzer {
 public:
  Analyzer(const Function& function, const std::vector<Instruction>& instructions,
           const std::vector<Function>* allFunctions, const AnalysisContext& context)
      : function_(function), insts_(instructions), allFunctions_(allFunctions), context_(context) {
    // A decoded body is one word after the other; only a list that is
    // not needs the set of its addresses.
    contiguous_ =
        instructions.empty() || uint64_t(instructions[0].address) + 4 * uint64_t(instructions.size() - 1) <= UINT32_MAX;
    for (std::size_t i = 0; i < instructions.size() && contiguous_; ++i)
      contiguous_ = instructions[i].address == instructions[0].address + 4u * static_cast<uint32_t>(i);
    if (!contiguous_) {
      addresses_.reserve(instructions.size());
      for (const Instruction& inst : instructions) addresses_.insert(inst.address);
    }
  }

  FunctionAnalysis run() {
    std::vector<std::size_t> registerJumps;
    for (std::size_t i = 0; i < insts_.size(); ++i) {
      const Instruction& inst = insts_[i];
      if (isRegisterJump(inst)) registerJumps.push_back(i);
      if (inst.id == Id::Syscall) {
        // A system call has no delay slot, so execution resumes at the next word; calls resume at
        // +8, past their slot.
        addResumePoint(inst.address + 4);
      } else if (inst.id == Id::J || inst.id == Id::Jal) {
        noteTarget(inst, jumpTarget(inst));
        if (inst.id == Id::Jal) addResumePoint(inst.address + 8);
      } else if (inst.isBranch) {
        noteTarget(inst, branchTarget(inst));
      }
    }

    bool unresolved = false;
    // The loop goes on after a failure, so that tables found for later jumps are still recorded. A
    // JALR gets its resume point whether or not its table is found.
    for (std::size_t k : registerJumps) {
      const Instruction& jump = insts_[k];
      if (jump.id == Id::Jalr) addResumePoint(jump.address + 8);
      if (!resolveJumpTable(k)) unresolved = true;
    }

    // One untraced jump could land on any instruction, so each decoded address within the
    // function's bounds becomes reachable.
    if (unresolved) {
      std::vector<uint32_t> promoted;
      for (const Instruction& inst : insts_) {
        if (inst.address >= function_.start && inst.address < function_.end) promoted.push_back(inst.address);
      }
      std::sort(promoted.begin(), promoted.end());
      promoted.erase(std::unique(promoted.begin(), promoted.end()), promoted.end());
      if (context_.report) {
        std::vector<uint32_t> jumpAddresses;
        for (std::size_t k : registerJumps) jumpAddresses.push_back(insts_[k].address);
        context_.report->recordUnresolvedIndirect(function_.name, jumpAddresses, promoted.size());
      }
      for (uint32_t address : promoted) {
        result_.labels.insert(address);
        result_.fallbackEntries.insert(address);
      }
    }
    return std::move(result_);
  }

 private:
  // True only for the address of a decoded instruction within the function's bounds. With
  // contiguous code from 0x1000, 0x1006 fails the alignment test and an address past the last
  // decoded word fails the size test, even if the function's range extends further.
  bool belongs(uint32_t address) const {
    if (address < function_.start || address >= function_.end) return false;
    if (!contiguous_) return addresses_.count(address) != 0;
    if (insts_.empty()) return false;
    const uint32_t offset = address - insts_.front().address;
    return address >= insts_.front().address && offset % 4 == 0 && offset / 4 < insts_.size();
  }

  void addResumePoint(uint32_t address) {
    if (!belongs(address)) return;
    result_.labels.insert(address);
    result_.resumePoints.insert(address);
  }

  void noteTarget(const Instruction& inst, uint32_t target) {
    if (belongs(target)) {
      result_.labels.insert(target);
      // A branch to itself counts as backward. The function's start needs no resume point, because
      // a body entered without a matching switch case begins there anyway.
      if (target <= inst.address && target != function_.start) result_.resumePoints.insert(target);
    } else {
      checkCrossFunction(target);
    }
  }

  void checkCrossFunction(uint32_t x) {
    if (!allFunctions_ || !context_.sections) return;
    bool inCode = false;
    for (const Section& section : *context_.sections) {
      // The sum is taken in 64 bits so that a section ending at the top of the address space does
      // not wrap to zero.
      if (section.isCode && x >= section.address && uint64_t(x) < uint64_t(section.address) + section.size) {
        inCode = true;
        break;
      }
    }
    if (!inCode) return;
    uint32_t ownerStart = 0;
    if (context_.owners) {
      if (!context_.owners->ownerStart(x, &ownerStart)) return;
    } else {
      const Function* owner = nullptr;
      for (const Function& candidate : *allFunctions_) {
        if (!isOwnerCandidate(candidate) || x < candidate.start || x >= candidate.end) continue;
        // Where ranges overlap, the candidate that starts last wins, the same answer as
        // OwnerRanges gives.
        if (!owner || candidate.start > owner->start) owner = &candidate;
      }
      if (!owner) return;
      ownerStart = owner->start;
    }
    // A target at its owner's start is an ordinary function entry and needs no extra one; one
    // owned by this function is not a cross-function target.
    if (ownerStart == function_.start || x == ownerStart) return;
    result_.crossFunctionTargets.insert(x);
  }

  // Walks back from the position before end over at most window
  // instructions and gives the first position that matches.
  template <typename Match>
  std::optional<std::size_t> searchBack(std::size_t end, int window, Match match) const {
    for (int step = 1; step <= window; ++step) {
      if (end < static_cast<std::size_t>(step)) break;
      const std::size_t pos = end - step;
      if (match(insts_[pos])) return pos;
    }
    return std::nullopt;
  }

  // The gcc pattern of a switch through a table in data:
  //   sltiu  at, X, N          (bound)
  //   sll    t, X, 2
  //   lui    R, %hi(table)
  //   addiu  R, R, %lo(table)  (or an ori, or folded into the load)
  //   addu   t, t, R
  //   lw     t, off(t)
  //   jr     t
  bool resolveJumpTable(std::size_t k) {
    // Works backwards from the jump: the load that fills its register, the addu that forms the
    // load's address, then the lui that supplies the table's upper half. True means that at least
    // one target inside this function was recorded.
    const Instruction& jump = insts_[k];
    const auto load = searchBack(
        k, kLoadWindow, [&](const Instruction& i) { return (i.id == Id::Lw || i.id == Id::Lwu) && i.rt == jump.rs; });
    if (!load) return false;
    const Instruction& loadInst = insts_[*load];
    const auto addu =
        searchBack(*load, kAdduWindow, [&](const Instruction& i) { return i.id == Id::Addu && i.rd == loadInst.rs; });
    if (!addu) return false;
    const Instruction& adduInst = insts_[*addu];
    const auto lui = searchBack(*addu, kLuiWindow, [&](const Instruction& i) {
      return i.id == Id::Lui && (i.rt == adduInst.rs || i.rt == adduInst.rt);
    });
    if (!lui) return false;
    const Instruction& luiInst = insts_[*lui];
    const uint32_t base = luiInst.rt;
    uint32_t low = 0;
    // Only instructions that read and write the lui's register count, and the last one before the
    // addu decides. Addiu's half is sign-extended, ori's is not.
    for (std::size_t i = *lui + 1; i < *addu; ++i) {
      const Instruction& inst = insts_[i];
      if (inst.rs != base || inst.rt != base) continue;
      if (inst.id == Id::Addiu)
        low = static_cast<uint32_t>(inst.simmediate);
      else if (inst.id == Id::Ori)
        low = inst.immediate;
      else
        low = 0;
    }
    // For lui 0x12, addiu -0x7F00 and a load offset of 0, the table is at 0x120000 - 0x7F00 =
    // 0x118100.
    const uint32_t table = (luiInst.immediate << 16) + low + static_cast<uint32_t>(loadInst.simmediate);

    // A configured table takes precedence over the bytes in the section. If none of its targets
    // lies in this function, the search goes on with the table's own data.
    if (context_.jumpTables) {
      const auto configured = context_.jumpTables->find(table);
      if (configured != context_.jumpTables->end()) {
        std::vector<uint32_t> kept;
        for (uint32_t target : configured->second) {
          if (belongs(target))
            kept.push_back(target);
          else
            checkCrossFunction(target);
        }
        if (!kept.empty()) {
          std::sort(kept.begin(), kept.end());
          kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
          recordTargets(jump.address, std::move(kept));
          return true;
        }
      }
    }

    uint32_t count = 0;
    const auto sll = searchBack(*addu, kSllWindow, [&](const Instruction& i) {
      return i.id == Id::Sll && (i.rd == adduInst.rs || i.rd == adduInst.rt);
    });
    if (sll) {
      const uint32_t index = insts_[*sll].rt;
      // The compare must test the register that the shift scales. Its immediate is the entry
      // count: sltiu with 8 admits indices 0 to 7, so eight words are read.
      const auto bound = searchBack(*addu, kBoundWindow, [&](const Instruction& i) {
        return (i.id == Id::Slti || i.id == Id::Sltiu) && i.rs == index;
      });
      if (bound) count = insts_[*bound].immediate;
    }
    if (count < 1 || count > kMaxTableEntries) return false;

    if (!context_.sections) return false;
    const Section* section = nullptr;
    for (const Section& s : *context_.sections) {
      if (table >= s.address && uint64_t(table) < uint64_t(s.address) + s.size) {
        section = &s;
        break;
      }
    }
    if (!section || !section->data) return false;
    std::vector<uint32_t> words;
    for (uint32_t n = 0; n < count; ++n) {
      const uint32_t entry = table + 4 * n;
      // The whole table must fit in the section; a single entry outside it leaves the jump
      // unresolved. The lower test catches an entry address that wrapped.
      if (entry < section->address || uint64_t(entry) + 4 > uint64_t(section->address) + section->size) return false;
      const uint8_t* p = section->data + (entry - section->address);
      // Guest words are little-endian: bytes 00 81 11 00 give 0x00118100.
      words.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    std::vector<uint32_t> kept;
    for (uint32_t word : words) {
      if (belongs(word)) {
        if (std::find(kept.begin(), kept.end(), word) == kept.end()) kept.push_back(word);
      } else {
        checkCrossFunction(word);
      }
    }
    // Targets noted in other functions stay recorded even when the jump itself counts as
    // unresolved.
    if (kept.empty()) return false;
    recordTargets(jump.address, std::move(kept));
    return true;
  }

  void recordTargets(uint32_t jumpAddress, std::vector<uint32_t> targets) {
    // Labels are inserted first, because the move on the next line empties the list.
    for (uint32_t target : targets) result_.labels.insert(target);
    result_.jumpTableTargets[jumpAddress] = std::move(targets);
  }

  const Function& function_;
  const std::vector<Instruction>& insts_;
  const std::vector<Function>* allFunctions_;
  const AnalysisContext& context_;
  bool contiguous_ = true;
  std::unordered_set<uint32_t> addresses_;  // only for a list with gaps
  FunctionAnalysis result_;
};

}  // namespace

FunctionAnalysis analyzeFunctionBody(const Function& function, const std::vector<Instruction>& instructions,
                                     const std::vector<Function>* allFunctions, const AnalysisContext& context) {
  return Analyzer(function, instructions, allFunctions, context).run();
}

OwnerRanges::OwnerRanges(const std::vector<Function>& functions) {
  for (const Function& function : functions) {
    if (isOwnerCandidate(function) && function.start < function.end) ranges_.emplace_back(function.start, function.end);
  }
  std::sort(ranges_.begin(), ranges_.end());
  reach_.reserve(ranges_.size());
  uint32_t widest = 0;
  // A running maximum, needed because a long early range can outreach later ones: (0x100, 0x500)
  // and (0x200, 0x300) give 0x500 twice.
  for (const auto& range : ranges_) reach_.push_back(widest = std::max(widest, range.second));
}

bool OwnerRanges::ownerStart(uint32_t address, uint32_t* start) const {
  // Walk back from the last range that starts at or before the address:
  // the first one that still holds it starts last. Once no earlier range
  // reaches past the address, none holds it.
  const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), std::make_pair(address, UINT32_MAX));
  // With those two ranges and address 0x400, the walk passes over the second, which ends at 0x300,
  // and answers 0x100. Pairing the address with UINT32_MAX in the search above includes ranges
  // that start exactly at it.
  for (std::size_t i = static_cast<std::size_t>(after - ranges_.begin()); i-- > 0;) {
    if (reach_[i] <= address) return false;
    if (address < ranges_[i].second) {
      *start = ranges_[i].first;
      return true;
    }
  }
  // Without an owner, the caller's start value is left untouched.
  return false;
}
