/*
 * Finds start codes by scanning the stream byte by byte and decodes the fixed-position fields
 * behind the ones it knows. Sequence-level values overwrite earlier ones, while each picture
 * header appends an entry that the following coding extension and first slice fill in, so the
 * order of the stream decides which picture they belong to. Matrices stay in zigzag order as sent,
 * and two helpers convert between that and raster order.
 */
#include "stream_headers.h"

#include <fstream>
#include <iterator>

namespace ipustreams {
namespace {

// Reads bits most significant first. Past the end it returns zeros but keeps advancing, so a
// caller can read a whole header and check overrun() once afterwards. It refers to the data
// without copying it, so the vector must outlive the reader.
class BitReader {
 public:
  BitReader(const std::vector<u8>& data, size_t byteOffset) : data_(data), pos_(byteOffset * 8) {}
  u32 read(int n) {
    u32 v = 0;
    for (int i = 0; i < n; ++i, ++pos_) {
      const size_t byte = pos_ / 8;
      const u32 b = byte < data_.size() ? (data_[byte] >> (7 - pos_ % 8)) & 1 : 0;
      v = (v << 1) | b;
    }
    return v;
  }
  bool overrun() const { return pos_ > data_.size() * 8; }

 private:
  const std::vector<u8>& data_;
  size_t pos_;
};

// Natural raster positions of the zigzag scan, walked along the
// anti-diagonals: odd diagonals downward, even ones upward.
std::array<u8, 64> zigzagToNatural() {
  std::array<u8, 64> out{};
  int i = 0;
  for (int s = 0; s < 15; ++s) {
    // Row and column add up to s, and these are the rows that keep both within 0..7: for s = 9
    // rows 2 to 7. The walk begins 0, 1, 8, 16, 9, 2.
    const int lo = s < 8 ? 0 : s - 7, hi = s < 8 ? s : 7;
    for (int k = 0; k <= hi - lo; ++k) {
      const int row = (s & 1) ? lo + k : hi - k;
      out[i++] = static_cast<u8>(row * 8 + (s - row));
    }
  }
  return out;
}

constexpr u8 kDefaultIntraNatural[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                         19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                         22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                         26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

void readMatrix(BitReader& bits, std::array<u8, 64>& m) {
  for (u8& v : m) v = static_cast<u8>(bits.read(8));
}

}  // namespace

std::array<u8, 64> naturalFromZigzag(const std::array<u8, 64>& zigzagOrder) {
  const std::array<u8, 64> zigzag = zigzagToNatural();
  std::array<u8, 64> out{};
  // Scatters by scan position: the value sent at index 2 lands at raster position 8. The default
  // matrix goes the opposite way, gathering from raster order, so its entry 3 is the 19 at
  // position 16.
  for (int i = 0; i < 64; ++i) out[zigzag[i]] = zigzagOrder[i];
  return out;
}

std::array<u8, 64> defaultIntraMatrixZigzag() {
  const std::array<u8, 64> zigzag = zigzagToNatural();
  std::array<u8, 64> out{};
  for (int i = 0; i < 64; ++i) out[i] = kDefaultIntraNatural[zigzag[i]];
  return out;
}

bool readFile(const std::string& path, std::vector<u8>* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool readStreamHeaders(const std::vector<u8>& s, StreamHeaders* out, std::string* error) {
  *out = StreamHeaders{};
  out->intraMatrix = defaultIntraMatrixZigzag();
  out->nonIntraMatrix.fill(16);
  bool sawSequence = false;
  // The bound keeps s[i + 3] inside the stream. The scan advances by one byte even after a match,
  // so headers need no length of their own.
  for (size_t i = 0; i + 4 <= s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
    const u8 code = s[i + 3];
    BitReader bits(s, i + 4);
    if (code == 0xB3) {  // sequence_header
      sawSequence = true;
      out->width = static_cast<int>(bits.read(12));
      out->height = static_cast<int>(bits.read(12));
      // These 38 bits are read only to reach the matrix flags.
      bits.read(4 + 4 + 18 + 1 + 10 + 1);  // aspect, frame rate, bit rate, marker, vbv, constrained
      // Each sequence header resets the matrices it does not load.
      out->loadedIntraMatrix = bits.read(1) != 0;
      if (out->loadedIntraMatrix)
        readMatrix(bits, out->intraMatrix);
      else
        out->intraMatrix = defaultIntraMatrixZigzag();
      if (bits.read(1))
        readMatrix(bits, out->nonIntraMatrix);
      else
        out->nonIntraMatrix.fill(16);
    } else if (code == 0x00) {  // picture_header
      bits.read(10);            // temporal_reference
      PictureHeaders p;
      p.codingType = static_cast<int>(bits.read(3));
      out->pictures.push_back(p);
    } else if (code >= 0x01 && code <= 0xAF && !out->pictures.empty()) {  // slice
      PictureHeaders& p = out->pictures.back();
      // Zero doubles as "not seen yet", so later slices of the picture leave the value alone.
      if (p.firstSliceQuantiserScaleCode == 0) p.firstSliceQuantiserScaleCode = static_cast<int>(bits.read(5));
    } else if (code == 0xB5) {  // extension
      const u32 id = bits.read(4);
      if (id == 1) {  // sequence_extension
        // An MPEG-1 stream carries no such extension, so the flag keeps its initial false.
        out->mpeg2 = true;
        bits.read(8 + 1);  // profile_and_level, progressive_sequence
        out->chromaFormat = static_cast<int>(bits.read(2));
      } else if (id == 3) {  // quant_matrix_extension
        // Unlike a sequence header, this extension leaves a matrix unchanged when its flag is
        // clear.
        if (bits.read(1)) {
          readMatrix(bits, out->intraMatrix);
          out->loadedIntraMatrix = true;
        }
        if (bits.read(1)) readMatrix(bits, out->nonIntraMatrix);
      } else if (id == 8 && !out->pictures.empty()) {  // picture_coding_extension
        PictureHeaders& p = out->pictures.back();
        bits.read(16);  // f_codes
        p.intraDcPrecision = static_cast<int>(bits.read(2));
        p.pictureStructure = static_cast<int>(bits.read(2));
        bits.read(1);  // top_field_first
        p.framePredFrameDct = bits.read(1) != 0;
        bits.read(1);  // concealment_motion_vectors
        p.qScaleType = bits.read(1) != 0;
        p.intraVlcFormat = bits.read(1) != 0;
        p.alternateScan = bits.read(1) != 0;
      }
    }
    // A header that ends exactly with the last byte still passes. On failure, out keeps what was
    // read so far.
    if (bits.overrun()) {
      *error = "header runs past the end of the stream at byte " + std::to_string(i);
      return false;
    }
  }
  if (!sawSequence) {
    *error = "no sequence header";
    return false;
  }
  return true;
}

}  // namespace ipustreams
