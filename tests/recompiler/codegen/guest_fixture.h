#pragma once

// Shared by the code generator's tests: guest code assembled by the MIPS
// cross binutils, split into instruction records, and generated C++ checked
// by the host compilers against the test runtime.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../frontend/decoded_words.h"
#include "../shell_command.h"
#include "records/instruction.h"

namespace fixture {

inline std::filesystem::path workDir(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = std::filesystem::path(VD_BINARY_DIR) / "tests" / "recompiler" / "codegen" / "work" /
                              (std::string(info->test_suite_name()) + "." + info->name() + "." + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs a shell command; gives its exit status (-1 when it did not end
// normally) and its output with standard error.
inline int run(const std::string& command, std::string* output = nullptr) {
  CommandResult result = runCommand(command);
  if (output) *output = std::move(result.out);
  return result.status;
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Assembles R5900 code (noreorder, noat) linked at base. A branch or jump
// target written "@100040" is the absolute address 0x100040 (the linker
// resolves it). Gives the words of the code.
inline std::vector<uint32_t> assembleWords(std::string source, uint32_t base) {
  const auto dir = workDir("asm");
  std::string defsyms;
  for (std::size_t at = source.find('@'); at != std::string::npos; at = source.find('@', at)) {
    std::size_t end = at + 1;
    while (end < source.size() && std::isxdigit(static_cast<unsigned char>(source[end]))) ++end;
    const std::string hex = source.substr(at + 1, end - at - 1);
    source.replace(at, end - at, "abs_" + hex);
    defsyms += " --defsym=abs_" + hex + "=0x" + hex;
  }
  // The linker aligns .text to 16 bytes: link at the aligned address and
  // pad up to base with words that are dropped again.
  const uint32_t aligned = base & ~0xFu;
  const std::size_t pad = (base - aligned) / 4;
  std::string padding;
  for (std::size_t i = 0; i < pad; ++i) padding += "nop\n";
  writeFile(dir / "in.s", ".set noreorder\n.set noat\n.text\n.globl _start\n_start:\n" + padding + source +
                              "\n.globl fixture_end\nfixture_end:\n");
  std::string log;
  char ttext[32];
  std::snprintf(ttext, sizeof ttext, "0x%x", aligned);
  const std::string d = dir.string();
  if (run("mipsel-linux-gnu-as -march=r5900 -EL -o " + d + "/in.o " + d + "/in.s", &log) != 0 ||
      run(std::string("mipsel-linux-gnu-ld -EL -Ttext=") + ttext + defsyms + " -e _start -o " + d + "/in.elf " + d +
              "/in.o",
          &log) != 0 ||
      run("mipsel-linux-gnu-objcopy -O binary -j .text " + d + "/in.elf " + d + "/in.bin", &log) != 0) {
    ADD_FAILURE() << "assembling failed:\n" << log;
    return {};
  }
  // The section is padded to its alignment; the code ends at fixture_end.
  std::string symbols;
  run("mipsel-linux-gnu-nm " + d + "/in.elf", &symbols);
  std::size_t length = 0;
  std::istringstream lines(symbols);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 11 && line.substr(11) == "fixture_end")
      length = std::stoul(line.substr(0, 8), nullptr, 16) - aligned;
  }
  const auto bytes = readFile(dir / "in.bin");
  std::vector<uint32_t> words;
  for (std::size_t i = pad * 4; i + 4 <= std::min(bytes.size(), length); i += 4)
    words.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24);
  return words;
}

inline std::vector<Instruction> assemble(const std::string& source, uint32_t base) {
  return decodeWords(base, assembleWords(source, base));
}

inline std::string runtimeIncludeFlags() {
  return std::string(" -I") + VD_SOURCE_DIR + "/tests/recompiler/runtime/include -I" + VD_BINARY_DIR +
         "/tests/recompiler/runtime/generated";
}

// Compiles a generated source with -fsyntax-only against the test runtime.
// headers are extra files (name, text) put beside it, such as the generated
// declaration headers. Gives the compiler's diagnostics, empty on success.
inline std::string compileErrors(const std::string& compiler, const std::string& source,
                                 const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  const auto dir = workDir(compiler);
  for (const auto& [name, text] : headers) writeFile(dir / name, text);
  writeFile(dir / "generated.cpp", source);
  std::string log;
  const std::string command = compiler + " -std=c++20 -fsyntax-only -msse4.1 -Werror=return-type" +
                              runtimeIncludeFlags() + " -I" + dir.string() + " " + (dir / "generated.cpp").string();
  if (run(command, &log) != 0) return log.empty() ? "compiler failed without output" : log;
  return {};
}

inline const std::vector<std::string>& compilers() {
  static const std::vector<std::string> list = {"g++", "clang++"};
  return list;
}

}  // namespace fixture
