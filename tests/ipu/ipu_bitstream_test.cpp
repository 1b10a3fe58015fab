// The bit reader, against a bit-at-a-time reading of the same bytes: stream
// bit p is bit 7 - (p mod 8) of byte p / 8.
#include <cstring>
#include <random>
#include <vector>

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;

u64 referenceBits(const uint8_t* bytes, u64 position, u32 n) {
  u64 v = 0;
  for (u32 k = 0; k < n; ++k) {
    const u64 p = position + k;
    v = v << 1 | ((bytes[p / 8] >> (7 - p % 8)) & 1);
  }
  return v;
}

u64 peek64AsNumber(const State& s) {
  u8 out[8];
  ipuBitsPeek64(s, out);
  u64 v = 0;
  for (u8 byte : out) v = v << 8 | byte;
  return v;
}

// The peeks need no host: a record of their own.
TEST(IpuBitReader, PeeksMatchTheBitAtATimeReadingAtEveryBitPointer) {
  State s;
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    for (u8& byte : s.bits.buffer) byte = static_cast<u8>(random());
    s.bits.fp = 2;
    for (u32 bp = 0; bp < 128; ++bp) {
      s.bits.bp = bp;
      ASSERT_EQ(ipuBitsPeek32(s), referenceBits(s.bits.buffer, bp, 32)) << "bp " << bp;
      ASSERT_EQ(peek64AsNumber(s), referenceBits(s.bits.buffer, bp, 64)) << "bp " << bp;
    }
  }
}

