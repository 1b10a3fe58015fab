/*
 * Runs the launcher's tool step, fetchTools, against archives on a local server and checks which
 * files end up in the tools folder. Each test takes the real tool table with its addresses and
 * digests redirected, runs the step one or more times in a temporary launcher folder, and then
 * looks at the files, the log and the number of requests the server saw. Request counts are
 * compared as differences, which is how the tests tell a download from an archive taken out of a
 * cache. The progress state is shared by the whole process, so the fixture resets it around each
 * test.
 */
#include "tool_fetch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "build_settings.h"
#include "file_io.h"
#include "launcher_paths.h"
#include "net_fixture.h"
#include "progress_state.h"
#include "sha256.h"
#include "system_message.h"
#include "text_utf.h"

namespace fs = std::filesystem;

namespace {

// The tool table with the archives of the local server and their hashlib digests.
std::vector<Tool> servedTools(const std::string& route = "/files/tools/") {
  std::vector<Tool> tools = toolTable(buildSettings());
  const auto digests = toolArchiveDigests();
  for (Tool& tool : tools) {
    std::string name = toUtf8(tool.archiveName);
    // Digests are looked up under the plain file name, so this has to come before the name is
    // escaped for the address.
    tool.sha256 = digests.at(name);
    // A plus sign is sent as %2B so that it cannot be read as a blank; archiveName itself keeps
    // the plus.
    if (const size_t plus = name.find('+'); plus != std::string::npos) name.replace(plus, 1, "%2B");
    tool.url = serverUrl(route + name);
  }
  return tools;
}

// What each tool keeps and what its pruning removes, relative to tools\.
// Paths grouped a tool a line, so that each tool's list reads as one.
// clang-format off
const char* const kKept[] = {
    "llvm-mingw/bin/clang++.exe", "llvm-mingw/bin/x86_64-w64-mingw32-clang.exe", "llvm-mingw/bin/ld.lld.exe",
    "llvm-mingw/x86_64-w64-mingw32/lib/libc++.a", "llvm-mingw/lib/clang/22/lib/windows",
    "cmake/bin/cmake.exe", "cmake/bin/ctest.exe", "cmake/share/cmake-3.31/Modules",
    "ninja/ninja.exe",
    "python/python.exe", "python/python312.dll", "python/DLLs/_ssl.pyd", "python/DLLs/libffi-8.dll",
    "python/DLLs/86t.dll",  // seven characters: too short for t*86t.dll
    "python/Lib/os.py",
};
// Checked together with kKept after a full run, so a prune rule that is too narrow fails here and
// one that is too wide fails there.
const char* const kPruned[] = {
    "llvm-mingw/aarch64-w64-mingw32", "llvm-mingw/arm64ec-w64-mingw32", "llvm-mingw/armv7-w64-mingw32",
    "llvm-mingw/i686-w64-mingw32", "llvm-mingw/python", "llvm-mingw/busybox", "llvm-mingw/lib/clang/22/lib/linux",
    "llvm-mingw/bin/aarch64-w64-mingw32-clang.exe", "llvm-mingw/bin/arm64ec-w64-mingw32-clang.exe",
    "llvm-mingw/bin/armv7-w64-mingw32-clang.exe", "llvm-mingw/bin/i686-w64-mingw32-clang.exe",
    "llvm-mingw/bin/lldb.exe", "llvm-mingw/bin/liblldb.dll", "llvm-mingw/bin/lldb-server.exe",
    "llvm-mingw/bin/libpython3.11.dll", "llvm-mingw/bin/clangd.exe", "llvm-mingw/bin/clang-tidy.exe",
    "llvm-mingw/bin/libclang_rt.asan_dynamic-x86_64.dll",
    "cmake/doc", "cmake/man", "cmake/bin/cmake-gui.exe", "cmake/share/cmake-3.31/Help",
    "python/python.pdb", "python/python312.pdb", "python/DLLs/_ssl.pdb", "python/DLLs/tcl86t.dll",
    "python/DLLs/tk86t.dll",
    "python/DLLs/t86t.dll",  // eight characters: the rule matches it
    "python/DLLs/_tkinter.pyd", "python/tcl", "python/Lib/idlelib", "python/Lib/site-packages",
    "python/Lib/ensurepip",
};
// clang-format on

class ToolStep : public testing::Test {
 protected:
  void SetUp() override {
    provideTar();
    // Everything the step writes goes below this temporary folder, which is why the tests can
    // delete the tools folder freely.
    launcherDir = folder.wide();
    // A value set on the developer's machine would let the step find archives elsewhere and upset
    // the request counts.
    SetEnvironmentVariableW(L"VANTOR_TOOLS_DOWNLOADS", nullptr);
    ProgressState& state = progressState();
    state.stop = false;
    // With a total and a current weight of 1, this step stands for the whole progress range, so a
    // finished run shows 1000 per mille.
    state.totalWeight = state.currentWeight = 1;
    state.doneWeight = 0;
    state.perMille = 0;
    // The log is the part of the state guarded by the mutex, so it is emptied under the lock.
    std::lock_guard<std::mutex> guard(state.lock);
    state.logRing.clear();
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"VANTOR_TOOLS_DOWNLOADS", nullptr);
    progressState().stop = false;
    progressState().totalWeight = 0;
  }

