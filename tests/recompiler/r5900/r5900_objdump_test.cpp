// The decoding layer against binutils' R5900 support, an oracle written
// outside this project: every word's identity must agree with
// mipsel-linux-gnu-objdump, and so must the text, apart from the few
// deliberate differences listed below.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../shell_command.h"
#include "r5900/r5900_disasm.h"
#include "r5900/r5900_opcodes.h"

namespace {

// Test cases may run as parallel processes: every file name carries the
// process id.
std::string tempPath(const std::string& name) {
  return testing::TempDir() + "r5900_" + std::to_string(getpid()) + "_" + name;
}

// A binutils run that must succeed; gives its standard output.
std::string runTool(const std::string& command) {
  const std::string errFile = tempPath("stderr.txt");
  const CommandResult r = runCommand(command, errFile);
  std::remove(errFile.c_str());
  EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
  return r.out;
}

void writeWords(const std::string& path, const std::vector<uint32_t>& words) {
  std::ofstream out(path, std::ios::binary);
  for (uint32_t w : words) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                                    static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)};
    out.write(reinterpret_cast<const char*>(bytes), 4);
  }
}

std::vector<uint32_t> readWords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint32_t> words;
  unsigned char b[4];
  while (in.read(reinterpret_cast<char*>(b), 4)) {
    words.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  return words;
}

// objdump's text for each word (little-endian, address 0 onwards), with the
// tab between mnemonic and operands turned into one space.
std::vector<std::string> objdumpTexts(const std::vector<uint32_t>& words) {
  const std::string bin = tempPath("words.bin");
  writeWords(bin, words);
  const std::string out = runTool("mipsel-linux-gnu-objdump -z -m mips:5900 -b binary -D '" + bin + "'");
  std::remove(bin.c_str());
  std::vector<std::string> texts;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // "   4c:\t0d000000 \tbreak" -> address, raw bytes, text
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos || line.find_first_not_of(" 0123456789abcdef") != colon) continue;
    const size_t textStart = line.find('\t', colon + 2);
    if (textStart == std::string::npos) continue;
    std::string text = line.substr(textStart + 1);
    if (size_t tab = text.find('\t'); tab != std::string::npos) text[tab] = ' ';
    texts.push_back(text);
  }
  return texts;
}

std::string firstToken(const std::string& text) { return text.substr(0, text.find(' ')); }

bool isVuOperation(uint32_t word) { return (word >> 26) == 18 && (word & (1u << 25)) != 0; }

// objdump's aliases and the instructions they stand for.
const std::map<std::string, std::set<std::string>> kAliases = {
    {"nop", {"sll"}},
    {"ssnop", {"sll"}},
    {"ehb", {"sll"}},
    {"move", {"addu", "daddu", "or"}},
    {"negu", {"subu"}},
    {"neg", {"sub"}},
    {"dnegu", {"dsubu"}},
    {"dneg", {"dsub"}},
    {"b", {"beq", "bgez"}},
    {"beqz", {"beq"}},
    {"bnez", {"bne"}},
    {"beqzl", {"beql"}},
    {"bnezl", {"bnel"}},
    {"bal", {"bgezal"}},
    {"li", {"addiu", "ori"}},
    // The R5900's float-to-integer conversion rounds toward zero; binutils
    // names it after that rounding.
    {"trunc.w.s", {"cvt.w.s"}},
};

// Words objdump decodes that are no R5900 instruction: jalx (no MIPS16 on
// this processor), the generic coprocessor operations c0/c1/c2, wait, and
// the double-precision and 64-bit conversions that the single-precision
// FPU does not have.
bool decodedOnlyByObjdump(const std::string& m) {
  if (m == "jalx" || m == "c0" || m == "c1" || m == "c2" || m == "wait") return true;
  if (m == "trunc.w.s") return false;
  for (const char* prefix : {"round.", "ceil.", "floor.", "trunc.", "cvt.l."}) {
    if (m.rfind(prefix, 0) == 0) return true;
  }
  return m.size() > 2 && (m.ends_with(".d") || m.ends_with(".l"));
}

// Deliberate differences the other way round: sqrt.s reads ft on the R5900
// (objdump wants fs and ft = 0), and vsqrt ignores fs and its field
// selector (objdump wants the selector to be 1).
const std::set<std::string> kLenientRows = {"sqrt.s", "vsqrt"};
// Same identity, different text: the sqrt.s operand above, the cvt.w.s
// name, and objdump printing ft before fs for vadda and vmsuba.
const std::set<std::string> kTextDiffers = {"sqrt.s", "cvt.w.s", "vadda", "vmsuba"};

// Empty when the decoder and objdump agree on `word`, else a description.
std::string compareWord(uint32_t word, uint32_t address, const std::string& theirs) {
  const r5900::Opcode* o = r5900::lookup(word);
  std::string theirMnemonic = firstToken(theirs);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08x", word);
  const std::string where = std::string(buffer) + ": objdump '" + theirs + "', decoder ";
  if (!o) {
    if (theirMnemonic == ".word" || decodedOnlyByObjdump(theirMnemonic)) return {};
    return where + "none";
  }
  const std::string mine(o->mnemonic);
  if (theirMnemonic == ".word" || theirMnemonic == "c1" || theirMnemonic == "c2") {
    return kLenientRows.count(mine) ? std::string() : where + "'" + mine + "'";
  }
  if (isVuOperation(word)) {
    // vadd.xyzw -> vadd: the destination mask is not part of the identity.
    const size_t dot = theirMnemonic.rfind('.');
    if (dot != std::string::npos && theirMnemonic.find_first_not_of("xyzw", dot + 1) == std::string::npos) {
      theirMnemonic.resize(dot);
    }
  }
  auto alias = kAliases.find(theirMnemonic);
  const bool sameIdentity = theirMnemonic == mine || (alias != kAliases.end() && alias->second.count(mine) != 0);
  if (!sameIdentity) return where + "'" + mine + "'";
  if (kTextDiffers.count(mine)) return {};
  const std::string text = r5900::disassemble(word, address);
  return text == theirs ? std::string() : where + "text '" + text + "'";
}

