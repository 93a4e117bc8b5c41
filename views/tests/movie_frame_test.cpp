/*
 * Checks the title a movie frame composes and the three scroll bars it owns. The title comes from
 * the document's title, the window number and the view's time, unless the document names that view
 * as the playing one. The bars start hidden and disabled.
 */
#include <gtest/gtest.h>

#include "views/movie_frame.h"
#include "views/stretch_scroll.h"

namespace mosaro::views {
namespace {

class PlayingDoc : public ui::Document, public MoviePlayback {
 public:
  ui::View* GetPlayingView() const override { return playing; }
  ui::View* playing = nullptr;
};

// A view at a time in a movie of ten frames of a tenth of a second.
class TimedView : public CWispScrollView, public MovieTitleView {
 public:
  using CWispScrollView::CWispScrollView;
  double CurrentTime() const override { return time; }
  // Adding a half rounds to the nearest frame; without it 0.3 / 0.1, slightly below 3 in floating
  // point, would be cut to 2. Time 0.9 gives index 9, shown as frame 10.
  std::int32_t TimeToFrame(double t) const override { return static_cast<std::int32_t>(t / 0.1 + 0.5); }
  double MovieLength() const override { return 1.0; }
  double time = 0.0;
};

TEST(MovieFrameTest, TitleNamesTheWindowNumberAndTheFrame) {
  PlayingDoc doc;
  doc.SetTitle("doc");
  CWispFrame frame(&doc);
  auto* view = new TimedView(&doc, &frame);
  frame.SetView(view);
  frame.OnUpdateFrameTitle();
  EXPECT_EQ(frame.windowTitle().toStdString(), "doc - frame 1 of 10");
  frame.SetWindowNumber(2);
  view->time = 0.9;
  frame.OnUpdateFrameTitle();
  EXPECT_EQ(frame.windowTitle().toStdString(), "doc:2 - frame 10 of 10");
  // Once the document reports this view as playing, the frame count gives way to "Playing" while
  // the window number stays.
  doc.playing = view;
  frame.OnUpdateFrameTitle();
  EXPECT_EQ(frame.windowTitle().toStdString(), "doc:2 - Playing");
}

TEST(MovieFrameTest, OwnsThreeHiddenDisabledBarsOfTheirKinds) {
  ui::Document doc;
  CWispFrame frame(&doc);
  const CStretchScroll::BarKind kinds[] = {CStretchScroll::kHorizontal, CStretchScroll::kVertical,
                                           CStretchScroll::kSizeBox};
  for (int i = 0; i < 3; ++i) {
    CStretchScroll* bar = frame.GetScrollBar(i);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetBarKind(), kinds[i]);
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(bar->isVisibleTo(&frame));
    EXPECT_EQ(bar->Id(), CWispFrame::kBarId);
  }
  frame.SetDecorations(false);
  EXPECT_FALSE(frame.DecorationsShown());
}

}  // namespace
}  // namespace mosaro::views
