/*
 * Keeps one data offer in memory and lets callers swap in another clipboard service. The clipboard
 * and the data objects it hands out share the stored offer, so an object fetched earlier still
 * answers from its own offer after the clipboard is replaced or emptied.
 */
#include <map>
#include <memory>
#include <utility>

#include "core/interfaces/clipboard.h"

namespace mosaro {
namespace {

// The clipboard of a process without a window tier.
class ProcessClipboard final : public ClipboardService {
 public:
  void SetData(DataOffer offer, std::function<void()> lost) override {
    // The old callback is taken out first and run last, so it sees the new state and may itself
    // call SetData or Empty without being overwritten afterwards.
    auto previous = std::exchange(lost_, std::move(lost));
    contents_ = std::make_shared<Stored>(std::move(offer));
    if (previous) previous();
  }
  void Empty() override {
    auto previous = std::exchange(lost_, nullptr);
    contents_.reset();
    if (previous) previous();
  }
  bool OwnsClipboard() const override { return contents_ != nullptr; }
  std::unique_ptr<DataObject> Contents() const override { return std::make_unique<View>(contents_); }

 private:
  struct Stored {
    explicit Stored(DataOffer o) : offer(std::move(o)) {}
    DataOffer offer;
    std::map<ClipFormat, ClipBytes> rendered;
  };
  class View final : public DataObject {
   public:
    explicit View(std::shared_ptr<Stored> c) : c_(std::move(c)) {}
    bool HasFormat(ClipFormat f) const override { return c_ && c_->offer.Entries().contains(f); }
    std::optional<ClipBytes> GetData(ClipFormat f) const override {
      if (!HasFormat(f)) return std::nullopt;
      auto it = c_->rendered.find(f);
      // The offer's renderer runs on the first request only; later requests through any view of
      // this offer reuse the bytes. If it throws, nothing is cached and the next request tries
      // again.
      if (it == c_->rendered.end()) it = c_->rendered.emplace(f, c_->offer.Entries().at(f)()).first;
      return it->second;
    }
    bool IsFromThisProcess() const override { return c_ != nullptr; }

   private:
    std::shared_ptr<Stored> c_;
  };

  std::shared_ptr<Stored> contents_;
  std::function<void()> lost_;
};

ProcessClipboard g_process_clipboard;
ClipboardService* g_clipboard = &g_process_clipboard;

}  // namespace

ClipboardService& Clipboard() { return *g_clipboard; }

ClipboardService* SetClipboard(ClipboardService* clipboard) {
  // The built-in clipboard is reported as null, so passing the result back to SetClipboard
  // restores it. The pointer is not owned: the service must outlive its use here.
  ClipboardService* previous = g_clipboard == &g_process_clipboard ? nullptr : g_clipboard;
  g_clipboard = clipboard ? clipboard : &g_process_clipboard;
  return previous;
}

}  // namespace mosaro
