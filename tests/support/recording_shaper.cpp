#include "tests/support/recording_shaper.h"

namespace mosaro::test {

RecordingShaper::RecordingShaper(std::string kind, int* live) : kind_(std::move(kind)), live_(live) {
  if (live_) ++*live_;
}

RecordingShaper::~RecordingShaper() {
  if (live_) --*live_;
}

IUnknown* RecordingShaper::CreateInstance() { return NewComObject<RecordingShaper>(kind_, live_); }

}  // namespace mosaro::test
