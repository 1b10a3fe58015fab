/*
 * Finds addresses where guest code may be entered away from a function's start and files each
 * under the function that owns it. Configured candidates are matched to decoded bodies first; what
 * orphanCandidates then reports as left over is the input for synthesizeEntryFunctions.
 * collectAnalysedEntries adds what the code generator's analysis finds. The steps share the
 * ResumableEntries map, keyed by function start, which may hold repeats and empty lists until
 * normalizeResumableEntries has run.
 */
#include "frontend/additional_entry_points.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "records/runtime_names.h"

namespace {

bool isRecompiled(const Function& function) { return function.isDozoviiled && !function.isStub && !function.isSkipped; }

// Finds the innermost decoded function that holds an instruction at an
// address. Functions may nest, so the search walks back from the last start
// at or below the address while any earlier function can still reach it.
class OwnerIndex {
 public:
  // Keeps pointers to the bodies in decoded, so the index must not outlive that map or the removal
  // of a body from it. With withSynthesized false, functions with an "entry_" name cannot be
  // owners.
  OwnerIndex(const std::vector<Function>& functions, const DecodedBodies& decoded, bool withSynthesized) {
    for (const Function& function : functions) {
      if (!isRecompiled(function)) continue;
      if (!withSynthesized && isSynthesizedEntryName(function.name)) continue;
      const auto body = decoded.find(function.start);
      if (body == decoded.end()) continue;
      owners_.push_back({function.start, function.end, &body->second});
    }
    // Stable, so functions with equal starts keep their list order, on which find relies.
    std::stable_sort(owners_.begin(), owners_.end(), [](const Owner& a, const Owner& b) { return a.start < b.start; });
    reach_.reserve(owners_.size());
    uint32_t reach = 0;
    // Running maximum of the ends: for [0x100, 0x400) and [0x120, 0x140) it is 0x400 twice, which
    // shows that the outer function still reaches past the inner one.
    for (const Owner& owner : owners_) reach_.push_back(reach = std::max(reach, owner.end));
  }

  // The owner's start, or false when the address has none.
  bool find(uint32_t address, uint32_t* start) const {
    // Begins with the last owner starting at or below the address. For 0x200 in ranges [0x100,
    // 0x400) and [0x120, 0x140) the inner one ends too early and the walk goes on to the outer;
    // for 0x500 the reach of 0x400 stops it at once.
    auto it = std::upper_bound(owners_.begin(), owners_.end(), address,
                               [](uint32_t a, const Owner& owner) { return a < owner.start; });
    for (std::size_t i = static_cast<std::size_t>(it - owners_.begin()); i-- > 0;) {
      if (reach_[i] <= address) break;
      const Owner& owner = owners_[i];
      if (address >= owner.end || !holds(*owner.body, address)) continue;
      // Among equal starts the later one in the list wins, as its body
      // is the one kept by start.
      *start = owner.start;
      return true;
    }
    return false;
  }

 private:
  struct Owner {
    uint32_t start;
    uint32_t end;
    const std::vector<Instruction>* body;
  };

  static bool holds(const std::vector<Instruction>& body, uint32_t address) {
    // The body must be sorted by address. Only an exact match counts, so an address between two
    // instructions has no owner.
    const auto it = std::lower_bound(body.begin(), body.end(), address,
                                     [](const Instruction& inst, uint32_t a) { return inst.address < a; });
    return it != body.end() && it->address == address;
  }

  std::vector<Owner> owners_;
  std::vector<uint32_t> reach_;  // highest end among owners_[0..i]
};

}  // namespace

bool isSynthesizedEntryName(const std::string& name) { return name.size() >= 6 && name.compare(0, 6, "entry_") == 0; }

