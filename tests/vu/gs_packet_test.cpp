// GS packet delivery, with GIFtag chains written into VU1 data memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/assertion.h"
#include "external/zorvu/shim/zorbridge.h"
#include "vu/ee_state.h"
#include "vu/fp_mode.h"
#include "vu/gs_packet.h"
#include "vu/switches.h"
#include "vu/vu_memory.h"
#include "vu/vu_settings.h"

namespace {

// Lays GIFtag chains in VU1 data memory, kicks them through xgkickTransfer and compares what the
// packet callback received with that memory. writeTag returns the address after its data, so a
// chain is built by feeding each result to the next call. recordPacket, registered by the fixture,
// copies deliveries into a global list, and duringCallback lets a test act in the middle of one.
// Sizes are also checked directly through measureGsPacket. The tests share VU1 memory, the GIF
// buffer, the switches and these globals, so SetUp has to reset them before each test.
enum Flg : u32 { PACKED = 0, REGLIST = 1, IMAGE = 2, IMAGE3 = 3 };

// writeTag takes dataQwords as given and does not check it against nloop and nreg; a wrong count
// would put the next tag of a chain in the wrong place. For REGLIST with 3 loops of 3 registers,
// nine 64-bit values fill 4.5 quadwords, so the count is 5.
struct Tag {
  u32 nloop;
  bool eop;
  Flg flg;
  u32 nreg;
  u32 dataQwords;  // what the tag announces, worked out by hand
};

// Writes a GIFtag and its data quadwords at a VU1 data-memory byte address
// (wrapping at the end); returns the address after them.
u32 writeTag(u32 address, const Tag& tag, u8 fill) {
  // NLOOP sits in bits 0-14, EOP in bit 15, FLG from bit 58 and NREG in bits 60-63. For {2, true,
  // IMAGE, 0} bytes 0 and 1 become 0x02 and 0x80, and byte 7 becomes 0x08. The tag's upper eight
  // bytes stay zero.
  const u64 lo = (tag.nloop & 0x7FFF) | (u64{tag.eop} << 15) | (u64{tag.flg} << 58) | (u64{tag.nreg & 0xF} << 60);
  u8 bytes[16] = {};
  std::memcpy(bytes, &lo, 8);
  // Copied byte by byte so that each address can wrap on its own at 16 KB.
  for (int i = 0; i < 16; ++i) vuMemory.vu1Data[(address + i) & 0x3FFF] = bytes[i];
  address += 16;
  for (u32 q = 0; q < tag.dataQwords * 16; ++q) {
    // The pattern counts up from fill and repeats every 256 bytes, so shifted or misplaced data
    // shows in a comparison.
    vuMemory.vu1Data[(address + q) & 0x3FFF] = static_cast<u8>(fill + q);
  }
  return (address + tag.dataQwords * 16) & 0x3FFF;
}

// The bytes are a copy made during the callback, so later writes to VU1 memory or the GIF buffer
// cannot change what was recorded.
struct Delivery {
  std::vector<u8> bytes;
  u32 size;
  u32 qword;
  bool inPlace;  // the pointer pointed into VU1 data memory
  u32 mxcsr;
};

// Its address also serves as the user pointer, which recordPacket checks on arrival.
std::vector<Delivery> deliveries;
void (*duringCallback)(const u8* data) = nullptr;

void recordPacket(void* user, const uint8_t* data, uint32_t size, uint32_t qword) {
  EXPECT_EQ(user, &deliveries);
  // Recorded before the hook runs, so a hook that changes VU1 memory does not alter the stored
  // bytes.
  deliveries.push_back({std::vector<u8>(data, data + size), size, qword, isInVu1Data(data), readMxcsr()});
  if (duringCallback) duringCallback(data);
}

// Wraps like writeTag: 48 bytes from 0x3FF0 are the last 16 of the memory followed by its first
// 32. It reads the memory as it is now, so it matches a delivery only while nothing has
// overwritten the packet.
std::vector<u8> vu1Bytes(u32 address, u32 size) {
  std::vector<u8> out;
  for (u32 i = 0; i < size; ++i) out.push_back(vuMemory.vu1Data[(address + i) & 0x3FFF]);
  return out;
}

// Does not wrap, so the address must be below 0x4000.
u8* vu1(u32 address) { return vuMemory.vu1Data + address; }

class GsPacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = zorvuSwitches;
    std::memset(vuMemory.vu1Data, 0, sizeof(vuMemory.vu1Data));
    // Bytes left over from an earlier test would otherwise be taken as the start of this test's
    // first packet.
    gifBufferClear();
    resetGifCheckCountersForTesting();
    deliveries.clear();
    duringCallback = nullptr;
    setGsPacketCallback(recordPacket, &deliveries);
    vuSettings.xgkickTimed = 0;
    vuSettings.vu1Dozoviiler = 0;
    zorvuSwitches.xgkickInPlace = true;
    zorvuSwitches.xgkickCheck = false;
  }
  void TearDown() override {
    zorvuSwitches = saved_;
    setGsPacketCallback(nullptr, nullptr);
    gifBufferClear();
  }

 private:
  ZorvuSwitches saved_;
};

