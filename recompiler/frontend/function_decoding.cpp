/*
 * Walks a function's address range one word at a time, swaps in a configured patch where its guard
 * allows, and appends each decoded instruction to the body. The first address or word that fails
 * ends the walk, so the body is a gapless run from the function's start. The function's end is
 * then moved to match that run, unless nothing was decoded.
 */
#include "frontend/function_decoding.h"

#include <exception>
#include <string>
#include <vector>

#include "frontend/elf_parser.h"
#include "frontend/number_text.h"
#include "frontend/r5900_decoder.h"
#include "r5900/r5900_opcodes.h"
#include "records/function.h"
#include "records/instruction.h"

namespace {

// Whether a configured patch may replace `original`. Only the word as read
// counts: SYSCALL, COP0 and CACHE words are each guarded by their own
// switch, every other word is always patched.
bool patchAllowed(uint32_t original, const DozoviilerConfig& config) {
  using r5900::Id;
  if (r5900::is<Id::Syscall>(original)) return config.patch_syscalls;
  if ((original >> 26) == r5900::kCop0) return config.patch_cop0;
  if (r5900::is<Id::Cache>(original)) return config.patch_cache;
  return true;
}

}  // namespace

bool decodeFunctionWords(const ElfParser* elfParser, const R5900Decoder& dec, const DozoviilerConfig& config,
                         DiagnosticsReport& report, Function& function, std::vector<Instruction>& body) {
  const bool keepText = !config.low_memory_mode;
  body.clear();
  // Without the guard an inverted range would wrap to a huge size and the reserve would throw,
  // outside the try below.
  if (function.end > function.start) body.reserve((uint64_t(function.end) - function.start) / 4);
  bool truncated = false;
  // 64-bit so that a range ending at the top of the address space cannot
  // wrap around to 0 and walk forever.
  uint64_t addr = function.start;
  while (addr < function.end) {
    const uint32_t at = static_cast<uint32_t>(addr);
    try {
      if (!elfParser || !elfParser->isValidAddress(at)) {
        report.warningAt("decode", function.name, at, "Invalid address " + formatAddress(at) + " (truncating decode)");
        truncated = true;
        break;
      }
      const uint32_t original = elfParser->readWord(at);
      uint32_t word = original;

      if (auto patch = config.patches.find(at); patch != config.patches.end() && patchAllowed(original, config)) {
        // Patch values are kept as text and parsed at each use; on failure `word` still holds what
        // was read.
        const NumberText number = readGuestNumber(patch->second);
        if (number.ok) {
          word = number.value;
          report.info("patch", "Applied patch at " + formatAddress(at));
        } else {
          report.warningAt("patch", function.name, at,
                           "Invalid patch value at " + formatAddress(at) + " (" + patch->second + "): " + number.error +
                               ". Using original instruction.");
        }
      }

      Instruction instruction = dec.decodeInstruction(at, word, keepText);
      // Looked up by the instruction's own address, not by the address it accesses.
      if (auto mmio = config.mmio.find(at); mmio != config.mmio.end()) {
        instruction.hasMmio = true;
        instruction.mmioAddress = mmio->second;
      }
      body.push_back(std::move(instruction));
    } catch (const std::exception& e) {
      report.warningAt("decode", function.name, at,
                       std::string("Error decoding instruction: ") + e.what() + " (truncating decode)");
      truncated = true;
      break;
    }
    addr += 4;
  }

  // An empty or inverted range ends up here too, as the loop never runs.
  if (body.empty()) {
    report.warningAt("decode", function.name, function.start,
                     "No decodable instructions found at " + formatAddress(function.start));
    return false;
  }
  // With start 0x1000 and a failure at 0x1008, the last instruction is at 0x1004 and the end
  // becomes 0x1008.
  if (truncated) function.end = body.back().address + 4;
  return true;
}
