// Resolving labels against compiling, on a large labelled source: about
// 200 KB, 2,000 labels and 10,000 references, with no line numbers. Checking
// against compiling, on a program of varied, valid lines that fits on a
// Spectrum (about 60 KB).
#include <benchmark/benchmark.h>

#include <random>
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

// Lines of the kinds programs are made of, numbered 1 to 9999 at most.
const std::string& VariedSource() {
  static const std::string source = [] {
    static const char* const kLines[] = {
        "LET score=score+INT (RND*10)+1: LET a$(i)=b$( TO 3)+\"xyz\"",
        "IF x>10 AND y<=20 OR NOT z THEN PRINT AT 5,10;\"Hit\";TAB 20;x",
        "FOR i=1 TO 20 STEP 2: PLOT INK 2;i*4,SIN (i/PI)*40+80: NEXT i",
        "PRINT PAPER 6; INK 1;\"Score: \";score,\"Lives: \";lives'",
        "DEF FN m(a,b)=a-INT (a/b)*b",
        "LET v=VAL \"12\"+LEN STR$ 3.5+CODE INKEY$+FN m(7,3)",
        "GO SUB 100: BEEP .5,12: BORDER 1: CLS : RETURN",
        "DIM b(10,3): READ n,a$: DATA 1,\"one\",2,\"two\"",
    };
    std::string text;
    for (int line = 1; text.size() < 60000; ++line) {
      text += std::to_string(line) + " " + kLines[line % std::size(kLines)];
      text += "\n";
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

const std::string& ResolvedLabelledSource() {
  static const std::string resolved = SETLABELS(LabelledSource());
  return resolved;
}

// With origins, as a run with the check compiles: noting where each record
// and token came from.
void BM_COMPILE(benchmark::State& state, const std::string& (*text)(),
                bool with_origins) {
  const std::string& source = text();
  for (auto _ : state) {
    RunContext run;
    std::vector<LineOrigin> origins;
    benchmark::DoNotOptimize(
        COMPILE(run, source, false, with_origins ? &origins : nullptr));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}
BENCHMARK_CAPTURE(BM_COMPILE, labelled, ResolvedLabelledSource, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_COMPILE, varied, VariedSource, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_COMPILE, varied_with_origins, VariedSource, true)
    ->Unit(benchmark::kMillisecond);

// Compiling and checking a program that fits, as a run does them.
void BM_CheckProgram(benchmark::State& state) {
  const std::string& source = VariedSource();
  RunContext run;
  std::vector<LineOrigin> origins;
  const std::string program = COMPILE(run, source, false, &origins).value();
  const std::vector<Number> numbers = WrittenNumbers(origins);
  for (auto _ : state) {
    std::vector<Finding> findings = CheckProgram(program, numbers);
    if (!findings.empty()) state.SkipWithError(findings.front().text.c_str());
    benchmark::DoNotOptimize(findings);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
  state.counters["program_bytes"] = static_cast<double>(program.size());
}
BENCHMARK(BM_CheckProgram)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morla
