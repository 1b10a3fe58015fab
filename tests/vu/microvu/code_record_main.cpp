// The identical-code record of this build (see code_record.h), for one
// encoding:
//
//   vu_code_record avx|sse RECORD [--listings] [--programs N]
//
// The programs, always the same ones: the VU1 benchmark's two programs; N
// random programs per unit (default 2000) from each of three fixed seeds,
// one of plain programs and two of campaign cases (options and
// surroundings varied, see random_program_test.cpp); and the programs of the
// branch tests, which run here as the tests they are (their results are
// checked as usual). Every program runs interpreted and recompiled, as its
// test runs it. scripts/check-vu-code-identical.sh records two builds and
// compares them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "benchmarks/vu1_benchmark_programs.h"
#include "tests/vu/microvu/code_record.h"
#include "tests/vu/microvu/random_program.h"

namespace {

using namespace vurandom;

void recordBenchmark() {
  const struct {
    const char* name;
    std::vector<enc::Pair> pairs;
  } programs[] = {{"loop", vu1bench::loopProgram()}, {"unrolled", vu1bench::unrolledProgram()}};
  for (const auto& p : programs) {
    vurecord::setLabel(std::string("benchmark ") + p.name);
    Start s{};
    s.data.assign(0x4000, 0);
    vu1bench::loadData(s.data.data());
    for (bool recompiled : {false, true}) {
      zorb_vu_config config{};
      config.vu1_recompiler = recompiled ? 1 : 0;
      config.vu1_clamp_mode = 1;
      config.gs_packet = captureGs;
      initEngines(config);
      u32 cycles = 0;
      runVu1(s, p.pairs, 0, 0, 0, &cycles);
    }
  }
}

struct Seed {
  u32 seed;
  bool campaign;
};
constexpr Seed kSeeds[] = {{24, false}, {25, true}, {4300, true}};

void recordRandom(u32 programs, bool avx) {
  for (const Seed& s : kSeeds) {
    for (int unit = 0; unit < 2; ++unit) {
      std::mt19937 rng(s.seed + static_cast<u32>(unit));
      Generator gen{[&rng] { return static_cast<u32>(rng()); }, unit == 0};
      for (u32 n = 0; n < programs; ++n) {
        Case c = makeCase(gen, unit, s.campaign);
        c.campaign.legacySse = !avx;
        vurecord::setLabel("random " + std::to_string(s.seed) + " u" + std::to_string(unit) + " #" + std::to_string(n));
        compareCase(c);
      }
      resetEngines();
    }
  }
}

// Names the runs of each branch test after it.
class LabelByTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    vurecord::setLabel(std::string("test ") + info.test_suite_name() + "." + info.name());
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 3 || (std::strcmp(argv[1], "avx") != 0 && std::strcmp(argv[1], "sse") != 0)) {
    std::fprintf(stderr, "usage: %s avx|sse RECORD [--listings] [--programs N]\n", argv[0]);
    return 2;
  }
  const bool avx = std::strcmp(argv[1], "avx") == 0;
  if (avx && !hostHasAvx()) {
    std::fprintf(stderr, "this processor has no AVX: the VEX record cannot be taken here\n");
    return 2;
  }
  bool listings = false;
  u32 programs = 2000;
  for (int k = 3; k < argc; ++k) {
    if (std::strcmp(argv[k], "--listings") == 0) listings = true;
    if (std::strcmp(argv[k], "--programs") == 0 && k + 1 < argc) {
      programs = static_cast<u32>(std::strtoul(argv[++k], nullptr, 0));
    }
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::perror(argv[2]);
    return 2;
  }
  vurecord::start(out, avx, listings);
  recordBenchmark();
  recordRandom(programs, avx);
  ::testing::UnitTest::GetInstance()->listeners().Append(new LabelByTest);
  const int failed = RUN_ALL_TESTS();
  vurecord::finish();
  resetEngines();
  std::fclose(out);
  return failed;
}
