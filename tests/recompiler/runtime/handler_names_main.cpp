// Writes the handler lists of the test runtime from the recompiler's own
// name tables, so the runtime always declares exactly the names that the
// generated code may call.
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "records/runtime_names.h"

namespace {

template <typename Table>
bool writeList(const char* path, const Table& table) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) {
    std::fprintf(stderr, "cannot open %s for writing\n", path);
    return false;
  }
  std::set<std::string> seen;
  for (const auto& entry : table) {
    std::string name{std::string_view(entry)};
    if (seen.insert(name).second) std::fprintf(out, "PS2_HANDLER(%s)\n", name.c_str());
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <syscall list> <stub list>\n", argv[0]);
    return 2;
  }
  return writeList(argv[1], kSyscallNames) && writeList(argv[2], kStubNames) ? 0 : 1;
}
