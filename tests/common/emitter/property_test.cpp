// Random emitter calls within the operand limits, decoded by Zydis and
// compared with what each call means.
#include <gtest/gtest.h>

#include "tests/common/emitter/emitter_test_support.h"
#include "tests/common/emitter/property_forms.h"
#include "tests/common/emitter/property_zydis.h"

namespace {

using namespace emitter_property;

alignas(64) u8 buffer[256];

TEST(EmitterProperty, RandomFormsDecodeToTheirMeaning) {
  const std::vector<Form> forms = MakeForms(kPropertySeed, kPropertyCount);
  u32 failures = 0;
  for (const Form& form : forms) {
    const size_t length = EmitForm(form, buffer);
    const std::string diff = CheckWithDisassembler(form, buffer, length);
    if (!diff.empty()) {
      ADD_FAILURE() << Describe(form) << "\n  " << diff << "\n  bytes " << emitter_test::Hex(buffer, length);
      if (++failures == 20) break;
    }
  }
}

}  // namespace
