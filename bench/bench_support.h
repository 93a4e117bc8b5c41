#pragma once
// Timing and reporting shared by the benchmark programs.

#include <functional>
#include <string>

namespace mosaro::bench {

// Seconds per call of body, measured by Google Benchmark (it picks the number
// of iterations; the minimum time can be raised for noisy bodies).
double SecondsPerCall(const std::string& name, const std::function<void()>& body, double min_time = 0.5);

// Prints `name ratio=R ours=S ref=S (yardstick)`.
void ReportRatio(const std::string& name, double ours, double ref, const std::string& yardstick);
// Prints `name MISMATCH` with the reason on the same line.
void ReportMismatch(const std::string& name, const std::string& why);
// Prints `name ratio=R` for ratios that are not times against a yardstick.
void ReportPlainRatio(const std::string& name, double ratio, const std::string& note = {});

}  // namespace mosaro::bench
