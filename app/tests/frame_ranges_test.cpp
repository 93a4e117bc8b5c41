// Filling, deleting, cloning and stretching frame ranges, and the
// document's frame executors that use them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>
#include <iterator>

#include "actions/action.h"
#include "app/frame_ranges.h"
#include "app/tests/movie_fixture.h"
#include "core/extent.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/key_track.h"
#include "platform/picture/picture.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

// Both ends are included, so Range(0, 3) gives 0, 1, 2, 3. A first above last gives an empty list.
std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

// Adds helpers to the document fixture that tie each frame to a number and each selection key to a
// frame. A test can then compare two plain lists of integers to see whether pictures and keys
// moved together.
class FrameRanges : public DocumentTest {
 protected:
  // A failed ASSERT in a helper returns from the helper alone, so the calling test would carry on
  // without a movie.
  void OpenFrames(int frames) { ASSERT_TRUE(Open(WriteNumberedMovie(files, "movie.avi", frames, true))); }
  // The selection has a key at every frame, its left edge the frame number.
  void KeyEveryFrame() {
    // Keys go in at i * 0.1, which matches the 0.1 s frames of these movies. Another frame
    // duration would put the keys off their frames. The cursor is carried from one insertion to
    // the next, in rising time order.
    ComPtr<IKeyTrack> track(CreateKeyTrack());
    IKeyTrack::Cursor cursor = 0;
    for (int i = 0; i < Movie()->GetFrameCount(); ++i) track->SetRectAt(cursor, i * 0.1, {i, 0, i + 1, 1});
    Engine()->SetSelectionExtents(track.get(), nullptr);
  }
  // The left edges of the selection keys, in time order.
  std::vector<int> KeyLefts() {
    // Read through the key times rather than the frames, so a missing or extra key changes the
    // length of the list and not just a value in it.
    std::vector<int> lefts;
    IKeyTrack* track = Engine()->GetSelectionExtents();
    for (double t : track->GetKeyTimes()) lefts.push_back(track->GetValueAt(t)->GetRect().left);
    return lefts;
  }
};

// The expected lists follow the middle of each new frame: new frame j shows old frame floor((j +
// 0.5) * from / to). For 4 to 10, j = 4 gives 4.5 * 0.4 = 1.8, so frame 1. For 10 to 5, j = 0
// gives 0.5 * 2 = 1, so the result starts at frame 1 and not 0.
TEST_F(FrameRanges, StretchingResamplesTheFramesAndTheirSelectionKeys) {
  struct Case {
    int from, to;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {4, 10, {0, 0, 1, 1, 1, 2, 2, 3, 3, 3}},
      {10, 5, {1, 3, 5, 7, 9}},
      {6, 6, Range(0, 5)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    CMovieDoc movie_doc(app_);
    // Each case gets its own document and its own file name (s0.avi, s1.avi and so on), so no case
    // starts from frames that an earlier one has stretched.
    ASSERT_TRUE(movie_doc.OnOpenDocument(WriteNumberedMovie(files, "s" + std::to_string(n++) + ".avi", c.from, true)));
    StretchFrameCount(movie_doc.GetEngine(), nullptr, nullptr, c.to);
    EXPECT_EQ(FrameNumbers(movie_doc.GetEngine()->GetImageLayer()->GetMovieLayer()), c.frames);
  }
}

TEST_F(FrameRanges, StretchingTwoHundredFramesToThreeHundredGivesExactlyThreeHundred) {
  OpenFrames(200);
  StretchFrameCount(Engine(), nullptr, nullptr, 300);
  const std::vector<int> frames = Frames();
  ASSERT_EQ(frames.size(), 300u);
  // The same midpoint rule at a ratio of 2/3 shows each even frame once and each odd frame twice:
  // new frames 0, 1, 2 map to 0.33, 1.0 and 1.67, so to old frames 0, 1, 1. That makes 100 + 200 =
  // 300 frames, with no rounding drift over the length of the movie.
  std::vector<int> copies(200, 0);
  for (int f : frames) ++copies[static_cast<std::size_t>(f)];
  for (int i = 0; i < 200; ++i) EXPECT_EQ(copies[static_cast<std::size_t>(i)], i % 2 == 0 ? 1 : 2) << i;
}

TEST_F(FrameRanges, StretchKeepsTheSelectionKeysWithTheirFrames) {
  OpenFrames(4);
  KeyEveryFrame();
  StretchFrameCount(Engine(), nullptr, nullptr, 10);
  // This is the list that the frames themselves have after going from 4 to 10: a repeated frame
  // brings a repeated key.
  EXPECT_EQ(KeyLefts(), (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 3, 3, 3}));
}

