#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/function.h"

class CodeGenerator;
class DiagnosticsReport;

// Only functions with output get a generated name, a declaration and a text:
// the recompiled ones, the stubs and the skipped ones.
inline bool hasOutput(const Function& function) {
  return function.isDozoviiled || function.isStub || function.isSkipped;
}

// Text for use inside a generated string literal: tab, line feed, carriage
// return, double quote and backslash escaped, every other byte unchanged.
std::string escapeStringLiteral(std::string_view text);

// The generated function that stands in for a stubbed or skipped guest
// function: it returns to $ra and hands the call to the runtime's handler of
// that name (the configured binding wins over the guest name), or to
// ps2_stubs::TODO_NAMED when the runtime knows no such handler. Ends with
// the closing brace and no line end.
std::string stubWrapperText(const Function& function, const std::string& generatedName,
                            const std::unordered_map<uint32_t, std::string>& stubBindings);

// "trnspiled_functions.h": a declaration of every function with output, in
// list order, named by generator.getFunctionName. False after a recorded
// failure (a file that could not be written included).
bool generateFunctionHeader(const std::vector<Function>& functions, const CodeGenerator& generator,
                            const std::string& outputFolder, DiagnosticsReport& report);

// "trnspiled_stubs.h": the stub and skip wrappers declared once more, each
// generated name once, for the runtime's side. False after a recorded
// failure.
bool generateStubHeader(const std::vector<Function>& functions, const CodeGenerator& generator,
                        const std::string& outputFolder, DiagnosticsReport& report);
