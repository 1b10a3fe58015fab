// Writes every picture the IPU makes of the stream grid's streams (made by
// the build from stream_grid.txt) through its exports, for
// scripts/check-ipu-pictures-identical.sh, which records them before a
// change and compares them after it:
//   bdec.bin             every macroblock by BDEC (48 quadwords each), the
//                        host parsing the headers as the picture tests do
//   idec-<form>.bin      every slice by IDEC in the four output forms of
//                        the picture tests
//   csc-<form>.bin       BDEC's pictures again, each one CSC command of all
//                        its macroblocks, to RGB32 with thresholds and to
//                        dithered RGB16
//   pack-<form>.bin      CSC's RGB32 pictures through PACK, to dithered
//                        RGB16 and to 4-bit indices of a SETVQ table
// After every command's output come CTRL and TOP as the host reads them
// then (little-endian words), so the flags and the next bits count too.
//
//   ipu_grid_pictures STREAM_DIR OUT_DIR
//
// writes OUT_DIR/<stream file>/<name>.bin for every .m2v and .m1v stream in
// STREAM_DIR, in the order of their names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ipu_stream_parser.h"
#include "stream_headers.h"
#include "tests/ipu/ipu_command_driver.h"
#include "tests/ipu/ipu_test_host.h"

namespace {

using ipustreams::IpuMacroblock;
using ipustreams::IpuPicture;
using ipustreams::IpuStreamParser;

constexpr u32 kCmd = 0x10002000, kCtrl = 0x10002010, kTop = 0x10002030;
constexpr u32 kBclr = 0u << 28, kIdec = 1u << 28, kBdec = 2u << 28, kSetvq = 6u << 28;
constexpr u32 kCsc = 7u << 28, kPack = 8u << 28, kSetth = 9u << 28;
constexpr u32 kDte = 1u << 26, kOfm = 1u << 27;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "ipu_grid_pictures: %s\n", why.c_str());
  std::exit(1);
}

using Bytes = std::vector<u8>;

void write(const std::filesystem::path& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    fail("cannot write " + path.string());
  }
}

void appendWord(Bytes* out, u32 word) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<u8>(word >> (8 * i)));
}

// CTRL and TOP after a command.
void appendEnd(ipu_test::IpuTestHost& host, Bytes* out) {
  appendWord(out, host.read32(kCtrl));
  appendWord(out, host.read32(kTop));
}

void finish(ipu_test::IpuTestHost& host, IpuStreamParser& parser, Bytes* out) {
  if (!parser.finishCommand([&](const u8* q, u32 n) { out->insert(out->end(), q, q + 16 * n); })) {
    fail("a command never finished");
  }
  appendEnd(host, out);
}

struct Picture {
  int width = 0, height = 0;
  Bytes macroblocks;  // the IPU's 384-byte YCbCr macroblocks in raster order
};

// Every macroblock by BDEC; BDEC's samples (0..255 for intra macroblocks)
// also become the pictures for CSC.
Bytes recordBdec(const Bytes& stream, std::vector<Picture>* pictures) {
  ipu_test::IpuTestHost host;
  if (host.init(true, true) != 1) fail("zorb_ipu_init failed");
  IpuStreamParser parser(host, stream);
  Bytes out;
  auto onMacroblock = [&](const IpuPicture& p, const IpuMacroblock& mb) -> bool {
    host.write32(kCmd, kBdec | 1u << 27 | (mb.firstInSlice ? 1u << 26 : 0) | (mb.fieldDct ? 1u << 25 : 0) |
                           mb.quantiserScaleCode << 16);
    const size_t start = out.size();
    finish(host, parser, &out);
    if (out.size() - start != 768 + 8) fail("BDEC gave a macroblock of another size");
    if (p.index >= static_cast<int>(pictures->size())) {
      pictures->resize(static_cast<size_t>(p.index) + 1);
      pictures->back().width = p.width;
      pictures->back().height = p.height;
      pictures->back().macroblocks.resize(static_cast<size_t>(p.width / 16) * (p.height / 16) * 384);
    }
    u8* place =
        &(*pictures)[static_cast<size_t>(p.index)].macroblocks[static_cast<size_t>(mb.y * (p.width / 16) + mb.x) * 384];
    for (int i = 0; i < 384; ++i) place[i] = out[start + 2 * static_cast<size_t>(i)];
    return true;
  };
  std::string error;
  if (!parser.walk(onMacroblock, &error)) fail("BDEC walk: " + error);
  return out;
}

struct IdecForm {
  const char* name;
  u32 bits;  // SGN, DTE, OFM
  u16 t0, t1;
};

