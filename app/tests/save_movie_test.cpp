/*
 * Saves small generated movies through DoSaveMovie and SaveFrameAs, then checks the disk, the
 * document and what the user was shown. SaveDocument plays both the open document and the site
 * that the save calls back, and its fields record or steer those callbacks. File dialog answers
 * are queued on ui_ and button presses are scheduled before the call, because the save does not
 * return until its dialogs are done. The recurring question is whether the document takes the new
 * name, loses its modified mark and has its undo history replaced, or stays as it was because only
 * a copy was written.
 */
#include "app/save_movie.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/save_names.h"
#include "app/tests/app_fixture.h"
#include "app/tests/movie_helpers.h"
#include "core/exceptions.h"
#include "core/interfaces/avi_layer.h"
#include "model/avi_video_layer.h"
#include "model/edit_engine.h"
#include "model/key_track.h"
#include "platform/ui/dialog_builder.h"
#include "tests/support/recording_document.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {
namespace {

// Duration of one frame, so frame i is read at i * kD: frame 2 starts at 0.2.
constexpr double kD = 0.1;

// A document over a real movie with real layers, and the save road's site.
class SaveDocument final : public IMovieSaveSite {
 public:
  // The movie is built before the layers over it, and the layers before the engine is attached to
  // them. A non-empty path also writes the movie to disk, so a test that starts from a.avi has a
  // real file there.
  SaveDocument(std::int32_t frames, std::string title, std::string path = {})
      : document(NewComObject<EngineMovieDocument>(std::move(title), std::move(path), false)), engine(CreateEditEngine()) {
    document->real_engine = engine;
    movie = MakeMovie(8, 6, kD, frames);
    // The path parameter was moved into the document by the initialiser list, so it is read from
    // there.
    if (!document->path.empty()) {
      EXPECT_EQ(QueryAs<IMovieFile>(movie.get())->SaveAs(document->path, 0, kAllChannels, nullptr), S_OK);
    }
    // One movie backs the three layers; the masks split its channels into image with alpha,
    // selection and mask.
    const std::uint16_t masks[3] = {kChannelImage | kChannelAlpha, kChannelSelection, kChannelMask};
    for (int i = 0; i < 3; ++i) {
      layers[i].Reset(CreateAviVideoLayer());
      layers[i]->Init(movie, masks[i], static_cast<std::int16_t>(i + 1), document, i == 0);
    }
    engine->Attach(document, layers[0], layers[1], layers[2]);
    // Set last, so that each test starts with unsaved edits and can tell from this flag whether
    // the save counted as saving the document.
    document->modified = true;
  }

  IMovieDocument& Document() override { return *document; }
  // Adoption goes straight into document->path, which the tests compare with the old and the new
  // name.
  void AdoptPathName(const std::string& path) override { document->path = path; }
  std::string FilterExtension() override { return {}; }
  void ReplaceUndoHistory() override { ++undo_replaced; }
  // Returning false must not stop the save; it makes the save leave out the selection channel.
  bool SaveSelectionExtents(IMovieLayer*) override { return extents_writable; }
  void SetViewedTimes() override {}

