#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/empty_hook.h"
#include "vu/interp_handlers.h"
#include "vu/interp_opcode_table.h"
#include "vu_test_encoder.h"
#include "vu_test_support.h"

namespace {

using vutest::VuModeTest;

// Every handler by mnemonic, as each unit's table should hold it.
std::map<std::string, VuOpHandler> expectedVu0() {
  std::map<std::string, VuOpHandler> m;
#define ENTRY(x) m[#x] = vu0Op##x;
  VU_UPPER_MNEMONICS(ENTRY)
  VU_LOWER_COMMON_MNEMONICS(ENTRY)
#undef ENTRY
  m["NOP"] = m["WAITQ"] = m["WAITP"] = vu0OpNOP;
  m["XTOP"] = m["XGKICK"] = emptyHook;
  return m;
}

std::map<std::string, VuOpHandler> expectedVu1() {
  std::map<std::string, VuOpHandler> m;
#define ENTRY(x) m[#x] = vu1Op##x;
  VU_UPPER_MNEMONICS(ENTRY)
  VU_LOWER_COMMON_MNEMONICS(ENTRY)
#undef ENTRY
  m["NOP"] = m["WAITQ"] = m["WAITP"] = emptyHook;
  m["XTOP"] = vu1OpXTOP;
  m["XGKICK"] = vu1OpXGKICK;
  return m;
}

// Follows the opcode map by the instruction fields, independently of the
// dispatchers that the tables hold.
template <typename E>
E resolve(const VuOpcodeSet<E>& s, u32 w, bool isUpper) {
  if (isUpper) {
    const u32 op = w & 63;
    if (op < 60) return s.upper[op];
    const E* fd[] = {s.fd00, s.fd01, s.fd10, s.fd11};
    return fd[op & 3][(w >> 6) & 31];
  }
  const u32 op7 = w >> 25;
  if (op7 != 64) return s.lower[op7];
  const u32 funct = w & 63;
  if (funct < 60) return s.lowerOp[funct];
  const E* t3[] = {s.t3_00, s.t3_01, s.t3_10, s.t3_11};
  return t3[funct & 3][(w >> 6) & 31];
}

TEST(InterpOpcodeTable, EveryMnemonicReachesItsHandlerInBothUnits) {
  const auto vu0 = expectedVu0();
  const auto vu1 = expectedVu1();
  const auto all = enc::allMnemonics();
  ASSERT_EQ(all.size(), 164u);  // 95 upper and 69 lower mnemonics
  for (const enc::Mnemonic& m : all) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(vu0.count(m.name), 1u);
    EXPECT_EQ(resolve(interpOpcodeTable.vu0, m.word, m.isUpper), vu0.at(m.name));
    EXPECT_EQ(resolve(interpOpcodeTable.vu1, m.word, m.isUpper), vu1.at(m.name));
    EXPECT_NE(resolve(interpOpcodeTable.vu0Regs, m.word, m.isUpper), interpEmptyRegs);
    EXPECT_NE(resolve(interpOpcodeTable.vu1Regs, m.word, m.isUpper), interpEmptyRegs);
  }
}

// Assigned slots per set: mnemonics plus the nine dispatchers.
template <typename E>
int assigned(const VuOpcodeSet<E>& s, E empty) {
  const E* p = reinterpret_cast<const E*>(&s);
  int n = 0;
  for (int i = 0; i < 512; ++i) n += p[i] != empty;
  return n;
}

TEST(InterpOpcodeTable, SlotCountsOfTheFourSets) {
  EXPECT_EQ(assigned(interpOpcodeTable.vu0, VuOpHandler{emptyHook}), 171);
  EXPECT_EQ(assigned(interpOpcodeTable.vu1, VuOpHandler{emptyHook}), 170);
  EXPECT_EQ(assigned(interpOpcodeTable.vu0Regs, VuRegsDecoder{interpEmptyRegs}), 173);
  EXPECT_EQ(assigned(interpOpcodeTable.vu1Regs, VuRegsDecoder{interpEmptyRegs}), 173);
}

