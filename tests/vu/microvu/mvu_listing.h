// The instructions of an emitted body as Zydis decodes them, one line each:
// "movss xmm0, [VF3+8]". Memory operands that reach a field of the unit's
// records (through RIP, rbx or an absolute address) are named by it: VF0-31,
// ACC, VI0-31 (I for VI21), viBackup, mac0-3, scratch, pq and status; any
// other absolute address is "[mem]". Immediates are hexadecimal.
#pragma once

#include <string>
#include <vector>

#include "tests/vu/microvu/mvu_emit_harness.h"

namespace mvutest {

std::vector<std::string> listing(const Emitted& emitted, const microVU& unit);

}  // namespace mvutest