  ComPtr<EngineMovieDocument> document;
  ComPtr<CEditEngine> engine;
  ComPtr<IMovieLayer> movie;
  ComPtr<IAviLayer> layers[3];
  int undo_replaced = 0;
  bool extents_writable = true;
};

// Presses a button of the next modal dialog once it runs.
void PressInNextDialog(int id) {
  // A zero timer fires when an event loop next runs, here the one a modal dialog starts inside the
  // save. The press therefore has to be scheduled before DoSaveMovie is called.
  QTimer::singleShot(0, [id] {
    QWidget* dialog = QApplication::activeModalWidget();
    // A failed ASSERT leaves only this lambda, not the test that scheduled it.
    ASSERT_NE(dialog, nullptr);
    qobject_cast<QAbstractButton*>(ui::FindControl(dialog, id))->click();
  });
}

// Stream buffer iterators keep white space and line ends. A file that cannot be opened gives an
// empty string.
std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveMovieTest : public AppTest {
 protected:
  // Members are built before this body runs, so the movie factory is in place when the application
  // starts.
  SaveMovieTest() { EXPECT_TRUE(Start()); }
  // Filter index 0 is the AVI entry. A file dialog that finds no queued answer counts as
  // cancelled.
  void Answer(const std::string& path) { ui_.file_answers.push_back(FileDialogAnswer{path, 0}); }
  ComPtr<IMovieLayer> Reopen(const std::string& path) {
    ComPtr<IMovieLayer> movie;
    EXPECT_EQ(OpenModelMovie(path, "AVIVideo", 0, kAllChannels, movie.Out()), S_OK);
    return movie;
  }
  ScopedMovieFactory factory_;
  TempDir dir_;
};

TEST_F(SaveMovieTest, AnUntitledMovieIsOfferedUntitledAviAndTakesTheName) {
  SaveDocument doc(4, "Untitled");
  Answer(dir_ / "t.avi");
  // The empty path argument makes the save ask for a name. The document has no name yet, so it
  // takes the answer.
  ASSERT_TRUE(DoSaveMovie(app_, doc, "", true));
  ASSERT_EQ(ui_.file_requests.size(), 1u);
  // In the folder of the last file opened or saved.
  EXPECT_EQ(ui_.file_requests[0].initial_path, app_.StartFolder() + "/Untitled.avi");
  EXPECT_EQ(ui_.file_requests[0].filter_index, 0);
  EXPECT_EQ(doc.document->path, dir_ / "t.avi");
  EXPECT_FALSE(doc.document->modified);
  EXPECT_EQ(doc.undo_replaced, 1);
  ComPtr<IMovieLayer> back = Reopen(dir_ / "t.avi");
  EXPECT_EQ(back->GetFrameCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelOf(back, kChannelImage, i * kD, 3, 2), FramePixel(i, 3, 2)) << i;

  // The title is cut at the space and gets .avi, so "my movie#2" is offered as my.avi.
  SaveDocument titled(2, "my movie#2");
  ASSERT_FALSE(DoSaveMovie(app_, titled, "", true));  // no answer: cancelled
  EXPECT_EQ(ui_.file_requests.back().initial_path, app_.StartFolder() + "/my.avi");
  EXPECT_TRUE(titled.document->path.empty());
}

TEST_F(SaveMovieTest, SaveAsAnotherAviIsAdoptedAFlcIsWrittenAsACopy) {
  SaveDocument doc(3, "a.avi", dir_ / "a.avi");
  Answer(dir_ / "y.avi");
  ASSERT_TRUE(DoSaveMovie(app_, doc, "", true));
  EXPECT_EQ(doc.document->path, dir_ / "y.avi");

  // A FLC holds no alpha (the warning says so) and 256 colours (the dialog asks how).
  doc.document->modified = true;  // edited after y.avi was saved
  // The old text shows that an accepted copy replaces an existing file: x.flc must reopen with
  // three frames.
  std::ofstream(dir_ / "x.flc") << "old";
  // 1 is OK in the colour dialog. The alpha warning needs no press, as it is recorded in
  // ui_.shown.
  PressInNextDialog(1);
  Answer(dir_ / "x.flc");
  EXPECT_TRUE(DoSaveMovie(app_, doc, "", true));
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_NE(ui_.shown[0].text.find("Alpha Channel"), std::string::npos);
  EXPECT_EQ(Reopen(dir_ / "x.flc")->GetFrameCount(), 3);
  EXPECT_EQ(doc.document->path, dir_ / "y.avi");
  // y.avi lacks what only the copy holds: the document stays modified and keeps Undo.
  EXPECT_TRUE(doc.document->modified);
  // The count of 1 comes from the y.avi save; the FLC copy adds nothing to it.
  EXPECT_EQ(doc.undo_replaced, 1);

  // Cancelling the colour choice writes nothing and shows nothing more.
  PressInNextDialog(2);
  Answer(dir_ / "z.flc");
  EXPECT_FALSE(DoSaveMovie(app_, doc, "", true));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "z.flc"));
  // One entry is left from the accepted FLC copy and this attempt adds one; the cancel brings no
  // further message.
  EXPECT_EQ(ui_.shown.size(), 2u);
}

