#include "frontend/runtime_names.h"

#include "frontend/diagnostics_report.h"
#include "frontend/function.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// FNV-1a over the names joined by line feeds. The expected digests were
// computed with python3 from the published handler lists, so a dropped,
// misspelt or reordered entry shows here.
template <size_t N>
uint64_t digestOf(const std::array<std::string_view, N>& table) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < N; ++i) {
        std::string piece = (i ? "\n" : "") + std::string(table[i]);
        for (unsigned char c : piece) {
            hash ^= c;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

TEST(RuntimeNames, TablesHoldTheHandlerListsInOrder) {
    EXPECT_EQ(digestOf(kSyscallNames), 0xda87997be5353456ull);
    EXPECT_EQ(digestOf(kStubNames), 0x5f4552ca4c02ff4bull);
    EXPECT_EQ(kSyscallNames.front(), "FlushCache");
    EXPECT_EQ(kSyscallNames.back(), "RegisterExitHandler");
    EXPECT_EQ(kStubNames.front(), "ret0");
    EXPECT_EQ(kStubNames.back(), "sceWrite");
}

struct ClassifyCase {
    const char* name;
    int kind;
};

TEST(RuntimeNames, ClassifyPrefersKernelCalls) {
    const ClassifyCase cases[] = {
        {"FlushCache", kRuntimeNameSyscall},
        {"_FlushCache", kRuntimeNameSyscall},
        {"malloc", kRuntimeNameStub},
        {"_malloc", kRuntimeNameStub},
        // Names in both tables are kernel calls.
        {"sceSifLoadModule", kRuntimeNameSyscall},
        {"sceSifLoadElf", kRuntimeNameSyscall},
        {"sceSifLoadElfPart", kRuntimeNameSyscall},
        {"sceSifLoadModuleBuffer", kRuntimeNameSyscall},
        {"sceSifSendCmd", kRuntimeNameSyscall},
        {"sceSifInitRpc", kRuntimeNameStub},
        {"notARuntimeHandler", kRuntimeNameUnknown},
        {"flushcache", kRuntimeNameUnknown},  // case matters
        {"", kRuntimeNameUnknown},
    };
    for (const ClassifyCase& c : cases) {
        EXPECT_EQ(classifyRuntimeName(c.name), c.kind) << c.name;
        EXPECT_EQ(isRuntimeStubName(c.name), !findStubName(c.name).empty()) << c.name;
    }
    EXPECT_TRUE(isRuntimeStubName("sceSifLoadModule"));
    EXPECT_FALSE(isRuntimeStubName("FlushCache"));
}

struct LookupCase {
    const char* name;
    const char* stub;     // expected findStubName, "" for none
    const char* syscall;  // expected findSyscallName, "" for none
};

TEST(RuntimeNames, OneLeadingUnderscoreMoreOrLess) {
    const LookupCase cases[] = {
        {"malloc", "malloc", ""},
        {"_malloc", "malloc", ""},
        {"__malloc", "", ""},             // two underscores too many
        {"__divdi3", "__divdi3", ""},     // exact
        {"___divdi3", "__divdi3", ""},    // one more
        {"_divdi3", "", ""},              // one fewer is never tried with one added
        {"divdi3", "", ""},               // two fewer
        {"_malloc_lock", "", ""},         // the entry has two underscores
        {"_FlushCache", "", "FlushCache"},
        {"_iFlushCache", "", "iFlushCache"},
        {"iFlushCache", "", "iFlushCache"},
        {"_", "", ""},
        {"", "", ""},
        {"MALLOC", "", ""},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(findStubName(c.name), c.stub) << c.name;
        EXPECT_EQ(findSyscallName(c.name), c.syscall) << c.name;
    }
}

TEST(RuntimeNames, ResultIsTheTableSpelling) {
    // No entry of the two built-in tables begins with a single underscore,
    // so the "one underscore more" direction needs a table of its own.
    const std::array<std::string_view, 3> table = {"_start", "main", "__libc"};
    EXPECT_EQ(findNameInTable("start", table), "_start");
    EXPECT_EQ(findNameInTable("_start", table), "_start");
    EXPECT_EQ(findNameInTable("__start", table), "_start");
    EXPECT_EQ(findNameInTable("_main", table), "main");
    EXPECT_EQ(findNameInTable("libc", table), "");
    EXPECT_EQ(findNameInTable("_libc", table), "");  // never one more on top of a leading one
    // The returned view points into the table, not at the caller's text.
    EXPECT_EQ(findNameInTable("start", table).data(), table[0].data());
}

}  // namespace

namespace {

// A configured binding at an address where no function starts used to be
// dropped without a word; now each one is a warning.
TEST(RuntimeNames, UnappliedStubBindingsAreReported) {
    std::vector<Function> functions(2);
    functions[0].name = "main";
    functions[0].start = 0x100000;
    functions[0].end = 0x100100;
    functions[1].name = "sub_00100100";
    functions[1].start = 0x100100;
    functions[1].end = 0x100200;
    const std::unordered_map<uint32_t, std::string> bindings = {
        {0x100100, "malloc"},      // a function starts here: applied
        {0x100204, "FlushCache"},  // nothing starts here
        {0x100080, "_free"},       // inside main, not its start
        {0x100300, "myOwnHelper"}, // no handler: recompiled as an entry point, not a stub
    };
    DiagnosticsReport report;
    EXPECT_EQ(reportUnappliedStubBindings(functions, bindings, report), 2u);
    const std::vector<DiagnosticEvent> events = report.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].severity, Severity::Warning);
    EXPECT_EQ(events[0].category, "stub");
    EXPECT_EQ(events[0].functionName, "_free");
    EXPECT_EQ(events[0].address, 0x100080u);
    EXPECT_TRUE(events[0].hasAddress);
    EXPECT_EQ(events[0].message,
              "Configured stub '_free@0x100080' names no discovered function start; the handler is not bound");
    EXPECT_EQ(events[1].functionName, "FlushCache");
    EXPECT_EQ(events[1].address, 0x100204u);

    DiagnosticsReport quiet;
    EXPECT_EQ(reportUnappliedStubBindings(functions, {{0x100000, "printf"}}, quiet), 0u);
    EXPECT_TRUE(quiet.events().empty());
}

}  // namespace
