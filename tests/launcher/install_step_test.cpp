// Putting the built game in place, tidying up after the build, and
// starting the game: against a build folder with the cases that matter.
#include "install_step.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "build_steps.h"
#include "fake_child_fixture.h"
#include "game_start.h"
#include "job_object.h"
#include "launcher_paths.h"
#include "progress_state.h"
#include "test_folder.h"
#include "text_utf.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and replaces a file that is already there. Tests that only care
// whether a file exists use the default bytes.
void put(const fs::path& path, const std::string& bytes = "built") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that is missing or cannot be opened reads as empty.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under the folder, relative, with forward slashes.
std::set<std::string> filesUnder(const fs::path& root) {
  // Lists regular files only; an empty folder does not show up and has to be checked by itself.
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(root).generic_string());
  return files;
}

// Takes the lock itself, so a caller must not hold it: the mutex cannot be locked twice by one
// thread.
std::string lastLogLine() {
  std::lock_guard<std::mutex> guard(progressState().lock);
  return progressState().logRing.empty() ? "" : progressState().logRing.back();
}

// Holds a file open the way a running program holds its own files.
class HeldFile {
 public:
  // `share` is what others may still do with the file: FILE_SHARE_READ lets them read but not
  // write, 0 lets them do nothing. A failed open is told by open().
  HeldFile(const fs::path& path, DWORD share)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Moves only the time of the last write, which decides whether a file is copied. An hour ahead is
// clearly later than anything else the test writes, even where file times are coarse.
void makeNewer(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // Joined into 64 bits so that the addition carries from the low half into the high one. FILETIME
  // counts in 100 ns, so an hour is 3600 * 10,000,000.
  ULARGE_INTEGER later{{now.dwLowDateTime, now.dwHighDateTime}};
  later.QuadPart += 3600ull * 10000000ull;  // an hour ahead
  now.dwLowDateTime = later.LowPart;
  now.dwHighDateTime = later.HighPart;
  SetFileTime(file, nullptr, nullptr, &now);
  CloseHandle(file);
}

class InstallStep : public testing::Test {
 protected:
  void SetUp() override {
    launcherDir = folder.wide();
    const fs::path build = folder.path() / "build";
    // Beside the files to install stand some that must stay behind: a manifest, a linker file, a
    // text file and a library in a subfolder. The mixed-case endings make sure that .DLL and .Dll
    // count as libraries.
    for (const char* name : {"vantor_dozovi.exe", "vantor_dozovi.pdb", "zlib1.dll", "SDL3.DLL", "avcodec-61.Dll",
                             "vantor_dozovi.exe.manifest", "vantor_dozovi.ilk", "readme.txt", "sub/nested.dll",
                             "resources/ui/title.png", "resources/font.bin"})
      put(build / name, std::string("built ") + name);
    fs::create_directories(build / "plugins.dll");  // a folder, not a library
    fs::create_directories(build / "resources" / "empty");
    // An earlier installation left a file that this build no longer makes.
    put(folder.path() / "resources" / "old.bin", "kept");
  }

  TestFolder folder{"install in My Games"};
};

}  // namespace

TEST_F(InstallStep, CopiesTheGameItsLibrariesAndMergesTheResourceFolders) {
  std::string error;
  ASSERT_TRUE(stepInstall(error)) << error;

  // The build folder lies inside the game's folder, so its own files are taken out of the list
  // before comparing.
  std::set<std::string> installed = filesUnder(folder.path());
  for (auto it = installed.begin(); it != installed.end();)
    it = it->rfind("build/", 0) == 0 ? installed.erase(it) : ++it;
  EXPECT_EQ(installed,
            (std::set<std::string>{"vantor_dozovi.exe", "vantor_dozovi.pdb", "zlib1.dll", "SDL3.DLL", "avcodec-61.Dll",
                                   "resources/ui/title.png", "resources/font.bin", "resources/old.bin"}));
  EXPECT_EQ(contents(folder.path() / "SDL3.DLL"), "built SDL3.DLL");
  EXPECT_EQ(contents(folder.path() / "resources" / "old.bin"), "kept");
  EXPECT_TRUE(fs::is_directory(folder.path() / "resources" / "empty"));
  EXPECT_FALSE(fs::exists(folder.path() / "plugins.dll"));
  // A resource folder the build did not make still exists, empty.
  EXPECT_TRUE(fs::is_directory(folder.path() / "shadercache_lumex"));
  // The program, its .pdb, three libraries and two resource files make 7; old.bin was there before
  // and is not counted.
  EXPECT_EQ(lastLogLine(), "Copied 7 files into " + toUtf8(folder.wide()));

  // Again over the same game: every file is current, so nothing is written
  // (each is held open against writing) and the count is the same.
  std::vector<std::unique_ptr<HeldFile>> held;
  // Sharing for reading only makes any attempt to write fail, so the second run succeeds only if
  // it skips the files. Its count therefore means files in place, not files written.
  for (const std::string& name : installed)
    held.push_back(std::make_unique<HeldFile>(folder.path() / name, FILE_SHARE_READ));
  error.clear();
  ASSERT_TRUE(stepInstall(error)) << error;
  EXPECT_EQ(lastLogLine(), "Copied 7 files into " + toUtf8(folder.wide()));
}

