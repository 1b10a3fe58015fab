// SHA-256 on the system's cryptographic provider. Digest text is always 64
// lower-case hexadecimal characters, and every digest the launcher compares
// is compared byte for byte in that form.
#pragma once

#include <cstddef>
#include <string>

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(const void* data, size_t size);
  // Finishes the hash; the object takes no more data afterwards. When the
  // provider could not be opened the result is 64 zeros, which matches no
  // expected digest.
  std::string hexDigest();

 private:
  void* algorithm_ = nullptr;  // provider handle
  void* hash_ = nullptr;       // running hash object
};

// Lower-case hexadecimal of bytes, high nibble first.
std::string hexOfBytes(const unsigned char* bytes, size_t size);

std::string sha256OfBytes(const std::string& bytes);
// Streams the file through a 1 MiB buffer; empty text when it cannot be
// opened. A read error midway ends the digest at the bytes read so far.
std::string sha256OfFile(const std::wstring& path);