TEST_F(FrameRanges, CancellingTheStretchThrowsAndTheActionLeavesTheMovieAsItWas) {
  OpenFrames(4);
  // Must be set before the command runs, because the cancellation has to arrive while the stretch
  // is reporting its progress.
  ui_.cancel_progress_at = 2;
  // The road reports and passes the silent exception on to the command.
  EXPECT_THROW(RunShort(20, "newCount", 10), CUserException);
  // A cancellation by the user is no error to announce, so no message may appear, and the partly
  // stretched movie must be back at its four frames.
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_EQ(Frames(), Range(0, 3));
}

TEST_F(FrameRanges, CloningAndDeletingMoveTheFramesAndTheKeys) {
  OpenFrames(5);
  KeyEveryFrame();
  // The end time comes before the start time in these calls, and both ends are included. 0.2 and
  // 0.1 name frames 1 and 2, and the count 2 means two further copies, so the pair appears three
  // times.
  CloneFrames(Engine(), 2, nullptr, nullptr, 0.2, 0.1);
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2, 1, 2, 1, 2, 3, 4}));
  EXPECT_EQ(KeyLefts(), (std::vector<int>{0, 1, 2, 1, 2, 1, 2, 3, 4}));
  // 0.1 to 0.6 covers positions 1 to 6 of the nine frames, which is all three pairs of 1 and 2.
  DeleteFrames(Engine(), nullptr, nullptr, 0.6, 0.1);
  EXPECT_EQ(Frames(), (std::vector<int>{0, 3, 4}));
  EXPECT_EQ(KeyLefts(), (std::vector<int>{0, 3, 4}));
}

TEST_F(FrameRanges, DeletingFramesTakesTheSoundAlongOnlyWhenThePreferenceSaysSo) {
  const std::string path = files / "sound.avi";
  // One second at 10 frames a second gives ten frames, with a sound track of the same length. The
  // path is quoted so that the shell keeps it as one argument.
  RunTool("ffmpeg -v error -f lavfi -i testsrc=size=16x12:rate=10 -f lavfi -i sine=r=8000:d=1 -t 1 -c:v rawvideo "
          "-pix_fmt bgr24 -c:a pcm_s16le '" + path + "'");
  ASSERT_TRUE(Open(path));
  ComPtr<IMovieFile> file;
  ASSERT_EQ(Movie()->QueryInterface(IMovieFile::kIid, file.OutVoid()), S_OK);
  // Asks the file for the stream and its length at every call, so the values before and after a
  // deletion can differ.
  const auto audio_length = [&] {
    IAVIStream* stream = nullptr;
    EXPECT_EQ(file->GetChannelStream(kChannelAudio, &stream), S_OK);
    AviStreamInfo info;
    stream->Info(&info);
    return info.length;
  };
  const std::uint32_t before = audio_length();
  // The preference is static and belongs to no single engine, so the test sets it before each
  // deletion instead of relying on what it was. Times 0.0 to 0.2 take three frames, leaving seven.
  CEditEngine::SetIncludeSoundInCutCopyPaste(0);
  DeleteFrames(Engine(), nullptr, nullptr, 0.2, 0.0);
  EXPECT_EQ(audio_length(), before);
  EXPECT_EQ(Movie()->GetFrameCount(), 7);
  CEditEngine::SetIncludeSoundInCutCopyPaste(1);
  // Two more frames go, leaving five, and now the sound has to become shorter as well.
  DeleteFrames(Engine(), nullptr, nullptr, 0.1, 0.0);
  EXPECT_LT(audio_length(), before);
  EXPECT_EQ(Movie()->GetFrameCount(), 5);
}

