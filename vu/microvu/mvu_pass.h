// The block compiler's passes over a pair, as every opcode emitter takes
// them (its own header, so that the emitters' headers declare them without
// the whole vocabulary). The numbers are the ones logs and older notes use;
// 2 is never asked for.
#pragma once

enum class mVUpass : int {
  Analyse = 0,   // fill the pair's analysis records (reads, writes, stalls)
  Emit = 1,      // write the host code of the current instruction
  FlagScan = 3,  // only mark flag reads and writes for the flag-read scan
};
