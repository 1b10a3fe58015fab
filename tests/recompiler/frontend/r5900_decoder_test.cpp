/*
 * Decodes fixed instruction words and compares the resulting flags, bit fields and text with
 * values written out by hand. An address, a word and a choice to keep text go into
 * decodeInstruction; getDisassembly then answers from the Instruction that comes back, using its
 * stored text if there is some and its address and word otherwise. The last test shares one const
 * decoder between threads and measures it against answers that a single thread gathered
 * beforehand.
 */
#include "frontend/r5900_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace {

// Expected classification; every word is written out with its meaning so a
// reader can check the bits without a disassembler.
struct FlagCase {
  uint32_t word;
  const char* what;
  // The order here is the order of the columns in the table below. The last two flags are
  // independent: mult with a nonzero rd sets both, mfhi only writesGpr, and mthi only
  // affectsControl.
  bool isBranch, isJump, hasDelaySlot, writesGpr, affectsControl;
};

TEST(R5900Decoder, ClassificationFlags) {
  // A write to register zero does not count as a GPR write, so many words come in pairs that
  // differ in the destination: daddu to v1 sets writesGpr, daddu to zero does not. Links count
  // even where no field names the register, as with jal and bgezal. Besides branches and jumps,
  // affectsControl covers traps, sync and writes to HI, LO or SA.
  const FlagCase cases[] = {
      //  word        what                              branch jump  delay  gpr    control
      {0x00000000, "nop (sll zero,zero,0)", false, false, false, false, false},
      {0x0085182D, "daddu v1,a0,a1", false, false, false, true, false},
      {0x00A0002D, "daddu zero,a1,zero", false, false, false, false, false},
      {0x03E00008, "jr ra", false, true, true, false, true},
      {0x0060F809, "jalr v1 (rd = ra)", false, true, true, true, true},
      {0x00600009, "jalr zero,v1", false, true, true, false, true},
      {0x0C000010, "jal: links", false, true, true, true, true},
      {0x08000010, "j", false, true, true, false, true},
      {0x10430004, "beq v0,v1", true, false, true, false, true},
      {0x04510004, "bgezal v0: links", true, false, true, true, true},
      {0x42000018, "eret: no delay slot", false, false, false, false, true},
      {0x00641018, "mult v0,v1,a0", false, false, false, true, true},
      {0x00640018, "mult v1,a0 (rd = 0)", false, false, false, false, true},
      {0x0064001A, "div zero,v1,a0", false, false, false, false, true},
      {0x0000000C, "syscall", false, false, false, false, true},
      {0x0000000D, "break", false, false, false, false, true},
      {0x0000000F, "sync", false, false, false, false, true},
      {0x00400011, "mthi v0", false, false, false, false, true},
      {0x00001010, "mfhi v0", false, false, false, true, false},
      {0x00400029, "mtsa v0", false, false, false, false, true},
      {0x00640034, "teq v1,a0", false, false, false, false, true},
      {0x04CC0001, "teqi a2,1", false, false, false, false, true},
      {0x00001001, "SPECIAL fn 1 (no instruction), rd set", false, false, false, true, false},
      {0x00000001, "SPECIAL fn 1, rd = 0", false, false, false, false, false},
      {0x8FBFFFF0, "lw ra,-16(sp)", false, false, false, true, false},
      {0x8C000000, "lw zero,0(zero)", false, false, false, false, false},
      {0xAFBF0010, "sw ra,16(sp)", false, false, false, false, false},
      {0xC0430000, "ll v1 (opcode 48)", false, false, false, true, true},
      {0xE0400000, "sc zero (opcode 56)", false, false, false, false, true},
      {0xF0430000, "scd v1 (opcode 60)", false, false, false, true, true},
      {0x40026000, "mfc0 v0,c0_sr", false, false, false, true, false},
      {0x44020800, "mfc1 v0,$f1", false, false, false, true, false},
      {0x45010003, "bc1t", true, false, true, false, true},
      {0x48221800, "qmfc2 v0,$vf3", false, false, false, true, false},
      {0x48201800, "qmfc2 zero,$vf3", false, false, false, false, false},
      {0x48421800, "cfc2 v0,$vi3", false, false, false, true, false},
      {0x48C21800, "ctc2 v0,$vi3", false, false, false, false, true},
      {0x49010003, "bc2t", true, false, true, false, true},
      {0x4BE31028, "vadd.xyzw", false, false, false, false, true},
      {0x4A0002FF, "vnop", false, false, false, false, false},
      {0x4BE1133C, "vmove.xyzw", false, false, false, false, false},
      {0x4BE1043D, "vrget.xyzw", false, false, false, false, false},
      {0x70641488, "pextlw v0,v1,a0", false, false, false, true, false},
      {0x70640488, "pextlw zero,v1,a0", false, false, false, false, false},
      {0x70641000, "madd v0,v1,a0", false, false, false, true, true},
      {0x70400229, "pmthi v0", false, false, false, false, true},
      {0x70401229, "pmthi v0 with rd bits set", false, false, false, false, true},
      {0x70001A09, "pmfhi v1", false, false, false, true, false},
      {0x70641B09, "pmultw v1,v1,a0", false, false, false, true, true},
      {0x70001010, "mfhi1 v0", false, false, false, true, false},
      {0x7064001A, "div1 zero,v1,a0", false, false, false, false, true},
      {0x70400031, "pmthl.lw v0", false, false, false, false, true},
      {0x74000000, "opcode 29: no instruction", false, false, false, false, false},
      {0x4C000000, "COP3: no instruction", false, false, false, false, false},
  };
  const R5900Decoder decoder;
  for (const FlagCase& c : cases) {
    const Instruction in = decoder.decodeInstruction(0x100000, c.word, true);
    EXPECT_EQ(in.isBranch, c.isBranch) << c.what;
    EXPECT_EQ(in.isJump, c.isJump) << c.what;
    EXPECT_EQ(in.hasDelaySlot, c.hasDelaySlot) << c.what;
    EXPECT_EQ(in.writesGpr, c.writesGpr) << c.what;
    EXPECT_EQ(in.affectsControl, c.affectsControl) << c.what;
    // The top six bits are the opcode, and 28 is the MMI group: 0x70641488 >> 26 is 28.
    EXPECT_EQ(in.isMMI, (c.word >> 26) == 28) << c.what;
    EXPECT_FALSE(in.hasMmio);
  }
}