TEST_F(FrameRanges, AFillStopsAtTheLastFrameEvenWhenTheRangeGoesOn) {
  OpenFrames(4);
  // The range runs from 0.2 to 2.0, but the last frame starts at 0.3. Only frames 2 and 3 are
  // filled, and the movie must not grow to reach the end of the range.
  FillFramesWithColor(Engine(), nullptr, nullptr, 2.0, 0.2, RGBAColor(0, 0, 77, 255));
  // Filled frames read as number 0 (red and green 0, blue 77).
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 0, 0}));
  // There were no selection keys before the fill, and filling must not create any.
  IKeyTrack* extents = Engine()->GetSelectionExtents();
  EXPECT_EQ(extents->GetKeyCount(), 0);
}

TEST_F(FrameRanges, UndoPutsBackTheFramesAndTheExtentsOfACloneAndADelete) {
  OpenFrames(5);
  KeyEveryFrame();
  ASSERT_EQ(Run(8), kActionDone);  // duplicate the current frame
  EXPECT_EQ(Frames(), (std::vector<int>{0, 0, 1, 2, 3, 4}));
  // After duplicating, the current time stands on the copy and not on the original.
  EXPECT_NEAR(Engine()->GetCurrentTime(), 0.1, 1e-10);
  app_.Undo();
  EXPECT_EQ(Frames(), Range(0, 4));
  EXPECT_EQ(KeyLefts(), Range(0, 4));
  ASSERT_EQ(Run(3), kActionDone);  // delete the current frame
  // That frame 0 is the one to go also shows that the undo took the current time back from 0.1 to
  // 0.
  EXPECT_EQ(Frames(), Range(1, 4));
  app_.Undo();
  EXPECT_EQ(Frames(), Range(0, 4));
  EXPECT_EQ(KeyLefts(), Range(0, 4));
}

// The times before a deletion of start..end: (T, S, E) before and after.
TEST_F(FrameRanges, TimesMoveOutOfTheWayOfADeletion) {
  struct Case {
    double t, s, e, start, end;
    // False when a single frame is deleted, true when a whole range goes. With a range, the times
    // are fitted to the movie that remains: losing 0.6 to 0.9 leaves 0.5 as the last frame, so the
    // segment 0.6 to 0.9 becomes 0.2 to 0.5.
    bool range;
    double new_t, new_s, new_e;
  };
  const Case cases[] = {
      // The current frame in frame mode, on the last frame: one frame back.
      {0.9, 0.0, 0.9, 0.9, 0.9, false, 0.8, 0.0, 0.8},
      // A segment before the deleted frame is left alone.
      {0.5, 0.2, 0.4, 0.5, 0.5, false, 0.5, 0.2, 0.4},
      // Everything after the frame moves back by it.
      {0.7, 0.5, 0.8, 0.3, 0.3, false, 0.6, 0.4, 0.7},
      // A one-frame segment on the frame moves one back.
      {0.3, 0.3, 0.3, 0.3, 0.3, false, 0.3, 0.2, 0.2},
      // A segment ending on the last frame keeps its length on the new last frame.
      {0.7, 0.6, 0.9, 0.6, 0.9, true, 0.5, 0.2, 0.5},
      // A segment that still fits stays.
      {0.1, 0.4, 0.6, 0.4, 0.6, true, 0.1, 0.4, 0.6},
      // Nothing becomes negative.
      {0.0, 0.0, 0.0, 0.0, 0.0, false, 0.0, 0.0, 0.0},
  };
  OpenFrames(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    // All three times are set again for each case, since the previous one has moved them.
    Engine()->SetCurrentTime(c.t, nullptr);
    Engine()->SetSegmentStart(c.s, nullptr);
    Engine()->SetSegmentEnd(c.e, nullptr);
    // Only the times are adjusted here and no frame is deleted. The movie keeps ten frames, so one
    // open document serves all the cases.
    doc.AdjustTimesForDeletion(c.start, c.end, c.range);
    EXPECT_NEAR(Engine()->GetCurrentTime(), c.new_t, 1e-10);
    EXPECT_NEAR(Engine()->GetSegmentStart(), c.new_s, 1e-10);
    EXPECT_NEAR(Engine()->GetSegmentEnd(), c.new_e, 1e-10);
  }
}

