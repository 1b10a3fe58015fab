// One function's text as the output workers render it.
#include "codegen/render_pool.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "codegen/code_generator.h"
#include "records/diagnostics_report.h"

namespace {

// A stub's text comes ready from the wrappers map, looked up by start address, so the decoded map
// can stay empty. The last argument picks the form: false returns the bare text, true puts
// includes in front and a line break at the end.
TEST(RenderPool, RenderFunctionForms) {
  Function stub;
  stub.name = "FlushCache";
  stub.start = 0x1000;
  stub.isStub = true;
  std::map<uint32_t, std::string> wrappers = {{0x1000, "void w() {\n}"}};
  std::unordered_map<uint32_t, std::vector<Instruction>> decoded;
  DiagnosticsReport report;
  RenderContext context{&wrappers, &decoded, &report};
  CodeGenerator generator({}, nullptr);
  EXPECT_EQ(renderFunction(context, generator, stub, false), "void w() {\n}");
  EXPECT_EQ(renderFunction(context, generator, stub, true),
            "#include \"ps2_runtime.h\"\n#include \"ps2_syscalls.h\"\n#include \"ps2_stubs.h\"\n"
            "#ifdef _DEBUG\n#include \"ps2_log.h\"\n#endif\n\nvoid w() {\n}\n");
  stub.start = 0x2000;  // no wrapper text
  // The failure is recorded and still thrown. Exactly one event also shows that the two calls
  // above left none.
  EXPECT_THROW(renderFunction(context, generator, stub, false), std::out_of_range);
  ASSERT_EQ(report.events().size(), 1u);
  EXPECT_EQ(report.events()[0].category, "codegen");
  EXPECT_EQ(report.events()[0].address, 0x2000u);
}

}  // namespace
