#pragma once
// What an indexed disc image says about itself: the boot program that its
// SYSTEM.CNF names, and the sentences of the disc check that depend only on
// the image's contents. Free of the platform, so it is tested and fuzzed
// natively too.
#include <cstdint>
#include <string>
#include <string_view>

#include "iso9660.h"

// The supported disc's boot program; it is written under this name only.
constexpr char kBootProgramName[] = "KRTV_630.58";
// SYSTEM.CNF is a few lines; the boot program has to fit the console's
// memory many times over. Larger entries come from a damaged image.
constexpr std::uint32_t kMaxSystemCnfBytes = 64u << 10;
constexpr std::uint32_t kMaxBootProgramBytes = 64u << 20;
// A boot name read from the disc is shown in at most this many bytes.
constexpr std::size_t kMaxBootNameInMessage = 64;

struct DiscBootName {
  std::string name;    // from the BOOT2 line; empty when there is none
  std::string damage;  // why SYSTEM.CNF could not be read; empty when it could or is absent
};

// Looks up SYSTEM.CNF in the image's index, reads it and takes the boot
// name from it. A SYSTEM.CNF that lies beyond the end of the image, claims
// more than kMaxSystemCnfBytes, cannot be read, is empty or holds only zero
// bytes is damage, not a missing name: the image is cut short or broken,
// not another disc. So is a SYSTEM.CNF missing from an index whose walk
// noted `treeDamage`: the damage may have hidden it.
DiscBootName readDiscBootName(const IsoSource& source, const IsoPathMap& map, const std::string& treeDamage);

// "This is not the US disc ..." with the name, or "missing" when it is
// empty. Bytes of the name that are no UTF-8, and control characters, are
// shown as \xNN; what is shown is cut after kMaxBootNameInMessage bytes
// (never inside a character or an escape) and marked with "...".
std::string wrongDiscMessage(std::string_view name);

// "This disc image is damaged or incomplete: " + what + ": " + path.
std::string damagedDiscMessage(const std::string& what, const std::string& path);

// The disc check's sentence for what SYSTEM.CNF gave: the damage, else the
// wrong-disc sentence for any name but kBootProgramName; empty for it.
std::string bootNameProblem(const DiscBootName& boot, const std::string& path);
