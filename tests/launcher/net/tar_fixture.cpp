// The tests' tar.exe. Wine has no tar.exe, so the network tests copy this
// program into the prefix's system folder. It does what the launcher asks
// of the system's tar: "tar -xf ARCHIVE -C FOLDER" for a tar archive, plain
// or inside gzip (what the test archives use), refusing entries whose path
// is absolute or climbs out of FOLDER. Errors go to standard error with
// exit code 1, like tar's own.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- inflate (RFC 1951), canonical Huffman decoding table by table ----

struct Huffman {
  short count[16] = {};    // codes of each length
  // Holds the symbols of length 1 first, then those of length 2 and so on, in rising symbol order
  // within a length. The codes themselves are not stored, as decode() derives them from the
  // counts.
  short symbol[320] = {};  // symbols ordered by code
};

// Unpacks one deflate stream from a byte buffer. Input is kept by reference, so the buffer must
// outlive the object. The output vector is also the window that back-references copy from, and
// run() moves it out, so an object serves for one run.
class Inflater {
 public:
  Inflater(const Bytes& in, std::size_t pos) : in_(in), pos_(pos) {}

  Bytes run() {
    int last;
    do {
      last = bits(1);
      switch (bits(2)) {
        case 0: stored(); break;
        case 1: fixedBlock(); break;
        case 2: dynamicBlock(); break;
        default: throw std::runtime_error("bad deflate block type");
      }
    } while (!last);
    return std::move(out_);
  }
  // Valid after run(). bits() fetches a byte only when it needs one, so fewer than 8 bits are ever
  // left over and they belong to the last byte read; no whole byte has been taken too many.
  std::size_t end() const { return pos_; }  // first byte after the deflate data

 private:
  // Takes the next bits, lowest bit of each byte first, and keeps the rest for the next call. With
  // an empty buffer and the byte 0xB5 (10110101), bits(3) returns 5 and leaves 10110 with a count
  // of 5. Asking for 0 bits returns 0 and reads nothing.
  int bits(int need) {
    std::uint32_t value = bitBuffer_;
    while (bitCount_ < need) {
      if (pos_ >= in_.size()) throw std::runtime_error("deflate data ends early");
      value |= static_cast<std::uint32_t>(in_[pos_++]) << bitCount_;
      bitCount_ += 8;
    }
    bitBuffer_ = value >> need;
    bitCount_ -= need;
    return static_cast<int>(value & ((1u << need) - 1));
  }

  void stored() {
    // A stored block starts at a byte boundary. The buffer holds only the tail of the byte already
    // read, so dropping it leaves pos_ at the right place.
    bitBuffer_ = 0;
    bitCount_ = 0;
    if (pos_ + 4 > in_.size()) throw std::runtime_error("stored block ends early");
    const unsigned length = in_[pos_] | in_[pos_ + 1] << 8;
    const unsigned check = in_[pos_ + 2] | in_[pos_ + 3] << 8;
    pos_ += 4;
    // The second number must be the bitwise complement of the first: length 5 is stored as 05 00
    // FA FF.
    if (length != (~check & 0xFFFF) || pos_ + length > in_.size()) throw std::runtime_error("bad stored block");
    out_.insert(out_.end(), in_.begin() + pos_, in_.begin() + pos_ + length);
    pos_ += length;
  }

  // Sorts the symbols by code length. For lengths {2, 1, 0, 2} the counts are one of length 1 and
  // two of length 2, the offsets are 0 and 1, and symbol becomes {1, 0, 3}. A length of 0 means
  // the symbol is unused, so it gets no place.
  static void build(Huffman& h, const short* lengths, int n) {
    std::memset(h.count, 0, sizeof h.count);
    for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
    short offsets[16] = {};
    // Stops at 14 because it writes offsets[len + 1], and 15 is the last index.
    for (int len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + h.count[len];
    for (int s = 0; s < n; ++s)
      if (lengths[s]) h.symbol[offsets[lengths[s]]++] = static_cast<short>(s);
  }

  // Reads a code bit by bit; first is the smallest code of the current length and index the place
  // of its symbol. With the table from build()'s example, bits 1, 1 give code 1 at length 1, which
  // is not below 0 + 1, so first becomes 2 and index 1. At length 2 the code is 3, and symbol[1 +
  // (3 - 2)] is 3.
  int decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= bits(1);
      const int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw std::runtime_error("bad Huffman code");
  }

