// Whole guest programs: each C program is built by the MIPS cross compiler
// and run under qemu user mode (the oracle), then recompiled by trnsp,
// compiled with the test runtime and run natively. Output and exit status
// must match, also when every k-th checkpoint of a backward branch hands
// control back to the run loop.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;   // exit status, or -1 when the program did not exit
    std::string out;   // standard output
    std::string err;   // standard error
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command with its standard error in a file of its own.
Result run(const std::string& command, const fs::path& errFile) {
    Result r;
    std::FILE* pipe = popen((command + " 2>" + errFile.string()).c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readText(errFile);
    return r;
}

fs::path workDir(const std::string& program) {
    const fs::path dir = fs::path(VD_BINARY_DIR) / "tests/recompiler/guest/work" / program;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string runtimeSources() {
    std::string list;
    const fs::path runtime = fs::path(VD_SOURCE_DIR) / "tests/recompiler/runtime";
    for (const char* name : {"ps2_runtime.cpp", "ps2_handlers.cpp", "function_table.cpp", "guest_program.cpp",
                             "runner/guest_runner_main.cpp"}) {
        if (fs::exists(runtime / name)) list += " " + (runtime / name).string();
    }
    return list;
}

class GuestProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(GuestProgram, RecompiledRunMatchesQemu) {
    const std::string name = GetParam();
    const fs::path dir = workDir(name);
    const fs::path elf = dir / (name + ".elf");
    const fs::path log = dir / "log.txt";

    // The guest, built the way the oracle runs it (the default text address
    // would fall among the console's device addresses).
    Result built = run(std::string(MIPS_GCC) +
                           " -mabi=n32 -march=mips3 -O2 -G0 -ffreestanding -fno-pic -mno-abicalls -static -nostdlib"
                           " -e _start -Wl,-Ttext-segment=0x100000 -I" GUEST_PROGRAM_DIR " -o " + elf.string() + " " +
                           GUEST_PROGRAM_DIR + "/" + name + ".c",
                       log);
    ASSERT_EQ(built.status, 0) << built.err;
    const Result qemu = run(std::string(QEMU_N32) + " -cpu 5Kf " + elf.string(), log);
    ASSERT_FALSE(qemu.out.empty()) << qemu.err;

    std::ofstream(dir / "config.toml") << "[general]\ninput = \"" << elf.string() << "\"\noutput = \""
                                       << (dir / "generated").string() << "\"\nsingle_file_output = true\n";
    const Result trnsp = run("cd " + dir.string() + " && " + TRNSP_PATH + " config.toml", log);
    ASSERT_EQ(trnsp.status, 0) << trnsp.out << trnsp.err;
    EXPECT_EQ(trnsp.out.find("unhandled-instruction"), std::string::npos) << trnsp.out;

    const fs::path exe = dir / "recompiled";
    const std::string include = std::string(" -I") + VD_SOURCE_DIR + "/tests/recompiler/runtime/include -I" +
                                VD_BINARY_DIR + "/tests/recompiler/runtime/generated -I" +
                                (dir / "generated").string();
    Result compiled = run("g++ -std=c++20 -O1 -msse4.1 -w" + include + " -o " + exe.string() + " " +
                              (dir / "generated").string() + "/*.cpp" + runtimeSources(),
                          log);
    ASSERT_EQ(compiled.status, 0) << compiled.err.substr(0, 4000);

    const Result native = run(exe.string() + " " + elf.string(), log);
    EXPECT_EQ(native.err, "");
    EXPECT_EQ(native.out, qemu.out);
    EXPECT_EQ(native.status, qemu.status);

    for (const char* every : {"1", "7"}) {
        const Result interrupted = run(exe.string() + " " + elf.string() + " " + every, log);
        EXPECT_EQ(interrupted.err, "") << "checkpoint every " << every;
        EXPECT_EQ(interrupted.out, qemu.out) << "checkpoint every " << every;
        EXPECT_EQ(interrupted.status, qemu.status) << "checkpoint every " << every;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, GuestProgram, ::testing::Values("arithmetic", "memory", "control", "fpu"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