TEST_F(GsPacketTest, MeasuresTagsChainsAndTheirEnd) {
  // With walkToEnd false the measure stops after one tag, except with timed 0 and vu1Rec 1, where
  // it follows the chain but leaves out the end bit. For the two-tag chain that is 16 + 16 = 32
  // bytes against 32 + 48 = 80.
  struct Case {
    const char* what;
    u32 offset;
    std::vector<Tag> tags;
    bool walkToEnd;
    u8 timed, vu1Rec;
    u32 limit;
    u32 expected;
  };
  // Bit 31 of the result says that the measured part ended on a tag with EOP; the size is in the
  // bits below. The first row gives (1 + 2 * 3) * 16 = 112 with this bit set.
  const u32 E = 0x80000000;
  // One case a row: its tags, options and expected size side by side.
  // clang-format off
  const Case cases[] = {
      {"packed 2x3", 0x100, {{2, true, PACKED, 3, 6}}, false, 0, 0, ~0u, 112 | E},
      {"reglist 3x3 rounds up", 0x100, {{3, true, REGLIST, 3, 5}}, false, 0, 0, ~0u, 96 | E},
      {"nreg 0 is 16", 0x100, {{1, true, PACKED, 0, 16}}, false, 0, 0, ~0u, 272 | E},
      {"image", 0x100, {{5, false, IMAGE, 7, 5}}, false, 0, 0, ~0u, 96},
      {"flg 3 as image", 0x100, {{2, true, IMAGE3, 1, 2}}, false, 0, 0, ~0u, 48 | E},
      {"one tag of a chain", 0x100, {{1, false, PACKED, 1, 1}, {2, true, IMAGE, 0, 2}}, false, 0, 0,
       ~0u, 32},
      {"whole chain", 0x100, {{1, false, PACKED, 1, 1}, {2, true, IMAGE, 0, 2}}, true, 0, 0, ~0u,
       80 | E},
      {"untimed recompiler walks the chain, no end bit", 0x100,
       {{1, false, PACKED, 1, 1}, {2, true, IMAGE, 0, 2}}, false, 0, 1, ~0u, 80},
      {"timed recompiler asks for one tag", 0x100,
       {{1, false, PACKED, 1, 1}, {2, true, IMAGE, 0, 2}}, false, 1, 1, ~0u, 32},
      {"next tag read after the wrap", 0x3FF0, {{0, false, PACKED, 1, 0}, {1, true, IMAGE, 0, 1}},
       true, 0, 0, ~0u, 48 | E},
      {"limit", 0x100, {{1, false, PACKED, 1, 1}, {2, true, IMAGE, 0, 2}}, true, 0, 0, 64, 64},
      {"16 KB chain refused", 0x100, {{1023, true, IMAGE, 0, 1023}}, false, 0, 0, ~0u, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    u32 address = c.offset;
    u8 fill = 1;
    // Each tag of a row gets its own fill and starts where the previous one's data ended.
    for (const Tag& t : c.tags) address = writeTag(address, t, fill++);
    vuSettings.xgkickTimed = c.timed;
    vuSettings.vu1Dozoviiler = c.vu1Rec;
    EXPECT_EQ(measureGsPacket(0, vuMemory.vu1Data, c.offset, c.limit, c.walkToEnd), c.expected);
  }
}

TEST_F(GsPacketTest, DeliversCompletePacketsInPlaceWithTheirOwnAddresses) {
  u32 a = writeTag(0x100, {1, false, PACKED, 1, 1}, 0x10);
  a = writeTag(a, {2, true, IMAGE, 0, 2}, 0x20);    // first packet: 80 bytes
  a = writeTag(a, {1, true, REGLIST, 2, 1}, 0x30);  // second packet: 32 bytes
  ASSERT_EQ(a, 0x170u);
  // The 0x70 bytes are the two packets, 80 + 32. The second starts at 0x150, hence quadword
  // address 0x15 below.
  EXPECT_EQ(xgkickTransfer(vu1(0x100), 0x70), 0x70u);
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].size, 80u);
  EXPECT_EQ(deliveries[0].qword, 0x10u);
  EXPECT_TRUE(deliveries[0].inPlace);
  EXPECT_EQ(deliveries[0].bytes, vu1Bytes(0x100, 80));
  EXPECT_EQ(deliveries[1].size, 32u);
  EXPECT_EQ(deliveries[1].qword, 0x15u);
  EXPECT_EQ(gifBufferedBytes(), 0u);
}

