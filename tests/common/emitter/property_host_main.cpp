// Built with the host's compiler inside the Windows tree: decodes the
// property sequence with Zydis, as the Linux build's test does, and writes
// the bytes of every form for the Windows build to compare with what it
// emits under Wine. Fails (and so fails the build) on any mismatch.
#include <cstdio>
#include <fstream>

#include "tests/common/emitter/emitter_test_support.h"
#include "tests/common/emitter/property_forms.h"
#include "tests/common/emitter/property_zydis.h"

using namespace emitter_property;

alignas(64) u8 buffer[256];

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "// Bytes of the property forms, decoded and checked by Zydis; generated.\n";
  int failures = 0;
  for (const Form& form : MakeForms(kPropertySeed, kPropertyCount)) {
    const size_t length = EmitForm(form, buffer);
    const std::string diff = CheckWithDisassembler(form, buffer, length);
    if (!diff.empty()) {
      std::fprintf(stderr, "%s\n  %s\n", Describe(form).c_str(), diff.c_str());
      ++failures;
    }
    out << '"' << emitter_test::Hex(buffer, length) << "\",\n";
  }
  return failures == 0 ? 0 : 1;
}
