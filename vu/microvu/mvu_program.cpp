/*
 * Creates, frees and validates compiled programs, each of which owns its block lists and its two
 * range containers. A program matches only if micro memory still equals its copy in the compiled
 * ranges and in the merely scanned ones; the first difference ends the check.
 */
#include "vu/microvu/mvu_program.h"

#include <cstring>
#include <new>

#include "vu/microvu/mvu_block_list.h"

mVUprogram* mVUcreateProgram(u32 startSlot, u32 serial) {
  auto* program = new mVUprogram;
  std::memset(program->microCopy, 0, sizeof program->microCopy);
  // mVUdeleteProgram tells used lists by their non-null pointers, so the table must start zeroed.
  std::memset(program->blockLists, 0, sizeof program->blockLists);
  program->ranges = new std::deque<mVUprogRange>;
  program->scanned = new std::vector<mVUprogRange>;
  program->startSlot = startSlot;
  program->serial = serial;
  return program;
}

void mVUdeleteProgram(mVUprogram* program, u32 blockListCount) {
  for (u32 k = 0; k < blockListCount; ++k) {
    if (program->blockLists[k]) mVUdeleteBlockList(program->blockLists[k]);
  }
  delete program->ranges;
  delete program->scanned;
  delete program;
}

namespace {

bool rangeMatches(const mVUprogram& program, const mVUprogRange& range, const u8* micro, u32 microBytes) {
  // Refusing an open range (end -1) here also keeps a negative length out of the size_t cast
  // below.
  if (range.start < 0 || range.end < range.start || range.end > static_cast<s32>(microBytes)) {
    return false;
  }
  return std::memcmp(program.microCopy + range.start, micro + range.start,
                     static_cast<size_t>(range.end - range.start)) == 0;
}

}  // namespace

bool mVUprogramMatches(const mVUprogram& program, const u8* micro, u32 microBytes) {
  for (const mVUprogRange& range : *program.ranges) {
    if (!rangeMatches(program, range, micro, microBytes)) return false;
  }
  for (const mVUprogRange& range : *program.scanned) {
    if (!rangeMatches(program, range, micro, microBytes)) return false;
  }
  return true;
}