std::size_t collectConfiguredResumableEntries(const std::vector<Function>& functions, const DecodedBodies& decoded,
                                              const std::vector<uint32_t>& candidates, ResumableEntries& entries) {
  // Takes in stubs and skipped functions too, so a candidate at the start of one of them is not
  // filed under a function around it.
  std::unordered_set<uint32_t> starts;
  for (const Function& function : functions) starts.insert(function.start);
  const OwnerIndex owners(functions, decoded, true);
  std::size_t added = 0;
  for (uint32_t candidate : candidates) {
    uint32_t owner = 0;
    if (starts.count(candidate) != 0 || !owners.find(candidate, &owner)) continue;
    auto& list = entries[owner];
    // Keeps a repeated candidate, or one already listed before the call, from being added and
    // counted again.
    if (std::find(list.begin(), list.end(), candidate) != list.end()) continue;
    list.push_back(candidate);
    ++added;
  }
  return added;
}

std::size_t synthesizeEntryFunctions(std::vector<Function>& functions, const std::vector<Section>& sections,
                                     const std::vector<uint32_t>& orphans,
                                     const std::function<bool(Function&)>& decode) {
  std::unordered_set<uint32_t> known;
  for (const Function& function : functions) known.insert(function.start);

  // The sum is made in 64 bits: a section at 0xFFFFF000 with size 0x1000 ends at 0x100000000,
  // which would wrap to 0 in 32 bits and hold nothing.
  const auto codeSectionHolding = [&sections](uint32_t address) -> const Section* {
    for (const Section& section : sections) {
      if (section.isCode && address >= section.address && uint64_t(address) < uint64_t(section.address) + section.size)
        return &section;
    }
    return nullptr;
  };

  std::vector<uint32_t> queued;
  std::unordered_set<uint32_t> queuedSet;
  for (uint32_t orphan : orphans) {
    // Since addresses outside code sections are dropped here, the section lookup for a queued
    // address below cannot give null.
    if (codeSectionHolding(orphan) == nullptr || known.count(orphan) != 0 || !queuedSet.insert(orphan).second) continue;
    queued.push_back(orphan);
  }

  // The boundaries are fixed before decoding, so an orphan whose decode fails still ends the
  // function before it. Orphans 0x1010 and 0x1040, a known start at 0x1030 and a section end at
  // 0x2000 give [0x1010, 0x1030) and [0x1040, 0x2000).
  std::vector<uint32_t> boundaries(known.begin(), known.end());
  boundaries.insert(boundaries.end(), queued.begin(), queued.end());
  std::sort(boundaries.begin(), boundaries.end());
  boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

  std::sort(queued.begin(), queued.end());
  // Collected apart, so this loop does not change functions while decode is being called.
  std::vector<Function> kept;
  for (uint32_t address : queued) {
    const Section* section = codeSectionHolding(address);
    uint64_t end = uint64_t(section->address) + section->size;
    if (const auto next = std::upper_bound(boundaries.begin(), boundaries.end(), address);
        next != boundaries.end() && *next < end) {
      end = *next;
    }
    if (address >= end) continue;
    Function function;
    function.name = fmt::format("entry_{:x}", address);
    function.start = address;
    // A section ending at the top of the address space keeps the last
    // word out rather than wrapping the end to 0.
    function.end = static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFCu));
    function.isDozoviiled = true;
    // Near the top of the address space the capped end can equal the start or lie below it, so the
    // range is tested before decode runs.
    if (function.start < function.end && decode(function)) kept.push_back(std::move(function));
  }
  if (!kept.empty()) {
    // Growing and sorting the list moves its elements: pointers, references and iterators into
    // functions taken before the call must not be used after it.
    functions.insert(functions.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    std::stable_sort(functions.begin(), functions.end(),
                     [](const Function& a, const Function& b) { return a.start < b.start; });
  }
  return kept.size();
}

