// The five steps that each run one external program: the function finder,
// the recompiler, the overlay script, the CMake configuration and the Ninja
// build through CMake. They rely only on the exit code; the runner's skip
// test looks at their outputs on a later pass.
#include "build_steps.h"

#include "launcher_paths.h"
#include "main_flow.h"
#include "process_runner.h"
#include "step_progress.h"

#include <filesystem>
#include <system_error>

namespace {

std::wstring inLauncher(const wchar_t* relative) { return joinPath(launcherDir, relative); }

// CMake reads the values of its definitions as paths with forward slashes.
std::wstring forwardSlashes(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'\\') c = L'/';
  return path;
}

std::wstring definition(const wchar_t* name, const std::wstring& path) {
  return std::wstring(L"-D") + name + L"=" + forwardSlashes(path);
}

}  // namespace

std::vector<std::wstring> configureArguments() {
  const std::wstring bridge = inLauncher(L"prebuilt\\bin");
  return {L"-S",
          srcDir(),
          L"-B",
          buildDir(),
          L"-G",
          L"Ninja",
          L"-DCMAKE_BUILD_TYPE=Release",
          definition(L"CMAKE_MAKE_PROGRAM", inLauncher(L"tools\\ninja\\ninja.exe")),
          definition(L"CMAKE_C_COMPILER", inLauncher(L"tools\\llvm-mingw\\bin\\clang.exe")),
          definition(L"CMAKE_CXX_COMPILER", inLauncher(L"tools\\llvm-mingw\\bin\\clang++.exe")),
          definition(L"VANTOR_ZORBRIDGE_DIR", bridge),
          definition(L"VANTOR_MSVC_RUNTIME_DIR", bridge),
          definition(L"VANTOR_LUMEXGS_DIR", inLauncher(L"prebuilt\\lumexgs")),
          L"-DFETCHCONTENT_FULLY_DISCONNECTED=ON",
          definition(L"FETCHCONTENT_SOURCE_DIR_RAYLIB", inLauncher(L"deps\\raylib")),
          definition(L"FFMPEG_PREBUILT_URL", inLauncher(L"deps\\ffmpeg-n7.1-241205-lgpl-amd64-vantor.zip"))};
}

bool stepFunctions(std::string& error) {
  const Creep creep{8};
  return runProcess(pythonPath(),
                    {L"-I", L"tools\\find_functions.py", L"game\\KRTV_630.58", L"config\\functions.csv",
                     L"config\\overlay_calls.txt"},
                    srcDir(), creep, error, true);
}

bool stepDozoviile(std::string& error) {
  // The recompiler starts from an empty folder; a locked one shows up as
  // the recompiler's own failure.
  const std::filesystem::path generated(joinPath(srcDir(), L"generated"));
  std::error_code ignored;
  std::filesystem::remove_all(generated, ignored);
  std::filesystem::create_directories(generated, ignored);
  const Creep creep{30};
  return runProcess(recompilerPath(), {L"config\\vantor.toml"}, srcDir(), creep, error, true);
}

bool stepOverlays(std::string& error) {
  const Creep creep{15};
  return runProcess(pythonPath(), {L"-I", L"tools\\dozovi_overlays.py", discImagePath, recompilerPath()}, srcDir(),
                    creep, error, true);
}

bool stepConfigure(std::string& error) {
  // A cache of an earlier build would keep its old answers.
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(joinPath(buildDir(), L"CMakeCache.txt")), ignored);
  const Creep creep{12};
  return runProcess(cmakePath(), configureArguments(), launcherDir, creep, error, true);
}

bool stepBuild(std::string& error) {
  return runProcess(cmakePath(), {L"--build", buildDir(), L"--parallel"}, launcherDir, ninjaProgress, error, true);
}
