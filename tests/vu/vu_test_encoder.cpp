/*
 * Builds a list with one encoded word per VU mnemonic, for checking an opcode map. Small lambdas
 * wrap the encoders, one for each opcode level, and fill the operand fields with fixed values;
 * tables and explicit calls supply names and opcodes. In the tables a name's position decides its
 * opcode, so moving an entry changes the encoding.
 */
#include "vu_test_encoder.h"

namespace enc {

std::vector<Mnemonic> allMnemonics() {
  // Entries keep bare name pointers. They point to string literals, so they stay valid after the
  // local tables are gone.
  std::vector<Mnemonic> m;
  // Arbitrary register fields: the opcode must not depend on them.
  const u32 d = XYZW, fd = 7, fs = 5, ft = 3;
  auto up = [&](const char* n, u32 op) { m.push_back({n, upper(op, d, fd, fs, ft), true}); };
  auto ug = [&](const char* n, u32 group, u32 sub) { m.push_back({n, upperGroup(group, sub, d, fs, ft), true}); };
  // Broadcast families: op = base + component.
  const char* bc[][4] = {{"ADDx", "ADDy", "ADDz", "ADDw"},     {"SUBx", "SUBy", "SUBz", "SUBw"},
                         {"MADDx", "MADDy", "MADDz", "MADDw"}, {"MSUBx", "MSUBy", "MSUBz", "MSUBw"},
                         {"MAXx", "MAXy", "MAXz", "MAXw"},     {"MINIx", "MINIy", "MINIz", "MINIw"},
                         {"MULx", "MULy", "MULz", "MULw"}};
  // Family 4 (MAX) with component 1 (y) gives op 17; the seven families fill ops 0 to 27.
  for (u32 f = 0; f < 7; ++f)
    for (u32 c = 0; c < 4; ++c) up(bc[f][c], f * 4 + c);
  const char* rest[] = {"MULq", "MAXi",  "MULi", "MINIi", "ADDq", "MADDq", "ADDi", "MADDi", "SUBq",   "MSUBq",
                        "SUBi", "MSUBi", "ADD",  "MADD",  "MUL",  "MAX",   "SUB",  "MSUB",  "OPMSUB", "MINI"};
  // The list continues at op 28, so order matters: MULq is 28, ADD at index 12 is 40, and MINI
  // ends it at 47.
  for (u32 i = 0; i < 20; ++i) up(rest[i], 28 + i);

  // Second-level upper opcodes: group = component for the broadcast ones.
  const char* acc[][4] = {{"ADDAx", "ADDAy", "ADDAz", "ADDAw"},     {"SUBAx", "SUBAy", "SUBAz", "SUBAw"},
                          {"MADDAx", "MADDAy", "MADDAz", "MADDAw"}, {"MSUBAx", "MSUBAy", "MSUBAz", "MSUBAw"},
                          {"ITOF0", "ITOF4", "ITOF12", "ITOF15"},   {"FTOI0", "FTOI4", "FTOI12", "FTOI15"},
                          {"MULAx", "MULAy", "MULAz", "MULAw"},     {"MULAq", "ABS", "MULAi", "CLIP"},
                          {"ADDAq", "MADDAq", "ADDAi", "MADDAi"},   {"SUBAq", "MSUBAq", "SUBAi", "MSUBAi"},
                          {"ADDA", "MADDA", "MULA", nullptr},       {"SUBA", "MSUBA", "OPMULA", "NOP"}};
  // The row is the value of bits 6-10 and the column the low two bits of the op: CLIP, in row 7
  // and column 3, is op 63 with sub 7. The null entry has no mnemonic and is skipped.
  for (u32 sub = 0; sub < 12; ++sub)
    for (u32 g = 0; g < 4; ++g)
      if (acc[sub][g]) ug(acc[sub][g], g, sub);

  // Lower opcodes of the first level (bits 25-31).
  auto lo = [&](const char* n, u32 op7) { m.push_back({n, lower(op7, d, ft, fs, 0x555), false}); };
  // None of these may be 0x40, where the low bits of the 0x555 filler would act as a function
  // code.
  lo("LQ", 0x00);
  lo("SQ", 0x01);
  lo("ILW", 0x04);
  lo("ISW", 0x05);
  lo("IADDIU", 0x08);
  lo("ISUBIU", 0x09);
  lo("FCEQ", 0x10);
  lo("FCSET", 0x11);
  lo("FCAND", 0x12);
  lo("FCOR", 0x13);
  lo("FSEQ", 0x14);
  lo("FSSET", 0x15);
  lo("FSAND", 0x16);
  lo("FSOR", 0x17);
  lo("FMEQ", 0x18);
  lo("FMAND", 0x1A);
  lo("FMOR", 0x1B);
  lo("FCGET", 0x1C);
  lo("B", 0x20);
  lo("BAL", 0x21);
  lo("JR", 0x24);
  lo("JALR", 0x25);
  lo("IBEQ", 0x28);
  lo("IBNE", 0x29);
  lo("IBLTZ", 0x2C);
  lo("IBGTZ", 0x2D);
  lo("IBLEZ", 0x2E);
  lo("IBGEZ", 0x2F);

  // op7 0x40 with a function code in bits 0-5.
  auto lf = [&](const char* n, u32 funct) { m.push_back({n, lowerFunct(funct, d, ft, fs, fd), false}); };
  lf("IADD", 48);
  lf("ISUB", 49);
  lf("IADDI", 50);
  lf("IAND", 52);
  lf("IOR", 53);

  // Function codes 60-63 with a further opcode in bits 6-10.
  auto lg = [&](const char* n, u32 group, u32 sub) { m.push_back({n, lowerGroup(group, sub, d, ft, fs), false}); };
  struct Row {
    u32 sub;
    const char* names[4];
  };
  // The sub value is written out because the rows jump from 16 to 25. The column is still the
  // group, so WAITP is group 3, sub 30.
  const Row rows[] = {
      {12, {"MOVE", "MR32", nullptr, nullptr}},     {13, {"LQI", "SQI", "LQD", "SQD"}},
      {14, {"DIV", "SQRT", "RSQRT", "WAITQ"}},      {15, {"MTIR", "MFIR", "ILWR", "ISWR"}},
      {16, {"RNEXT", "RGET", "RINIT", "RXOR"}},     {25, {"MFP", nullptr, nullptr, nullptr}},
      {26, {"XTOP", "XITOP", nullptr, nullptr}},    {27, {"XGKICK", nullptr, nullptr, nullptr}},
      {28, {"ESADD", "ERSADD", "ELENG", "ERLENG"}}, {29, {"EATANxy", "EATANxz", "ESUM", nullptr}},
      {30, {"ESQRT", "ERSQRT", "ERCPR", "WAITP"}},  {31, {"ESIN", "EATAN", "EEXP", nullptr}},
  };
  for (const Row& r : rows)
    for (u32 g = 0; g < 4; ++g)
      if (r.names[g]) lg(r.names[g], g, r.sub);
  return m;
}

}  // namespace enc