TEST_F(GsPacketTest, PacketSplitAcrossTransfersIsDeliveredWholeFromItsFirstByte) {
  u32 a = writeTag(0x100, {2, true, IMAGE, 0, 2}, 0x10);  // 48 bytes, complete
  a = writeTag(a, {1, false, PACKED, 1, 1}, 0x20);        // next packet starts at 0x130
  a = writeTag(a, {3, true, IMAGE, 0, 3}, 0x30);          // ... and ends at 0x190
  // 0x58 bytes reach 0x158, eight bytes into the second tag of the chain that began at 0x130. The
  // 0x28 bytes from 0x130 on must wait in the buffer.
  xgkickTransfer(vu1(0x100), 0x58);                       // ends inside the second packet
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].qword, 0x10u);
  EXPECT_EQ(gifBufferedBytes(), 0x28u);
  xgkickTransfer(vu1(0x158), 0x38);
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[1].size, 0x60u);
  // The address is that of the packet's first byte, 0x130 / 16, not that of the transfer that
  // completed it.
  EXPECT_EQ(deliveries[1].qword, 0x13u);
  EXPECT_FALSE(deliveries[1].inPlace);
  EXPECT_EQ(deliveries[1].bytes, vu1Bytes(0x130, 0x60));
  EXPECT_EQ(gifBufferedBytes(), 0u);
}

TEST_F(GsPacketTest, LessThanOneQuadwordIsBufferedAndNothingDelivered) {
  writeTag(0x200, {0, true, PACKED, 1, 0}, 0);
  // Half a tag is not enough to measure a packet. The second half completes a tag with no data and
  // EOP set, which is a whole 16-byte packet.
  xgkickTransfer(vu1(0x200), 8);
  EXPECT_TRUE(deliveries.empty());
  EXPECT_EQ(gifBufferedBytes(), 8u);
  xgkickTransfer(vu1(0x208), 8);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].qword, 0x20u);
  EXPECT_EQ(deliveries[0].size, 16u);
}

TEST_F(GsPacketTest, BufferedDeliveryWhenInPlaceIsOff) {
  zorvuSwitches.xgkickInPlace = false;
  writeTag(0x300, {2, true, IMAGE, 0, 2}, 0x40);
  xgkickTransfer(vu1(0x300), 48);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_FALSE(deliveries[0].inPlace);
  // The data pointer is in the buffer here, yet the address still names the place in VU1 memory,
  // 0x300 / 16.
  EXPECT_EQ(deliveries[0].qword, 0x30u);
  EXPECT_EQ(deliveries[0].bytes, vu1Bytes(0x300, 48));
  EXPECT_EQ(gifBufferedBytes(), 0u);
}

TEST_F(GsPacketTest, PacketWrappingAtTheEndOfVu1MemoryArrivesWhole) {
  writeTag(0x3FF0, {2, true, IMAGE, 0, 2}, 0x50);  // its data continues at address 0
  // The kick is split at the end of memory: the tag alone first, then its 32 data bytes from
  // address 0.
  xgkickTransfer(vu1(0x3FF0), 16);
  xgkickTransfer(vu1(0), 32);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].qword, 0x3FFu);
  EXPECT_EQ(deliveries[0].bytes, vu1Bytes(0x3FF0, 48));
}

