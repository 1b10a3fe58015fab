// Successors compiled from the work list: the order a recursive compile
// would have used, patched placeholders, deep chains on a small stack, and
// the code-cache room checked before every block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recompiler_fixture.h"
#include "small_stack_thread.h"
#include "common/emitter/x86_emitter.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_compile_queue.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_program_cache.h"
#include "vu/microvu/mvu_providers.h"
#include "vu/vu_context.h"

namespace mvutest {
namespace {

class CompileQueueTest : public RecompilerTest {
 protected:
  std::vector<u32> builtOrder() const {
    std::vector<u32> order;
    for (const BuiltBlock& b : builder.built) order.push_back(b.startPC);
    return order;
  }
  // The code of the block compiled last for startPC.
  u8* codeOf(u32 startPC) const {
    u8* code = nullptr;
    for (const BuiltBlock& b : builder.built) {
      if (b.startPC == startPC) code = b.code;
    }
    return code;
  }
  // Where a patched 32-bit displacement leads.
  static u8* patchedTarget(u8* field) {
    s32 d;
    std::memcpy(&d, field, 4);
    return field + 4 + d;
  }
};

// A block that ends like a conditional branch whose sides are both new: a
// 32-bit placeholder, the not-taken side compiled right behind, then the
// taken side, whose address goes into the placeholder.
void conditionalEnd(microVU& unit, u32 notTaken, u32 taken, std::vector<u8*>* fields) {
  u8* field = x86Emitter::GetEmitPtr();
  std::memset(field, 0, 4);
  x86Emitter::SetEmitPtr(field + 4);
  fields->push_back(field);
  const mVUpipeState saved = unit.compile.workState;
  mVUfindOrBuildBlock(unit, notTaken);
  mVUbuildBlockAndPatch(unit, taken, saved, field);
}

TEST_F(CompileQueueTest, SuccessorsAreCompiledInTheOrderOfARecursiveCompile) {
  // 0x00 -> not taken 0x08, taken 0x10; 0x08 -> not taken 0x18, taken 0x20;
  // 0x18, 0x20 and 0x10 end.
  std::vector<u8*> fields;
  builder.link = [&](microVU& unit, u32 pc) {
    if (pc == 0x00) conditionalEnd(unit, 0x08, 0x10, &fields);
    if (pc == 0x08) conditionalEnd(unit, 0x18, 0x20, &fields);
  };
  enterVu1(0);
  EXPECT_EQ(builtOrder(), (std::vector<u32>{0x00, 0x08, 0x18, 0x20, 0x10}));
  // Each not-taken side starts right after its placeholder.
  EXPECT_EQ(codeOf(0x08), fields[0] + 4);
  EXPECT_EQ(codeOf(0x18), fields[1] + 4);
  EXPECT_EQ(patchedTarget(fields[0]), codeOf(0x10));
  EXPECT_EQ(patchedTarget(fields[1]), codeOf(0x20));
}

TEST_F(CompileQueueTest, ALinkToACompiledBlockIsAJumpAndATakenSideFoundIsPatched) {
  std::vector<u8*> fields;
  builder.link = [&](microVU& unit, u32 pc) {
    if (pc == 0x00) conditionalEnd(unit, 0x08, 0x00, &fields);  // taken: itself
    if (pc == 0x08) mVUfindOrBuildBlock(unit, 0x00);            // back to the start
  };
  enterVu1(0);
  EXPECT_EQ(builtOrder(), (std::vector<u32>{0x00, 0x08}));
  EXPECT_EQ(patchedTarget(fields[0]), codeOf(0x00));
  // Block 0x08 ends in a short jump back to block 0x00, 38 bytes before it.
  u8* jump = codeOf(0x08) + builder.codeBytes;
  ASSERT_EQ(jump[0], 0xEB);
  EXPECT_EQ(jump + 2 + static_cast<s8>(jump[1]), codeOf(0x00));
  EXPECT_EQ(x86Emitter::GetEmitPtr(), jump + 2);
}

TEST_F(CompileQueueTest, AThousandChainedBlocksCompileOnAOneMegabyteStack) {
  std::vector<u8*> fields;
  builder.codeBytes = 8;
  builder.link = [&](microVU& unit, u32 pc) {
    // Every pair but the last is a conditional end whose taken side skips
    // one pair: the chain of not-taken sides is 2047 blocks deep.
    if (pc + 8 < kVu1MicroSizeForTest) {
      conditionalEnd(unit, pc + 8, (pc + 16) % kVu1MicroSizeForTest, &fields);
    }
  };
  runOnThreadWithStack(1 << 20, [&] { enterVu1(0); });
  ASSERT_EQ(builder.built.size(), 2048u);
  for (u32 i = 0; i < 2048; ++i) ASSERT_EQ(builder.built[i].startPC, i * 8);
  ASSERT_EQ(fields.size(), 2047u);
  for (u32 i = 0; i < 2047; ++i) {
    ASSERT_EQ(patchedTarget(fields[i]), codeOf(((i + 2) * 8) % kVu1MicroSizeForTest)) << i;
  }
}

TEST_F(CompileQueueTest, AnEntryWithoutRoomDropsTheProgramsAndCompilesAgain) {
  enterVu1(0x100);
  mVUprogram* old = microVU1.programLists[0x100 / 8]->front();
  ASSERT_NE(old, nullptr);
  // Only a few bytes of room left: the first block fits, its successor does
  // not, so the whole tree is compiled again in the emptied program area.
  builder.link = [](microVU& unit, u32 pc) {
    if (pc == 0x200) mVUfindOrBuildBlock(unit, 0x208);
  };
  microVU1.cacheLimit = microVU1.emitPosition + builder.codeBytes;
  vu1Regs.startPC = 0x200;
  u8* code = mVUenterProgramVU1(0x200, 100);
  EXPECT_EQ(builtOrder(), (std::vector<u32>{0x100, 0x200, 0x200, 0x208}));
  EXPECT_EQ(code, microVU1.programArea);  // compiled again from the start of the area
  EXPECT_EQ(codeOf(0x208), microVU1.programArea + builder.codeBytes);
  EXPECT_EQ(microVU1.programLists[0x100 / 8]->size(), 0u);
  EXPECT_EQ(microVU1.programLists[0x200 / 8]->size(), 1u);
  EXPECT_EQ(microVU1.programSerial, 1u);
}

TEST_F(CompileQueueTest, AComputedJumpWithoutRoomLeavesTheRunAtItsTarget) {
  enterVu1(0x0);
  mVUblock* jumper = microVU1.compile.block;
  jumper->targetCache = new mVUjumpCache{};
  jumper->endState = stateWithKey(0, 0x0C, 7);
  // Pretend the run goes on: the thread's emitter stands where the exit left it.
  x86Emitter::SetEmitPtr(microVU1.emitPosition);
  microVU1.cacheLimit = microVU1.emitPosition;

  EXPECT_EQ(mVUresolveJumpVU1(0x300, jumper), microVU1.leaveForRoom);
  EXPECT_EQ(builder.built.size(), 1u);
  EXPECT_EQ(microVU1.outOfRoom, 1u);
  EXPECT_EQ(vu1Regs.VI[REG_TPC].UL, 0x300u);
  EXPECT_EQ(std::memcmp(&microVU1.lastState, &jumper->endState, sizeof(mVUpipeState)), 0);
  EXPECT_EQ(jumper->targetCache->entries[0x300 / 8].program, nullptr);

  // The exit drops every program but keeps the state the run resumes with.
  mVUleaveProgram(microVU1);
  EXPECT_EQ(microVU1.emitPosition, microVU1.programArea);
  EXPECT_EQ(microVU1.programLists[0]->size(), 0u);
  EXPECT_EQ(microVU1.lastState.kickRun, 7u);
}

}  // namespace
}  // namespace mvutest
