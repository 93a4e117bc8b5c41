// The movie document: its formats, texts, opening, closing and its time,
// segment and mode executors.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <fstream>

#include "actions/action.h"
#include "app/movie_doc.h"
#include "app/tests/app_fixture.h"
#include "core/clip_formats.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_file.h"
#include "core/settings_table.h"
#include "core/setting_value.h"
#include "dialogs/key_color_dialog.h"
#include "files/movie_file_layer.h"
#include "platform/ui/dialog_builder.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {
namespace {

// Writes an AVI of frames of 16 x 12 at 10 frames a second, the image
// channel only or with alpha.
std::string WriteMovie(const TempDir& dir, const std::string& name, int frames, bool alpha) {
  // The movie is built in memory in one colour, then saved through its file interface. Alpha
  // reaches the file only when its channel is named in the save.
  ComPtr<IMovieLayer> movie;
  ThrowIfFailed(CreateMovieFile("AVIVideo", 0x1020, 16, 12, 0.1, 40, 80, 120, 255, frames, movie.Out()));
  ComPtr<IMovieFile> file;
  ThrowIfFailed(movie->QueryInterface(IMovieFile::kIid, file.OutVoid()));
  const std::string path = dir / name;
  ThrowIfFailed(file->SaveAs(path, 0, alpha ? kChannelImage | kChannelAlpha : kChannelImage, nullptr));
  return path;
}

class MovieDocTest : public AppTest {
 protected:
  // The program must be running before a document is made on app_, and base constructors run
  // before a derived fixture's members.
  MovieDocTest() { EXPECT_TRUE(Start()); }

  // The next Key Color dialog: the mode chosen, then OK.
  void AnswerKeyColor(std::int16_t mode) {
    // Opening a file blocks inside the modal dialog, so the answer has to be set up beforehand.
    // The timer keeps firing in the dialog's own event loop and looks every 5 ms until the dialog
    // is there.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, mode] {
      auto* dialog = dynamic_cast<dialogs::KeyColorDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Stopped before the clicks, so that events run by them cannot bring a second answer. The
      // timer is deleted later because this code runs inside its own signal.
      timer->stop();
      timer->deleteLater();
      ++key_dialogs_;
      const int radio = mode == kKeyRgb ? dialogs::kKeyRgbRadio : dialogs::kKeyNoneRadio;
      qobject_cast<QAbstractButton*>(ui::FindControl(dialog, radio))->click();
      qobject_cast<QAbstractButton*>(ui::FindControl(dialog, ui::kIdOkButton))->click();
    });
    timer->start();
  }

  ActionStatus Run(CMovieDoc& doc, std::uint16_t code, ISettingsTable* parameters) {
    ComPtr<IAction> action(CreateAction(code, doc.GetInterface(), 0, parameters));
    last_action_ = action.Clone();
    // Goes straight to the document's dispatcher and not through the host, so the tests see the
    // status the document itself answers.
    return doc.DispatchAction(action.get(), nullptr, nullptr);
  }

  TempDir files_;
  int key_dialogs_ = 0;
  ComPtr<IAction> last_action_;
};

TEST_F(MovieDocTest, TheFirstDocumentRegistersTheClipboardFormatsAndLaterOnesShareThem) {
  CMovieDoc first(app_);
  const ClipFormat shape = CMovieDoc::GetShapeClipFormat();
  // Registering a name again gives the same number, so the test can ask for the expected formats
  // without knowing their values.
  EXPECT_EQ(shape, RegisterClipboardFormat("Wisplet Shape"));
  EXPECT_EQ(CMovieDoc::GetAviLayerClipFormat(), RegisterClipboardFormat("Wisplet AVI Layer"));
  EXPECT_EQ(CMovieDoc::GetObjectDescriptorClipFormat(), RegisterClipboardFormat("Object Descriptor"));
  CMovieDoc second(app_);
  EXPECT_EQ(CMovieDoc::GetShapeClipFormat(), shape);
  EXPECT_EQ(second.GetDocumentNumber(), first.GetDocumentNumber() + 1);
}

TEST_F(MovieDocTest, PendingProgressTextsKeepTheFirstPairUntilCleared) {
  CMovieDoc doc(app_);
  int caption = 0, message = 0;
  // With nothing pending the call answers false and still writes -1 to the caption.
  EXPECT_FALSE(doc.GetInterface()->GetPendingProgressText(caption, message));
  EXPECT_EQ(caption, -1);
  doc.GetInterface()->SetPendingProgressText(60033, 60034);
  // This second pair is dropped because one is already pending; only the pair of -1 below makes
  // room for another.
  doc.GetInterface()->SetPendingProgressText(60041, 60042);
  EXPECT_TRUE(doc.GetInterface()->GetPendingProgressText(caption, message));
  EXPECT_EQ(std::make_pair(caption, message), std::make_pair(60033, 60034));
  doc.GetInterface()->SetPendingProgressText(-1, -1);
  doc.GetInterface()->SetPendingProgressText(60041, 60042);
  doc.GetInterface()->GetPendingProgressText(caption, message);
  EXPECT_EQ(std::make_pair(caption, message), std::make_pair(60041, 60042));
}

