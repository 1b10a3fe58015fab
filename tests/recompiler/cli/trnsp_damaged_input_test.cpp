// trnsp on damaged and hostile input, run as a user runs it: every loss is
// said, a run that cannot give a usable result fails before it writes, and
// what only looks like a file is not read.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cli_fixture.h"
#include "cli_run.h"
#include "codegen/unique_file_names.h"
#include "frontend/elf_reader.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& printed, const std::string& lines) {
  return printed.find(platformText(lines)) != std::string::npos;
}

// Every file below a folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).generic_string()] = readWholeFile(entry.path());
  }
  return files;
}

// A copy of a guest program with 32-bit little-endian words changed: the
// ELF header's word at `offset`, or the word at `offset` of the named
// section's header.
struct Edit {
  std::string section;  // empty: the ELF header
  size_t offset;
  uint32_t value;
};

std::string damagedGuest(const std::string& name, const fs::path& dir, const std::vector<Edit>& edits) {
  std::string bytes = readWholeFile(guest(name));
  ElfReader reader;
  std::string error;
  EXPECT_TRUE(reader.load(guest(name), &error)) << error;
  const auto word = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  const uint32_t shoff = word(0x20);  // e_shoff; section headers of 40 bytes
  for (const Edit& e : edits) {
    size_t at = e.offset;
    if (!e.section.empty()) {
      size_t index = 0;
      while (index < reader.sections().size() && reader.sections()[index].name != e.section) ++index;
      EXPECT_LT(index, reader.sections().size()) << e.section;
      at += shoff + index * 40;
    }
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(e.value >> (8 * i));
  }
  const fs::path path = dir / (name + "_damaged.elf");
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

uint32_t nmAddress(const std::string& guestName, const std::string& symbol) {
  std::istringstream lines(guestListing(guestName, "nm"));
  std::string value, kind, name;
  while (lines >> value >> kind >> name)
    if (name == symbol) return uint32_t(std::stoul(value, nullptr, 16));
  ADD_FAILURE() << "no symbol " << symbol;
  return 0;
}

// Generated names that differ only in letter case are two files on Linux
// but one on Windows, whose file system does not tell them apart: the
// second would overwrite the first, and the first function's code would
// be lost while the function table still names it. Every platform gets
// the same distinct files.
TEST(TrnspDamagedInput, FileNamesDifferOnlyInLetterCase) {
  const fs::path dir = workDir();
  writeConfig(dir, guest("case_names"), "out");
  const CliResult run = runTrnsp(dir, {"config.toml"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::map<std::string, std::string> files = snapshot(dir / "out");
  const std::pair<std::string, std::string> expected[] = {
      {"entry_100010_0x100018.cpp", "entry_100010_0x100018"},
      {"ENTRY_100010_0x100018_2.cpp", "ENTRY_100010_0x100018"},
  };
  for (const auto& [file, function] : expected) {
    ASSERT_EQ(files.count(file), 1u) << file << " " << ::testing::PrintToString(files);
    EXPECT_NE(files.at(file).find("void " + function + "(uint8_t* rdram"), std::string::npos) << file;
    EXPECT_NE(files.at("register_functions.cpp").find(" = " + function + ";"), std::string::npos) << function;
  }
  std::vector<std::string> folded;
  for (const auto& [file, text] : files) folded.push_back(foldedFileName(file));
  std::sort(folded.begin(), folded.end());
  EXPECT_EQ(std::adjacent_find(folded.begin(), folded.end()), folded.end());
  EXPECT_TRUE(contains(run.out,
                       "  [warning] output function=ENTRY_100010_0x100018 addr=0x100018 - File name "
                       "ENTRY_100010_0x100018.cpp is also that of entry_100010_0x100018.cpp where letter case "
                       "does not count; the function is written to ENTRY_100010_0x100018_2.cpp\n"))
      << run.out;
}

// An entry point where no function starts is found while the ELF loads:
// the run fails before it writes, and the output folder keeps what the
// last successful run left there.
TEST(TrnspDamagedInput, EntryPointThatStartsNoFunction) {
  const fs::path dir = workDir();
  writeConfig(dir, guest("hello"), "out", "single_file_output = true\n");
  ASSERT_EQ(runTrnsp(dir, {"config.toml"}).status, 0);
  const std::map<std::string, std::string> before = snapshot(dir / "out");

  const uint32_t inside = nmAddress("hello", "main") + 4;
  writeConfig(dir, damagedGuest("hello", dir, {{"", 0x18, inside}}), "out");  // e_entry
  const CliResult run = runTrnsp(dir, {"config.toml"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, platformText("Failed to initialize recompiler\n"));
  EXPECT_TRUE(contains(run.out, fmt::format("  [error] elf - No function starts at the ELF entry point 0x{:x}: it "
                                            "lies inside function main (0x{:x} - 0x",
                                            inside, inside - 4)))
      << run.out;
  EXPECT_EQ(snapshot(dir / "out"), before);
}

// Code that has no bytes in the file: every function fails to decode, and a
// run that recompiled nothing is no success (it was one, with every
// function skipped).
TEST(TrnspDamagedInput, NothingRecompiled) {
  const fs::path dir = workDir();
  writeConfig(dir, damagedGuest("case_names", dir, {{".text", 4, 8}}), "out");  // sh_type SHT_NOBITS
  const CliResult run = runTrnsp(dir, {"config.toml"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, platformText("Dozoviilation failed\n"));
  EXPECT_TRUE(contains(run.out,
                       "  [warning] elf - Code section .text (section 1) has no bytes in the file "
                       "(NOBITS); none of its functions can be recompiled\n"))
      << run.out;
  EXPECT_TRUE(contains(run.out,
                       "  [error] recompile - No function was recompiled: of 3 function(s), 0 became "
                       "runtime stubs, 0 were skipped by the configuration and 3 could not be decoded "
                       "(see the warnings above)\n"))
      << run.out;
  EXPECT_FALSE(fs::exists(dir / "out" / "register_functions.cpp"));
}

// Files that look regular but are none, as each of the three inputs. The
// configuration and the ELF fail the run; a function map is optional and is
// passed over with its reason.
TEST(TrnspDamagedInput, SpecialFilesAreNotRead) {
#ifdef _WIN32
  const std::string kind = "a device, not an ordinary file";
  const std::vector<std::string> paths = {"NUL", "con.toml", "COM1", "\\\\.\\pipe\\trnsp-none"};
#else
  const std::string kind = "a file of the proc file system, not an ordinary file";
  std::vector<std::string> paths = {"/proc/self/pagemap", "/proc/self/status"};
  if (fs::exists("/proc/kmsg")) paths.push_back("/proc/kmsg");  // blocks a reader for ever
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const fs::path dir = workDir() / std::to_string(&path - paths.data());
    fs::create_directories(dir);
    CliResult run = runTrnsp(dir, {path});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.out, "  [error] config - Error parsing configuration file: " + path + ": " + kind + "\n"))
        << run.out;

    writeConfig(dir, path, "out");
    run = runTrnsp(dir, {"config.toml"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.out, "  [error] elf - Could not load ELF file: " + path + " (" + kind + ")\n")) << run.out;

    writeConfig(dir, guest("hello"), "out", "ghidra_output = " + tomlString(path) + "\n");
    run = runTrnsp(dir, {"config.toml"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(
        contains(run.out, "  [warning] ghidra-map - Could not open Ghidra function map: " + path + " (" + kind + ")\n"))
        << run.out;
  }
#ifndef _WIN32
  // The sys file system is refused alike.
  if (fs::exists("/sys/kernel/uevent_seqnum")) {
    const CliResult run = runTrnsp(workDir(), {"/sys/kernel/uevent_seqnum"});
    EXPECT_TRUE(contains(run.out,
                         "/sys/kernel/uevent_seqnum: a file of the sys file system, not an ordinary "
                         "file\n"))
        << run.out;
  }
#endif
}

}  // namespace