TEST_F(FrameRanges, DeletingTheWholeMovieKeepsTheFirstFrameInTheBackgroundColour) {
  OpenFrames(4);
  // With green 0 and blue 77, as in the numbered frames, a cleared frame reads back as its red
  // value, here 5.
  app_.GetEnvironment()->SetValueAndRelease("backgroundColor", CreateRGBAValue(RGBAColor(5, 0, 77, 255)), nullptr);
  // In time mode the delete command takes the segment, here the whole movie, instead of the
  // current frame. A movie can't be left without frames, so one stays, cleared, and the mode goes
  // back to frames.
  Engine()->SetTimeMode(kTimeMode, nullptr);
  ASSERT_EQ(Run(3), kActionDone);
  EXPECT_EQ(Frames(), std::vector<int>{5});
  EXPECT_EQ(Engine()->GetTimeMode(), kFrameMode);
  // A one-frame movie deletes nothing and is cleared.
  app_.GetEnvironment()->SetValueAndRelease("backgroundColor", CreateRGBAValue(RGBAColor(9, 0, 77, 255)), nullptr);
  ASSERT_EQ(Run(3), kActionDone);
  EXPECT_EQ(Frames(), std::vector<int>{9});
}

TEST_F(FrameRanges, SettingTheFrameCountRepeatsTheLastFrameOrAsksBeforeCuttingFrames) {
  OpenFrames(10);
  ASSERT_EQ(RunShort(19, "newCount", 15), kActionDone);
  std::vector<int> grown = Range(0, 9);
  // Five copies of frame 9, not nine copies of 5: the count comes first.
  grown.insert(grown.end(), 5, 9);
  EXPECT_EQ(Frames(), grown);
  // The segment end follows the new last frame, number 14, which starts at 1.4.
  EXPECT_NEAR(Engine()->GetSegmentEnd(), 1.4, 1e-10);

  // This answer serves one question. The second attempt below asks again, which brings the
  // messages to two, and then goes through.
  ui_.Answer(kIdCancel);
  EXPECT_EQ(RunShort(19, "newCount", 4), kActionFailed);
  EXPECT_EQ(Frames(), grown);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "This will cut off frames at the end of the movie.");
  ASSERT_EQ(RunShort(19, "newCount", 4), kActionDone);
  EXPECT_EQ(ui_.shown.size(), 2u);
  EXPECT_EQ(Frames(), Range(0, 3));
  EXPECT_NEAR(Engine()->GetSegmentEnd(), 0.3, 1e-10);
}

TEST_F(FrameRanges, ReplayedCountsAndSpeedsOutsideTheirCommandsRangesChangeNothing) {
  OpenFrames(10);
  struct Case {
    std::uint16_t code;
    const char* key;
    std::int16_t value;
  };
  // Zero, a negative count and values past the upper limit are all refused. A recorded action can
  // carry numbers that no dialog has checked, so the command has to test them itself.
  const Case cases[] = {{19, "newCount", 0},  {19, "newCount", -3}, {20, "newCount", 0},
                        {20, "newCount", 10001}, {60, "speed", 0},  {60, "speed", 101}};
  for (const Case& c : cases) {
    // Cleared so that each case must produce exactly one message of its own.
    ui_.shown.clear();
    EXPECT_EQ(RunShort(c.code, c.key, c.value), kActionFailed) << c.key << " " << c.value;
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].text, "An internal error occurred.\nCanceling current action.");
    EXPECT_EQ(Frames(), Range(0, 9));
    EXPECT_NEAR(Engine()->GetFrameDuration(), 0.1, 1e-10);
  }
}