// The regs dispatchers forward the word from `code`: a decoder called
// through the main table gives the record of the sub-table entry, and the
// two units' decoders agree.
TEST(InterpOpcodeTable, DecoderDispatchMatchesTheSubTableEntry) {
  vutest::resetUnits();
  for (const enc::Mnemonic& m : enc::allMnemonics()) {
    SCOPED_TRACE(m.name);
    VURegisterUsage viaMain{}, direct{}, vu1Main{};
    vu0Regs.code = m.word;
    vu1Regs.code = m.word;
    const auto& s0 = interpOpcodeTable.vu0Regs;
    const auto& s1 = interpOpcodeTable.vu1Regs;
    (m.isUpper ? s0.upper[m.word & 63] : s0.lower[m.word >> 25])(viaMain);
    resolve(s0, m.word, m.isUpper)(direct);
    (m.isUpper ? s1.upper[m.word & 63] : s1.lower[m.word >> 25])(vu1Main);
    EXPECT_EQ(std::memcmp(&viaMain, &direct, sizeof viaMain), 0);
    EXPECT_EQ(std::memcmp(&viaMain, &vu1Main, sizeof viaMain), 0);
  }
}

class InterpOpcodeDispatch : public VuModeTest {};

// Handler dispatch through FD, LowerOP and T3, observed by its effect.
TEST_F(InterpOpcodeDispatch, SecondLevelHandlersRunThroughTheMainTables) {
  for (VUContext* vu : {&vu0Regs, &vu1Regs}) {
    const auto& ops = vu == &vu0Regs ? interpOpcodeTable.vu0 : interpOpcodeTable.vu1;
    vutest::setVector(*vu, 1, 1.0f, 2.0f, 3.0f, 4.0f);
    vutest::setVector(*vu, 2, 10.0f, 0.0f, 0.0f, 0.0f);
    // ADDAx ACC, VF1, VF2.x (FD_00 slot 0)
    vu->code = enc::upperGroup(enc::bx, 0, enc::XYZW, 1, 2);
    ops.upper[vu->code & 63]();
    EXPECT_EQ(vu->ACC.F[0], 11.0f);
    EXPECT_EQ(vu->ACC.F[3], 14.0f);
    // IADD VI3, VI1, VI2 (LowerOP slot 48)
    vu->VI[1].UL = 5;
    vu->VI[2].UL = 7;
    vu->code = enc::IADD(3, 1, 2);
    ops.lower[vu->code >> 25]();
    EXPECT_EQ(vu->VI[3].UL, 12u);
    // MOVE.xyzw VF4, VF1 (T3_00 slot 12)
    vu->code = enc::MOVE(enc::XYZW, 4, 1);
    ops.lower[vu->code >> 25]();
    EXPECT_EQ(vu->VF[4].F[2], 3.0f);
  }
}

TEST_F(InterpOpcodeDispatch, UnassignedAndUnitSpecificSlotsHaveNoEffect) {
  const struct {
    const char* what;
    u32 word;
    bool isUpper;
  } cases[] = {
      {"upper op 48", enc::upper(48, enc::XYZW, 1, 1, 1), true},
      {"FD_11 slot 10", 0x2BF | enc::fields(enc::XYZW, 1, 1, 0), true},
      {"NOP", enc::NOP(), true},
      {"lower op 2", enc::lower(2, enc::XYZW, 1, 1, 0), false},
      {"lower 0x82000000", 0x82000000u | enc::fields(enc::XYZW, 1, 1, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (VUContext* vu : {&vu0Regs, &vu1Regs}) {
      vutest::setVector(*vu, 1, 1.0f, 2.0f, 3.0f, 4.0f);
      vu->code = c.word;
      std::vector<unsigned char> before(sizeof(VUContext));
      std::memcpy(before.data(), vu, sizeof(VUContext));
      const auto& ops = vu == &vu0Regs ? interpOpcodeTable.vu0 : interpOpcodeTable.vu1;
      (c.isUpper ? ops.upper[c.word & 63] : ops.lower[c.word >> 25])();
      EXPECT_EQ(std::memcmp(before.data(), vu, sizeof(VUContext)), 0);
    }
  }
  // VU0 has no XGKICK: the unit's state stays as it was, VPU_STAT included.
  vu0Regs.code = enc::XGKICK(1);
  std::vector<unsigned char> before(sizeof(VUContext));
  std::memcpy(before.data(), &vu0Regs, sizeof(VUContext));
  interpOpcodeTable.vu0.lower[vu0Regs.code >> 25]();
  EXPECT_EQ(std::memcmp(before.data(), &vu0Regs, sizeof(VUContext)), 0);
  EXPECT_EQ(vu1Regs.xgkickActive, 0u);
}

}  // namespace