TEST(R5900Decoder, WordFields) {
  const R5900Decoder decoder;
  // The fields are plain cuts of the word whether or not the instruction uses them. A load has no
  // rd, sa or function, yet rd and sa read 31 and function 0x30 because the offset 0xFFF0 fills
  // those bits.
  const Instruction in = decoder.decodeInstruction(0x00100008, 0x8FBFFFF0, true);  // lw ra,-16(sp)
  EXPECT_EQ(in.address, 0x00100008u);
  EXPECT_EQ(in.raw, 0x8FBFFFF0u);
  EXPECT_EQ(in.opcode, 35u);
  EXPECT_EQ(in.rs, 29u);
  EXPECT_EQ(in.rt, 31u);
  EXPECT_EQ(in.rd, 31u);
  EXPECT_EQ(in.sa, 31u);
  EXPECT_EQ(in.function, 0x30u);
  EXPECT_EQ(in.immediate, 0xFFF0u);
  // The same 16 bits as immediate, sign-extended: 0xFFF0 becomes -16.
  EXPECT_EQ(in.simmediate, -16);
  EXPECT_EQ(in.target, 0x03BFFFF0u);
  // Not a cut of the word: bits 21 to 24 hold 13 here. A word that is no vector macro operation
  // gets 15, all four components.
  EXPECT_EQ(in.vectorField, 15);
  EXPECT_EQ(in.fsf, 0);
  EXPECT_EQ(in.ftf, 0);
  EXPECT_EQ(in.mmioAddress, 0u);
  EXPECT_EQ(in.text, "lw ra,-16(sp)");
}

// Expected destination mask and source component selectors of one word. The selectors share bits
// with the mask: fsf lies in bits 21 and 22, ftf in bits 23 and 24, so which reading counts
// depends on the operation.
struct VuCase {
  uint32_t word;
  const char* what;
  uint8_t vectorField, fsf, ftf;
};

TEST(R5900Decoder, VectorUnitFields) {
  // For vrsqrt the four shared bits are 1110: the mask reads 14, the low pair gives fsf 2 (z) and
  // the high pair ftf 3 (w). An operation without a selector must report 0 even where its bits are
  // set: vsqrt has 0101 there, but fsf stays 0 and only ftf is 1. vadd.xyzw has all four set and
  // reports neither selector.
  const VuCase cases[] = {
      {0x4BE31028, "vadd.xyzw", 15, 0, 0},
      {0x4B031040, "vaddx.x", 8, 0, 0},
      {0x4A820BBC, "vdiv $Q,$vf1x,$vf2y", 4, 0, 1},
      {0x4BC20BBE, "vrsqrt $Q,$vf1z,$vf2w", 14, 2, 3},
      {0x4AA203BD, "vsqrt $Q,$vf2y: no fs field", 5, 0, 1},
      {0x4A4113FC, "vmtir $vi1,$vf2z", 2, 2, 0},
      {0x4A60143E, "vrinit $R,$vf2w", 3, 3, 0},
      {0x4A601C3F, "vrxor $R,$vf3w", 3, 3, 0},
      // First table, fn 56, with destination bits set: the selectors are
      // taken from the bits all the same.
      {0x4BE000B8, "fn 56 of the first table", 15, 3, 3},
      {0x4BE31068, "fn 40 of the first table", 15, 0, 0},
      {0x48221800, "qmfc2: not a macro operation", 15, 0, 0},
  };
  const R5900Decoder decoder;
  for (const VuCase& c : cases) {
    const Instruction in = decoder.decodeInstruction(0, c.word, false);
    EXPECT_EQ(in.vectorField, c.vectorField) << c.what;
    EXPECT_EQ(in.fsf, c.fsf) << c.what;
    EXPECT_EQ(in.ftf, c.ftf) << c.what;
  }
}