TEST_F(SaveMovieTest, AFailedWriteKeepsUndoAndAnyFileThatWasThere) {
  SaveDocument doc(3, "Untitled");
  // The folder does not exist, so the write fails after a name was chosen. Name, modified mark and
  // undo history may change only after a good write, or the document would point at a file that is
  // not there.
  Answer(dir_ / "missing/t.avi");
  EXPECT_ANY_THROW(DoSaveMovie(app_, doc, "", true));
  EXPECT_EQ(doc.undo_replaced, 0);
  EXPECT_TRUE(doc.document->modified);
  EXPECT_TRUE(doc.document->path.empty());
}

TEST_F(SaveMovieTest, UnwritableExtentsSaveEveryChannelButTheSelection) {
  SaveDocument doc(3, "Untitled");
  // Gives the selection channel a picture, so that its absence from the file comes from the
  // refused extents and not from an empty channel.
  ASSERT_EQ(doc.movie->ReplaceFrame(kChannelSelection, 0.0, FramePicture(5, 8, 6)), S_OK);
  doc.extents_writable = false;
  // A name passed in is used without a file dialog; with no answer queued, a dialog would have
  // cancelled the save.
  ASSERT_TRUE(DoSaveMovie(app_, doc, dir_ / "s.avi", true));
  const std::string titles = RunTool("ffprobe -v error -show_entries stream_tags=title -of csv=p=0 '" +
                                     (dir_ / "s.avi") + "'");
  // Finding the alpha title proves that ffprobe returned titles at all; without it, the check for
  // a missing selection title would also pass on empty output.
  EXPECT_NE(titles.find("Alpha Channel"), std::string::npos) << titles;
  EXPECT_EQ(titles.find("Selection Channel"), std::string::npos) << titles;
}

TEST_F(SaveMovieTest, TheMaskFileHoldsOnlyTheMask) {
  SaveDocument doc(3, "a.avi", dir_ / "a.avi");
  // The mask picture goes to frame 1 rather than 0, so the comparison at the end also checks that
  // its time is kept.
  ASSERT_EQ(doc.movie->ReplaceFrame(kChannelMask, kD, FramePicture(9, 8, 6)), S_OK);
  Answer(dir_ / "mask.msk");
  ASSERT_TRUE(DoSaveMovie(app_, doc, "", true));
  EXPECT_EQ(doc.document->path, dir_ / "a.avi");
  EXPECT_TRUE(doc.document->modified);
  EXPECT_EQ(doc.undo_replaced, 0);
  const std::string probe = RunTool("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                                    (dir_ / "mask.msk") + "'");
  // A single line means a single stream, so no other channel was written beside the mask.
  EXPECT_EQ(probe, "video\n");
  ComPtr<IMovieLayer> back = Reopen(dir_ / "mask.msk");
  EXPECT_EQ(back->HasChannels(kChannelMask), 1);
  EXPECT_EQ(back->HasChannels(kChannelImage), 0);
  EXPECT_EQ(PixelOf(back, kChannelMask, kD, 2, 2)[0], PixelOf(doc.movie, kChannelMask, kD, 2, 2)[0]);
}

TEST_F(SaveMovieTest, NoMaskSays130AndAnExistingChosenFileStays) {
  SaveDocument doc(3, "a.avi", dir_ / "a.avi");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // save starts.
  std::ofstream(dir_ / "mask.msk") << "old";
  Answer(dir_ / "mask.msk");
  EXPECT_FALSE(DoSaveMovie(app_, doc, "", true));
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "A mask has not been defined for this movie.");
  // The missing mask has to be noticed before the chosen file is opened for writing, since opening
  // would empty it.
  EXPECT_EQ(Contents(dir_ / "mask.msk"), "old");
}

