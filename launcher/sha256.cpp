/*
 * Computes SHA-256 through the Windows CNG functions and gives it as lower-case hex. The
 * constructor opens the provider and the hash, add takes the data in as many pieces as needed, and
 * hexDigest finishes the hash, so it must come last and once per object. The helpers for strings
 * and files follow that order.
 */
#include "sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <memory>

Sha256::Sha256() {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  algorithm_ = algorithm;
  if (algorithm) {
    BCRYPT_HASH_HANDLE hash = nullptr;
    BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    hash_ = hash;
  }
}

Sha256::~Sha256() {
  // The hash goes before the provider it was created from.
  if (hash_) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
  if (algorithm_) BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), 0);
}

void Sha256::add(const void* data, size_t size) {
  if (!hash_) return;
  // BCryptHashData takes a 32-bit length.
  auto* p = static_cast<unsigned char*>(const_cast<void*>(data));
  while (size > 0) {
    // Pieces of at most 1 GiB fit the 32-bit length; a 3 GiB buffer takes three calls.
    const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash_), p, chunk, 0);
    p += chunk;
    size -= chunk;
  }
}

std::string Sha256::hexDigest() {
  unsigned char digest[32] = {};
  if (hash_) BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash_), digest, sizeof digest, 0);
  return hexOfBytes(digest, sizeof digest);
}

std::string hexOfBytes(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High half first, so the byte 0xAF becomes "af".
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

std::string sha256OfBytes(const std::string& bytes) {
  Sha256 sha;
  sha.add(bytes.data(), bytes.size());
  return sha.hexDigest();
}

std::string sha256OfFile(const std::wstring& path) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  // Empty means the file could not be opened; an empty file still gives 64 characters.
  if (!file) return {};
  Sha256 sha;
  constexpr size_t kBuffer = 1 << 20;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBuffer]);
  for (;;) {
    const size_t got = std::fread(buffer.get(), 1, kBuffer, file);
    if (got > 0) sha.add(buffer.get(), got);
    if (got < kBuffer) break;  // end of file or a read error
  }
  std::fclose(file);
  return sha.hexDigest();
}
