#pragma once
// A movie view's application and document for drawing frames only: no
// active view, editor or tablet, and a recording movie of a fixed size. The
// layered display's tests and the frame display benchmark use them.

#include <cstdint>
#include <string_view>

#include "platform/ui/document.h"
#include "tests/support/recording_document.h"
#include "views/frame_view.h"

namespace mosaro::test {

class StillViewApp final : public views::FrameViewApp {
 public:
  IMovieViewSite* GetActiveMovieView() const override { return nullptr; }
  void SetActiveMovieView(IMovieViewSite*) override {}
  IEditor* GetCurrentEditor() override { return nullptr; }
  tablet::TabletContext* GetTablet() override { return nullptr; }
  std::int32_t GetDialogVariable(std::string_view, std::int32_t fallback) override { return fallback; }
};

class StillViewDocument final : public ui::Document, public views::FrameViewDocument {
 public:
  StillViewDocument(StillViewApp& app, FrameSize size, const char* name)
      : movie(NewComObject<RecordingMovieDocument>(name)), app_(app), size_(size) {
    movie->engine->image_layer->width = size.width;
    movie->engine->image_layer->height = size.height;
  }
  IMovieDocument* GetMovieInterface() override { return movie.get(); }
  FrameSize GetFrameSize() const override { return size_; }
  void SetViewedTimes() override {}
  views::FrameViewApp& GetViewApp() override { return app_; }
  void StopPlayback() override {}

  ComPtr<RecordingMovieDocument> movie;

 private:
  StillViewApp& app_;
  FrameSize size_;
};

}  // namespace mosaro::test
