/*
 * Mounts a disc image, finds its boot program, compares that program's digest with the expected
 * one and writes it to the game folder for the later steps. mountIso opens the stream and fills
 * the path map; findIsoEntry and readIsoFile then work on that shared image, with the reads going
 * through readIsoBytes and its lock. checkDiscImage drives the whole sequence and turns each
 * failure into a message for the user. Mounting another image replaces the previous one.
 */
#include "disc_check.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "build_settings.h"
#include "build_steps.h"
#include "install_log.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"
#include "sha256.h"
#include "text_utf.h"

namespace {

// The mounted image: one per process, replaced by the next mount.
struct MountedImage {
  std::ifstream stream;
  std::uint64_t length = 0;
  std::mutex lock;  // the ISO lock: every seek and read on the stream
  IsoPathMap paths;
  std::string treeDamage;  // what of the tree could not be read, empty when all could
  bool mounted = false;
  std::wstring path;  // absolute, for the diagnostic only
};

MountedImage& image() {
  static MountedImage state;
  return state;
}

// Diagnostics name paths in the system's ANSI code page.
std::string ansi(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures; the second fills a string of that size. Text that cannot be
  // converted gives an empty string.
  int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

void diagnostic(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

// Seek and read share the one stream position, so both happen under the same lock. A count that
// runs past the end of the image returns false, though part of the buffer may already be filled.
bool readIsoBytes(std::uint64_t offset, char* buffer, std::size_t count) {
  MountedImage& m = image();
  std::lock_guard<std::mutex> guard(m.lock);
  if (!m.stream.is_open()) return false;
  // An earlier short read leaves the stream's fail state set, and the seek would then fail even
  // for a valid offset.
  m.stream.clear();
  m.stream.seekg(static_cast<std::streamoff>(offset));
  if (!m.stream) return false;
  m.stream.read(buffer, static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(m.stream.gcount()) == count;
}

bool mountIso(const std::wstring& imagePath, std::string* damage) {
  MountedImage& m = image();
  // The old mount is dropped before anything can fail, so after an unsuccessful mount findIsoEntry
  // refuses instead of answering from the previous image.
  m.mounted = false;
  m.paths.clear();
  m.treeDamage.clear();
  if (m.stream.is_open()) m.stream.close();
  m.stream.clear();
  m.length = 0;

  // No sharing restriction: the overlay script opens the same image later.
  m.stream.open(std::filesystem::path(imagePath), std::ios::binary);
  if (!m.stream.is_open()) {
    diagnostic(stderr, "[iso] cannot open " + ansi(imagePath));
    return false;
  }
  m.stream.seekg(0, std::ios::end);
  const std::streamoff end = m.stream.tellg();
  // tellg returns -1 on failure; that becomes length 0 rather than a huge unsigned number.
  m.length = end > 0 ? static_cast<std::uint64_t>(end) : 0;

  // A crafted tree is bounded by the reader's caps; the stop flag ends
  // even that early.
  IsoSource source{m.length, readIsoBytes, &progressState().stop};
  std::string error;
  const IsoIndexResult result = indexIsoImage(source, m.paths, &error, &m.treeDamage);
  if (result == IsoIndexResult::NotIso9660) {
    diagnostic(stderr, "[iso] " + ansi(imagePath) + " is not an ISO9660 image");
    return false;
  }
  if (result != IsoIndexResult::Indexed) {
    diagnostic(stderr, "[iso] " + ansi(imagePath) + ": " + error);
    // Only damage is passed back to the caller. For the other failures the text stays empty, and
    // checkDiscImage then reports that the file is not a readable disc image.
    if (result == IsoIndexResult::Damaged && damage) *damage = error;
    return false;
  }
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(imagePath), ec);
  m.path = ec ? imagePath : absolute.wstring();
  // A partly damaged tree still mounts if it gave at least one entry; what could not be read stays
  // in treeDamage for the boot name lookup.
  m.mounted = !m.paths.empty();
  diagnostic(stdout, "[iso] mounted " + ansi(m.path) + " (" + std::to_string(m.paths.size()) + " entries)");
  // An ISO9660 image whose damaged tree gave no entry at all is damaged,
  // not some other kind of file.
  if (!m.mounted && damage) *damage = m.treeDamage;
  return m.mounted;
}

bool findIsoEntry(const std::string& path, IsoEntry& entry) {
  MountedImage& m = image();
  if (!m.mounted) return false;
  // The path is normalised before the lookup, so callers may pass a name as the disc spells it,
  // such as the boot name.
  auto found = m.paths.find(normaliseIsoPath(path));
  if (found == m.paths.end()) return false;
  entry = found->second;
  return true;
}

bool readIsoFile(const IsoEntry& entry, std::string& bytes) {
  bytes.clear();
  // The extent is tested against the image length before the resize, so an entry rejected here
  // allocates nothing.
  if (!isoExtentInside(entry.startSector, entry.size, image().length)) return false;
  bytes.resize(entry.size);
  if (entry.size == 0) return true;
  // The start sector is widened to 64 bits before the multiplication, so the byte offset is
  // computed in 64 bits.
  return readIsoBytes(std::uint64_t(entry.startSector) * kIsoSectorSize, bytes.data(), entry.size);
}

// Without a mounted image the result is a default DiscBootName. The damage text goes along so that
// the lookup can take unreadable parts of the tree into account.
DiscBootName readMountedBootName() {
  MountedImage& m = image();
  if (!m.mounted) return {};
  return readDiscBootName(IsoSource{m.length, readIsoBytes}, m.paths, m.treeDamage);
}

std::string readBootName() { return readMountedBootName().name; }

bool checkDiscImage(const std::wstring& imagePath, const std::string& expectedDigest, std::string& error) {
  const std::string path = toUtf8(imagePath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(imagePath), ec)) {
    error = "The disc image is not there: " + path;
    return false;
  }
  logLine("Disc image: " + path);
  std::string damage;
  if (!mountIso(imagePath, &damage)) {
    error = damage.empty() ? "This file is not a readable disc image (an uncompressed .iso is needed): " + path
                           : damagedDiscMessage(damage, path);
    return false;
  }
  const DiscBootName boot = readMountedBootName();
  // An empty text means that the boot name is acceptable; otherwise the text is already the
  // message for the user.
  error = bootNameProblem(boot, path);
  if (!error.empty()) return false;
  const std::string& name = boot.name;
  IsoEntry entry;
  std::string bytes;
  // The order matters: the entry must be found before its size is known, and the size limit is
  // tested before the program is read into memory.
  if (!findIsoEntry(name, entry) || entry.size > kMaxBootProgramBytes || !readIsoFile(entry, bytes)) {
    error = "Could not read " + name + " from the disc image.";
    return false;
  }
  const std::string digest = sha256OfBytes(bytes);
  logLine(name + ": " + std::to_string(bytes.size()) + " bytes, SHA-256 " + digest);
  // Plain text comparison, so the expected digest must use the same letter case as sha256OfBytes
  // returns.
  if (digest != expectedDigest) {
    error = "The disc's " + name +
            " is not the one the port is made for (SHA-256 differs): a different release, or a "
            "modified or damaged image.";
    return false;
  }
  const std::wstring gameDir = joinPath(srcDir(), L"game");
  // The error code is not looked at here: if the folder is missing, opening the file below fails
  // and is reported there.
  std::filesystem::create_directories(std::filesystem::path(gameDir), ec);
  std::ofstream out(std::filesystem::path(joinPath(gameDir, fromUtf8(kBootProgramName))),
                    std::ios::binary | std::ios::trunc);
  // Writes the very bytes that were hashed instead of reading the disc again, so what is stored is
  // what matched the digest.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test comes after it and also catches a late error such as a
  // full disk. A failed open ends up in the same test.
  out.close();
  if (!out) {
    error = std::string("Could not write src\\game\\") + kBootProgramName + ".";
    return false;
  }
  return true;
}

bool stepDisc(std::string& error) { return checkDiscImage(discImagePath, buildSettings().bootProgramSha256, error); }
