#include "benchmarks/vu1_benchmark_programs.h"

#include <cstring>

namespace vu1bench {

namespace {

constexpr u32 kNopLower = 0x8000033C;
constexpr u32 kNopUpper = 0x000002FF;
constexpr u32 kInput = 0x000;   // quadwords: position, normal per vertex
constexpr u32 kOutput = 0x200;  // GIF tag, then position and colour per vertex
constexpr u32 kMatrix = 0x3F0;  // four columns
constexpr u32 kLight = 0x3F4;   // light direction, colour scale

constexpr u32 T3(u32 group, u32 sub, u32 fs, u32 fields21) {
  return 0x80000000u | sub << 6 | 60 | group | fs << 11 | fields21 << 21;
}
constexpr u32 ESUM(u32 fs) { return T3(2, 29, fs, enc::XYZW); }
constexpr u32 ELENG(u32 fs) { return T3(2, 28, fs, enc::XYZ); }
constexpr u32 ERCPR(u32 fs, u32 fsf) { return T3(2, 30, fs, fsf); }
constexpr u32 MFP(u32 ft, u32 dest) { return T3(0, 25, 0, dest) | ft << 16; }
constexpr u32 MULAbc(u32 bc, u32 dest, u32 fs, u32 ft) { return enc::upperGroup(bc, 6, dest, fs, ft); }
constexpr u32 MADDAbc(u32 bc, u32 dest, u32 fs, u32 ft) { return enc::upperGroup(bc, 2, dest, fs, ft); }
constexpr u32 MADDbc(u32 bc, u32 dest, u32 fd, u32 fs, u32 ft) { return enc::upper(8 + bc, dest, fd, fs, ft); }
constexpr u32 MULbc(u32 bc, u32 dest, u32 fd, u32 fs, u32 ft) { return enc::upper(24 + bc, dest, fd, fs, ft); }
constexpr u32 MAXbc(u32 bc, u32 dest, u32 fd, u32 fs, u32 ft) { return enc::upper(16 + bc, dest, fd, fs, ft); }
constexpr u32 MULq(u32 dest, u32 fd, u32 fs) { return enc::upper(28, dest, fd, fs, 0); }
// Load from, and store to, the quadword VI[is] / VI[it] points at, then
// advance that pointer by one.
constexpr u32 LQI(u32 dest, u32 ft, u32 is) { return enc::lowerGroup(0, 13, dest, ft, is); }
constexpr u32 SQI(u32 dest, u32 fs, u32 it) { return enc::lowerGroup(1, 13, dest, it, fs); }

// VF1-VF4 the matrix, VF5 the light direction, VF6 the colour scale, all
// loaded once; per vertex VF10-VF16.
void pushSetup(std::vector<enc::Pair>& p) {
  using namespace enc;
  for (u32 r = 0; r < 4; ++r) p.push_back({LQ(XYZW, 1 + r, 0, kMatrix + r), kNopUpper});
  p.push_back({LQ(XYZW, 5, 0, kLight), kNopUpper});
  p.push_back({LQ(XYZW, 6, 0, kLight + 1), kNopUpper});
}

// One vertex's work. The loads and stores come from the caller (absolute
// addresses or walking pointers); `spare` fills a lower slot that the
// vertex leaves free (the loop's counter update).
struct VertexMemory {
  u32 loadPosition, loadNormal, storePosition, storeColour;
};
void pushVertex(std::vector<enc::Pair>& p, const VertexMemory& m, u32 spare) {
  using namespace enc;
  p.push_back({m.loadPosition, kNopUpper});
  p.push_back({m.loadNormal, MULAbc(bx, XYZW, 1, 10)});
  p.push_back({spare, MADDAbc(by, XYZW, 2, 10)});
  p.push_back({ELENG(12), MADDAbc(bz, XYZW, 3, 10)});
  p.push_back({kNopLower, MADDbc(bw, XYZW, 11, 4, 10)});
  p.push_back({DIV(0, bw, 11, bw), MUL(XYZ, 13, 12, 5)});
  p.push_back({WAITP(), kNopUpper});
  p.push_back({MFP(14, X), kNopUpper});
  p.push_back({ERCPR(14, bx), kNopUpper});
  p.push_back({WAITQ(), kNopUpper});
  p.push_back({kNopLower, MULq(XYZ, 11, 11)});
  p.push_back({ESUM(13), kNopUpper});
  p.push_back({WAITP(), kNopUpper});
  p.push_back({MFP(15, X), kNopUpper});
  p.push_back({kNopLower, MAXbc(bx, X, 15, 15, 0)});  // not below 0
  p.push_back({m.storePosition, MULbc(bx, XYZW, 16, 6, 15)});
  p.push_back({m.storeColour, kNopUpper});
}

void pushKick(std::vector<enc::Pair>& p) {
  using namespace enc;
  p.push_back({IADDIU(1, 0, kOutput), kNopUpper});
  p.push_back({XGKICK(1), kNopUpper | enc::kE});
  p.push_back({kNopLower, kNopUpper});
}

}  // namespace

// The loop over the batch unrolled: every vertex at fixed addresses.
std::vector<enc::Pair> unrolledProgram() {
  using namespace enc;
  std::vector<enc::Pair> p;
  pushSetup(p);
  for (u32 v = 0; v < kVertices; ++v) {
    const u32 in = kInput + 2 * v, out = kOutput + 1 + 2 * v;
    pushVertex(p, {LQ(XYZW, 10, 0, in), LQ(XYZW, 12, 0, in + 1), SQ(XYZW, 11, 0, out), SQ(XYZW, 16, 0, out + 1)},
               kNopLower);
  }
  pushKick(p);
  return p;
}

// The loop as games write it: VI2 walks the input, VI3 the output, VI4
// counts the iterations down; IBNE closes the loop and the last store of an
// iteration sits in its delay slot.
std::vector<enc::Pair> loopProgram() {
  using namespace enc;
  std::vector<enc::Pair> p;
  pushSetup(p);
  p.push_back({IADDIU(2, 0, kInput), kNopUpper});
  p.push_back({IADDIU(3, 0, kOutput + 1), kNopUpper});
  p.push_back({IADDIU(4, 0, kVertices / kPerIteration), kNopUpper});
  const u32 top = static_cast<u32>(p.size());
  const VertexMemory walk{LQI(XYZW, 10, 2), LQI(XYZW, 12, 2), SQI(XYZW, 11, 3), SQI(XYZW, 16, 3)};
  for (u32 v = 0; v < kPerIteration; ++v) {
    pushVertex(p, walk, v == 0 ? IADDI(4, 4, 0x1F) : kNopLower);  // VI4 -= 1
  }
  // Move the last store into the branch's delay slot.
  const enc::Pair lastStore = p.back();
  p.pop_back();
  const u32 branch = static_cast<u32>(p.size());
  // The target is counted in pairs from the pair after the branch.
  const u32 back = (top - (branch + 1)) & 0x7FF;
  p.push_back({IBNE(0, 4, back), kNopUpper});
  p.push_back(lastStore);
  pushKick(p);
  return p;
}

namespace {

void put(uint8_t* data, u32 quadword, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(data + quadword * 16, v, 16);
}

}  // namespace

// Every input is a short binary fraction, so that every product and sum of
// the transform and of the dot product is exact: the engines then agree to
// the bit although they round multiply-adds (fused or not) and ESUM's sum
// (its order) differently. The first vertices face away from the light,
// so the clamp at zero matters.
void loadData(uint8_t* data) {
  std::memset(data, 0, 0x4000);
  for (u32 v = 0; v < kVertices; ++v) {
    const float t = static_cast<float>(v) * 0.375f;
    put(data, kInput + 2 * v, t, 1.5f - t * 0.5f, 2.0f + t * 0.25f, 1.0f);
    put(data, kInput + 2 * v + 1, static_cast<float>(v) * 0.125f - 4.0f, 0.75f, -0.5f, 0.0f);
  }
  put(data, kMatrix + 0, 1.25f, 0.125f, 0.0f, 0.0f);
  put(data, kMatrix + 1, -0.125f, 1.125f, 0.25f, 0.0f);
  put(data, kMatrix + 2, 0.0f, -0.25f, 0.875f, 0.5f);
  put(data, kMatrix + 3, 3.0f, -2.0f, 10.0f, 1.0f);
  put(data, kLight, 0.25f, 0.5f, -0.75f, 0.0f);
  put(data, kLight + 1, 255.0f, 200.0f, 128.0f, 128.0f);
  // A PACKED GIF tag: NLOOP vertices of two registers (XYZ2, RGBAQ), EOP.
  const uint64_t tag = kVertices | 1ull << 15 | 2ull << 60;
  const uint64_t regs = 0x5 | 0x1 << 4;
  std::memcpy(data + kOutput * 16, &tag, 8);
  std::memcpy(data + kOutput * 16 + 8, &regs, 8);
}

}  // namespace vu1bench
