/*
 * Times pieces of code and prints the results as single lines on standard output. Single
 * measurements go through Google Benchmark with a reporter that keeps the time instead of printing
 * it, while comparisons use a hand-written loop that alternates the two sides and reduces their
 * times to medians. The remaining helpers read the kernel's per-thread run times to count busy
 * threads, and pick a folder for files by the type of its file system.
 */
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

namespace mosaro::bench {
namespace {

// Keeps the time of the last run that had iterations; seconds stays 0 when there was none. The
// division by 1e9 relies on SecondsPerCall registering its benchmark in nanoseconds.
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

// Sorts the caller's vector in place. An even count gives the mean of the middle two, so 1, 2, 4,
// 10 gives 3, where Median gives 4; an empty vector gives 0.
double MiddleOfTimes(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nanoseconds each thread of this process has run, by thread id.
std::map<std::string, std::uint64_t> ThreadRunTimes() {
  std::map<std::string, std::uint64_t> out;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t ns = 0;
    // A thread that ended after the folder was listed has nothing to read and is left out.
    if (in >> ns) out[task.path().filename().string()] = ns;
  }
  return out;
}

}  // namespace

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double SecondsPerCall(const std::string& name, const std::function<void()>& body, double min_time) {
  benchmark::ClearRegisteredBenchmarks();
  benchmark::RegisterBenchmark(name.c_str(), [&body](benchmark::State& state) {
    for (auto _ : state) body();
  })->Unit(benchmark::kNanosecond)->MinTime(min_time)->UseRealTime();
  CaptureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The registered lambda holds body by reference, so it must not stay registered after this call
  // returns.
  benchmark::ClearRegisteredBenchmarks();
  return reporter.seconds;
}

PairedSeconds TimePaired(const std::function<void()>& ours, const std::function<void()>& ref,
                         const PairedOptions& options) {
  return TimePaired(PairedSide{ours, {}}, PairedSide{ref, {}}, options);
}

PairedSeconds TimePaired(const PairedSide& ours, const PairedSide& ref, const PairedOptions& options) {
  using Clock = std::chrono::steady_clock;
  auto timed = [&](const PairedSide& side) {
    // Preparation and sleep come before the clock starts, so they count neither in the times nor
    // towards min_time.
    if (side.prepare) side.prepare();
    if (options.gap.count() > 0) std::this_thread::sleep_for(options.gap);
    const auto start = Clock::now();
    side.run();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  timed(ours);
  timed(ref);
  std::vector<double> t_ours, t_ref, ratios;
  double total_ours = 0, total_ref = 0;
  // A bound on the rounds for bodies of a few microseconds.
  constexpr int kMostRounds = 200000;
  for (int round = 0; round < kMostRounds; ++round) {
    // Both sides must reach min_time, so the faster one sets the length: at 1 ms against 10 ms and
    // a minimum of 0.5 s, the loop takes about 500 rounds, and the slower side runs for about 5 s.
    if (round >= options.min_rounds && total_ours >= options.min_time && total_ref >= options.min_time) break;
    double a, b;
    if (round % 2 == 0) {
      a = timed(ours);
      b = timed(ref);
    } else {
      b = timed(ref);
      a = timed(ours);
    }
    t_ours.push_back(a);
    t_ref.push_back(b);
    // Taken while a and b still belong to one round; the time vectors are later sorted separately.
    // A zero reference time adds no ratio.
    if (b > 0) ratios.push_back(a / b);
    total_ours += a;
    total_ref += b;
  }
  return {MiddleOfTimes(t_ours), MiddleOfTimes(t_ref), MiddleOfTimes(ratios)};
}

void ReportRatio(const std::string& name, const PairedSeconds& s, int ours_threads, int ref_threads,
                 const std::string& yardstick, bool of_rounds) {
  const double ratio = of_rounds ? s.round_ratio : s.ref > 0 ? s.ours / s.ref : 0.0;
  std::printf("%s ratio=%.3f ours=%.6f ref=%.6f threads=ours:%d,ref:%d (%s)\n", name.c_str(), ratio, s.ours, s.ref,
              ours_threads, ref_threads, yardstick.c_str());
  // Flushed at once, so the line is out even if the program later ends abnormally.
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

void ReportNote(const std::string& text) {
  std::printf("# %s\n", text.c_str());
  std::fflush(stdout);
}

int ThreadsThatRan(const std::function<void()>& body, int calls) {
  const std::map<std::string, std::uint64_t> before = ThreadRunTimes();
  for (int i = 0; i < calls; ++i) body();
  std::vector<std::uint64_t> grown;
  for (const auto& [id, ns] : ThreadRunTimes()) {
    const auto was = before.find(id);
    // A thread that is new since the first reading counts from zero. The min keeps the unsigned
    // subtraction from wrapping when an id now shows a smaller time than before.
    grown.push_back(ns - (was == before.end() ? 0 : std::min(ns, was->second)));
  }
  const std::uint64_t most = grown.empty() ? 0 : *std::max_element(grown.begin(), grown.end());
  // Growths of 900, 100 and 50 give 2, since 100 * 10 reaches 900 and 50 * 10 does not. The test
  // for g > 0 matters when nothing grew, as 0 >= 0 would count idle threads.
  return static_cast<int>(
      std::count_if(grown.begin(), grown.end(), [&](std::uint64_t g) { return g > 0 && g * 10 >= most; }));
}

std::filesystem::path DiskFolder(const std::string& name) {
  auto on_tmpfs = [](const std::filesystem::path& p) {
    struct statfs fs {};
    return ::statfs(p.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
  };
  std::filesystem::path base = std::filesystem::temp_directory_path();
  // The current folder is taken without a further test; the note below checks the final folder and
  // says what it is on. A failed statfs counts as not tmpfs.
  if (on_tmpfs(base)) base = std::filesystem::current_path();
  const std::filesystem::path dir = base / name;
  std::filesystem::create_directories(dir);
  ReportNote("movie files in " + dir.string() + (on_tmpfs(dir) ? " (tmpfs)" : " (disk-backed)"));
  return dir;
}

}  // namespace mosaro::bench
