// Declaration headers, stub wrappers and the function table source.
#include "codegen/output_headers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "guest_fixture.h"
#include "records/diagnostics_report.h"

namespace {

namespace fs = std::filesystem;

// The letter picks the flags: 'r' sets isDozoviiled, 's' isStub, 'k' isSkipped and 'b' both of the
// last two. Other letters, such as the 'n' used below, leave all three false, which stands for a
// function without output. Functions are two instruction words long, so starts 8 bytes apart touch
// without overlapping.
Function makeFunction(std::string name, uint32_t start, char kind) {
  Function f;
  f.name = std::move(name);
  f.start = start;
  f.end = start + 8;
  f.isDozoviiled = kind == 'r';
  f.isStub = kind == 's' || kind == 'b';
  f.isSkipped = kind == 'k' || kind == 'b';
  return f;
}

std::string readText(const fs::path& path) {
  const auto bytes = fixture::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(StubWrapper, HandlerChoice) {
  struct Case {
    const char* guestName;
    char kind;            // 's' stub, 'k' skipped, 'b' both
    const char* binding;  // configured handler name for the start, or null
    const char* call;
  };
  const Case cases[] = {
      {"FlushCache", 's', nullptr, "ps2_syscalls::FlushCache(rdram, ctx, runtime); "},
      // A binding to a kernel call wins over the guest's own name.
      {"my_flush", 's', "FlushCache", "ps2_syscalls::FlushCache(rdram, ctx, runtime); "},
      {"strlen", 's', nullptr, "ps2_stubs::strlen(rdram, ctx, runtime); "},
      // The table's own spelling, one leading underscore less.
      {"_strlen", 's', nullptr, "ps2_stubs::strlen(rdram, ctx, runtime); "},
      {"odd", 's', "no_such_handler", "ps2_stubs::TODO_NAMED(\"no_such_handler\", rdram, ctx, runtime); "},
      {"odd", 's', "", "ps2_stubs::TODO_NAMED(\"odd\", rdram, ctx, runtime); "},
      // Skipped wins over stub, with the guest name.
      {"FlushCache", 'b', nullptr, "ps2_stubs::TODO_NAMED(\"FlushCache\", rdram, ctx, runtime); "},
      {"we\"ird\\na\nme", 'k', nullptr, "ps2_stubs::TODO_NAMED(\"we\\\"ird\\\\na\\nme\", rdram, ctx, runtime); "},
  };
  for (const Case& c : cases) {
    const Function f = makeFunction(c.guestName, 0x1000, c.kind);
    std::unordered_map<uint32_t, std::string> bindings;
    // Null leaves the map without an entry, while an empty string does add one; the second "odd"
    // row needs that entry to show the fallback to the guest name.
    if (c.binding) bindings[0x1000] = c.binding;
    // The wrapper copies register 31, the MIPS return address, into pc before it calls the
    // handler; in the other order a pc set by the handler would be overwritten. The text ends at
    // the brace, without a line break.
    EXPECT_EQ(stubWrapperText(f, "gen_0x1000", bindings),
              std::string("void gen_0x1000(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {\n"
                          "#ifdef _DEBUG\n    PS_LOG_ENTRY(\"gen_0x1000\");\n#endif\n"
                          "    ctx->pc = getRegU32(ctx, 31);\n    ") +
                  c.call + "\n}")
        << c.guestName;
  }
}

// An unescaped quote or line break in a guest name would break the string literal in the generated
// source. Control bytes without a short form here, and bytes above 0x7f, pass through unchanged.
TEST(StubWrapper, EscapeStringLiteral) {
  EXPECT_EQ(escapeStringLiteral("a\tb\nc\rd\"e\\f"), "a\\tb\\nc\\rd\\\"e\\\\f");
  EXPECT_EQ(escapeStringLiteral(std::string("\x01\x7f\xc3\xa9", 4)), std::string("\x01\x7f\xc3\xa9", 4));
}

// The two headers choose differently from one list. The function header declares recompiled, stub
// and skipped functions in list order; the stub header leaves out the recompiled alpha. The
// function at 0x110 has no flag set, so it is in neither and needs no generated name.
TEST(DeclarationHeaders, ListFunctionsWithOutput) {
  const fs::path out = fixture::workDir("out");
  // Two stubs with one generated name, and a function without output.
  std::vector<Function> functions = {
      makeFunction("alpha", 0x100, 'r'), makeFunction("FlushCache", 0x108, 's'), makeFunction("ghost", 0x110, 'n'),
      makeFunction("gone", 0x118, 'k'),  makeFunction("FlushCache", 0x120, 's'),
  };
  CodeGenerator generator({}, nullptr);
  generator.setFunctionNames({{0x100, "alpha_0x100"}, {0x108, "twin"}, {0x118, "gone_0x118"}, {0x120, "twin"}});
  DiagnosticsReport report;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(generateFunctionHeader(functions, generator, out.string(), report));
  ASSERT_TRUE(generateStubHeader(functions, generator, out.string(), report));
  const std::string log = testing::internal::GetCapturedStdout();
  // Repeating a declaration is legal C++, so the shared name twin may appear once per function
  // here.
  EXPECT_EQ(readText(out / "trnspiled_functions.h"),
            "#ifndef TRNSPILED_FUNCTIONS_H\n#define TRNSPILED_FUNCTIONS_H\n\n#include <cstdint>\n\n"
            "struct R5900Context;\nclass PS2Runtime;\n\n"
            "void alpha_0x100(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime);\n"
            "void twin(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime);\n"
            "void gone_0x118(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime);\n"
            "void twin(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime);\n"
            "\n#endif // TRNSPILED_FUNCTIONS_H\n");
  // Here the shared name is written once, at the place of its first function, and 0x120 adds no
  // line.
  EXPECT_EQ(readText(out / "trnspiled_stubs.h"),
            "#pragma once\n\n#include <cstdint>\n#include \"ps2_runtime.h\"\n#include \"ps2_syscalls.h\"\n\n"
            "void twin(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);\n"
            "void gone_0x118(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);\n");
  EXPECT_NE(
      log.find("[recompiler] generated function header file: \"" + (out / "trnspiled_functions.h").string() + "\"\n"),
      std::string::npos)
      << log;

  // Without stubs the stub header holds only its opening pieces.
  ASSERT_TRUE(generateStubHeader({functions[0]}, generator, out.string(), report));
  // The same path is written a second time, so this also shows that new content replaces the old
  // and is not appended.
  EXPECT_EQ(readText(out / "trnspiled_stubs.h"),
            "#pragma once\n\n#include <cstdint>\n#include \"ps2_runtime.h\"\n#include \"ps2_syscalls.h\"\n\n");
}

// A write error comes back as false plus one report event, not as an exception, and whatever
// blocks the path is left in place.
TEST(DeclarationHeaders, UnwritableHeaderFails) {
  const fs::path out = fixture::workDir("out");
  fs::create_directories(out / "trnspiled_functions.h");  // a folder in the way
  CodeGenerator generator({}, nullptr);
  DiagnosticsReport report;
  EXPECT_FALSE(generateFunctionHeader({makeFunction("a", 0x100, 'r')}, generator, out.string(), report));
  const auto events = report.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].category, "file");
  EXPECT_EQ(events[0].message.rfind("Failed to ", 0), 0u) << events[0].message;
  EXPECT_TRUE(fs::is_directory(out / "trnspiled_functions.h"));
}