void expectAgreement(const std::vector<uint32_t>& words) {
  const std::vector<std::string> theirs = objdumpTexts(words);
  ASSERT_EQ(theirs.size(), words.size());
  std::vector<std::string> failures;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string failure = compareWord(words[i], static_cast<uint32_t>(i * 4), theirs[i]);
    if (!failure.empty()) failures.push_back(std::move(failure));
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << words.size() << " words differ, e.g.\n"
                                << (failures.empty() ? "" : failures.front()) << "\n"
                                << (failures.size() > 1 ? failures[1] : "");
}

TEST(R5900Objdump, EveryRowWithRandomOperandsAgrees) {
  std::mt19937 rng(5900);
  std::vector<uint32_t> words;
  const r5900::OpcodeTable table = r5900::allOpcodes();
  for (size_t i = 0; i < table.size; ++i) {
    const r5900::Opcode& row = table.rows[i];
    words.push_back(row.match);
    words.push_back(row.match | ~row.mask);
    for (int k = 0; k < 64; ++k) words.push_back(row.match | (rng() & ~row.mask));
  }
  expectAgreement(words);
}

TEST(R5900Objdump, EveryOpcodeClassAgrees) {
  // Every primary opcode, and every function / rs / rt / sa selector of
  // the SPECIAL, REGIMM, COP0/1/2 and MMI groups, with a few register
  // patterns (zero fields included, since validity depends on them).
  std::vector<uint32_t> words;
  const std::array<std::array<uint32_t, 3>, 6> regs = {
      {{1, 2, 3}, {0, 2, 3}, {1, 0, 3}, {1, 2, 0}, {0, 0, 0}, {31, 31, 31}}};
  for (uint32_t op = 0; op < 64; ++op) {
    for (uint32_t sel = 0; sel < 64 * 32; ++sel) {
      const uint32_t fn = sel & 63, sa = sel >> 6;
      for (const auto& r : regs) {
        if (op == 0 || op == 28) {
          words.push_back(op << 26 | r[0] << 21 | r[1] << 16 | r[2] << 11 | sa << 6 | fn);
        } else if (op >= 16 && op <= 18) {
          // rs selects the group, fn the operation; sa sits in fd.
          words.push_back(op << 26 | sa << 21 | r[1] << 16 | r[2] << 11 | r[0] << 6 | fn);
        } else if (sel < 32) {
          words.push_back(op << 26 | r[0] << 21 | sel << 16 | 0x8000u | r[2]);
        }
      }
    }
  }
  // Second VU0 macro table: index = sa*4 + fn&3, across all destinations.
  for (uint32_t index = 0; index < 128; ++index) {
    for (uint32_t dest = 0; dest < 16; ++dest) {
      words.push_back(18u << 26 | 1u << 25 | dest << 21 | 1u << 16 | 2u << 11 | index << 6 | 0x3Cu | (index & 3));
      words.push_back(18u << 26 | 1u << 25 | dest << 21 | (index >> 2) << 6 | 0x3Cu | (index & 3));
    }
  }
  expectAgreement(words);
}

TEST(R5900Objdump, RandomWordsAgree) {
  std::mt19937 rng(20261217);
  std::vector<uint32_t> words(300000);
  for (uint32_t& w : words) w = rng();
  expectAgreement(words);
}

TEST(R5900Objdump, AssembledListingNamesEveryInstruction) {
  // Each line of the listing names one instruction; the assembler turns it
  // into one word, which the decoder must call by the same name.
  const std::string object = tempPath("listing.o");
  const std::string bin = tempPath("listing.bin");
  runTool(std::string("mipsel-linux-gnu-as -march=r5900 -mabi=eabi '") + VD_R5900_LISTING + "' -o '" + object + "'");
  runTool("mipsel-linux-gnu-objcopy -O binary -j .text '" + object + "' '" + bin + "'");
  std::vector<uint32_t> words = readWords(bin);
  std::remove(object.c_str());
  std::remove(bin.c_str());

  std::ifstream listing(VD_R5900_LISTING);
  std::vector<std::string> names;
  std::string line;
  while (std::getline(listing, line)) {
    if (line.size() < 2 || line[0] != '\t' || line[1] == '.') continue;
    names.push_back(line.substr(1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1));
  }
  // The section is padded to its alignment with zero words.
  ASSERT_GE(words.size(), names.size());
  for (size_t i = names.size(); i < words.size(); ++i) EXPECT_EQ(words[i], 0u);
  words.resize(names.size());

  std::set<std::string> covered;
  for (size_t i = 0; i < words.size(); ++i) {
    const r5900::Opcode* o = r5900::lookup(words[i]);
    ASSERT_NE(o, nullptr) << names[i];
    std::string name = names[i];
    if (isVuOperation(words[i]) && name.find('.') != std::string::npos) name.resize(name.find('.'));
    if (name == "trunc.w.s") name = "cvt.w.s";
    EXPECT_EQ(o->mnemonic, name) << "line " << i;
    covered.insert(name);
  }
  const r5900::OpcodeTable table = r5900::allOpcodes();
  for (size_t i = 0; i < table.size; ++i) {
    if (table.rows[i].has(r5900::kNotR5900)) continue;  // not the R5900's
    EXPECT_TRUE(covered.count(std::string(table.rows[i].mnemonic))) << table.rows[i].mnemonic << " not in listing";
  }
}

}  // namespace