TEST_F(SaveMovieTest, StillNamesAskTheirReminder) {
  SaveDocument doc(3, "a.avi", dir_ / "a.avi");
  PressInNextDialog(2);  // the series reminder's Cancel
  Answer(dir_ / "clip01.bmp");
  EXPECT_FALSE(DoSaveMovie(app_, doc, "", true));
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "clip01.bmp"));

  // The number in clip01 would start a series, but button 24 turns the save into a single picture:
  // one frame in clip01.bmp and no clip02.bmp, although the movie has three.
  PressInNextDialog(24);  // Save Frame: one picture
  Answer(dir_ / "clip01.bmp");
  EXPECT_TRUE(DoSaveMovie(app_, doc, "", true));
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_EQ(Reopen(dir_ / "clip01.bmp")->GetFrameCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "clip02.bmp"));
  EXPECT_EQ(doc.document->path, dir_ / "a.avi");

  // This preference skips the reminder, so no press is scheduled. Without a number at its end,
  // clip.bmp takes one frame.
  app_.GetProfile().WriteInt("Preferences", "NoVerifyStillImageSave", 1);
  Answer(dir_ / "clip.bmp");
  EXPECT_TRUE(DoSaveMovie(app_, doc, "", true));  // no dialog: the frame save runs at once
  EXPECT_TRUE(std::filesystem::exists(dir_ / "clip.bmp"));
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_TRUE(doc.document->modified);
}

// substr limits n to the text there is, so a short or missing file compares unequal instead of
// throwing.
std::string Signature(const std::string& path, std::size_t n) { return Contents(path).substr(0, n); }

TEST_F(SaveMovieTest, SaveAsWritesTheTypeTypedOrTheTypeChosenNeverAnotherUnderItsName) {
  constexpr int kBmp = 4;
  SaveDocument doc(3, "a.avi", dir_ / "a.avi");
  app_.GetProfile().WriteInt("Preferences", "NoVerifyStillImageSave", 1);
  // "Windows BMP" chosen, frame30.png typed: a series of PNG pictures, no AVI.
  ui_.file_answers.push_back(FileDialogAnswer{dir_ / "frame30.png", kBmp});
  ASSERT_TRUE(DoSaveMovie(app_, doc, "", true));
  for (const char* name : {"frame30.png", "frame31.png", "frame32.png"}) {
    // The hex escape ends at P, which is no hex digit, so the literal is four bytes long.
    EXPECT_EQ(Signature(dir_ / name, 4), "\x89PNG") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "frame33.png"));
  EXPECT_EQ(Reopen(dir_ / "frame30.png")->GetFrameCount(), 3);
  // Opening the first picture loads the numbered run, so frame 2 comes from frame32.png.
  EXPECT_EQ(PixelOf(Reopen(dir_ / "frame30.png"), kChannelImage, 2 * kD, 3, 2), FramePixel(2, 3, 2));

  // No extension, or one that names no type: the chosen type's is added.
  ui_.file_answers.push_back(FileDialogAnswer{dir_ / "still", kBmp});
  ASSERT_TRUE(DoSaveMovie(app_, doc, "", true));
  EXPECT_EQ(Signature(dir_ / "still.bmp", 2), "BM");
  ui_.file_answers.push_back(FileDialogAnswer{dir_ / "note.xyz", kBmp});
  ASSERT_TRUE(DoSaveMovie(app_, doc, "", true));
  EXPECT_EQ(Signature(dir_ / "note.xyz.bmp", 2), "BM");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "still"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "note.xyz"));
  EXPECT_EQ(doc.document->path, dir_ / "a.avi");
}