  // Decodes the body of a compressed block: literals are appended, and a length with a distance
  // copies earlier output. Symbol 266 has index 9, so it means 13 plus one extra bit, a length of
  // 13 or 14.
  void codes(const Huffman& lengthCode, const Huffman& distanceCode) {
    static const short lengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const short lengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const short distanceBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const short distanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      int symbol = decode(lengthCode);
      if (symbol < 256) {
        out_.push_back(static_cast<std::uint8_t>(symbol));
        continue;
      }
      if (symbol == 256) return;
      symbol -= 257;
      // The fixed code can also produce 286 and 287, which have no entry in the tables.
      if (symbol >= 29) throw std::runtime_error("bad length symbol");
      const int length = lengthBase[symbol] + bits(lengthExtra[symbol]);
      const int d = decode(distanceCode);
      if (d >= 30) throw std::runtime_error("bad distance symbol");
      const std::size_t distance = distanceBase[d] + bits(distanceExtra[d]);
      if (distance > out_.size()) throw std::runtime_error("distance too far back");
      // Copies byte by byte because the source may overlap what is being written: distance 1 with
      // length 5 repeats the last byte five times.
      for (int i = 0; i < length; ++i) out_.push_back(out_[out_.size() - distance]);
    }
  }

  void fixedBlock() {
    Huffman lengthCode, distanceCode;
    short lengths[288];
    int s = 0;
    // All 288 lengths are needed for the codes to come out right, even though codes() refuses the
    // last two symbols.
    for (; s < 144; ++s) lengths[s] = 8;
    for (; s < 256; ++s) lengths[s] = 9;
    for (; s < 280; ++s) lengths[s] = 7;
    for (; s < 288; ++s) lengths[s] = 8;
    build(lengthCode, lengths, 288);
    for (s = 0; s < 30; ++s) lengths[s] = 5;
    build(distanceCode, lengths, 30);
    codes(lengthCode, distanceCode);
  }

  void dynamicBlock() {
    static const short order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nlen = bits(5) + 257, ndist = bits(5) + 1, ncode = bits(4) + 4;
    if (nlen > 286 || ndist > 30) throw std::runtime_error("bad dynamic block counts");
    short lengths[320] = {};
    // The lengths arrive in the sequence given by order, and those not sent stay 0.
    for (int i = 0; i < ncode; ++i) lengths[order[i]] = static_cast<short>(bits(3));
    Huffman lencode, distcode;
    build(lencode, lengths, 19);
    // Literal and distance lengths form one sequence, so a repeat may run across the border
    // between them. The loop overwrites the 19 entries used above, since nlen is at least 257.
    int index = 0;
    while (index < nlen + ndist) {
      int symbol = decode(lencode);
      if (symbol < 16) {
        lengths[index++] = static_cast<short>(symbol);
        continue;
      }
      short repeat = 0;
      int times;
      // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes
      // 11 to 138 zeros.
      if (symbol == 16) {
        if (index == 0) throw std::runtime_error("repeat without a length");
        repeat = lengths[index - 1];
        times = 3 + bits(2);
      } else {
        times = symbol == 17 ? 3 + bits(3) : 11 + bits(7);
      }
      if (index + times > nlen + ndist) throw std::runtime_error("too many lengths");
      while (times--) lengths[index++] = repeat;
    }
    build(lencode, lengths, nlen);
    build(distcode, lengths + nlen, ndist);
    codes(lencode, distcode);
  }

  const Bytes& in_;
  std::size_t pos_;
  std::uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  Bytes out_;
};

std::uint32_t crc32(const Bytes& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
  // The top byte is widened to unsigned before the shift, because moving it into the sign bit of
  // an int would go wrong. Callers must make sure that four bytes are there.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// gzip (RFC 1952): header, deflate data, CRC-32 and length of the data.
Bytes gunzip(const Bytes& in) {
  // The fixed header takes 10 bytes and the trailer 8; method 8 is deflate. The two leading magic
  // bytes were already compared in wmain.
  if (in.size() < 18 || in[2] != 8) throw std::runtime_error("not a gzip file");
  const std::uint8_t flags = in[3];
  std::size_t pos = 10;
  // The optional parts follow each other in this order, so the tests must too: extra field, file
  // name, comment, header checksum. An extra field of 6 bytes moves pos by 8, as its length takes
  // two.
  if (flags & 4) pos += 2 + (in[pos] | in[pos + 1] << 8);
  if (flags & 8)
    while (pos < in.size() && in[pos++]) {}
  if (flags & 16)
    while (pos < in.size() && in[pos++]) {}
  if (flags & 2) pos += 2;
  Inflater inflater(in, pos);
  Bytes out = inflater.run();
  const std::size_t trailer = inflater.end();
  if (trailer + 8 > in.size() || le32(in, trailer) != crc32(out) ||
      le32(in, trailer + 4) != static_cast<std::uint32_t>(out.size()))
    throw std::runtime_error("gzip check failed");
  return out;
}

// ---- tar (ustar, with pax and GNU long names) ----

std::string field(const std::uint8_t* header, int offset, int size) {
  const char* text = reinterpret_cast<const char*>(header + offset);
  // A name that fills its field has no terminating zero, hence the bounded length.
  return std::string(text, strnlen(text, size));
}

// Reads octal digits and passes over the blanks and zeros used as padding, so "00000001750" with a
// final zero byte is 1000. An empty field counts as 0; anything else, such as a binary size,
// throws.
std::uint64_t octal(const std::uint8_t* header, int offset, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    const char c = static_cast<char>(header[offset + i]);
    if (c >= '0' && c <= '7')
      value = value * 8 + (c - '0');
    else if (c != ' ' && c != '\0')
      throw std::runtime_error("bad number in a tar header");
  }
  return value;
}

