#pragma once

#include <vector>

#include "records/diagnostics_report.h"
#include "records/dozoviiler_config.h"
#include "records/function.h"
#include "records/instruction.h"

class ElfParser;
class R5900Decoder;

// Reads and decodes the words of `function` from the image into `body`,
// with the configured patches (each under its guard) and MMIO annotations
// applied. An address outside every section, or an error while reading or
// decoding, ends the walk with a warning and cuts the function's end back
// to after the last decoded word. False, with a warning and the end left
// as it was, when not a single word could be decoded. A null image holds
// no address.
bool decodeFunctionWords(const ElfParser* image, const R5900Decoder& decoder, const DozoviilerConfig& config,
                         DiagnosticsReport& report, Function& function, std::vector<Instruction>& body);
