#pragma once
// The build step "disc": proves that the user's disc image is the supported
// disc and copies its boot program to src\game. The image is mounted
// read-only (one at a time, for the whole process) and indexed whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "disc_identity.h"
#include "iso9660.h"

// (Re)opens the image and indexes it; true when at least one entry was
// found. Indexing ends early when the user stops the run. When the image is
// an ISO9660 image whose tree is too damaged to mount, `damage` (if given)
// says how.
bool mountIso(const std::wstring& imagePath, std::string* damage = nullptr);
// False when nothing is mounted or the normalised path is not in the image.
bool findIsoEntry(const std::string& path, IsoEntry& entry);
// The entry's bytes; false when the entry lies outside the image or a read fails.
bool readIsoFile(const IsoEntry& entry, std::string& bytes);
// Exactly `count` bytes at `offset` of the mounted image, under the ISO lock.
bool readIsoBytes(std::uint64_t offset, char* buffer, std::size_t count);
// The boot program's name from the mounted image's SYSTEM.CNF, or empty.
std::string readBootName();
// The same with the reason when SYSTEM.CNF is there but cannot be read.
DiscBootName readMountedBootName();

// The whole check of one image against an expected boot program digest;
// `stepDisc` runs it on the chosen disc image with the build's digest.
bool checkDiscImage(const std::wstring& imagePath, const std::string& expectedDigest, std::string& error);