std::vector<uint32_t> configuredEntryCandidates(const std::unordered_set<uint32_t>& entryAddresses,
                                                const std::unordered_set<uint32_t>& stubAddresses,
                                                const std::unordered_map<uint32_t, std::string>& stubBindings) {
  std::vector<uint32_t> candidates(entryAddresses.begin(), entryAddresses.end());
  for (uint32_t address : stubAddresses) {
    const auto bound = stubBindings.find(address);
    // Three cases count as having no handler: no binding, an empty name, and a name that
    // classifyRuntimeName maps to 0.
    if (bound == stubBindings.end() || bound->second.empty() || classifyRuntimeName(bound->second) == 0)
      candidates.push_back(address);
  }
  // The sets iterate in no fixed order, so sorting makes the result repeatable. It also brings an
  // address found in both sets side by side for unique.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

std::vector<uint32_t> orphanCandidates(const std::vector<Function>& functions, const std::vector<uint32_t>& candidates,
                                       const ResumableEntries& entries) {
  std::unordered_set<uint32_t> starts;
  for (const Function& function : functions) starts.insert(function.start);
  // Relies on collectConfiguredResumableEntries having filled entries; without that, addresses
  // inside decoded functions would be reported as orphans.
  std::unordered_set<uint32_t> claimed;
  for (const auto& [owner, list] : entries) claimed.insert(list.begin(), list.end());
  std::vector<uint32_t> orphans;
  for (uint32_t candidate : candidates) {
    if (starts.count(candidate) == 0 && claimed.count(candidate) == 0) orphans.push_back(candidate);
  }
  return orphans;
}

void collectAnalysedEntries(const std::vector<Function>& functions, const DecodedBodies& decoded,
                            const CodeGenerator& generator, ResumableEntries& entries) {
  // Ranges of the ordinary recompiled functions: a synthesized function
  // inside one of them is reached through its owner, not analysed alone.
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (const Function& function : functions) {
    if (isRecompiled(function) && !isSynthesizedEntryName(function.name) && function.start < function.end)
      ranges.emplace_back(function.start, function.end);
  }
  std::sort(ranges.begin(), ranges.end());
  uint32_t widest = 0;
  std::vector<uint32_t> reach;
  for (const auto& range : ranges) reach.push_back(widest = std::max(widest, range.second));
  const auto insideRange = [&](uint32_t address) {
    // UINT32_MAX as the second member makes a range that starts exactly at the address count as a
    // candidate. The walk back is like OwnerIndex::find, but tests the range alone and not whether
    // an instruction lies there.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(address, UINT32_MAX));
    for (std::size_t i = static_cast<std::size_t>(it - ranges.begin()); i-- > 0;) {
      if (reach[i] <= address) return false;
      if (address < ranges[i].second) return true;
    }
    return false;
  };

  // Synthesized functions are left out, so a jump into code they share with an ordinary function
  // is filed under the ordinary one.
  const OwnerIndex owners(functions, decoded, false);
  const OwnerRanges callOwners(functions);
  for (const Function& function : functions) {
    if (!isRecompiled(function)) continue;
    if (isSynthesizedEntryName(function.name) && insideRange(function.start)) continue;
    const auto body = decoded.find(function.start);
    if (body == decoded.end()) continue;
    const FunctionAnalysis analysis = generator.analyzeFunction(function, body->second, &functions, &callOwners);
    // Creates a list even when the analysis reports nothing, and appends without looking for
    // repeats; normalizeResumableEntries clears up both.
    auto& own = entries[function.start];
    own.insert(own.end(), analysis.resumePoints.begin(), analysis.resumePoints.end());
    own.insert(own.end(), analysis.fallbackEntries.begin(), analysis.fallbackEntries.end());
    for (uint32_t target : analysis.crossFunctionTargets) {
      uint32_t owner = 0;
      // A target equal to its owner's start needs no entry, because the function is entered there
      // anyway.
      if (owners.find(target, &owner) && owner != target) entries[owner].push_back(target);
    }
  }
}

std::size_t normalizeResumableEntries(ResumableEntries& entries) {
  std::size_t total = 0;
  for (auto it = entries.begin(); it != entries.end();) {
    auto& list = it->second;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    // erase returns the next element, so the iterator is advanced only in the other branch. A list
    // of 8, 4, 8 becomes 4, 8 and adds 2 to the total.
    if (list.empty()) {
      it = entries.erase(it);
    } else {
      total += list.size();
      ++it;
    }
  }
  return total;
}
