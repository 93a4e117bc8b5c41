// The program's pictures as a new user meets them: every tool-bar button
// shows its picture, the paint control panel's tool indicator shows the
// quick option's picture, and the time bar and the movie view show the
// cursors of the picture table (the paintbrush's, the marquee's).

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QTest>

#include "palettes/environment_controls.h"
#include "palettes/environment_palette.h"
#include <filesystem>

#include "platform/thumbs/thumbnail_cache.h"
#include "resources/pictures.h"
#include "resources/theme_pictures.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/time_bar.h"
#include "views/tool_bars.h"

#include "platform/ui/command_items.h"

namespace mosaro::test {
namespace {

QImage Argb(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

class PicturesJourney : public Journey {
 protected:
  void OpenClip() {
    const std::string path = MakeFile(
        "clip.avi", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 5 -c:v rawvideo -pix_fmt bgr24 {}");
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    ASSERT_NE(OpenThroughFileMenu(path), nullptr);
    Settle();
  }
  void Hover(QWidget* window, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), window->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     modifiers);
    QApplication::sendEvent(window, &move);
    Settle();
  }
  // The window's cursor is the table's picture of the cursor id.
  void ExpectTableCursor(QWidget* window, const char* id) {
    const QCursor shown = window->cursor();
    const QCursor expected = ProgramCursor(id, window->devicePixelRatioF());
    EXPECT_EQ(shown.shape(), Qt::BitmapCursor) << id;
    EXPECT_EQ(shown.hotSpot(), expected.hotSpot()) << id;
    EXPECT_EQ(Argb(shown.pixmap()), Argb(expected.pixmap())) << id;
  }
};

TEST_F(PicturesJourney, ButtonsIndicatorAndCursorsShowTheTablesPictures) {
  // Both tool bars: each button carries its row's picture, from the theme.
  for (views::WispToolBar* bar : {MainFrame().MovieToolBar(), MainFrame().BrowserToolBar()}) {
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* action : bar->actions()) {
      const std::optional<CommandId> id = ui::CommandIdOf(action);
      if (action->isSeparator() || !id) continue;
      ++buttons;
      const PictureRow* row = FindPictureRow(PictureKind::kButton, static_cast<int>(*id));
      ASSERT_NE(row, nullptr) << *id;
      EXPECT_EQ(action->icon().name().toStdString(), row->theme) << *id;
      EXPECT_FALSE(action->icon().pixmap(24, 18).isNull()) << *id;
    }
    EXPECT_GE(buttons, 4);
  }

  OpenClip();
  // The paintbrush: the tool indicator shows the stroke picture in its
  // middle, and the view shows the painting cross.
  PressKey(Qt::Key_P);
  Settle();
  auto* environment = dynamic_cast<palettes::CWispEnvironmentPalette*>(MainFrame().GetPaintControlPanel());
  ASSERT_NE(environment, nullptr);
  palettes::CToolIndicator* indicator = environment->ToolIndicatorWindow();
  ASSERT_NE(indicator, nullptr);
  indicator->UpdateFromSettings();
  const int state = indicator->GetState();
  ASSERT_TRUE(state == 268 || state == 269) << state;
  const QImage picture = ProgramBitmap(std::to_string(state)).convertToFormat(QImage::Format_RGB32);
  const QRect inner = indicator->rect().adjusted(3, 2, -3, -2);
  ASSERT_TRUE(inner.width() >= picture.width() && inner.height() >= picture.height()) << inner.width();
  const QPoint at(inner.left() + (inner.width() - picture.width()) / 2,
                  inner.top() + (inner.height() - picture.height()) / 2);
  EXPECT_EQ(indicator->Backing().copy(QRect(at, picture.size())).convertToFormat(QImage::Format_RGB32), picture);

  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  Hover(view, view->ImageToClient(QPoint(32, 24)));
  ExpectTableCursor(view, "301");

  // The time bar: over the film strip the strip cursor, with Ctrl the
  // segment start's.
  auto* bar = dynamic_cast<views::CTimeBar*>(MainFrame().GetTimeBar());
  ASSERT_NE(bar, nullptr);
  const QRect film = bar->Layout().film;
  const QPoint middle(film.left() + film.width() / 2, film.center().y());
  Hover(bar, middle);
  ASSERT_EQ(bar->HitCode(), 112);
  ExpectTableCursor(bar, "112");
  Hover(bar, middle, Qt::ControlModifier);
  ASSERT_EQ(bar->HitCode(), 105);
  ExpectTableCursor(bar, "105");

  // The marquee: its cross, and with Shift its cross with the plus.
  PressKey(Qt::Key_M);
  Settle();
  Hover(view, view->ImageToClient(QPoint(30, 20)));
  ExpectTableCursor(view, "1046");
  Hover(view, view->ImageToClient(QPoint(31, 20)), Qt::ShiftModifier);
  ExpectTableCursor(view, "1044");
}

// The pictures a start draws from the theme are kept in the user's cache
// folder when the program ends; the next start shows them from there,
// drawing none of them again, and they look the same.
TEST_F(PicturesJourney, TheDrawnPicturesAreKeptForTheNextStart) {
  const std::filesystem::path cache = DefaultThumbnailDirectory() / "pictures.cache";
  // A start that finds no cache and nothing made yet in this process.
  Restart([&cache] {
    std::filesystem::remove(cache);
    SetPictureThemeFolder("/usr/share/icons");
  });
  const QImage first = Argb(MainFrame().MovieToolBar()->grab());
  EXPECT_TRUE(ThemePictureCacheChanged());
  Restart([&cache] {
    ASSERT_TRUE(std::filesystem::exists(cache));
    EXPECT_GT(std::filesystem::file_size(cache), 22u * 18 * 18 * 4);
    SetPictureThemeFolder("/usr/share/icons");
  });
  EXPECT_EQ(Argb(MainFrame().MovieToolBar()->grab()), first);
  EXPECT_FALSE(ThemePictureCacheChanged());
}

}  // namespace
}  // namespace mosaro::test
