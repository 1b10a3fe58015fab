// The property sequence emitted by this build, against the bytes that Zydis
// checked on the host (property_bytes.inc, generated when the tree builds).
#include <gtest/gtest.h>

#include "tests/common/emitter/emitter_test_support.h"
#include "tests/common/emitter/property_forms.h"

namespace {

using namespace emitter_property;

const char* const kCheckedBytes[] = {
#include "property_bytes.inc"
};

alignas(64) u8 buffer[256];

TEST(EmitterProperty, RandomFormsGiveTheBytesCheckedOnTheHost) {
  const std::vector<Form> forms = MakeForms(kPropertySeed, kPropertyCount);
  ASSERT_EQ(forms.size(), sizeof(kCheckedBytes) / sizeof(kCheckedBytes[0]));
  u32 failures = 0;
  for (size_t i = 0; i < forms.size(); ++i) {
    const size_t length = EmitForm(forms[i], buffer);
    const std::string emitted = emitter_test::Hex(buffer, length);
    if (emitted != kCheckedBytes[i]) {
      ADD_FAILURE() << Describe(forms[i]) << "\n  emitted " << emitted << "\n  checked " << kCheckedBytes[i];
      if (++failures == 20) break;
    }
  }
}

}  // namespace
