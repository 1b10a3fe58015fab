/*
 * Judges raw instruction words without decoding them into records: carryMask tracks a value
 * through registers, and the other two functions judge whether an address starts a function.
 * isPlausibleFunctionStart reads up to twelve words in a straight line and turns to reachesReturn,
 * which follows control flow, only when both allow flags are set. No state is kept between calls.
 */
#include "frontend/code_shape.h"

#include <unordered_set>
#include <vector>

namespace mips {

namespace {

// The immediate forms, loads and the like that write rt.
constexpr uint64_t kWritesRt =
    r5900::primaryOpcodes({Id::Addi,  Id::Addiu,  Id::Slti, Id::Sltiu, Id::Andi, Id::Ori, Id::Xori, Id::Lui,
                           Id::Daddi, Id::Daddiu, Id::Ldl,  Id::Ldr,   Id::Lq,   Id::Lb,  Id::Lh,   Id::Lwl,
                           Id::Lw,    Id::Lbu,    Id::Lhu,  Id::Lwr,   Id::Lwu,  Id::Ll,  Id::Lld,  Id::Ld});

}  // namespace

uint32_t carryMask(uint32_t w, uint32_t mask) {
  const uint32_t o = op(w);
  uint32_t written = 0;
  if (o == r5900::kSpecial || o == r5900::kMmi) {
    written = rd(w);
  } else if (isJal(w)) {
    written = 31;
  } else if (r5900::inOpcodes(kWritesRt, w)) {
    written = rt(w);
  }
  // When nothing was written, or $zero was, bit(0) is 0 and the set stays whole.
  uint32_t out = mask & ~bit(written);

  // Register moves: ADDU, OR or DADDU with $zero, SLL by 0, and ADDIU,
  // ORI or DADDIU of 0.
  uint32_t source = 0, destination = 0;
  if (o == r5900::kSpecial) {
    // Exactly one operand must be $zero; with two the result is 0, not a copy.
    if ((is<Id::Addu>(w) || is<Id::Or>(w) || is<Id::Daddu>(w)) && rd(w) != 0 && ((rs(w) == 0) != (rt(w) == 0))) {
      source = rs(w) != 0 ? rs(w) : rt(w);
      destination = rd(w);
    } else if (is<Id::Sll>(w) && sa(w) == 0 && rd(w) != 0 && rt(w) != 0) {
      source = rt(w);
      destination = rd(w);
    }
  } else if (isAddressLow(w) && imm(w) == 0 && rs(w) != 0 && rt(w) != 0) {
    source = rs(w);
    destination = rt(w);
  }
  // Tests the incoming mask, not `out`: "addu s0, s0, $zero" first clears s0 as written, and this
  // puts it back.
  if (source != 0 && (mask & bit(source))) out |= bit(destination);
  return out;
}

}  // namespace mips

using namespace mips;

bool isPlausibleFunctionStart(const SectionIndex& sections, uint32_t address, bool allowBranchy, bool allowReturnSearch,
                              bool shortJump) {
  if (address % 4 != 0) return false;
  const Section* s = sections.codeSectionAt(address);
  if (!s || !s->data) return false;
  const int64_t base = int64_t(address) - s->address;
  bool onlyLuiBefore = true;
  for (int i = 0; i < 12; ++i) {
    uint32_t w;
    if (!readSectionWord(*s, base + 4 * i, &w)) break;
    // addiu/daddiu sp, sp, -N opens a frame; a few LUIs may come first.
    if ((is<Id::Addiu>(w) || is<Id::Daddiu>(w)) && rs(w) == 29 && rt(w) == 29 && (imm(w) & 0x8000) &&
        (i < 4 || onlyLuiBefore)) {
      return true;
    }
    // sq/sw/sd ra, N(sp) saves the return address.
    if (i < 8 && isRegisterStore(w) && rs(w) == 29 && rt(w) == 31) return true;
    if (allowBranchy) {
      if (i < 8 && isJr(w) && rs(w) == 31) return true;
      // shortJump narrows the window for an early J from eight words to four.
      if (isJ(w) && i < (shortJump ? 4 : 8)) return true;
    }
    onlyLuiBefore = onlyLuiBefore && isLui(w);
  }
  if (allowBranchy && allowReturnSearch) return reachesReturn(*s, uint32_t(base));
  return false;
}

// Follows the fall-through path in the inner loop and stacks the taken branch targets for later.
// Delay slots are stepped over, and calls are assumed to return.
bool reachesReturn(const Section& section, uint32_t start) {
  constexpr size_t kMaxVisited = 4096;
  std::vector<int64_t> stack{int64_t(start)};
  std::unordered_set<int64_t> visited;
  visited.reserve(256);
  const int64_t size = section.size;
  auto inside = [&](int64_t o) { return o >= 0 && o % 4 == 0 && o + 4 <= size; };

  while (!stack.empty()) {
    int64_t o = stack.back();
    stack.pop_back();
    for (;;) {
      uint32_t w;
      if (o % 4 != 0 || !readSectionWord(section, o, &w)) break;
      if (!visited.insert(o).second) break;
      // Reaching the limit answers false, the same as finding no return.
      if (visited.size() >= kMaxVisited) return false;
      if (isJr(w)) {
        if (rs(w) == 31) return true;
        break;
      }
      // Must come before isBranch, which also matches this BEQ and would follow a fall-through
      // that never runs.
      if (isUnconditionalBranch(w)) {
        const int64_t target = o + 4 + int64_t(simm(w)) * 4;
        if (!inside(target)) break;
        o = target;
      } else if (isBranch(w)) {
        const int64_t target = o + 4 + int64_t(simm(w)) * 4;
        if (inside(target)) stack.push_back(target);
        o += 8;
      } else if (isJ(w)) {
        const uint32_t target = jumpTarget(uint32_t(section.address + o + 4), w);
        if (!sectionHolds(section, target)) break;
        o = int64_t(target) - section.address;
      } else if (isJal(w) || isJalr(w)) {
        o += 8;
      } else {
        o += 4;
      }
    }
  }
  return false;
}
