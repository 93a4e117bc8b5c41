/*
 * Keeps the services in force behind one global pointer, which starts at a silent set. Ui reads
 * the pointer and SetUi swaps it without taking ownership, so an installed set must outlive its
 * use.
 */
#include "core/ui_services.h"

namespace mosaro {
namespace {

// Answers every box with its first button and shows nothing.
class SilentUi final : public UiServices {
 public:
  int MessageBox(const std::string&, const std::string&, std::uint32_t style) override {
    return FirstButtonAnswer(style);
  }
  void ReleaseCapture() override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

class SilentProgress final : public ProgressReporter {
 public:
  bool Update(int, int, const std::string*, const std::string*) override { return true; }
  void Show() override {}
};

SilentUi g_silent;
UiServices* g_current = &g_silent;

}  // namespace

int FirstButtonAnswer(std::uint32_t style) {
  // The low four bits choose the buttons; icon and default-button bits are dropped, so 0x0034
  // (yes/no with an exclamation icon) gives kIdYes.
  switch (style & 0x0F) {
    case kMbAbortRetryIgnore:
      return kIdAbort;
    case kMbYesNoCancel:
    case kMbYesNo:
      return kIdYes;
    case kMbRetryCancel:
      return kIdRetry;
    default:
      return kIdOk;
  }
}

std::unique_ptr<ProgressReporter> UiServices::CreateProgress() { return std::make_unique<SilentProgress>(); }

UiServices& Ui() { return *g_current; }

UiServices* SetUi(UiServices* services) {
  // The silent set is reported as null, which restores it when passed back in.
  UiServices* previous = g_current == &g_silent ? nullptr : g_current;
  g_current = services ? services : &g_silent;
  return previous;
}

}  // namespace mosaro
