/*
 * Runs the search for code addresses built in registers over a small ELF image and checks what it
 * finds. The first test covers the whole scan, which adds its finds to a set of candidate function
 * starts; the other two call the steps for a pointer loaded from memory and for a value reaching a
 * use. Expected addresses come from the image's labels, so the layout can move without changing
 * the tables. Registers are passed as masks, bit n for register n.
 */
#include <algorithm>

#include "elf_test_support.h"
#include "frontend/address_constants.h"

using namespace elftest;

namespace {

const char* const kUsers[] = {"u_jr",         "u_nouse",    "u_nouse_frame", "u_jal_slot",    "u_likely", "u_table",
                              "u_table_slot", "u_call_arg", "u_move_store",  "u_overwritten", "u_end"};

// Every user is a known start, so each LUI is followed only inside its own
// user; the targets it adds are the fixture's comments made true.
TEST(AddressConstants, FollowsTheRegisterToItsUse) {
  const LoadedImage image("address_constants.elf");
  std::unordered_set<uint32_t> candidates;
  for (const char* u : kUsers) candidates.insert(image.at(u));
  const std::unordered_set<uint32_t> before = candidates;

  scanAddressConstants(*image.index, candidates);

  std::vector<std::string> added;
  for (const auto& [name, sym] : image.symbols) {
    if (!before.count(uint32_t(sym.address)) && candidates.count(uint32_t(sym.address))) added.push_back(name);
  }
  EXPECT_EQ(added, (std::vector<std::string>{"t_frame", "t_frame3", "t_leaf", "t_leaf4", "t_leaf5", "t_leaf7"}));
  // Nothing but those labels: every added address is one of them.
  size_t labelled = before.size() + added.size();
  // This count holds only while no two of these labels share an address: the set keeps an address
  // once, but added has one entry per name.
  EXPECT_EQ(candidates.size(), labelled);
}

// lw t9, offset(a0) with a0 holding `hi`.
uint32_t lw(uint32_t rs, uint32_t rt, uint32_t address, uint32_t* hi) {
  // The load sign-extends its offset, so the upper part must make up for a negative one: 0x18000
  // splits into low -0x8000 and hi 0x20000.
  const int16_t low = int16_t(address & 0xFFFF);
  *hi = address - uint32_t(int32_t(low));
  // 35 is the opcode of lw. The cast to uint16_t keeps the sign bits of a negative offset out of
  // the register fields.
  return (35u << 26) | (rs << 21) | (rt << 16) | uint16_t(low);
}

// The mask says which registers hold hi. The first row is the accepted load; the others vary the
// base, the target or the address, and must be refused.
TEST(AddressConstants, LoadedCodePointer) {
  const LoadedImage image("address_constants.elf");
  const uint32_t a0 = 1u << 4;
  const Section& data = image.section(".data");
  const struct {
    const char* what;
    uint32_t rs, rt, address, mask;
    bool ok;
    uint32_t pointer;
  } cases[] = {
      {"table word", 4, 25, image.at("ptr_table"), a0, true, image.at("t_leaf4")},
      {"points at a delay slot", 4, 25, image.at("ptr_slot_table"), a0, false, 0},
      {"base register not followed", 5, 25, image.at("ptr_table"), a0, false, 0},
      {"into register zero", 4, 0, image.at("ptr_table"), a0, false, 0},
      {"word is an instruction, not a pointer", 4, 25, image.at("u_jr"), a0, false, 0},
      {"outside every section", 4, 25, data.address + data.size + 0x1000, a0, false, 0},
  };
  for (const auto& c : cases) {
    uint32_t hi = 0;
    const uint32_t word = lw(c.rs, c.rt, c.address, &hi);
    const LoadedPointer got = loadedCodePointer(*image.index, word, hi, c.mask);
    EXPECT_EQ(got.ok, c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(got.pointer, c.pointer) << c.what;
      EXPECT_EQ(got.destination, c.rt) << c.what;
    }
  }
}

// Offsets count from the start of .text. Storing the value counts as a use just like jumping
// through it, while a plain return does not. In the "outside the region" row the region ends where
// the walk starts, so the jump that made the first row true is out of reach.
TEST(AddressConstants, ValueReachesIndirectUse) {
  const LoadedImage image("address_constants.elf");
  const Section& text = image.section(".text");
  auto offset = [&](const char* label, uint32_t plus) { return image.at(label) - text.address + plus; };
  const uint32_t a0 = 1u << 4, a2 = 1u << 6;
  const struct {
    const char* what;
    uint32_t offset, mask, regionStart, regionEnd;
    bool expected;
  } cases[] = {
      {"jumped through", offset("u_jr", 8), a0, 0, text.size, true},
      {"only returned past", offset("u_nouse", 8), a0, 0, offset("u_nouse_frame", 0), false},
      {"stored", offset("u_move_store", 12), a2, 0, text.size, true},
      {"jump outside the region", offset("u_jr", 8), a0, 0, offset("u_jr", 8), false},
      {"no register", offset("u_jr", 8), 0, 0, text.size, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valueReachesIndirectUse(text, c.offset, c.mask, c.regionStart, c.regionEnd), c.expected) << c.what;
  }
}

}  // namespace