  bool run(const std::vector<Tool>& tools) {
    error.clear();
    return fetchTools(tools, systemTarPath(), error);
  }
  fs::path tools() const { return folder.path() / "tools"; }
  // Returns a copy made under the lock, so callers can search it without holding the mutex.
  std::vector<std::string> log() {
    std::lock_guard<std::mutex> guard(progressState().lock);
    return {progressState().logRing.begin(), progressState().logRing.end()};
  }
  // Compares whole lines, so the expected text must match exactly.
  bool logged(const std::string& line) {
    const auto lines = log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Expects a complete installation: each program present, its marker equal to the digest, and no
  // unpack or download folder left. The kept and pruned paths cover all four tools, so this only
  // fits after a run with the full list.
  void expectInPlace(const std::vector<Tool>& list) {
    for (const Tool& tool : list) {
      EXPECT_TRUE(fs::is_regular_file(tools() / tool.id / tool.exePath)) << toUtf8(tool.id);
      EXPECT_EQ(trim(readFile((tools() / tool.id / L".vantor-sha256").wstring())), tool.sha256) << toUtf8(tool.id);
      EXPECT_FALSE(fs::exists(tools() / (tool.id + L".unpack"))) << toUtf8(tool.id);
    }
    for (const char* kept : kKept) EXPECT_TRUE(fs::exists(tools() / kept)) << kept;
    for (const char* pruned : kPruned) EXPECT_FALSE(fs::exists(tools() / pruned)) << pruned;
    EXPECT_FALSE(fs::exists(tools() / "downloads"));
  }
  // The archives, as the server has them, copied into a folder.
  void copyArchivesTo(const fs::path& to, const std::vector<Tool>& list) {
    fs::create_directories(to);
    for (const Tool& tool : list)
      fs::copy_file(servedFolder() / "tools" / tool.archiveName, to / tool.archiveName,
                    fs::copy_options::overwrite_existing);
  }

  TestFolder folder{"tools"};
  std::string error;
};

}  // namespace

TEST_F(ToolStep, DownloadsUnpacksAndPrunesThenFindsThemInPlace) {
  const std::vector<Tool> list = servedTools();
  // Taken before the run, because only the difference says what this run asked for.
  const int before = requestsFor("/files/tools/");
  ASSERT_TRUE(run(list)) << error;
  EXPECT_EQ(requestsFor("/files/tools/") - before, 4);
  expectInPlace(list);
  EXPECT_TRUE(logged("llvm-mingw: ready"));
  EXPECT_TRUE(logged("python: ready"));
  EXPECT_EQ(progressState().perMille, 1000);

  // Second pass: no network; a file that the prune list names is pruned
  // again, and a marker with a line end still counts.
  fs::create_directories(tools() / "cmake" / "doc");
  std::ofstream(tools() / "python" / "DLLs" / "tk86t.dll") << "back";
  // Index 2 is Ninja in the tool table, as index 1 is CMake. Binary mode writes the CR and LF
  // exactly as given.
  std::ofstream(tools() / "ninja" / ".vantor-sha256", std::ios::binary) << list[2].sha256 << "\r\n";
  // Reset so that the 1000 checked below must come from the second pass.
  progressState().perMille = 0;
  ASSERT_TRUE(run(list)) << error;
  // Still 4 since the start of the test, so the second pass asked for nothing.
  EXPECT_EQ(requestsFor("/files/tools/") - before, 4);
  for (const char* id : {"llvm-mingw", "cmake", "ninja", "python"})
    EXPECT_TRUE(logged(std::string(id) + ": already there")) << id;
  EXPECT_EQ(progressState().perMille, 1000);
  expectInPlace(list);
}