TEST_F(SaveMovieTest, AMovieSavedAsAGifIsAnAnimationOfEveryFrame) {
  SaveDocument doc(3, "a.avi", dir_ / "a.avi");
  PressInNextDialog(1);  // "256 Color Output": OK; no still-picture reminder comes first
  Answer(dir_ / "anim.gif");
  ASSERT_TRUE(DoSaveMovie(app_, doc, "", true));
  EXPECT_EQ(RunTool("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + (dir_ / "anim.gif") + "'"),
            "3\n");
  ComPtr<IMovieLayer> back = Reopen(dir_ / "anim.gif");
  EXPECT_EQ(back->GetFrameCount(), 3);
  // GIF stores delays in hundredths of a second, and 0.1 is exactly 10 of them.
  EXPECT_NEAR(back->GetFrameDuration(), kD, 1e-9);
  EXPECT_EQ(doc.document->path, dir_ / "a.avi");  // another type: a copy
  EXPECT_TRUE(doc.document->modified);
}

TEST_F(SaveMovieTest, SavingAFileOfATypeNotWrittenAsksForAName) {
  SaveDocument doc(2, "clip.mp4");
  // Set after construction, because the constructor would write the movie to a path it was given.
  doc.document->path = dir_ / "clip.mp4";
  std::ofstream(dir_ / "clip.mp4") << "their movie";
  EXPECT_FALSE(DoSaveMovie(app_, doc, dir_ / "clip.mp4", true));  // the dialog is cancelled
  ASSERT_EQ(ui_.file_requests.size(), 1u);
  EXPECT_EQ(ui_.file_requests[0].initial_path, dir_ / "clip.mp4");
  EXPECT_EQ(Contents(dir_ / "clip.mp4"), "their movie");
  // With the AVI filter, clip.mp4 becomes clip.mp4.avi: the old file stays untouched and the
  // document moves to the new one.
  Answer(dir_ / "clip.mp4");
  EXPECT_TRUE(DoSaveMovie(app_, doc, dir_ / "clip.mp4", true));
  EXPECT_EQ(Contents(dir_ / "clip.mp4"), "their movie");
  EXPECT_EQ(Signature(dir_ / "clip.mp4.avi", 4), "RIFF");
  EXPECT_EQ(doc.document->path, dir_ / "clip.mp4.avi");
}

TEST_F(SaveMovieTest, AMacroNameWritesTheMacroOrSays129) {
  SaveDocument doc(3, "a.avi", dir_ / "a.avi");
  Answer(dir_ / "rec.omm");
  EXPECT_FALSE(DoSaveMovie(app_, doc, "", true));
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "There is no active macro for this operation.");
  EXPECT_EQ(doc.document->path, dir_ / "a.avi");
}

TEST(TrimInformationChannel, SamplesPastTheLastFrameGo) {
  ScopedMovieFactory factory;
  ComPtr<IMovieLayer> movie = MakeMovie(8, 6, kD, 4);
  ComPtr<IMovieFile> file = QueryAs<IMovieFile>(movie.get());
  ASSERT_EQ(file->SetInfoEntry(3 * kD, "Key", "v"), S_OK);
  // Removes frames 2 and 3 from image and alpha only, so the information entry at frame 3 now lies
  // past the two frames that remain.
  ASSERT_EQ(movie->DeleteFrames(kChannelImage | kChannelAlpha, 2 * kD, 2), S_OK);
  IAVIStream* info = nullptr;
  ASSERT_EQ(file->GetChannelStream(kChannelInformation, &info), S_OK);
  TrimInformationChannel(movie);
  AviStreamInfo after;
  // The stream was fetched before the trim, so its new length shows that the trim reached the
  // existing stream.
  ASSERT_EQ(info->Info(&after), S_OK);
  EXPECT_EQ(after.length, 2u);
}

}  // namespace
}  // namespace mosaro::test

namespace mosaro::test {
namespace {

TEST_F(SaveMovieTest, SaveFrameTakesThisDocumentsOwnTime) {
  SaveDocument doc(6, "a.avi", dir_ / "a.avi");
  doc.engine->SetCurrentTime(4 * kD, nullptr);  // no view of this document is active
  // The time of -1.0 stands for the engine's current time, here frame 4; a time of 1 * kD below
  // picks frame 1 instead.
  ASSERT_TRUE(SaveFrameAs(*doc.document, dir_ / "frame.avi", -1.0));
  ComPtr<IMovieLayer> frame = Reopen(dir_ / "frame.avi");
  EXPECT_EQ(frame->GetFrameCount(), 1);
  EXPECT_EQ(PixelOf(frame, kChannelImage, 0.0, 2, 2), FramePixel(4, 2, 2));
  ASSERT_TRUE(SaveFrameAs(*doc.document, dir_ / "frame2.avi", 1 * kD));
  EXPECT_EQ(PixelOf(Reopen(dir_ / "frame2.avi"), kChannelImage, 0.0, 2, 2), FramePixel(1, 2, 2));
  // Saving a frame leaves the document's name alone, even when the new file is an AVI like its
  // own.
  EXPECT_EQ(doc.document->path, dir_ / "a.avi");
}

}  // namespace
}  // namespace mosaro::test