TEST(IpuBitReader, Peek32OfAKnownWindow) {
  State s;
  const u8 start[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  std::memcpy(s.bits.buffer, start, sizeof start);
  s.bits.fp = 1;
  const std::pair<u32, u32> cases[] = {{0, 0x12345678}, {4, 0x23456789}, {8, 0x3456789A}};
  for (const auto& [bp, value] : cases) {
    s.bits.bp = bp;
    EXPECT_EQ(ipuBitsPeek32(s), value) << bp;
  }
}

struct AdvanceCase {
  u32 bp, fp, fifoQuadwords, n;
  u32 bpAfter, fpAfter;
  bool waitsForInput;
};

TEST_F(IpuCoreTest, AdvanceRefillsSlidesAndCarriesOnWhenTheFifoIsShort) {
  const AdvanceCase cases[] = {
      {100, 2, 0, 40, 12, 1, false},  // slot 1 becomes slot 0
      {100, 1, 0, 40, 12, 0, true},   // nothing to refill with
      {100, 1, 1, 40, 12, 1, false},  // refilled into slot 1, then slid
      {100, 1, 2, 40, 12, 1, false}, {0, 0, 2, 8, 8, 1, false},
      {0, 0, 0, 8, 8, 0, true},      {120, 1, 0, 8, 0, 0, false},  // exactly the end of slot 0: the slide pops nothing
      {120, 1, 1, 8, 0, 1, false},   {64, 2, 0, 64, 0, 1, false},
  };
  for (const AdvanceCase& c : cases) {
    SetUp();
    std::vector<uint8_t> stream = patternQuadwords(2 + c.fifoQuadwords, 0x30);
    std::memcpy(s.bits.buffer, stream.data(), 32);
    if (c.fifoQuadwords) host.pushInput(stream.data() + 32, c.fifoQuadwords);
    s.bits.bp = c.bp;
    s.bits.fp = c.fp;
    s.flags.waitingForInput = false;
    ipuBitsAdvance(s, c.n);
    EXPECT_EQ(s.bits.bp, c.bpAfter) << c.bp << "+" << c.n << " fp " << c.fp << " fifo " << c.fifoQuadwords;
    EXPECT_EQ(s.bits.fp, c.fpAfter) << c.bp << "+" << c.n << " fp " << c.fp << " fifo " << c.fifoQuadwords;
    EXPECT_EQ(s.flags.waitingForInput, c.waitsForInput)
        << c.bp << "+" << c.n << " fp " << c.fp << " fifo " << c.fifoQuadwords;
  }
}

TEST_F(IpuCoreTest, AdvancePastSlot0KeepsTheFollowingQuadwordInSlot0) {
  const std::vector<uint8_t> stream = patternQuadwords(2, 0x30);
  std::memcpy(s.bits.buffer, stream.data(), 32);
  s.bits.bp = 100;
  s.bits.fp = 2;
  ipuBitsAdvance(s, 40);
  EXPECT_EQ(0, std::memcmp(s.bits.buffer, stream.data() + 16, 16));
}

TEST_F(IpuCoreTest, AlignMovesToTheNextByteBoundary) {
  const std::pair<u32, u32> cases[] = {{0, 0}, {1, 8}, {5, 8}, {8, 8}, {121, 0}, {127, 0}};
  for (const auto& [bp, after] : cases) {
    SetUp();
    const std::vector<uint8_t> stream = patternQuadwords(3);
    host.pushInput(stream.data(), 3);
    ASSERT_TRUE(ipuBitsEnsure(s, 1));
    s.bits.bp = bp;
    ipuBitsAlign(s);
    EXPECT_EQ(s.bits.bp, after) << bp;
  }
}

TEST_F(IpuCoreTest, EnsureFailsWithoutMovingAnythingWhenTheFifoRunsDry) {
  const std::vector<uint8_t> stream = patternQuadwords(1);
  host.pushInput(stream.data(), 1);
  s.bits.bp = 100;
  EXPECT_FALSE(ipuBitsEnsure(s, 32));  // slot 0 filled, slot 1 missing
  EXPECT_TRUE(s.flags.waitingForInput);
  EXPECT_EQ(s.bits.bp, 100u);
  EXPECT_EQ(s.bits.fp, 1u);
  EXPECT_TRUE(ipuBitsEnsure(s, 28));
}

// A command's skip that reaches past the buffered bits while the input FIFO
// is empty waits for the data: the stream pushed after the command gives
// the bits that the stream pushed before it gives, for every bit pointer
// BCLR can set and every skip a command word can ask for.
TEST_F(IpuHostDrainTest, ASkipAcrossAnEmptyFifoReadsTheBitsOfTheDataPushedFirst) {
  constexpr u32 kBclr = 0u << 28, kFdec = 4u << 28;
  const std::vector<uint8_t> stream = patternQuadwords(3, 0x5B);
  int checked = 0;
  for (u32 bp = 0; bp < 128; ++bp) {
    for (u32 fb = 0; fb < 64; ++fb) {
      const u32 want = static_cast<u32>(referenceBits(stream.data(), bp + fb, 32));
      for (const bool pushedFirst : {true, false}) {
        host.write32(kCmd, kBclr | bp);
        if (pushedFirst) host.pushInput(stream.data(), 3);
        host.write32(kCmd, kFdec | fb);
        if (!pushedFirst) {
          host.pushInput(stream.data(), 3);
          host.drain();
        }
        ASSERT_EQ(host.read32(kCtrl) & kCtrlBusy, 0u) << "BP " << bp << " FB " << fb;
        ASSERT_EQ(host.read32(kCmd), want)
            << "BP " << bp << " FB " << fb << (pushedFirst ? ", data first" : ", data after the command");
        ASSERT_EQ(host.read32(kTop), want) << "BP " << bp << " FB " << fb;
        ASSERT_EQ(host.read32(kBp) & 0x7F, (bp + fb) % 128) << "BP " << bp << " FB " << fb;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 2 * 128 * 64);
}

// A long stream read in random steps, fed to the FIFO as it empties, reads
// the same bits as the reference.
TEST_F(IpuCoreTest, ARandomWalkThroughAStreamReadsEveryBitInPlace) {
  std::mt19937 random(11);
  std::vector<uint8_t> stream(16 * 400);
  for (uint8_t& byte : stream) byte = static_cast<uint8_t>(random());
  u32 fed = 0;
  u64 position = 0;
  while (position + 64 <= 8 * stream.size() - 256) {
    if (fed < 400) fed += host.pushInput(stream.data() + 16 * fed, std::min<u32>(400 - fed, 3));
    const u32 step = random() % 65;
    if (!ipuBitsEnsure(s, 64)) continue;  // wait for more input
    ASSERT_EQ(ipuBitsPeek32(s), referenceBits(stream.data(), position, 32)) << position;
    ASSERT_EQ(peek64AsNumber(s), referenceBits(stream.data(), position, 64)) << position;
    if (random() % 8 == 0) {
      ipuBitsAlign(s);
      position = (position + 7) & ~7ull;
    } else {
      ipuBitsAdvance(s, step);
      position += step;
    }
  }
}

}  // namespace
}  // namespace ipu_test