// The table source of a generator whose functions are named "<name>_<start>".
std::string registration(const std::vector<Function>& functions, ElfLayoutInfo layout,
                         std::unordered_map<uint32_t, std::vector<uint32_t>> resumable = {},
                         DiagnosticsReport* report = nullptr) {
  CodeGenerator generator({}, nullptr);
  std::unordered_map<uint32_t, std::string> names;
  for (const Function& f : functions) names[f.start] = fmt::format("{}_{:x}", f.name, f.start);
  generator.setFunctionNames(names);
  generator.setLayout(layout);
  // The key is the start of the owning function; the list holds further addresses that should lead
  // to that owner.
  generator.setResumableEntries(resumable);
  generator.setDiagnostics(report);
  return generator.generateRegistration(functions);
}

constexpr const char* kRegistrationIncludes =
    "#include \"ps2_runtime.h\"\n#include <trnspiled_functions.h>\n#include \"ps2_stubs.h\"\n"
    "#include <trnspiled_stubs.h>\n#include \"ps2_syscalls.h\"\n\n";

// A slot stands for one 4-byte instruction address, counted from the lowest registered one:
// (0x1000f0 - 0x100000) / 4 = 60. That makes 61 slots and the end 0x1000f4, one word past the last
// registered address and not the end of c. Slots without an assignment stay null through the = {}
// initializer.
TEST(Registration, TableLayout) {
  ElfLayoutInfo layout;
  layout.valid = true;
  // The entry point equals the start of b, so slot 2 must get start_here: the layout's entry name
  // goes before the generated b_100008.
  layout.entry = 0x100008;
  layout.entryFunctionName = "start_here";
  // d has no output and gets no slot of its own. Its start is still filled, with a, because a
  // lists 0x100020 as resumable.
  const std::vector<Function> functions = {makeFunction("a", 0x100000, 'r'), makeFunction("b", 0x100008, 'r'),
                                           makeFunction("c", 0x1000f0, 'r'), makeFunction("d", 0x100020, 'n')};
  // 0x100020 is a resumable entry of a; 0x1000f0 is also listed as one of
  // a's but stays c's.
  const std::string text = registration(functions, layout, {{0x100000, {0x1000f0, 0x100020}}});
  EXPECT_EQ(text, std::string(kRegistrationIncludes) +
                      "extern const uint32_t g_trnspiledFunctionTableBase = 0x100000u;\n"
                      "extern const uint32_t g_trnspiledFunctionTableEnd = 0x1000f4u;\n"
                      "extern const uint32_t g_trnspiledFunctionTableSlotCount = 61u;\n"
                      "PS2Runtime::DozoviiledFunction g_trnspiledFunctionTable[61u] = {};\n\n"
                      "namespace {\nstruct GeneratedFunctionTableInitializer {\n"
                      "    GeneratedFunctionTableInitializer() {\n"
                      "        g_trnspiledFunctionTable[0] = a_100000; // 0x100000\n"
                      "        g_trnspiledFunctionTable[2] = start_here; // 0x100008\n"
                      "        g_trnspiledFunctionTable[8] = a_100000; // 0x100020\n"
                      "        g_trnspiledFunctionTable[60] = c_1000f0; // 0x1000f0\n"
                      "    }\n};\n"
                      "static const GeneratedFunctionTableInitializer g_generatedFunctionTableInitializer;\n}\n");
}

