#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/function.h"
#include "records/instruction.h"

class CodeGenerator;
class DiagnosticsReport;

// What rendering a function reads besides the generator; shared read-only
// by the main thread and every output worker.
struct RenderContext {
  const std::map<uint32_t, std::string>* wrapperTexts = nullptr;
  const std::unordered_map<uint32_t, std::vector<Instruction>>* decodedInstructions = nullptr;
  DiagnosticsReport* report = nullptr;
};

// The text of one function with output: a recompiled function through the
// generator, a stub or skipped one as its wrapper. withIncludes when the
// text becomes a file of its own. A failure is recorded under "codegen"
// and thrown on.
std::string renderFunction(const RenderContext& context, CodeGenerator& generator, const Function& function,
                           bool withIncludes);

// How many functions may be handed out or wait for their turn at once.
inline std::size_t maxInFlight(unsigned workers) { return workers * 2u > workers + 1u ? workers * 2u : workers + 1u; }

// The functions with output, in output order.
using OutputList = std::vector<const Function*>;
// Receives each finished text on the calling thread: in output order in
// combined mode, in order of completion otherwise.
using TextSink = std::function<void(std::size_t index, std::string&& text)>;

// Renders every function of the list and hands its text to the sink. With
// one worker the calling thread renders with `generator`; with more, that
// many threads render, each with its own copy of it, while the calling
// thread alone calls the sink. At most maxInFlight(workers) texts are
// handed out or waiting at once. A failure on a worker stops the others and
// is thrown on the calling thread.
void renderAll(const OutputList& list, const RenderContext& context, CodeGenerator& generator, unsigned workers,
               bool combined, const TextSink& sink);
