// Copying frames of one movie and pasting them into another through the Edit
// menu, with their selection keys, then Edit > Undo and Redo.

#include <QDialog>
#include <QImage>

#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/pict.h"
#include "platform/picture/picture.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

// Builds two ten-frame movies with different patterns, copies a segment of the first and checks
// pixels, frame count and selection keys of the second after paste, undo and redo. Key() plants
// the selection keys and KeyFrames() reads them back as frame numbers. FrameOf() and the menu
// commands work on the active movie, so everything needed from the first is taken before the
// second is opened.
constexpr CommandId kUndo = 30001;
constexpr CommandId kRedo = 30002;
constexpr CommandId kCopy = 57634;
constexpr CommandId kPaste = 57637;

class CopyPaste : public Journey {
 protected:
  // Raw bgr24 video stores the pixels without loss, and the two patterns tell the movies' frames
  // apart.
  CMovieDoc* Open(const std::string& name, const std::string& pattern) {
    const std::string path =
        MakeFile(name, "ffmpeg -v error -f lavfi -i " + pattern + "=size=64x48:rate=10 -frames:v 10 -c:v rawvideo "
                       "-pix_fmt bgr24 {}");
    // Without an alpha channel the Key Color dialog asks first; OK keys nothing.
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    return OpenThroughFileMenu(path);
  }
  // Selects a rectangle of the frame, as the marquee leaves it: the
  // selection channel's pixels and the key of their extent.
  void Key(CMovieDoc* document, int frame) {
    CEditEngine* engine = document->GetEngine();
    const IntRect rect{1, 1, 9, 9};
    ComPtr<IPict> matte;
    // ASSERT_EQ needs a function that returns void, and a failure here leaves only Key(), not the
    // test that called it.
    ASSERT_EQ(CreatePicture(kPictKindMatte, engine->GetFrameWidth(), engine->GetFrameHeight(), matte.Out()), S_OK);
    ComPtr<IPictAccess> access;
    ASSERT_EQ(matte->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()), S_OK);
    access->FillRect(rect.left, rect.top, rect.Width(), rect.Height(), 0, 0, 0, 255);
    engine->GetSelectionLayer()->PutFrame(matte, nullptr, engine->FrameToTime(frame), nullptr, false);
    IKeyTrack::Cursor cursor = 0;
    engine->GetSelectionExtents()->SetRectAt(cursor, engine->FrameToTime(frame), rect);
  }
  // Key times are doubles; turning them into frame numbers lets the test compare them exactly.
  std::vector<int> KeyFrames(CMovieDoc* document) {
    std::vector<int> frames;
    CEditEngine* engine = document->GetEngine();
    for (double t : engine->GetSelectionExtents()->GetKeyTimes()) frames.push_back(engine->TimeToFrame(t));
    return frames;
  }
  int FrameCount(CMovieDoc* document) { return document->GetEngine()->TimeToFrame(document->GetEngine()->GetMovieLength()); }
};

TEST_F(CopyPaste, ThreeFramesOfOneMovieGoIntoAnotherAndComeOutAgain) {
  CMovieDoc* a = Open("a.avi", "testsrc");
  ASSERT_NE(a, nullptr);
  Key(a, 3);
  EXPECT_FALSE(IsMenuItemEnabled(kPaste));
  ChangeTimeMode(App().GetHost(), 1);
  // Both ends belong to the segment, so 2 to 4 covers three frames, with the key on frame 3 in the
  // middle.
  ChangeSegment(a->GetInterface(), a->GetEngine()->FrameToTime(2), a->GetEngine()->FrameToTime(4));
  std::vector<QImage> copied;
  // The images are kept now because FrameOf() will read the other movie once that one is open.
  for (int f = 2; f <= 4; ++f) copied.push_back(FrameOf(f));
  ASSERT_TRUE(PickMenuItem(kCopy));
  EXPECT_EQ(CMovieDoc::GetClipboardOwner(), a);

  CMovieDoc* b = Open("b.avi", "testsrc2");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  // One key lies before the paste position and one after it, to show which of them moves.
  Key(b, 1);
  Key(b, 5);
  const QImage b2 = FrameOf(2);
  ChangeTime(b->GetInterface(), b->GetEngine()->FrameToTime(2), 0);
  ASSERT_TRUE(IsMenuItemEnabled(kPaste));
  ASSERT_TRUE(PickMenuItem(kPaste));
  // The 10 frames grow by the 3 pasted ones.
  EXPECT_EQ(FrameCount(b), 13);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FrameOf(2 + i), copied[static_cast<std::size_t>(i)]) << i;
  // The frame that was at the paste position now follows the pasted ones: 2 + 3 = 5.
  EXPECT_EQ(FrameOf(5), b2);
  // Key 1 lies before the paste and stays, key 5 moves by three to 8, and the copied key, one
  // frame into its segment, lands on 2 + 1 = 3.
  EXPECT_EQ(KeyFrames(b), (std::vector<int>{1, 3, 8}));

  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameCount(b), 10);
  EXPECT_EQ(FrameOf(2), b2);
  // Undo takes the pasted key out and moves the later one back from 8 to 5.
  EXPECT_EQ(KeyFrames(b), (std::vector<int>{1, 5}));

  ASSERT_TRUE(PickMenuItem(kRedo));
  EXPECT_EQ(FrameCount(b), 13);
  // Frame 3 holds the second pasted frame, which is copied[1].
  EXPECT_EQ(FrameOf(3), copied[1]);
  EXPECT_EQ(KeyFrames(b), (std::vector<int>{1, 3, 8}));
}

}  // namespace
}  // namespace mosaro::test