TEST(R5900Decoder, UnknownMmiFunctionIsReportedAndStillDecoded) {
  const R5900Decoder decoder;
  // Only one stderr capture can be active at a time, so each one is closed by GetCapturedStderr
  // before the next begins.
  testing::internal::CaptureStderr();
  const Instruction in = decoder.decodeInstruction(0, 0x7000102E, true);  // MMI fn 0x2e
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Unknown MMI function: 2e\n");
  EXPECT_TRUE(in.isMMI);
  // The flag comes from the rd field alone: 0x7000102E holds 2 there, so an unknown function still
  // counts as writing v0.
  EXPECT_TRUE(in.writesGpr);  // rd = v0
  EXPECT_FALSE(in.affectsControl);
  EXPECT_EQ(in.text, ".word 0x7000102e");

  testing::internal::CaptureStderr();
  decoder.decodeInstruction(0, 0x70641488, true);  // pextlw: a known group
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(R5900Decoder, LowMemoryKeepsNoTextButDisassemblyStillAnswers) {
  const R5900Decoder decoder;
  // The branch offset is -1 word, counted from the address after the branch: 0x1000 + 4 - 4 is
  // 0x1000. The text can only be rebuilt later because the Instruction keeps its address and word.
  const Instruction lean = decoder.decodeInstruction(0x1000, 0x1000FFFF, false);  // b to itself
  EXPECT_TRUE(lean.text.empty());
  EXPECT_EQ(decoder.getDisassembly(lean), "b 0x1000");
  const Instruction full = decoder.decodeInstruction(0x1000, 0x1000FFFF, true);
  EXPECT_EQ(full.text, "b 0x1000");
  // Stored text wins over the word.
  Instruction edited = full;
  edited.text = "kept";
  EXPECT_EQ(decoder.getDisassembly(edited), "kept");
}

// One decoder shared by several threads gives every thread the answers a
// single thread gets (run under the tsan preset for the race check).
TEST(R5900DecoderConcurrency, SharedDecoderAnswersAlike) {
  // A fixed seed gives the same words on every run, so a mismatch can be repeated.
  std::mt19937 rng(42);
  std::vector<uint32_t> words(20000);
  for (uint32_t& w : words) {
    w = rng();
    // Clears the six function bits and sets them to 8, the function of pextlw in the test above;
    // opcode and registers stay random.
    if ((w >> 26) == 28) w = (w & ~63u) | 8;  // keep MMI words in a known group: no stderr noise
  }
  const R5900Decoder decoder;
  // Filled before any thread starts and only read afterwards, so the threads need no lock for it.
  std::vector<Instruction> expected;
  for (size_t i = 0; i < words.size(); ++i)
    expected.push_back(decoder.decodeInstruction(uint32_t(i * 4), words[i], true));

  constexpr int kThreads = 4;
  // One slot per thread, so no two threads write the same element; the slots are read only after
  // the joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // The step is 1, so the threads overlap on nearly all words instead of sharing them out;
      // thread 3 merely leaves out the first three.
      for (size_t i = t; i < words.size(); i += 1) {
        // Neighbouring threads make opposite choices for the same word: at i = 10 threads 0 and 2
        // store the text while 1 and 3 leave getDisassembly to build it. Both ways must give the
        // expected text.
        const bool keep = (i + t) % 2 == 0;
        const Instruction in = decoder.decodeInstruction(uint32_t(i * 4), words[i], keep);
        const std::string text = decoder.getDisassembly(in);
        if (in.raw != expected[i].raw || in.writesGpr != expected[i].writesGpr ||
            in.affectsControl != expected[i].affectsControl || in.hasDelaySlot != expected[i].hasDelaySlot ||
            text != expected[i].text) {
          ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