TEST_F(GsPacketTest, AbandonedTransferDoesNotGlueItsStartToTheNextPacket) {
  writeTag(0x200, {0, false, PACKED, 1, 0}, 0);      // the start of a chain...
  writeTag(0x300, {1023, true, IMAGE, 0, 1023}, 0);  // ...whose next tag is too large
  writeTag(0x400, {2, true, IMAGE, 0, 2}, 0x60);     // the next kick's packet
  xgkickTransfer(vu1(0x200), 16);
  ASSERT_EQ(gifBufferedBytes(), 16u);
  // The tag and its 1023 quadwords make 16384 bytes, which the measure refuses with 0, so the
  // chain begun at 0x200 is never completed.
  EXPECT_EQ(measureGsPacket(0, vuMemory.vu1Data, 0x300, ~0u, false), 0u);
  xgkickTransfer(vu1(0x400), 48);
  ASSERT_EQ(deliveries.size(), 1u);
  // Had the 16 abandoned bytes been kept, the packet would have come to 64 bytes, started at
  // quadword 0x20 and gone through the buffer.
  EXPECT_EQ(deliveries[0].size, 48u);
  EXPECT_EQ(deliveries[0].qword, 0x40u);
  EXPECT_TRUE(deliveries[0].inPlace);
}

TEST_F(GsPacketTest, NoCallbackConsumesThePackets) {
  setGsPacketCallback(nullptr, nullptr);
  writeTag(0x100, {2, true, IMAGE, 0, 2}, 0x10);
  // Kicked once in place and once buffered: both paths must use up the packet even with nobody to
  // receive it.
  xgkickTransfer(vu1(0x100), 48);
  zorvuSwitches.xgkickInPlace = false;
  xgkickTransfer(vu1(0x100), 48);
  EXPECT_EQ(gifBufferedBytes(), 0u);
  EXPECT_TRUE(deliveries.empty());
}

TEST_F(GsPacketTest, CallbackRunsWithTheHostsMxcsr) {
  const u32 original = readMxcsr();
  const u32 host = 0x1F80 | 0x4000;  // round up
  storeHostMxcsr(host);
  // Stands for the mode VU code runs in; it differs from the host value, so a callback run without
  // the switch would show.
  writeMxcsr(0xFFC0);
  writeTag(0x100, {2, true, IMAGE, 0, 2}, 0x10);
  xgkickTransfer(vu1(0x100), 48);
  zorvuSwitches.xgkickInPlace = false;
  xgkickTransfer(vu1(0x100), 48);
  const u32 after = readMxcsr();
  // Put back before the assertions, since a failing ASSERT returns at once and would leave the
  // changed mode to later tests.
  writeMxcsr(original);
  storeHostMxcsr(original);
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].mxcsr, host);
  EXPECT_EQ(deliveries[1].mxcsr, host);
  EXPECT_EQ(after, 0xFFC0u);
}

// The host clears the first packet's EOP bit while it holds the packet, so
// the walk after delivery finds one packet where two were delivered.
void clearFirstEop(const u8* data) {
  // EOP is bit 15 of the tag, so bit 7 of its second byte. Without it the first packet runs on
  // into the second, and 48 + 32 bytes read as one packet of 80. The address test leaves the
  // second delivery alone.
  if (data == vu1(0x100)) vuMemory.vu1Data[0x101] &= 0x7F;
}

TEST_F(GsPacketTest, CheckModeReportsMismatchesAndCountsTransfers) {
  zorvuSwitches.xgkickCheck = true;
  writeTag(0x100, {2, true, IMAGE, 0, 2}, 0x10);
  writeTag(0x130, {1, true, IMAGE, 0, 1}, 0x20);
  duringCallback = clearFirstEop;
  testing::internal::CaptureStderr();
  for (int n = 0; n < 9; ++n) {
    // The callback cleared the bit during the previous kick, so it is set again to make two
    // packets each time.
    vuMemory.vu1Data[0x101] |= 0x80;
    xgkickTransfer(vu1(0x100), 80);
  }
  duringCallback = nullptr;
  vuMemory.vu1Data[0x101] |= 0x80;
  // Nine transfers are done, and this loop brings the total to 500000, where the summary line is
  // printed. With the hook gone and EOP restored, these transfers all match.
  for (int n = 9; n < 500000; ++n) xgkickTransfer(vu1(0x100), 80);
  const std::string err = testing::internal::GetCapturedStderr();
  std::string expected;
  // Only the first eight mismatches are printed; the ninth shows only in the summary and the
  // counter.
  for (int n = 1; n <= 8; ++n) {
    expected += "[zorvu] XGKICK check MISMATCH at transfer " + std::to_string(n) +
                ": size=80 in-place packets=2 reference=1 tail 80/80\n";
  }
  // Both walks still end at byte 80 in the lines above, so it is the packet count alone that
  // differs.
  expected += "[zorvu] XGKICK check: 500000 transfers, 9 mismatches\n";
  EXPECT_EQ(err, expected);
  EXPECT_EQ(gifCheckCounters().transfers, 500000u);
  EXPECT_EQ(gifCheckCounters().mismatches, 9u);
}