TEST_F(FrameRanges, StretchingMovesTheTimeAlongAndTheSegmentOverTheNewMovie) {
  OpenFrames(10);
  Engine()->SetCurrentTime(0.4, nullptr);
  ASSERT_EQ(RunShort(20, "newCount", 5), kActionDone);
  EXPECT_EQ(Frames(), (std::vector<int>{1, 3, 5, 7, 9}));
  // The time keeps its relative place: frame 4 of 10 becomes frame 2 of 5. The segment instead
  // spans the whole new movie, up to frame 4 at 0.4.
  EXPECT_NEAR(Engine()->GetCurrentTime(), 0.2, 1e-10);
  EXPECT_NEAR(Engine()->GetSegmentStart(), 0.0, 1e-10);
  EXPECT_NEAR(Engine()->GetSegmentEnd(), 0.4, 1e-10);
  // One resume for one suspend: a missing resume would leave the view suspended after the command.
  EXPECT_EQ(view->suspends, 1);
  EXPECT_EQ(view->resumes, 1);
  int caption = 0, message = 0;
  doc.GetPendingProgressText(caption, message);
  EXPECT_EQ(caption, 60039);
}

TEST_F(FrameRanges, APlaybackSpeedKeepsFrameNumbersAndUndoRestoresDurationAndTimeBarStart) {
  OpenFrames(10);
  views::CFrameView frame_view(&doc, nullptr);
  frame_view.SetTimeBarStart(0.3);
  // The time bar start belongs to the view, not to the movie, so the view has to be the active one
  // for the command to reach it.
  app_.SetActiveMovieView(frame_view.GetSite());
  Engine()->SetCurrentTime(0.5, nullptr);
  Engine()->SetSegmentStart(0.2, nullptr);
  Engine()->SetSegmentEnd(0.6, nullptr);
  ASSERT_EQ(RunShort(60, "speed", 15), kActionDone);
  // The movie keeps whole microseconds a frame.
  const double d = Engine()->GetFrameDuration();
  // 1/15 s is stored as 66667 microseconds, about 3.3e-7 s off, hence the wider tolerance. The
  // times below are compared with multiples of d, because five frames of 1/15 s would already miss
  // by more than 1e-10.
  EXPECT_NEAR(d, 1.0 / 15, 1e-6);
  EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetCurrentTime()), 5);
  EXPECT_NEAR(Engine()->GetCurrentTime(), 5 * d, 1e-10);
  EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetSegmentStart()), 2);
  EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetSegmentEnd()), 6);
  EXPECT_NEAR(frame_view.GetTimeBarStart(), 3 * d, 1e-10);
  app_.Undo();
  EXPECT_NEAR(Engine()->GetFrameDuration(), 0.1, 1e-10);
  EXPECT_NEAR(frame_view.GetTimeBarStart(), 0.3, 1e-10);
  EXPECT_NEAR(Engine()->GetCurrentTime(), 0.5, 1e-10);
  EXPECT_NEAR(Engine()->GetSegmentEnd(), 0.6, 1e-10);
  // The view is a local variable, so the application must let go of it before the test ends.
  app_.SetActiveMovieView(nullptr);
}

// A picture still held in memory for the current frame (the pending frame,
// kept by its time) goes to its own frame before the duration changes: later
// its time would name another frame.
TEST_F(FrameRanges, APlaybackSpeedWritesTheFrameHeldInMemoryToItsOwnFrameFirst) {
  OpenFrames(10);
  Engine()->SetCurrentTime(0.5, nullptr);
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kPictKindColor, kMovieWidth, kMovieHeight, picture.Out()));
  {
    // The inner block ends the write access before the picture is handed to the image layer.
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
    ThrowIfFailed(access->FillRect(0, 0, kMovieWidth, kMovieHeight, 99, 0, 77, 255));
  }
  Engine()->GetImageLayer()->PutFrame(picture.get(), nullptr, 0.5, nullptr, true);
  // Without a held picture the rest would prove nothing about the order of writing and changing
  // the duration.
  ASSERT_TRUE(Engine()->GetImageLayer()->HasCachedFrame());
  ASSERT_EQ(RunShort(60, "speed", 15), kActionDone);
  // Writes out anything still held, so that a late write would show in the list. At the new speed
  // 0.5 s falls in frame 7, so a picture written by its old time would put 99 there instead of in
  // frame 5.
  Engine()->GetImageLayer()->CommitCachedFrame(Engine()->GetCurrentTime(), nullptr);
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2, 3, 4, 99, 6, 7, 8, 9}));
  app_.Undo();
  Engine()->GetImageLayer()->CommitCachedFrame(Engine()->GetCurrentTime(), nullptr);
  // Undoing the speed restores the duration but not the old picture: the held frame was an earlier
  // edit and stays in frame 5.
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2, 3, 4, 99, 6, 7, 8, 9}));
}