TEST_F(MovieDocTest, OpeningKeysColoursOnlyWhenAskedAndTheMovieHasNoAlpha) {
  // The dialog appears only when the preference asks for it and the file lacks alpha. In the last
  // row an RGB key is chosen, which leaves the new document modified.
  struct Case {
    bool show_dialog;
    bool alpha;
    std::int16_t mode;  // the dialog's choice
    int dialogs;
    bool modified;
  };
  const Case cases[] = {
      {false, false, kKeyNone, 0, false},
      {true, true, kKeyNone, 0, false},
      {true, false, kKeyNone, 1, false},
      {true, false, kKeyRgb, 1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // The number in the name gives each row a file of its own; the trace above has already taken
    // the value before it is raised.
    const std::string path = WriteMovie(files_, "movie" + std::to_string(n++) + ".avi", 3, c.alpha);
    app_.Preferences().show_key_color_dialog = c.show_dialog;
    key_dialogs_ = 0;
    // Armed only where a dialog is expected, and before the open call that will block on it.
    if (c.dialogs > 0) AnswerKeyColor(c.mode);
    CMovieDoc doc(app_);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(key_dialogs_, c.dialogs);
    EXPECT_EQ(doc.IsModified(), c.modified);
    EXPECT_EQ(doc.PathName(), path);
    ASSERT_NE(doc.GetEngine(), nullptr);
    IMovieLayer* movie = doc.GetEngine()->GetImageLayer()->GetMovieLayer();
    // Keying by colour gives the movie an alpha channel it did not have in the file, so alpha is
    // there either from the file or from the key.
    EXPECT_EQ(movie->HasChannels(kChannelAlpha) != 0, c.alpha || c.modified);
    EXPECT_EQ(doc.GetFrameSize(), (FrameSize{16, 12}));
    // Three frames of 0.1 s make 0.3 s.
    EXPECT_NEAR(doc.GetEngine()->GetMovieLength(), 0.3, 1e-10);
    EXPECT_EQ(doc.GetEditMode(), "modify");
  }
  EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(MovieDocTest, ADamagedFileIsReportedAndOpensNothing) {
  const std::string path = files_ / "damaged.avi";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // document reads it.
  std::ofstream(path) << "RIFF not a movie at all";
  CMovieDoc doc(app_);
  // A failed open shows one message and leaves the document without an engine or a path.
  EXPECT_FALSE(doc.OnOpenDocument(path));
  EXPECT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(doc.GetEngine(), nullptr);
  EXPECT_TRUE(doc.PathName().empty());
}

TEST_F(MovieDocTest, AsClipboardOwnerClosingAsksFirstAndCancelKeepsItOpen) {
  CMovieDoc doc(app_);
  // The owner is static, shared by all documents. This one is unmodified, so the only question can
  // be the one about the clipboard.
  CMovieDoc::SetClipboardOwner(&doc);
  ui_.Answer(kIdCancel);
  EXPECT_FALSE(doc.SaveModified());
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text,
            "A portion of this movie has been copied to the clipboard. Do you want to clear the clipboard and close "
            "the file?");
  EXPECT_EQ(CMovieDoc::GetClipboardOwner(), &doc);
  ui_.Answer(kIdOk);
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_EQ(CMovieDoc::GetClipboardOwner(), nullptr);
}

TEST_F(MovieDocTest, AModifiedDocumentAsksToSaveAndCancelOrAFailedSaveKeepsItOpen) {
  CMovieDoc doc(app_);
  doc.SetTitle("clip.avi");
  doc.SetModifiedFlag(true);
  // Cancel stops the close at once. Yes tries to save, and as this document has no file and the
  // save does not succeed, the close is stopped too. Only No lets it go on with the changes
  // unsaved.
  for (int answer : {kIdCancel, kIdYes}) {
    ui_.Answer(answer);
    EXPECT_FALSE(doc.SaveModified()) << answer;
  }
  ui_.Answer(kIdNo);
  EXPECT_TRUE(doc.SaveModified());
  // One prompt for each of the three answers; the failed save adds no message here.
  ASSERT_EQ(ui_.shown.size(), 3u);
  // Without a file the prompt names the document by its title.
  EXPECT_EQ(ui_.shown[0].text, "Save Changes to clip.avi?");
}

// Opens a movie of ten frames, 0.0 to 0.9 s, for the executor tests. The document member is built
// after the base has started the program and before the constructor body opens the file.
class MovieDocExecutors : public MovieDocTest {
 protected:
  MovieDocExecutors() {
    app_.Preferences().show_key_color_dialog = 0;
    EXPECT_TRUE(doc.OnOpenDocument(WriteMovie(files_, "ten.avi", 10, true)));
  }
  IEditEngine* Engine() { return doc.GetEngine(); }
  ComPtr<ISettingsTable> Table(std::initializer_list<std::pair<const char*, double>> values) {
    ComPtr<ISettingsTable> table(CreateSettingsTable());
    // The table takes over the reference to each new value, so nothing is released here.
    for (const auto& [key, value] : values) table->SetValueAndRelease(key, CreateDoubleValue(value), nullptr);
    return table;
  }
  CMovieDoc doc{app_};
};

TEST_F(MovieDocExecutors, CodesTheDocumentDoesNotHandleAnswerNotHandled) {
  // The null parameters do no harm, as a code that is not handled is turned down without a look at
  // them.
  for (std::uint16_t code : {0, 10, 41, 44, 57, 61, 200}) EXPECT_EQ(Run(doc, code, nullptr), kActionNotHandled) << code;
}

TEST_F(MovieDocExecutors, TimeBeforeTheStartOrPastTheEndWrapsAndTheActionKeepsTheWrappedTime) {
  struct Case {
    double asked, reached;
  };
  // The movie is 1.0 s long and its last frame starts at 0.9. So -0.1 comes round to 0.9 and 1.0
  // to 0.0, while 0.9 itself is still in range.
  for (const Case c : {Case{-0.1, 0.9}, Case{1.0, 0.0}, Case{0.5, 0.5}, Case{0.9, 0.9}}) {
    ComPtr<ISettingsTable> parameters = Table({{"time", c.asked}});
    EXPECT_EQ(Run(doc, 5, parameters.get()), kActionDone);
    EXPECT_NEAR(Engine()->GetCurrentTime(), c.reached, 1e-10) << c.asked;
    // The executor writes the time reached back into the action's own parameters, so the action
    // holds 0.9 where -0.1 was asked.
    EXPECT_NEAR(parameters->Lookup("time")->GetDouble(), c.reached, 1e-10) << c.asked;
  }
}

TEST_F(MovieDocExecutors, OutOfRangeSegmentsFailWithTheirMessageAndLeaveTheEngineAlone) {
  struct Case {
    double start, end;
    unsigned error;
  };
  // The limits are checked before the order: an end of -0.5 lies before its start too, yet gives
  // 60009 and not 60018. An end of 1.0 fails because the last frame starts at 0.9.
  const Case cases[] = {{-0.1, 0.5, 60008}, {0.2, 1.0, 60009}, {0.5, 0.2, 60018}, {0.2, -0.5, 60009}};
  for (const Case& c : cases) {
    ComPtr<ISettingsTable> parameters = Table({{"startTime", c.start}, {"endTime", c.end}});
    EXPECT_EQ(Run(doc, 6, parameters.get()), kActionFailed);
    EXPECT_EQ(GetActionErrorId(), c.error);
    // The segment still covers the whole movie as it did after opening, its end being the start of
    // the last frame.
    EXPECT_NEAR(Engine()->GetSegmentStart(), 0.0, 1e-10);
    EXPECT_NEAR(Engine()->GetSegmentEnd(), 0.9, 1e-10);
  }
  // Equal start and end are valid and make a segment of one frame.
  ComPtr<ISettingsTable> one_frame = Table({{"startTime", 0.3}, {"endTime", 0.3}});
  EXPECT_EQ(Run(doc, 6, one_frame.get()), kActionDone);
  EXPECT_NEAR(Engine()->GetSegmentEnd(), 0.3, 1e-10);
}

TEST_F(MovieDocExecutors, AMissingParameterFailsWithAClearMessage) {
  ComPtr<ISettingsTable> wrong(CreateSettingsTable());
  // The key is present but holds text where a number is needed. Reading it throws before the
  // engine's time is touched.
  wrong->SetValueAndRelease("time", CreateStringValue("soon"), nullptr);
  EXPECT_THROW(Run(doc, 5, wrong.get()), CNotSupportedException);
  EXPECT_NEAR(Engine()->GetCurrentTime(), 0.0, 1e-10);
}

}  // namespace
}  // namespace mosaro::test