// Each record is "LENGTH key=value" plus a line feed, and LENGTH counts the whole record including
// its own digits. In "19 path=abc/de.txt" the blank is at 2, so 19 - 2 - 2 = 15 characters are
// taken, leaving out the line feed. The last path wins, and a record running past the end stops
// the reading.
std::string paxPath(const std::string& records) {
  std::string path;
  for (std::size_t at = 0; at < records.size();) {
    const std::size_t blank = records.find(' ', at);
    if (blank == std::string::npos) break;
    const std::size_t length = std::stoul(records.substr(at, blank - at));
    if (length == 0 || at + length > records.size()) break;
    const std::string record = records.substr(blank + 1, length - (blank - at) - 2);
    if (record.rfind("path=", 0) == 0) path = record.substr(5);
    at += length;
  }
  return path;
}

// A relative path inside the target folder, or an exception.
fs::path safeTarget(const fs::path& folder, const std::string& name) {
  const fs::path relative = fs::u8path(name);
  // Both checks are needed on Windows: "C:x" has a root name but no root directory, "\x" the
  // reverse. Joining either to the folder could lead out of it.
  if (relative.has_root_name() || relative.has_root_directory())
    throw std::runtime_error("absolute path in archive: " + name);
  for (const fs::path& part : relative)
    if (part == "..") throw std::runtime_error("path climbs out of the folder: " + name);
  return folder / relative;
}

// Walks the archive as 512-byte headers, each followed by its data. Files are written as they are
// met, so an exception leaves the earlier entries on disk.
void untar(const Bytes& data, const fs::path& folder) {
  std::string longName;
  for (std::size_t pos = 0; pos + 512 <= data.size();) {
    const std::uint8_t* header = data.data() + pos;
    if (std::all_of(header, header + 512, [](std::uint8_t b) { return b == 0; })) return;  // end blocks
    const std::uint64_t size = octal(header, 124, 12);
    const char type = static_cast<char>(header[156]);
    pos += 512;
    if (pos + size > data.size()) throw std::runtime_error("archive ends inside an entry");
    const std::string body(reinterpret_cast<const char*>(data.data() + pos), size);
    // Data is padded to whole blocks: a size of 513 moves on by 1024, a size of 0 not at all.
    pos += (size + 511) / 512 * 512;

    if (type == 'x' || type == 'L') {
      // The long name applies to the next real entry, which takes and clears it. A GNU name ends
      // with a zero byte, so c_str() cuts it there.
      longName = type == 'x' ? paxPath(body) : std::string(body.c_str());
      continue;
    }
    if (type == 'g') continue;
    std::string name = longName;
    longName.clear();
    if (name.empty()) {
      name = field(header, 0, 100);
      const std::string prefix = field(header, 345, 155);
      if (!prefix.empty() && std::memcmp(header + 257, "ustar", 5) == 0) name = prefix + "/" + name;
    }
    const fs::path target = safeTarget(folder, name);
    if (type == '5') {
      fs::create_directories(target);
    } else if (type == '0' || type == '\0') {
      // An archive may list a file without listing its folder first.
      fs::create_directories(target.parent_path());
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      out.write(body.data(), static_cast<std::streamsize>(body.size()));
      if (!out) throw std::runtime_error("cannot write " + name);
    } else {
      throw std::runtime_error(std::string("entry type not supported: ") + type);
    }
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring archive, folder = L".";
  bool extract = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"-xf" && i + 1 < argc) {
      extract = true;
      archive = argv[++i];
    } else if (arg == L"-C" && i + 1 < argc) {
      folder = argv[++i];
    } else {
      std::fwprintf(stderr, L"tar: unknown argument %ls\n", arg.c_str());
      return 1;
    }
  }
  if (!extract) {
    std::fputs("tar: usage: tar -xf ARCHIVE [-C FOLDER]\n", stderr);
    return 1;
  }
  try {
    std::ifstream in(fs::path(archive), std::ios::binary);
    if (!in) throw std::runtime_error("cannot open the archive");
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compression is recognised by content, so the archive's file name does not matter.
    if (data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B) data = gunzip(data);
    // Requiring a full block first keeps the comparison at offset 257 inside the data.
    if (data.size() < 512 || std::memcmp(data.data() + 257, "ustar", 5) != 0)
      throw std::runtime_error("Unrecognized archive format");
    untar(data, fs::path(folder));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tar: %s\n", e.what());
    return 1;
  }
  return 0;
}
