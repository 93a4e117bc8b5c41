/*
 * Runs the crop and resize commands with their real modal dialogs. OnDialogs queues steps on
 * timers, the command then blocks in the dialog's event loop, and the steps fill in fields and
 * press buttons from inside that loop, so OnDialogs has to be called before the command. The
 * finished movie comes back through Opener into the fixture's titles, opened and results lists,
 * where the checks read it. ScriptedUi supplies the progress display and can cancel it.
 */
#include "app/crop_resize_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/tests/movie_helpers.h"
#include "model/edit_engine.h"
#include "model/key_track.h"
#include "platform/ui/dialog_builder.h"
#include "tests/support/recording_document.h"
#include "tests/support/scripted_ui.h"

namespace mosaro::test {
namespace {

constexpr double kD = 0.1;

// A document whose engine's image layer shows a real movie.
struct MovieDocument {
  // With no frames the layers only report a size and no movie is built, which is enough for the
  // documents that receive a result.
  MovieDocument(std::int32_t w, std::int32_t h, std::int32_t frames)
      : document(NewComObject<EngineMovieDocument>("movie", "", false)), engine(CreateEditEngine()) {
    for (auto& layer : layers) layer.Reset(NewComObject<RecordingAviLayer>(w, h, frames, kD));
    if (frames > 0) {
      movie = MakeMovie(w, h, kD, frames);
      layers[0]->movie_layer = movie;
    }
    engine->Attach(document, layers[0], layers[1], layers[2]);
    document->real_engine = engine;
  }
  ComPtr<EngineMovieDocument> document;
  ComPtr<RecordingAviLayer> layers[3];
  ComPtr<IMovieLayer> movie;
  ComPtr<CEditEngine> engine;
};

// Runs `steps` on the modal dialogs as they come up, one step per dialog.
void OnDialogs(std::vector<std::function<void(QWidget*)>> steps) {
  // The steps and the poll function are shared because OnDialogs returns before the first timer
  // runs.
  auto remaining = std::make_shared<std::vector<std::function<void(QWidget*)>>>(std::move(steps));
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [remaining, poll] {
    QWidget* dialog = QApplication::activeModalWidget();
    // A dialog that has had its step may still be closing, so it is passed over and looked for
    // again 5 ms later. The mark sits on the widget, so a second showing gets the next step only
    // if it is a new widget.
    if (!dialog || dialog->property("mosaro_seen").toBool()) {
      if (!remaining->empty()) QTimer::singleShot(5, *poll);
      return;
    }
    dialog->setProperty("mosaro_seen", true);
    auto step = remaining->front();
    // The step is taken off before it runs, so that what remains afterwards decides whether to
    // poll again.
    remaining->erase(remaining->begin());
    step(dialog);
    if (!remaining->empty()) {
      QTimer::singleShot(5, *poll);
    } else {
      *poll = nullptr;  // the function held itself: let it go
    }
  };
  // The timer fires only once an event loop turns, which here is the one the dialog runs.
  QTimer::singleShot(0, *poll);
}

// The id has to name a QLineEdit, as the result of the cast is used directly.
void SetField(QWidget* dialog, int id, const char* text) {
  qobject_cast<QLineEdit*>(ui::FindControl(dialog, id))->setText(text);
}
std::string Field(QWidget* dialog, int id) {
  return qobject_cast<QLineEdit*>(ui::FindControl(dialog, id))->text().toStdString();
}
void Press(QWidget* dialog, int id) { qobject_cast<QAbstractButton*>(ui::FindControl(dialog, id))->click(); }

class CropCommandTest : public ::testing::Test {
 protected:
  // Sharing the movie keeps it alive for the checks after the command returns. The new document
  // has the movie's size but no frames; the tests read from it only the selection keys that the
  // command carries over.
  IMovieDocument* Open(IMovieLayer* movie, const std::string& title) {
    titles.push_back(title);
    opened.push_back(ComPtr<IMovieLayer>::Share(movie));
    results.push_back(std::make_unique<MovieDocument>(movie->GetWidth(), movie->GetHeight(), 0));
    return results.back()->document;
  }
  OpenNewMovieDocument Opener() {
    return [this](IMovieLayer* m, const std::string& t) { return Open(m, t); };
  }