TEST_F(GsPacketTest, CheckModeLooksOnlyAtInPlaceDelivery) {
  zorvuSwitches.xgkickCheck = true;
  zorvuSwitches.xgkickInPlace = false;
  writeTag(0x100, {2, true, IMAGE, 0, 2}, 0x10);
  xgkickTransfer(vu1(0x100), 48);
  EXPECT_EQ(deliveries.size(), 1u);
  // The packet was delivered, but a buffered transfer does not count as a checked one.
  EXPECT_EQ(gifCheckCounters().transfers, 0u);
}

// A callback that calls back into the library would run VU code in the
// middle of the packet walk (with the buffered path, while the walk reads the
// buffer that the nested kick appends to). Each such call goes through the
// assertion path; answered with Ignore, it is refused and the walk goes on
// undisturbed.
std::vector<std::string> assertionTexts;
AssertionChoice ignoreAndRecord(const char* text) {
  assertionTexts.push_back(text);
  return AssertionChoice::Ignore;
}

TEST_F(GsPacketTest, ExportsCalledFromTheCallbackAreReportedAndRefused) {
  setAssertionPrompt(ignoreAndRecord);
  assertionTexts.clear();
  vuEeHardware.vif1.TOP.value = 0x12;
  // Static because the lambda below must convert to a plain function pointer and so cannot capture
  // a local.
  static std::vector<u32> answers;
  answers.clear();
  duringCallback = [](const u8*) {
    answers.push_back(zorb_vu_execute(0, 1000));
    answers.push_back(zorb_vu_continue(1000));
    zorb_vu_set_top(0x34, 0x56);
    const zorb_vu_config config{};
    char text[80];
    answers.push_back(static_cast<u32>(zorb_vu_init(&config, text, sizeof text)));
    EXPECT_STREQ(text, "zorb_vu_init was called from inside the GS packet callback");
    // Answering exports are reported but still answer.
    EXPECT_EQ(zorb_vu_data_mem(), vuMemory.vu1Data);
  };
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "in place" : "buffered");
    zorvuSwitches.xgkickInPlace = inPlace;
    deliveries.clear();
    answers.clear();
    assertionTexts.clear();
    u32 end = writeTag(0x100, {2, true, IMAGE, 0, 2}, 0x10);
    end = writeTag(end, {1, true, IMAGE, 0, 1}, 0x40);
    xgkickTransfer(vu1(0x100), end - 0x100);
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].bytes, vu1Bytes(0x100, 48));
    EXPECT_EQ(deliveries[1].bytes, vu1Bytes(0x130, 32));
    EXPECT_EQ(gifBufferedBytes(), 0u);
    // Three answers are stored per packet, from execute, continue and init; a refused call gives
    // 0, so two packets leave six zeros.
    EXPECT_EQ(answers, std::vector<u32>(6, 0u));
    ASSERT_EQ(assertionTexts.size(), 10u);  // five calls per packet
    EXPECT_NE(assertionTexts[0].find("zorb_vu_execute"), std::string::npos) << assertionTexts[0];
    EXPECT_NE(assertionTexts[0].find("called from inside the GS packet callback"), std::string::npos);
  }
  // The refused zorb_vu_set_top must not have stored its 0x34.
  EXPECT_EQ(vuEeHardware.vif1.TOP.value, 0x12u);
  EXPECT_FALSE(insideGsPacketCallback());
  setAssertionPrompt(nullptr);
}

}  // namespace
