#pragma once
// Timing and reporting shared by the benchmark programs.
//
// A comparison runs our code and the yardstick in one paired loop and prints
//   NAME ratio=R ours=S ref=S threads=ours:N,ref:M (yardstick)
// R being the median time of ours divided by the yardstick's, N and M the
// threads each side was given; or `NAME MISMATCH why` when the results
// differ (checked before any timing).

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mosaro::bench {

// Seconds per call of body, measured by Google Benchmark (it picks the number
// of iterations; the minimum time can be raised for noisy bodies). For
// measurements that are not comparisons against a yardstick.
double SecondsPerCall(const std::string& name, const std::function<void()>& body, double min_time = 0.5);

struct PairedOptions {
  // Each side runs for at least this long in all, and at least min_rounds times.
  double min_time = 0.5;
  int min_rounds = 15;
  // Sleep before every timed call, not timed itself: the call comes cold,
  // as after a pause between a painter's dabs.
  std::chrono::microseconds gap{0};
};
struct PairedSeconds {
  double ours = 0, ref = 0;
  // The median of each round's ours / ref (0 when not timed paired): the two
  // calls of a round are timed one right after the other, so a change of the
  // machine's speed that lasts some rounds falls on both halves of their
  // ratios, where it may move one side's median and not the other's.
  double round_ratio = 0;
};
// Ours and the yardstick alternate in one loop (which of them goes first
// alternates too), after one call each to warm up; each call is timed alone
// and each side's median is returned, so both see the same machine load.
PairedSeconds TimePaired(const std::function<void()>& ours, const std::function<void()>& ref,
                         const PairedOptions& options = {});
// One side of a paired timing whose calls use up their input: prepare, when
// set, runs untimed before every call of run (before the gap's sleep), and
// makes that call's fresh input.
struct PairedSide {
  std::function<void()> run;
  std::function<void()> prepare;
};
PairedSeconds TimePaired(const PairedSide& ours, const PairedSide& ref, const PairedOptions& options = {});

// The middle of values once sorted (of an even count, the upper of the two);
// values must not be empty. For loops that time by hand.
double Median(std::vector<double> values);

// Prints the comparison line (see above); with of_rounds, R is the median of
// the rounds' ratios (seconds.round_ratio) instead of the medians' ratio.
void ReportRatio(const std::string& name, const PairedSeconds& seconds, int ours_threads, int ref_threads,
                 const std::string& yardstick, bool of_rounds = false);
// Prints `name MISMATCH` with the reason on the same line.
void ReportMismatch(const std::string& name, const std::string& why);
// Prints `name ratio=R` for ratios that are not times against a yardstick.
void ReportPlainRatio(const std::string& name, double ratio, const std::string& note = {});
// Prints `# text` (a note that is not a comparison: the folder a benchmark
// writes to, the load of the machine).
void ReportNote(const std::string& text);

// The threads of this process that did work while body was called `calls`
// times: those whose run time (the kernel's count in /proc/self/task) grew
// by at least a tenth of the busiest one's. For lines whose yardstick
// spreads its work over a thread pool of its own, to say what really ran.
int ThreadsThatRan(const std::function<void()>& body, int calls);

// A folder of that name for a benchmark's files, on a disk-backed file
// system: in the temporary folder when it is one, else in the folder the
// benchmark runs in. Says which in a note.
std::filesystem::path DiskFolder(const std::string& name);

}  // namespace mosaro::bench