TEST_F(InstallStep, ReportsAFileInUseAndANewerGameFolderFileWins) {
  std::string error;
  ASSERT_TRUE(stepInstall(error)) << error;

  // A newer build of a library while the game still runs and holds it.
  put(folder.path() / "build" / "zlib1.dll", "rebuilt");
  // Without a later time the rebuilt library could pass as current and be skipped, and the copy
  // that should fail would not be tried.
  makeNewer(folder.path() / "build" / "zlib1.dll");
  {
    // Shares nothing, so replacing the file must fail for as long as this object lives; the end of
    // the block lets go of it.
    HeldFile running(folder.path() / "zlib1.dll", 0);
    ASSERT_TRUE(running.open());
    error.clear();
    EXPECT_FALSE(stepInstall(error));
    // The system's own text stands between these two parts and varies, so only the ends are
    // compared, and the length shows that something is between them.
    const std::string head = "Could not copy zlib1.dll into the game's folder: ";
    const std::string tail = " (is the game still running?)";
    ASSERT_GT(error.size(), head.size() + tail.size()) << error;
    EXPECT_EQ(error.substr(0, head.size()), head);
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
    EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << "the system text's line break stayed: " << error;
  }
  // Retry once the game has ended.
  error.clear();
  ASSERT_TRUE(stepInstall(error)) << error;
  EXPECT_EQ(contents(folder.path() / "zlib1.dll"), "rebuilt");

  // A file in the game folder newer than the build's is left alone.
  put(folder.path() / "SDL3.DLL", "patched by hand");
  // The build's zlib1.dll test above needed a newer source; here the target is newer, and the
  // install still succeeds without touching it.
  makeNewer(folder.path() / "SDL3.DLL");
  ASSERT_TRUE(stepInstall(error)) << error;
  EXPECT_EQ(contents(folder.path() / "SDL3.DLL"), "patched by hand");
}

TEST_F(InstallStep, FailsWithoutTheGameBeforeCopyingAnything) {
  fs::remove(folder.path() / "build" / "vantor_dozovi.exe");
  std::string error;
  EXPECT_FALSE(stepInstall(error));
  EXPECT_EQ(error, "The build made no vantor_dozovi.exe.");
  // The missing library shows that the program is looked for before the first copy, so a failed
  // build leaves the game's folder as it was.
  EXPECT_FALSE(fs::exists(folder.path() / "zlib1.dll"));
}

TEST(TidyWorkFiles, DeletesTheWorkFoldersAndKeepsTheMarkers) {
  TestFolder folder("tidy");
  launcherDir = folder.wide();
  for (const char* name :
       {"build/build.ninja", "src/generated/f.cpp", "src/generated_overlays/o.cpp", "src/out/x.o",
        "src/game/KRTV_630.58", "src/CMakeLists.txt", "build-logs/recompile.done", "vantor_dozovi.exe"})
    put(folder.path() / name);

  tidyWorkFiles();
  // The build folder and, under src, the generated code, the objects and the game's data go; the
  // CMake file and the .done marker stay, as does the installed program.
  EXPECT_EQ(filesUnder(folder.path()),
            (std::set<std::string>{"src/CMakeLists.txt", "build-logs/recompile.done", "vantor_dozovi.exe"}));
  EXPECT_EQ(lastLogLine(), "Deleted the work files of the build.");
  // Taken only after lastLogLine() has let go of the same lock.
  std::lock_guard<std::mutex> guard(progressState().lock);
  EXPECT_EQ(progressState().status, L"Tidying up");
}

TEST(StartGame, StartsTheGameFromItsFolderQuotedAndOutsideTheBuildJob) {
  // The blanks in the name make the check of the quoted command line below meaningful.
  TestFolder folder("game in My Games");
  launcherDir = folder.wide();
  FakeChild game(folder.path() / "vantor_dozovi.exe");
  game.script("sleep 20000\n");
  // The job has to exist before the game starts, or being outside it would prove nothing.
  createBuildJob();
  SetEnvironmentVariableW(L"VD_TEST_LAUNCHER_OWN", L"1");

  ASSERT_TRUE(startGame(nullptr));
  std::vector<FakeCall> calls;
  for (int i = 0; i < 2000 && (calls = game.calls()).empty(); ++i) Sleep(10);
  ASSERT_EQ(calls.size(), 1u) << "the game did not start";
  EXPECT_EQ(calls[0].line, "\"" + toUtf8(folder.file(L"vantor_dozovi.exe")) + "\"");
  EXPECT_TRUE(calls[0].args.empty());
  EXPECT_EQ(calls[0].cwd, toUtf8(folder.wide()));
  EXPECT_TRUE(std::count(calls[0].env.begin(), calls[0].env.end(), "VD_TEST_LAUNCHER_OWN=1"));

  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, calls[0].pid);
  ASSERT_NE(process, nullptr);
  // Starts as the wrong answer, so it takes a real reply to pass.
  BOOL inJob = TRUE;
  ASSERT_TRUE(IsProcessInJob(process, static_cast<HANDLE>(progressState().job), &inJob)) << GetLastError();
  EXPECT_FALSE(inJob);
  // Closing the build's job (the launcher ending) leaves the game running.
  closeBuildJob();
  // A wait of 0 ms that times out means the process has not ended.
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  TerminateProcess(process, 0);
  // TerminateProcess returns before the process is gone, and Windows does not delete a program
  // file that is still running, so the test folder could not be removed without this wait.
  WaitForSingleObject(process, 20000);
  CloseHandle(process);
  // The variable belongs to the whole test process and would be inherited by children that later
  // tests start.
  SetEnvironmentVariableW(L"VD_TEST_LAUNCHER_OWN", nullptr);
}
