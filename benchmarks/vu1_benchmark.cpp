// VU1 benchmark: micro programs of the kind games run, on the interpreter
// and on the recompiler, in one run through the library's exports.
//
// Each program transforms a batch of vertices (a 4x4 matrix times the
// position, by MULA/MADDA/MADD, then the perspective divide by DIV and
// MULq), lights it (the normal's dot product with a light direction summed
// by ESUM, its length by ELENG, ERCPR for the reciprocal, clamped at zero
// and scaled into a colour), stores position and colour behind a GIF tag and
// sends the batch with XGKICK. The matrix and light are loaded once before
// the vertices.
//
// Two forms of the same work: the loop that games run (a counter and IBNE
// back to the top, a few vertices per iteration, LQI/SQI walking pointers in
// VI registers), and the loop fully unrolled into straight-line code. The
// loop is the headline figure.
//
//   build/linux/tests/vu/microvu/vu1_benchmark [seconds per engine and form]
//
// Prints VU cycles per second of each engine, vertices per second and the
// ratio, and checks that every engine and form sent the same GS bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchmarks/vu1_benchmark_programs.h"
#include "external/zorvu/shim/zorbridge.h"
#include "tests/vu/vu_test_encoder.h"

namespace {

using namespace vu1bench;

// The first batch's GS bytes are kept for the comparison between engines
// and forms; the timed batches are only counted.
uint64_t gsBytes = 0;
std::vector<uint8_t>* gsCapture = nullptr;
void takeGs(void*, const uint8_t* data, uint32_t size, uint32_t) {
  gsBytes += size;
  if (gsCapture) gsCapture->insert(gsCapture->end(), data, data + size);
}

struct Figures {
  double cyclesPerSecond;
  double verticesPerSecond;
  uint64_t cyclesPerBatch;
  std::vector<uint8_t> firstBatch;  // GS bytes
};

Figures run(const std::vector<enc::Pair>& program, bool recompiled, double seconds) {
  zorb_vu_config config{};
  config.vu1_recompiler = recompiled ? 1 : 0;
  config.vu1_clamp_mode = 1;
  config.gs_packet = takeGs;
  char text[160];
  if (zorb_vu_init(&config, text, sizeof text) != 1) {
    std::fprintf(stderr, "zorb_vu_init: %s\n", text);
    std::exit(1);
  }
  uint8_t* micro = zorb_vu_code_mem();
  std::memset(micro, 0, 0x4000);
  for (size_t k = 0; k < program.size(); ++k) {
    std::memcpy(micro + 8 * k, &program[k].lower, 4);
    std::memcpy(micro + 8 * k + 4, &program[k].upper, 4);
  }
  zorb_vu_micro_written(0, 0x4000);
  loadData(zorb_vu_data_mem());
  zorb_vu_set_fbrst(0);

  const auto runBatch = [] {
    uint64_t cycles = zorb_vu_execute(0, 1u << 20);
    while (zorb_vu_running()) cycles += zorb_vu_continue(1u << 20);
    return cycles;
  };
  Figures f{};
  gsCapture = &f.firstBatch;
  f.cyclesPerBatch = runBatch();  // compiles on the recompiler
  gsCapture = nullptr;
  uint64_t cycles = 0, batches = 0;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  while (elapsed < seconds) {
    for (int k = 0; k < 64; ++k) cycles += runBatch();
    batches += 64;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  f.cyclesPerSecond = static_cast<double>(cycles) / elapsed;
  f.verticesPerSecond = static_cast<double>(batches * kVertices) / elapsed;
  return f;
}

void print(const char* engine, const Figures& f) {
  std::printf("  %-12s %.3g VU cycles/s, %.3g vertices/s (%llu cycles, %zu GS bytes per batch)\n", engine,
              f.cyclesPerSecond, f.verticesPerSecond, static_cast<unsigned long long>(f.cyclesPerBatch),
              f.firstBatch.size());
}

struct Form {
  std::string title;
  Figures interp, rec;
};

Form measure(const char* name, const std::vector<enc::Pair>& program, double seconds) {
  Form form{std::string(name) + ": " + std::to_string(program.size()) + " pairs", run(program, false, seconds),
            run(program, true, seconds)};
  std::printf("%s\n", form.title.c_str());
  print("interpreter:", form.interp);
  print("recompiler:", form.rec);
  std::printf("  ratio (recompiler / interpreter, cycles per second): %.1f\n",
              form.rec.cyclesPerSecond / form.interp.cyclesPerSecond);
  return form;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  std::printf(
      "VU1 batch of %u vertices (transform, divide, lighting with ESUM/ELENG/ERCPR, "
      "XGKICK), clamp mode 1\n",
      kVertices);
  const std::string loopName = "loop (IBNE, " + std::to_string(kPerIteration) + " vertices per iteration, LQI/SQI)";
  const Form loop = measure(loopName.c_str(), loopProgram(), seconds);
  const Form unrolled = measure("unrolled (straight-line)", unrolledProgram(), seconds);
  zorb_vu_config back{};
  char text[160];
  zorb_vu_init(&back, text, sizeof text);
  const std::vector<uint8_t>& reference = loop.interp.firstBatch;
  if (reference.empty() || loop.rec.firstBatch != reference || unrolled.interp.firstBatch != reference ||
      unrolled.rec.firstBatch != reference) {
    std::fprintf(stderr, "the engines or forms sent different GS bytes\n");
    return 1;
  }
  std::printf("all four runs sent the same %zu GS bytes per batch\n", reference.size());
  return 0;
}