// With nothing to register, base, end and count are zero, yet the array has one element, since
// standard C++ has no arrays of length zero. The slot count must therefore come from the constant,
// not from the array size.
TEST(Registration, EmptyTable) {
  const std::string text = registration({makeFunction("a", 0x100, 'n')}, ElfLayoutInfo());
  EXPECT_EQ(text, std::string(kRegistrationIncludes) +
                      "extern const uint32_t g_trnspiledFunctionTableBase = 0x0u;\n"
                      "extern const uint32_t g_trnspiledFunctionTableEnd = 0x0u;\n"
                      "extern const uint32_t g_trnspiledFunctionTableSlotCount = 0u;\n"
                      "PS2Runtime::DozoviiledFunction g_trnspiledFunctionTable[1u] = {};\n\n"
                      "namespace {\nstruct GeneratedFunctionTableInitializer {\n"
                      "    GeneratedFunctionTableInitializer() {\n    }\n};\n"
                      "static const GeneratedFunctionTableInitializer g_generatedFunctionTableInitializer;\n}\n");
}

// Both problems surface as exceptions that pass through the helper. ADD_FAILURE covers a call that
// returns normally, which would otherwise go unnoticed in the first case.
TEST(Registration, Failures) {
  ElfLayoutInfo layout;
  layout.valid = true;
  layout.entry = 0x200000;  // no function, no name
  try {
    registration({makeFunction("a", 0x100, 'r')}, layout);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "No entry function name available for registration. "
                 "No function starts at the ELF entry point 0x200000.");
  }

  DiagnosticsReport report;
  try {
    // 0x102 is 2 past a multiple of 4, so it matches no slot, and rounding would register the
    // function under a wrong address.
    registration({makeFunction("a", 0x102, 'r')}, ElfLayoutInfo(), {}, &report);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unaligned function table entry for a_102 at 0x102");
  }
  // The report belongs to the test, so its event outlives the generator destroyed during
  // unwinding.
  const auto events = report.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].category, "function-table");
  EXPECT_EQ(events[0].functionName, "a_102");
  EXPECT_EQ(events[0].address, 0x102u);
}

// Functions that are not recompiled need slots too, so that a table lookup reaches their wrapper.
// The table holds the generated name FlushCache_100, not the handler's. Starts 8 bytes apart land
// on every second slot: 0x108 on 2, 0x110 on 4.
TEST(Registration, StubsAndSkippedAreRegistered) {
  const std::vector<Function> functions = {makeFunction("FlushCache", 0x100, 's'), makeFunction("strlen", 0x108, 's'),
                                           makeFunction("gone", 0x110, 'k')};
  const std::string text = registration(functions, ElfLayoutInfo());
  EXPECT_NE(text.find("g_trnspiledFunctionTable[0] = FlushCache_100; // 0x100\n"), std::string::npos) << text;
  EXPECT_NE(text.find("g_trnspiledFunctionTable[2] = strlen_108; // 0x108\n"), std::string::npos) << text;
  EXPECT_NE(text.find("g_trnspiledFunctionTable[4] = gone_110; // 0x110\n"), std::string::npos) << text;
}

}  // namespace