TEST_F(ToolStep, TakesCachedArchivesAndRepairsAToolWithoutItsProgram) {
  const std::vector<Tool> list = servedTools();
  // Fills the step's own download cache, so that the first run needs no request at all.
  copyArchivesTo(tools() / "downloads", list);
  const int before = requestsFor("/files/tools/");
  ASSERT_TRUE(run(list)) << error;
  EXPECT_EQ(requestsFor("/files/tools/"), before);
  expectInPlace(list);

  // The marker is right but cmake.exe is gone: unpacked again, here from
  // a fresh download since the cache was deleted.
  fs::remove(tools() / "cmake" / "bin" / "cmake.exe");
  ASSERT_TRUE(run(list)) << error;
  // Exactly one request: the three intact tools are not fetched again.
  EXPECT_EQ(requestsFor("/files/tools/") - before, 1);
  expectInPlace(list);
}

TEST_F(ToolStep, SharedFolderIsReadBeforeAndFilledAfterDownloads) {
  const std::vector<Tool> list = servedTools();
  const fs::path shared = folder.path() / "shared archives";
  // TearDown clears this variable again, also when an assertion ends the test early.
  SetEnvironmentVariableW(L"VANTOR_TOOLS_DOWNLOADS", shared.c_str());

  // Empty: everything is downloaded, then copied there.
  const int before = requestsFor("/files/tools/");
  ASSERT_TRUE(run(list)) << error;
  EXPECT_EQ(requestsFor("/files/tools/") - before, 4);
  for (const Tool& tool : list)
    EXPECT_EQ(sha256OfFile((shared / tool.archiveName).wstring()), tool.sha256) << toUtf8(tool.id);

  // Full: nothing is downloaded.
  fs::remove_all(tools());
  ASSERT_TRUE(run(list)) << error;
  EXPECT_EQ(requestsFor("/files/tools/") - before, 4);
  EXPECT_TRUE(logged("ninja: taken from " + toUtf8((shared / "ninja-win.zip").wstring())));
  expectInPlace(list);

  // A shared archive that is not the expected file is not used: the copy
  // is hashed, found wrong, removed, and the archive downloaded instead.
  fs::remove_all(tools());
  // Keeps the right name but has the wrong content, so only hashing can reveal it. The count then
  // rises from 4 to 5, for this one archive.
  std::ofstream(shared / "ninja-win.zip", std::ios::binary | std::ios::trunc) << "not the archive";
  ASSERT_TRUE(run(list)) << error;
  EXPECT_EQ(requestsFor("/files/tools/") - before, 5);
  EXPECT_EQ(sha256OfFile((shared / "ninja-win.zip").wstring()), list[2].sha256);  // filled again
  expectInPlace(list);
}

TEST_F(ToolStep, ADownloadThatIsNotTheExpectedFileLeavesNothingBehind) {
  std::vector<Tool> list = servedTools();
  serveFile("bad/cmake-3.31.12-windows-x86_64.zip", "something else entirely");
  // Only the address changes; the digest stays that of the real archive, so the check after the
  // download must fail.
  list[1].url = serverUrl("/files/bad/cmake-3.31.12-windows-x86_64.zip");
  EXPECT_FALSE(run(list));
  EXPECT_EQ(error, "The download of CMake is not the expected file (SHA-256 " +
                       sha256OfBytes("something else entirely") +
                       "). Try again; if it repeats, something on this network changes downloads.");
  EXPECT_FALSE(fs::exists(tools() / "downloads" / "cmake-3.31.12-windows-x86_64.zip.part"));
  EXPECT_FALSE(fs::exists(tools() / "downloads" / "cmake-3.31.12-windows-x86_64.zip"));
  EXPECT_FALSE(fs::exists(tools() / "cmake"));
  EXPECT_FALSE(fs::exists(tools() / "cmake.unpack"));
  EXPECT_TRUE(fs::exists(tools() / "llvm-mingw" / "bin" / "clang++.exe"));  // the tool before it stays

  // The next attempt downloads again and succeeds once the file is right.
  const int before = requestsFor("/files/tools/cmake-");
  // Puts the proper address back. The difference of 1 that follows shows that the rejected file
  // was not kept as a cached copy.
  list[1].url = servedTools()[1].url;
  ASSERT_TRUE(run(list)) << error;
  EXPECT_EQ(requestsFor("/files/tools/cmake-") - before, 1);
  expectInPlace(list);
}

