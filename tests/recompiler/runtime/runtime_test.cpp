// The test runtime's memory map, its two system calls and the ELF loader:
// what a recompiled program relies on when it runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "guest_program.h"
#include "ps2_runtime_macros.h"

namespace {

struct Machine {
  std::unique_ptr<PS2Runtime> runtime = std::make_unique<PS2Runtime>();
  std::unique_ptr<R5900Context> ctx = std::make_unique<R5900Context>();
};

TEST(TestRuntimeMemory, SegmentsMirrorsDevicesAndOutOfRangeAccess) {
  Machine m;
  uint8_t* rdram = m.runtime->rdram();
  R5900Context* ctx = m.ctx.get();
  PS2Runtime* runtime = m.runtime.get();
  // Kernel segments 0 and 1 and the uncached user mirror reach the same RAM.
  WRITE32(0x00100000u, 0x11223344u);
  EXPECT_EQ(READ32(0x80100000u), 0x11223344u);
  EXPECT_EQ(READ32(0xA0100000u), 0x11223344u);
  EXPECT_EQ(READ32(0x20100000u), 0x11223344u);
  EXPECT_EQ(READ8(0x01FFFFFFu), 0u);
  // The scratchpad is its own memory, not a RAM mirror.
  WRITE64(0x70003FF8u, 0x0102030405060708ull);
  EXPECT_EQ(READ64(0x70003FF8u), 0x0102030405060708ull);
  EXPECT_EQ(READ64(0x00003FF8u), 0u);
  // Device windows go through the runtime, also from the plain macros.
  WRITE32(0x1100C000u, 0xCAFEu);
  EXPECT_EQ(runtime->Load32(rdram, ctx, 0x1100C000u), 0xCAFEu);
  EXPECT_EQ(READ32(0x01100C000u & 0x01FFFFFFu), 0u) << "VU1 data memory is not RAM";
  WRITE32(0xBFC00000u, 1u);
  EXPECT_EQ(READ32(0xBFC00000u), 0u) << "the boot ROM reads as zero";

  const std::pair<uint32_t, const char*> outside[] = {
      {0x02000000u, "guest read of 4 bytes at 0x02000000 outside guest memory (pc 0x00100040)"},
      {0x40000000u, "guest read of 4 bytes at 0x40000000 outside guest memory (pc 0x00100040)"},
      {0x70004000u, "guest read of 4 bytes at 0x70004000 outside guest memory (pc 0x00100040)"},
      {0xC0000000u, "guest read of 4 bytes at 0xc0000000 outside guest memory (pc 0x00100040)"},
  };
  ctx->pc = 0x100040;
  for (const auto& [address, message] : outside) {
    try {
      (void)READ32(address);
      ADD_FAILURE() << "no error for " << std::hex << address;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  EXPECT_THROW(WRITE8(0x7FFF0000u, 1), std::runtime_error);
}

// Guest accesses of different widths to the same bytes, in one function the
// compiler optimises as a whole: each load sees every store before it.
TEST(TestRuntimeMemory, AccessesOfMixedWidthsStayInProgramOrder) {
  Machine m;
  uint8_t* rdram = m.runtime->rdram();
  R5900Context* ctx = m.ctx.get();
  PS2Runtime* runtime = m.runtime.get();
  for (const uint32_t base : {0x00200000u, 0x70000100u, 0x11004000u}) {  // RAM, scratchpad, VU1 micro memory
    WRITE64(base, 0x1122334455667788ull);
    WRITE16(base + 2, 0xBEEFu);
    EXPECT_EQ(READ32(base), 0xBEEF7788u) << std::hex << base;
    WRITE8(base + 5, 0xA5u);
    EXPECT_EQ(READ64(base), 0x1122A544BEEF7788ull) << std::hex << base;
    WRITE32(base + 1, 0xCAFEF00Du);  // unaligned in host terms
    EXPECT_EQ(READ16(base), 0x0D88u) << std::hex << base;
    EXPECT_EQ(READ8(base + 4), 0xCAu) << std::hex << base;
    WRITE128(base + 0x10, _mm_set_epi64x(0x0F0E0D0C0B0A0908ll, 0x0706050403020100ll));
    WRITE8(base + 0x17, 0xFFu);
    const __m128i q = READ128(base + 0x10);
    EXPECT_EQ((uint64_t)_mm_cvtsi128_si64(q), 0xFF06050403020100ull) << std::hex << base;
    EXPECT_EQ((uint64_t)_mm_extract_epi64(q, 1), 0x0F0E0D0C0B0A0908ull) << std::hex << base;
    EXPECT_EQ(READ32(base + 0x18), 0x0B0A0908u) << std::hex << base;
  }
}

TEST(TestRuntimeRegisters, RegisterZeroAndTheUpperLanes) {
  R5900Context c;
  R5900Context* ctx = &c;
  // Whatever register 0 holds, it reads as zero and no write changes it.
  c.gpr[0].u64[0] = c.gpr[0].u64[1] = ~0ull;
  EXPECT_EQ(GPR_U64(ctx, 0), 0u);
  EXPECT_EQ(GPR_S32(ctx, 0), 0);
  EXPECT_EQ(_mm_movemask_epi8(_mm_cmpeq_epi8(GPR_VEC(ctx, 0), _mm_setzero_si128())), 0xFFFF);
  SET_GPR_U64(ctx, 0, 5);
  EXPECT_EQ(c.gpr[0].u64[0], ~0ull);
  // Writes of 32 and 64 bits set the low doubleword only.
  c.gpr[7].u64[1] = 0x0123456789ABCDEFull;
  SET_GPR_S32(ctx, 7, (int32_t)0x80000000);
  EXPECT_EQ(GPR_U64(ctx, 7), 0xFFFFFFFF80000000ull);
  EXPECT_EQ(GPR_U32(ctx, 7), 0x80000000u);
  SET_GPR_ZE32(ctx, 7, 0x80000000u);
  EXPECT_EQ(GPR_U64(ctx, 7), 0x80000000ull);
  SET_GPR_S64(ctx, 7, -2);
  EXPECT_EQ(GPR_S64(ctx, 7), -2);
  EXPECT_EQ(c.gpr[7].u64[1], 0x0123456789ABCDEFull);
}

TEST(TestRuntimeCheckpoints, DueOnEveryNthCall) {
  PS2Runtime runtime;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(runtime.eeCheckpointDue()) << "off by default";
  runtime.setCheckpointEvery(3);
  std::string due;
  for (int i = 0; i < 9; ++i) due += runtime.eeCheckpointDue() ? 'T' : '.';
  EXPECT_EQ(due, "..T..T..T");
  runtime.setCheckpointEvery(1);
  EXPECT_TRUE(runtime.eeCheckpointDue());
  EXPECT_TRUE(runtime.eeCheckpointDue());
  runtime.setCheckpointEvery(0);
  EXPECT_FALSE(runtime.eeCheckpointDue());
}

// Write and exit of both ABIs: the n32 numbers of the test programs and the
// o32 ones of the bundled example.
TEST(TestRuntimeSyscalls, WriteAndExitOfTheN32AndO32Abis) {
  struct Abi {
    const char* name;
    uint32_t write, exit;
  };
  for (const Abi& abi : {Abi{"n32", 6001, 6058}, Abi{"o32", 4004, 4001}}) {
    SCOPED_TRACE(abi.name);
    Machine m;
    R5900Context& c = *m.ctx;
    std::memcpy(m.runtime->rdram() + 0x2000, "hi\n", 3);
    const auto call = [&](uint32_t number, uint64_t a0, uint64_t a1, uint64_t a2) {
      c.gpr[2].u64[0] = number;
      c.gpr[4].u64[0] = a0;
      c.gpr[5].u64[0] = a1;
      c.gpr[6].u64[0] = a2;
      m.runtime->handleSyscall(m.runtime->rdram(), &c, 0);
    };
    testing::internal::CaptureStdout();
    call(abi.write, 1, 0x80002000u, 3);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hi\n");
    EXPECT_EQ(c.gpr[2].u64[0], 3u);
    EXPECT_EQ(c.gpr[7].u64[0], 0u);
    // A descriptor other than the standard output and error is refused (EBADF).
    call(abi.write, 3, 0x2000, 3);
    EXPECT_EQ(c.gpr[2].u64[0], 9u);
    EXPECT_EQ(c.gpr[7].u64[0], 1u);
    // A buffer that leaves guest memory: EFAULT.
    call(abi.write, 1, 0x01FFFFFF, 2);
    EXPECT_EQ(c.gpr[2].u64[0], 14u);
    EXPECT_EQ(c.gpr[7].u64[0], 1u);
    // Any other call (o32's getpid here): ENOSYS.
    call(4020, 0, 0, 0);
    EXPECT_EQ(c.gpr[2].u64[0], 89u);
    try {
      call(abi.exit, 0x1234, 0, 0);
      ADD_FAILURE() << "exit did not end the program";
    } catch (const GuestExit& exit) {
      EXPECT_EQ(exit.status, 0x34);
    }
  }
}

TEST(TestRuntimeLoader, RejectsWhatIsNotAGuestProgram) {
  const auto dir = std::filesystem::temp_directory_path() / ("runtime_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  PS2Runtime runtime;
  uint32_t entry = 0;
  std::string error;
  EXPECT_FALSE(loadGuestElf((dir / "missing").string(), runtime, &entry, &error));
  EXPECT_EQ(error, "cannot open " + (dir / "missing").string());
  const std::string text = write("text", std::string(64, 'x'));
  EXPECT_FALSE(loadGuestElf(text, runtime, &entry, &error));
  EXPECT_EQ(error, text + " is not a 32-bit little-endian MIPS ELF");
  // A header whose program headers lie past the end of the file.
  std::string header(52, '\0');
  header.replace(0, 6,
                 "\x7f"
                 "ELF\x01\x01");
  header[18] = 8;
  header[28] = 0x40;  // e_phoff
  header[42] = 32;    // e_phentsize
  header[44] = 1;     // e_phnum
  const std::string truncated = write("truncated", header);
  EXPECT_FALSE(loadGuestElf(truncated, runtime, &entry, &error));
  EXPECT_EQ(error, truncated + ": program header 0 lies outside the file");
  std::filesystem::remove_all(dir);
}

}  // namespace
