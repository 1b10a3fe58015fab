#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "codegen/code_generator.h"
#include "records/instruction.h"

// Which general-purpose registers hold a value known at generation time
// (their low 32 bits), while one function is rendered in order.
struct RegisterConstants {
  std::array<bool, 32> known{};
  std::array<uint32_t, 32> value{};
};

void resetConstants(RegisterConstants& constants);
ConstAddress constAddressFor(const Instruction& inst, const RegisterConstants& constants);
void updateConstants(const Instruction& inst, RegisterConstants& constants);

// The guest's four stores that start a GIF DMA chain (D_PCR, D_STAT, GIF
// TADR, GIF CHCR), replaced by one runtime call with the stored values.
struct GifKickPlan {
  bool found = false;
  std::array<int, 4> storeIndex{};
  std::array<std::string, 4> name;       // literal or temporary passed to the call
  std::array<std::string, 4> valueExpr;  // what a temporary is initialised from
  std::array<bool, 4> declare{};
  int branchIndex = -1;  // the JR $ra whose delay slot holds the fourth store
  int kickIndex = -1;    // position of the fourth store
  bool kickInDelaySlot = false;
};

GifKickPlan findGifKick(const std::vector<Instruction>& instructions, std::size_t start,
                        const RegisterConstants& constants, const std::unordered_set<uint32_t>& labels);
std::string gifKickDeclaration(const GifKickPlan& plan, int store, const std::string& indent);
std::string gifKickCall(const GifKickPlan& plan);
std::string gifKickDelaySlotText(const Instruction& delaySlot, const GifKickPlan& plan, bool emitComments);