TEST_F(ToolStep, FailuresNameTheToolAndTheCause) {
  const std::string garbage = "this is not an archive";
  serveFile("bad/ninja-win.zip", garbage);
  // A tar archive without ninja.exe: the python archive under ninja's name.
  struct Case {
    // The digest column matters for the rows that must get past the hash check: with its own
    // digest the garbage reaches tar, and the Python archive is unpacked as Ninja.
    const char* what;
    std::string url;
    std::string sha256;  // empty: the real one
    std::wstring tar;    // empty: the system's
    std::string error;
  } cases[] = {
      {"not on the server", "/files/missing/ninja-win.zip", "", L"",
       "Downloading Ninja failed: the server answered 404. Check the internet connection."},
      {"no tar.exe", "/files/tools/ninja-win.zip", "", folder.file(L"nowhere\\tar.exe"),
       "This Windows has no tar.exe (Windows 10 version 1803 or later has it), needed to unpack the tools."},
      {"tar fails", "/files/bad/ninja-win.zip", sha256OfBytes(garbage), L"",
       "Unpacking Ninja failed: tar.exe failed (exit code 1)"},
      {"program missing", "/files/tools/cpython-3.12.13%2B20260807-x86_64-pc-windows-msvc-install_only.tar.gz",
       toolArchiveDigests().at("cpython-3.12.13+20260807-x86_64-pc-windows-msvc-install_only.tar.gz"), L"",
       "Ninja unpacked without ninja.exe"},
  };
  for (const Case& c : cases) {
    // A fresh list for each case keeps the address and digest of one row out of the next.
    std::vector<Tool> list = servedTools();
    list[2].url = serverUrl(c.url);
    if (!c.sha256.empty()) list[2].sha256 = c.sha256;
    error.clear();
    // Calls fetchTools directly because run() always passes the system's tar, while one row needs
    // a path where none exists.
    EXPECT_FALSE(fetchTools(list, c.tar.empty() ? systemTarPath() : c.tar, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_FALSE(fs::exists(tools() / "downloads" / "ninja-win.zip.part")) << c.what;
    // The marker is what makes a later run accept a tool as present, so no failure may leave one.
    EXPECT_FALSE(fs::exists(tools() / "ninja" / ".vantor-sha256")) << c.what;
  }
}

TEST_F(ToolStep, StopDuringADownloadLeavesStoppedAndNoPartFile) {
  const std::vector<Tool> list = servedTools("/slow/tools/");
  const int before = requestsFor("/slow/tools/llvm-mingw");
  // Plays the user pressing stop: it waits up to about 10 seconds for the first request to reach
  // the server, then another 100 ms so that the transfer is under way, and sets the flag that the
  // running step reads.
  std::thread user([before] {
    for (int i = 0; i < 1000 && requestsFor("/slow/tools/llvm-mingw") == before; ++i) Sleep(10);
    Sleep(100);
    progressState().stop = true;
  });
  // This check must not end the test on failure, since the thread still has to be joined below.
  EXPECT_FALSE(run(list));
  user.join();
  EXPECT_EQ(error, "stopped");
  EXPECT_FALSE(fs::exists(tools() / "downloads" / "llvm-mingw-20260616-ucrt-x86_64.zip.part"));
  EXPECT_FALSE(fs::exists(tools() / "llvm-mingw"));
}

TEST_F(ToolStep, FileSystemFailuresCarryTheSystemsText) {
  // A download cache that cannot be deleted yet: a file in it is held open.
  fs::create_directories(tools() / "downloads");
  // A share mode of 0 keeps others from opening or deleting the file while the handle is open,
  // which produces the sharing violation expected in the log.
  const HANDLE held =
      CreateFileW((tools() / "downloads" / "held.zip").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // With no tools to fetch, only the clean-up of the cache is left. Its failure is logged and the
  // step still succeeds.
  EXPECT_TRUE(run({}));
  CloseHandle(held);
  EXPECT_TRUE(logged("Could not delete tools/downloads yet (" + systemMessage(ERROR_SHARING_VIOLATION) +
                     "); it is deleted on a later start."))
      << testing::PrintToString(log());

  // An unpack folder that is gone cannot be listed.
  const std::wstring gone = folder.file(L"ninja.unpack");
  std::wstring source;
  std::string listError;
  EXPECT_FALSE(unpackedSource(gone, source, listError));
  EXPECT_EQ(listError,
            "Could not read the unpacked files in " + toUtf8(gone) + ": " + systemMessage(ERROR_PATH_NOT_FOUND));
}
