#pragma once
// CWispFrame: the window of one movie view in the main window's MDI area.
// It owns the view's scroll controls (a horizontal bar, a vertical bar and
// a size box, CStretchScroll), lays them out around the view, passes their
// notifications to the view, joins the main window's list of movie windows
// while it lives, and keeps its title: the document's title, ":n" for a
// window number above 0, then " - Playing" while the document plays in a
// view, else " - frame f of n" (the view's frame + 1 and the movie's frame
// count). The title is not changed while the main window hides its controls.

#include <QPointer>

#include "platform/ui/frames.h"
#include "views/scroll_view.h"

namespace mosaro::views {

class CStretchScroll;

// What the title needs of the frame's view: its current time and the
// movie's frame arithmetic.
class MovieTitleView {
 public:
  virtual double CurrentTime() const = 0;
  virtual std::int32_t TimeToFrame(double time) const = 0;
  virtual double MovieLength() const = 0;

 protected:
  ~MovieTitleView() = default;
};

// What the title needs of the document: the view it is playing in, if any.
class MoviePlayback {
 public:
  virtual ui::View* GetPlayingView() const = 0;

 protected:
  ~MoviePlayback() = default;
};

class CWispFrame : public ui::MdiChild, public ScrollBarHost {
 public:
  static constexpr int kBarId = 0xE801;
  static constexpr std::uint32_t kHorizontalStyle = 0x48000004;
  static constexpr std::uint32_t kVerticalStyle = 0x48000005;
  static constexpr std::uint32_t kSizeBoxStyle = 0x48000008;

  explicit CWispFrame(ui::Document* document);
  ~CWispFrame() override;

  CStretchScroll* GetScrollBar(int which) override;
  // Shows or hides the three scroll controls.
  void SetDecorations(bool shown);
  bool DecorationsShown() const { return decorations_; }

  void OnUpdateFrameTitle() override;
  // Lays the shown scroll controls and the view out in the frame.
  void RecalcLayout();

 protected:
  // Closing the document's last movie window closes the document (its
  // closing steps, then every window of it), after asking to save it.
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:

  QPointer<CStretchScroll> horizontal_;
  QPointer<CStretchScroll> vertical_;
  QPointer<CStretchScroll> size_box_;
  bool decorations_ = true;
  bool listed_ = false;
};

}  // namespace mosaro::views
