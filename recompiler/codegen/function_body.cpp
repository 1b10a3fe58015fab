#include <algorithm>
#include <exception>
#include <iterator>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "codegen/names.h"
#include "codegen/register_constants.h"
#include "records/diagnostics_report.h"

namespace {

constexpr const char* kIncludeBlock =
    "#include <stdexcept>\n"
    "#include \"ps2_runtime_macros.h\"\n"
    "#include \"ps2_runtime.h\"\n"
    "#include <trnspiled_functions.h>\n"
    "#include <trnspiled_stubs.h>\n\n"
    "#include \"ps2_syscalls.h\"\n"
    "#include \"ps2_stubs.h\"\n\n"
    "#ifdef PS2_FUNCTION_LOG_TRACKER\n"
    "#include \"ps2_log.h\"\n"
    "#endif\n\n";

bool planDeclares(const GifKickPlan& plan) {
    return std::any_of(plan.declare.begin(), plan.declare.end(), [](bool d) { return d; });
}

}  // namespace

std::string CodeGenerator::generateFunction(const Function& function, const std::vector<Instruction>& instructions,
                                            bool withIncludes) {
    currentFunctionName_ = function.name;
    std::string out;
    // Roughly what a guest instruction becomes (position, comment and
    // statement lines), so the text rarely has to move while it grows.
    out.reserve(1024 + instructions.size() * 192);
    if (withIncludes) out += kIncludeBlock;

    FunctionAnalysis analysis = analyzeFunction(function, instructions, nullptr);
    std::vector<uint32_t> entries(analysis.resumePoints.begin(), analysis.resumePoints.end());
    if (const auto it = resumableEntries_->find(function.start); it != resumableEntries_->end())
        entries.insert(entries.end(), it->second.begin(), it->second.end());
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (uint32_t entry : entries) analysis.labels.insert(entry);

    std::string name = getFunctionName(function.start);
    if (name.empty()) name = fmt::format("Errorfunc_{:x}", function.start);

    fmt::format_to(std::back_inserter(out), "// Function: {}\n", commentText(function.name));
    fmt::format_to(std::back_inserter(out), "// Address: 0x{:x} - 0x{:x}\n", function.start, function.end);
    fmt::format_to(std::back_inserter(out), "void {}(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {{\n", name);
    out += "#ifdef PS2_FUNCTION_LOG_TRACKER\n";
    fmt::format_to(std::back_inserter(out), "    PS_LOG_ENTRY(\"{}\");\n", name);
    out += "#endif\n\n";

    if (!entries.empty()) {
        out += "    switch (ctx->pc) {\n";
        for (uint32_t entry : entries) fmt::format_to(std::back_inserter(out), "        case 0x{:x}u: goto label_{:x};\n", entry, entry);
        out += "        default: break;\n";
        out += "    }\n\n";
    }
    fmt::format_to(std::back_inserter(out), "    ctx->pc = 0x{:x}u;\n\n", function.start);

    RegisterConstants constants;
    resetConstants(constants);
    GifKickPlan plan;
    // The kick's temporaries live in a block of their own, so that no jump
    // of the entry switch crosses their initialisation.
    bool kickBlockOpen = false;
    bool lastHadDelaySlot = false;

    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& inst = instructions[i];
        try {
            lastHadDelaySlot = inst.hasDelaySlot;
            if (analysis.labels.count(inst.address)) {
                resetConstants(constants);
                fmt::format_to(std::back_inserter(out), "label_{:x}:\n", inst.address);
            }
            if (emitComments_) {
                const std::string disasm = commentText(disassembly(inst));
                fmt::format_to(std::back_inserter(out), "    // 0x{:x}: 0x{:x}", inst.address, inst.raw);
                if (!disasm.empty()) {
                    out += "  ";
                    out += disasm;
                }
                out += '\n';
            }

            if (inst.hasDelaySlot) {
                const bool haveSlot = i + 1 < instructions.size() && instructions[i + 1].address == inst.address + 4;
                Instruction standIn;
                standIn.address = inst.address + 4;
                standIn.vectorField = 0;
                const Instruction& slot = haveSlot ? instructions[i + 1] : standIn;
                if (haveSlot && analysis.labels.count(slot.address)) fmt::format_to(std::back_inserter(out), "label_{:x}:\n", slot.address);
                if (plan.found && plan.kickInDelaySlot && plan.branchIndex == static_cast<int>(i)) {
                    const std::string slotText = gifKickDelaySlotText(slot, plan, emitComments_);
                    plan = GifKickPlan{};
                    out += generateBranch(inst, slot, function, analysis, slotText);
                } else {
                    out += generateBranch(inst, slot, function, analysis);
                }
                if (kickBlockOpen && !plan.found) {
                    out += "    }\n";
                    kickBlockOpen = false;
                }
                if (haveSlot) ++i;
                resetConstants(constants);
                continue;
            }

            if (!plan.found) plan = findGifKick(instructions, i, constants, analysis.labels);
            const auto store = plan.found ? std::find(plan.storeIndex.begin(), plan.storeIndex.end(), static_cast<int>(i))
                                          : plan.storeIndex.end();
            if (store != plan.storeIndex.end()) {
                const int k = static_cast<int>(store - plan.storeIndex.begin());
                if (k == 0 && planDeclares(plan)) {
                    out += "    {\n";
                    kickBlockOpen = true;
                }
                out += gifKickDeclaration(plan, k, "    ");
                if (plan.kickIndex == static_cast<int>(i)) {
                    fmt::format_to(std::back_inserter(out), "    ctx->pc = 0x{:x}u;\n", inst.address);
                    fmt::format_to(std::back_inserter(out), "    {}\n", gifKickCall(plan));
                    plan = GifKickPlan{};
                    if (kickBlockOpen) {
                        out += "    }\n";
                        kickBlockOpen = false;
                    }
                }
            } else {
                fmt::format_to(std::back_inserter(out), "    ctx->pc = 0x{:x}u;\n", inst.address);
                out += "    ";
                out += translateInstruction(inst, constAddressFor(inst, constants));
                if (inst.hasMmio) fmt::format_to(std::back_inserter(out), " // MMIO: 0x{:x}", inst.mmioAddress);
                out += '\n';
            }
            updateConstants(inst, constants);
        } catch (const std::exception& e) {
            if (report_) {
                report_->errorAt("codegen", function.name, inst.address,
                                 fmt::format("translation failed: {} raw=0x{:x}", e.what(), inst.raw));
            }
            throw;
        }
    }

    if (!instructions.empty() && !lastHadDelaySlot) fmt::format_to(std::back_inserter(out), "    ctx->pc = 0x{:x}u;\n", function.end);
    out += "}\n";
    return out;
}