TEST_F(FrameRanges, APlaybackSpeedWithAnotherDocumentsViewActiveTouchesNoView) {
  OpenFrames(10);
  CMovieDoc other(app_);
  views::CFrameView other_view(&other, nullptr);
  other_view.SetTimeBarStart(0.7);
  app_.SetActiveMovieView(other_view.GetSite());
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("speed", CreateShortValue(20), nullptr);
  // The action names this test's document as its target, while the active view belongs to the
  // other one.
  ComPtr<IAction> action(CreateAction(60, doc.GetInterface(), 0, parameters.get()));
  EXPECT_EQ(doc.DispatchAction(action.get(), nullptr, nullptr), kActionDone);
  EXPECT_NEAR(Engine()->GetFrameDuration(), 0.05, 1e-10);
  // Halving the frame duration would have moved this start to 0.35 if the command had taken the
  // active view without checking whose it is.
  EXPECT_NEAR(other_view.GetTimeBarStart(), 0.7, 1e-10);
  app_.SetActiveMovieView(nullptr);
}

}  // namespace
}  // namespace mosaro::test

namespace mosaro::test {
namespace {

class Playback : public DocumentTest {};

TEST_F(Playback, PlayingToMinusOnePlaysToTheEndAndMovesTheDocumentThere) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "fast.avi", 5, true, 100)));
  views::CFrameView frame_view(&doc, nullptr);
  frame_view.OnInitialUpdate();
  app_.SetActiveMovieView(frame_view.GetSite());
  doc.StartPlayback(&frame_view, 0.0, -1.0);
  // StartPlayback returns while the movie is still playing, so the playing view is already set
  // here.
  EXPECT_EQ(doc.GetPlayingView(), &frame_view);
  // Playback advances through the event loop, so the test has to pump events itself. The limit of
  // five seconds turns a stalled playback into a failed check instead of an endless wait.
  QElapsedTimer waited;
  waited.start();
  while (doc.GetPlayingView() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(doc.GetPlayingView(), nullptr);
  // The last frame's start: the movie played through.
  EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetCurrentTime()), 4);
  // The document and the view each hold a time, and both have to end on the last frame.
  EXPECT_EQ(frame_view.TimeToFrame(frame_view.GetTime()), 4);
  app_.SetActiveMovieView(nullptr);
}

TEST_F(Playback, ClosingLogsTheDocumentAndNamesItFirstWhenAnotherWasLogged) {
  const std::string log = files / "history.log";
  // Opened before the movie, so that the opening line is recorded too.
  app_.Executor().HistoryLog().Open(log);
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "closing.avi", 3, true)));
  doc.OnCloseDocument();
  std::ifstream in(log);
  // Stream buffer iterators keep spaces and line breaks. The extra parentheses stop the line from
  // being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t opening = text.find("Opening file " + doc.PathName() + ".");
  const std::size_t active = text.find("Document " + doc.PathName() + " is active.");
  const std::size_t closing = text.find("Closing document " + doc.PathName() + ".");
  // npos is the largest size, so the order check at the end would pass even if the active line
  // were missing. The three presence checks are needed for it to mean anything.
  EXPECT_NE(opening, std::string::npos);
  EXPECT_NE(closing, std::string::npos);
  EXPECT_NE(active, std::string::npos);
  EXPECT_LT(closing, active);
}

}  // namespace
}  // namespace mosaro::test
