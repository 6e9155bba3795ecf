// Resolving labels and checking the lines against compiling, on a large
// labelled source: about 200 KB, 2,000 labels and 10,000 references, with no
// line numbers.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "tokeniser/compile.h"
#include "tokeniser/setlabels.h"

namespace morla {
namespace {

constexpr int kLabels = 2000;
constexpr int kReferencesPerLabel = 5;

const std::string& LabelledSource() {
  static const std::string source = [] {
    std::mt19937 random(1982);
    std::string text;
    for (int label = 0; label < kLabels; ++label) {
      text += "@s" + std::to_string(label) + "\n";
      for (int r = 0; r < kReferencesPerLabel; ++r) {
        int target = static_cast<int>(random() % kLabels);
        text += "GO SUB @s" + std::to_string(target) + "\n";
      }
      text += "PRINT a\nRETURN\n";
    }
    return text;
  }();
  return source;
}

void BM_SETLABELS(benchmark::State& state) {
  const std::string& source = LabelledSource();
  for (auto _ : state) benchmark::DoNotOptimize(SETLABELS(source));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
  state.counters["source_bytes"] = static_cast<double>(source.size());
}
BENCHMARK(BM_SETLABELS)->Unit(benchmark::kMillisecond);

// With argument 1, as a run with the check compiles: noting where each
// record and token came from.
void BM_COMPILE(benchmark::State& state) {
  const std::string resolved = SETLABELS(LabelledSource());
  const bool with_origins = state.range(0) != 0;
  std::ostringstream out;
  Console console(out);
  for (auto _ : state) {
    RunContext run{console};
    std::vector<LineOrigin> origins;
    benchmark::DoNotOptimize(COMPILE(run, "bench.bas", resolved, false,
                                     with_origins ? &origins : nullptr));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(resolved.size()));
}
BENCHMARK(BM_COMPILE)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CheckProgram(benchmark::State& state) {
  const std::string resolved = SETLABELS(LabelledSource());
  std::ostringstream out;
  Console console(out);
  RunContext run{console};
  std::vector<LineOrigin> origins;
  const std::string program =
      COMPILE(run, "bench.bas", resolved, false, &origins).value();
  for (auto _ : state) benchmark::DoNotOptimize(CheckProgram(program, origins));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(resolved.size()));
  state.counters["program_bytes"] = static_cast<double>(program.size());
}
BENCHMARK(BM_CheckProgram)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morla
