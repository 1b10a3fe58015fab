// A whole guest ELF file through the reader, the image loader (sections,
// symbols, relocations, discovery, DWARF when present) and the function
// list. The reader is also given the bytes directly, which must agree
// with reading the file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/elf_parser.h"
#include "frontend/elf_reader.h"
#include "function_list_check.h"
#include "fuzz_support.h"
#include "records/diagnostics_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file("guest.elf");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    file.set(bytes);

    ElfReader reader;
    std::string error;
    const bool direct = reader.loadBytes(std::vector<uint8_t>(data, data + size), &error);
    fuzz::check(direct || !error.empty(), "a refused file without a reason");

    DiagnosticsReport report;
    ElfParser image(file.path());
    image.setDiagnostics(&report);
    const bool parsed = image.parse();
    if (!parsed) return 0;
    fuzz::check(direct, "the file loads but its bytes do not");

    const std::vector<Function> functions = image.finalizeFunctions();
    fuzz::checkFunctionList(image, functions);
    for (const Function& f : functions) {
        try {
            (void)image.readWord(f.start);
        } catch (const std::exception&) {
            // a code section without bytes (NOBITS) holds no words
        }
    }
    return 0;
}