  ScopedMovieFactory factory;
  ScriptedUi ui;
  // Declared after ui, so it is destroyed before the object it points to.
  ScopedUi scoped{&ui};
  std::vector<std::string> titles;
  std::vector<ComPtr<IMovieLayer>> opened;
  std::vector<std::unique_ptr<MovieDocument>> results;
};

TEST_F(CropCommandTest, TheEnteredValuesAreLimitedToTheFrame) {
  MovieDocument source(32, 24, 30);
  std::vector<std::string> shown;
  OnDialogs({[&](QWidget* d) {
    for (int id : {1332, 1333, 1334, 1335, 1336, 1337}) shown.push_back(Field(d, id));
    // Left 30 leaves 32 - 30 = 2 columns of the 10 asked for, and first frame 28 leaves 30 - 28 +
    // 1 = 3 of the 10 frames.
    SetField(d, 1332, "30");
    SetField(d, 1334, "10");
    SetField(d, 1336, "28");
    SetField(d, 1337, "10");
    Press(d, ui::kIdOkButton);
  }});
  CreateCroppedMovie(*source.document, Opener());
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "0", "32", "24", "1", "30"}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->GetWidth(), 2);
  EXPECT_EQ(opened[0]->GetHeight(), 24);
  EXPECT_EQ(opened[0]->GetFrameCount(), 3);
  // The dialog counts frames from 1, so its frame 28 is index 27; column 1 of the crop is column
  // 30 + 1 = 31 of the source.
  EXPECT_EQ(PixelOf(opened[0], kChannelImage, 0.0, 1, 0), FramePixel(27, 31, 0));
  EXPECT_EQ(titles[0].rfind("Cropped", 0), 0u);
}

TEST_F(CropCommandTest, ACancelledBuildShowsTheDialogAgainWithTheValuesEntered) {
  MovieDocument source(16, 12, 10);
  ComPtr<IKeyTrack> keys(CreateKeyTrack());
  IKeyTrack::Cursor cursor = 0;
  // The single key at frame 3 gives the dialog its start values: an 8 by 6 rectangle and one
  // frame.
  keys->SetRectAt(cursor, 3 * kD, {4, 4, 12, 10});
  source.engine->SetSelectionExtents(keys, nullptr);
  // The first build is cancelled at its first progress report; the second step sets -1 so that the
  // next build can finish.
  ui.cancel_progress_at = 1;
  std::string again;
  OnDialogs({[&](QWidget* d) {
               SetField(d, 1333, "2");
               Press(d, ui::kIdOkButton);
             },
             [&](QWidget* d) {
               again = Field(d, 1333);
               ui.cancel_progress_at = -1;
               Press(d, ui::kIdOkButton);
             }});
  CreateCroppedMovie(*source.document, Opener());
  EXPECT_EQ(again, "2");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->GetWidth(), 8);
  EXPECT_EQ(opened[0]->GetHeight(), 6);
  EXPECT_EQ(opened[0]->GetFrameCount(), 1);
  IKeyTrack* carried = results[0]->engine->GetSelectionExtents();
  ASSERT_NE(carried, nullptr);
  ASSERT_NE(carried->GetValueAt(0.0), nullptr);
  // With the top set to 2 the crop begins at (4, 2). The key {4, 4, 12, 10} moves to {0, 2, 8, 8}
  // and is cut at the crop's height of 6. Its time moves from frame 3 to 0, as frame 3 is now the
  // first.
  EXPECT_EQ(carried->GetValueAt(0.0)->GetRect(), (IntRect{0, 2, 8, 6}));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(CropCommandTest, ResizedKeepsItsFramesAndScalesTheKeys) {
  MovieDocument source(16, 12, 4);
  ComPtr<IKeyTrack> keys(CreateKeyTrack());
  IKeyTrack::Cursor cursor = 0;
  keys->SetRectAt(cursor, 2 * kD, {4, 4, 12, 10});
  source.engine->SetSelectionExtents(keys, nullptr);
  std::vector<std::string> shown;
  OnDialogs({[&](QWidget* d) {
    shown = {Field(d, 1380), Field(d, 1381)};
    SetField(d, 1380, "32");
    SetField(d, 1381, "6");
    Press(d, ui::kIdOkButton);
  }});
  CreateResizedMovie(*source.document, Opener());
  EXPECT_EQ(shown, (std::vector<std::string>{"16", "12"}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->GetWidth(), 32);
  EXPECT_EQ(opened[0]->GetFrameCount(), 4);
  // The horizontal edges double (32 / 16) and the vertical ones halve (6 / 12), while the key
  // keeps its time because no frames are dropped.
  EXPECT_EQ(results[0]->engine->GetSelectionExtents()->GetValueAt(2 * kD)->GetRect(), (IntRect{8, 2, 24, 5}));
  OnDialogs({[&](QWidget* d) { Press(d, ui::kIdCancelButton); }});
  CreateResizedMovie(*source.document, Opener());
  // The count is still 1, so the cancelled dialog opened nothing.
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace mosaro::test
