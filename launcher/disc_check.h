#pragma once
// The build step "disc": proves that the user's disc image is the supported
// disc and copies its boot program to src\game. The image is mounted
// read-only (one at a time, for the whole process) and indexed whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "iso9660.h"

// The supported disc's boot program; it is written under this name only.
constexpr char kBootProgramName[] = "KRTV_630.58";
// SYSTEM.CNF is a few lines; the boot program has to fit the console's
// memory many times over. Larger entries come from a damaged image.
constexpr std::uint32_t kMaxSystemCnfBytes = 64u << 10;
constexpr std::uint32_t kMaxBootProgramBytes = 64u << 20;

// (Re)opens the image and indexes it; true when at least one entry was found.
bool mountIso(const std::wstring& imagePath);
// False when nothing is mounted or the normalised path is not in the image.
bool findIsoEntry(const std::string& path, IsoEntry& entry);
// The entry's bytes; false when the entry lies outside the image or a read fails.
bool readIsoFile(const IsoEntry& entry, std::string& bytes);
// Exactly `count` bytes at `offset` of the mounted image, under the ISO lock.
bool readIsoBytes(std::uint64_t offset, char* buffer, std::size_t count);
// The boot program's name from the mounted image's SYSTEM.CNF, or empty.
std::string readBootName();

// The whole check of one image against an expected boot program digest;
// `stepDisc` runs it on the chosen disc image with the build's digest.
bool checkDiscImage(const std::wstring& imagePath, const std::string& expectedDigest,
                    std::string& error);
