/*
 * Turns a list of words into generated source by way of a real ELF image: the words are written to
 * an in-memory file, parsed back, decoded into a body and handed to the code generator. One
 * diagnostics report serves parser, decoding and generator. An image that fails to load aborts,
 * while a failed decoding only leaves the text empty.
 */
#include "word_function.h"

#include "codegen/code_generator.h"
#include "codegen/names.h"
#include "frontend/elf_parser.h"
#include "frontend/function_decoding.h"
#include "frontend/r5900_decoder.h"
#include "fuzz_support.h"
#include "records/diagnostics_report.h"
#include "records/dozoviiler_config.h"

namespace fuzz {

WordFunction renderWordFunction(const std::vector<uint32_t>& words, bool lowMemory, uint32_t start) {
  // Shared by all calls and overwritten by each, so calls must not overlap in time.
  static MemoryFile file("words.elf");
  std::string code;
  for (uint32_t word : words) put32(code, word);
  // A data section gives loads and stores with known addresses a home.
  std::vector<ElfSectionSpec> sections(2);
  // The words have to end by 0x200000, or they run into .data.
  sections[0] = {".text", 1, kShfAlloc | kShfExec, start, code};
  sections[1] = {".data", 1, kShfAlloc | kShfWrite, 0x200000, std::string(256, '\0')};
  file.set(buildElf32(sections, start));

  DiagnosticsReport report;
  ElfParser image(file.path());
  image.setDiagnostics(&report);
  check(image.parse(), "the word image does not load");

  Function function;
  function.name = "words";
  function.start = start;
  // The end is exclusive: three words at 0x100000 end at 0x10000C.
  function.end = start + uint32_t(4 * words.size());
  DozoviilerConfig config;
  config.low_memory_mode = lowMemory;
  const R5900Decoder decoder;
  std::vector<Instruction> body;
  WordFunction out;
  out.name = outputFunctionName(function);
  // Callers still get the name here, with empty text and a count of 0.
  if (!decodeFunctionWords(&image, decoder, config, report, function, body)) return out;
  out.decoded = body.size();

  const std::vector<Section> imageSections = image.getSections();
  // The generator is given the address of the section list, hence a named local that outlives it.
  CodeGenerator generator(image.getSymbols(), &imageSections);
  generator.setDiagnostics(&report);
  ElfLayoutInfo layout;
  layout.valid = true;
  layout.entry = start;
  layout.entryFunctionName = out.name;
  generator.setLayout(layout);
  generator.setEmitComments(true);
  generator.setFunctionNames({{function.start, out.name}});
  out.text = generator.generateFunction(function, body, true);
  return out;
}

}  // namespace fuzz