const IdecForm kIdecForms[] = {
    {"rgb32", 0, 0, 0},
    {"rgb32-signed-thresholds", 1u << 25, 40, 80},
    {"rgb16", kOfm, 0, 0},
    {"rgb16-dithered-threshold", kOfm | kDte, 0, 60},
};

Bytes recordIdec(const Bytes& stream, const IdecForm& form) {
  ipu_test::IpuTestHost host;
  if (host.init(true, true) != 1) fail("zorb_ipu_init failed");
  IpuStreamParser parser(host, stream);
  host.write32(kCmd, kSetth | static_cast<u32>(form.t1) << 16 | form.t0);
  Bytes out;
  auto onSlice = [&](const IpuPicture& p, const IpuMacroblock& mb) -> bool {
    host.write32(kCmd, kIdec | form.bits | (p.framePredFrameDct ? 0 : 1u << 24) | mb.quantiserScaleCode << 16);
    finish(host, parser, &out);
    return true;
  };
  std::string error;
  if (!parser.walk(nullptr, &error, onSlice)) fail("IDEC walk: " + error);
  return out;
}

// One command over a whole picture's macroblocks, its input through the
// input FIFO in chunks of 8 quadwords.
Bytes runOnPicture(ipu_test::IpuTestHost& host, u32 word, const Bytes& input) {
  host.write32(kCmd, kBclr);
  const ipu_test::DriveResult r = ipu_test::driveCommand(host, word, input);
  if (!r.finished) fail("a CSC or PACK command never finished");
  Bytes out = r.output;
  appendEnd(host, &out);
  return out;
}

// A colour table of 16 RGB555 entries, 2 bytes each, for PACK's indices.
Bytes colourTable() {
  Bytes table;
  for (u32 k = 0; k < 16; ++k) {
    const u32 r = (k * 7) & 31, g = (k * 13 + 5) & 31, b = (31 - 2 * k) & 31;
    const u32 entry = r | g << 5 | b << 10;
    table.push_back(static_cast<u8>(entry));
    table.push_back(static_cast<u8>(entry >> 8));
  }
  return table;
}

void recordColourCommands(const std::vector<Picture>& pictures, const std::filesystem::path& dir) {
  ipu_test::IpuTestHost host;
  if (host.init(true, true) != 1) fail("zorb_ipu_init failed");
  host.write32(kCmd, kSetth | 90u << 16 | 30u);
  host.write32(kCmd, kBclr);
  if (!ipu_test::driveCommand(host, kSetvq, colourTable()).finished) fail("SETVQ never finished");
  Bytes cscRgb32, cscRgb16, packRgb16, packIndices;
  for (const Picture& p : pictures) {
    const u32 count = static_cast<u32>(p.macroblocks.size() / 384);
    const Bytes rgb32 = runOnPicture(host, kCsc | count, p.macroblocks);
    cscRgb32.insert(cscRgb32.end(), rgb32.begin(), rgb32.end());
    const Bytes rgb16 = runOnPicture(host, kCsc | kOfm | kDte | count, p.macroblocks);
    cscRgb16.insert(cscRgb16.end(), rgb16.begin(), rgb16.end());
    const Bytes pixels(rgb32.begin(), rgb32.end() - 8);  // without CTRL and TOP
    const Bytes packed16 = runOnPicture(host, kPack | kOfm | kDte | count, pixels);
    packRgb16.insert(packRgb16.end(), packed16.begin(), packed16.end());
    const Bytes indices = runOnPicture(host, kPack | kDte | count, pixels);
    packIndices.insert(packIndices.end(), indices.begin(), indices.end());
  }
  write(dir / "csc-rgb32-thresholds.bin", cscRgb32);
  write(dir / "csc-rgb16-dithered.bin", cscRgb16);
  write(dir / "pack-rgb16-dithered.bin", packRgb16);
  write(dir / "pack-indx4-dithered.bin", packIndices);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s STREAM_DIR OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[2];
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".m2v" || extension == ".m1v") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) fail(std::string("no streams in ") + argv[1]);
  for (const std::filesystem::path& file : files) {
    Bytes stream;
    std::string error;
    if (!ipustreams::readFile(file.string(), &stream, &error)) fail(error);
    // As the picture tests do: a sequence end code for the last start-code
    // search to stop at.
    stream.insert(stream.end(), {0x00, 0x00, 0x01, 0xB7});
    const std::filesystem::path dir = out / file.filename();
    std::filesystem::create_directories(dir);
    std::vector<Picture> pictures;
    write(dir / "bdec.bin", recordBdec(stream, &pictures));
    for (const IdecForm& form : kIdecForms)
      write(dir / ("idec-" + std::string(form.name) + ".bin"), recordIdec(stream, form));
    recordColourCommands(pictures, dir);
    std::printf("%s: %zu pictures\n", file.filename().c_str(), pictures.size());
  }
  return 0;
}
