/*
 * Builds C++ source text for wrapper functions and for two headers declaring generated code. Both
 * header writers walk the function list, ask the generator for names by start address, assemble
 * the whole text in memory and hand it over in a single write. Exceptions do not leave them: they
 * are recorded in the report and turned into false, so the result has to be checked. The wrapper
 * text is only returned, and depends on the stub bindings and the runtime's name lookups.
 */
#include "codegen/output_headers.h"

#include <exception>
#include <filesystem>
#include <unordered_set>

#include "codegen/code_generator.h"
#include "codegen/output_driver.h"
#include "codegen/output_file.h"
#include "records/diagnostics_report.h"
#include "records/runtime_names.h"

namespace {

// The path operator puts in a separator only where one is needed; an empty folder yields just the
// name.
std::string joinPath(const std::string& folder, const char* name) {
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::string escapeStringLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input byte is looked at once, so an added backslash is not escaped again: a"b grows from
  // three bytes to four.
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string stubWrapperText(const Function& function, const std::string& generatedName,
                            const std::unordered_map<uint32_t, std::string>& stubBindings) {
  std::string call;
  // Skipping is tested first, so a binding for a skipped function has no effect.
  if (function.isSkipped) {
    call = "ps2_stubs::TODO_NAMED(\"" + escapeStringLiteral(function.name) + "\", rdram, ctx, runtime); ";
  } else {
    std::string handler = function.name;
    // An empty binding counts as none and leaves the guest name in force.
    if (const auto bound = stubBindings.find(function.start); bound != stubBindings.end() && !bound->second.empty())
      handler = bound->second;
    // Syscalls are looked up before stubs, so a name known to both goes to ps2_syscalls. The call
    // is spelled as the lookup returned it.
    if (const std::string_view syscall = findSyscallName(handler); !syscall.empty()) {
      call = "ps2_syscalls::" + std::string(syscall) + "(rdram, ctx, runtime); ";
    } else if (const std::string_view stub = findStubName(handler); !stub.empty()) {
      call = "ps2_stubs::" + std::string(stub) + "(rdram, ctx, runtime); ";
    } else {
      call = "ps2_stubs::TODO_NAMED(\"" + escapeStringLiteral(handler.empty() ? function.name : handler) +
             "\", rdram, ctx, runtime); ";
    }
  }
  // The program counter is set before the handler runs, so a handler that sets it too has the last
  // word. generatedName goes in unescaped and must be a valid identifier.
  return "void " + generatedName + "(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {\n" + "#ifdef _DEBUG\n" +
         "    PS_LOG_ENTRY(\"" + generatedName + "\");\n" + "#endif\n" + "    ctx->pc = getRegU32(ctx, 31);\n" +
         "    " + call + "\n}";
}

bool generateFunctionHeader(const std::vector<Function>& functions, const CodeGenerator& generator,
                            const std::string& outputFolder, DiagnosticsReport& report) {
  try {
    // The signatures use both runtime types only through pointers, so forward declarations are
    // enough.
    std::string text =
        "#ifndef TRNSPILED_FUNCTIONS_H\n#define TRNSPILED_FUNCTIONS_H\n\n#include <cstdint>\n\n"
        "struct R5900Context;\nclass PS2Runtime;\n\n";
    for (const Function& function : functions) {
      if (!hasOutput(function)) continue;
      text += "void " + generator.getFunctionName(function.start) +
              "(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime);\n";
    }
    text += "\n#endif // TRNSPILED_FUNCTIONS_H\n";
    const std::string path = joinPath(outputFolder, "trnspiled_functions.h");
    // The other sources include this header: without it nothing builds.
    if (!writeToFile(path, text, report)) return false;
    report.log("generated function header file: " + quotedPath(path));
    return true;
  } catch (const std::exception& e) {
    report.error("function-header", e.what());
    return false;
  }
}

bool generateStubHeader(const std::vector<Function>& functions, const CodeGenerator& generator,
                        const std::string& outputFolder, DiagnosticsReport& report) {
  try {
    std::string text =
        "#pragma once\n\n#include <cstdint>\n#include \"ps2_runtime.h\"\n#include \"ps2_syscalls.h\"\n\n";
    std::unordered_set<std::string> declared;
    for (const Function& function : functions) {
      if (!function.isStub && !function.isSkipped) continue;
      const std::string name = generator.getFunctionName(function.start);
      // The empty test must come first, since a nameless declaration would not compile. insert
      // reports false for a name seen before.
      if (name.empty() || !declared.insert(name).second) continue;
      text += "void " + name + "(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);\n";
    }
    const std::string path = joinPath(outputFolder, "trnspiled_stubs.h");
    if (!writeToFile(path, text, report)) return false;
    report.log("generated stub header file: " + quotedPath(path));
    return true;
  } catch (const std::exception& e) {
    report.error("stub-header", e.what());
    return false;
  }
}
