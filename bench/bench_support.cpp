#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace mosaro::bench {
namespace {

class CaptureReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations > 0) seconds = r.GetAdjustedRealTime() / 1e9;
    }
  }
  double seconds = 0;
};

}  // namespace

double SecondsPerCall(const std::string& name, const std::function<void()>& body, double min_time) {
  benchmark::ClearRegisteredBenchmarks();
  benchmark::RegisterBenchmark(name.c_str(), [&body](benchmark::State& state) {
    for (auto _ : state) body();
  })->Unit(benchmark::kNanosecond)->MinTime(min_time)->UseRealTime();
  CaptureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::ClearRegisteredBenchmarks();
  return reporter.seconds;
}

void ReportRatio(const std::string& name, double ours, double ref, const std::string& yardstick) {
  std::printf("%s ratio=%.3f ours=%.6f ref=%.6f (%s)\n", name.c_str(), ref > 0 ? ours / ref : 0.0, ours, ref,
              yardstick.c_str());
  std::fflush(stdout);
}

void ReportMismatch(const std::string& name, const std::string& why) {
  std::printf("%s MISMATCH %s\n", name.c_str(), why.c_str());
  std::fflush(stdout);
}

void ReportPlainRatio(const std::string& name, double ratio, const std::string& note) {
  std::printf("%s ratio=%.3f%s%s\n", name.c_str(), ratio, note.empty() ? "" : " ", note.c_str());
  std::fflush(stdout);
}

}  // namespace mosaro::bench
