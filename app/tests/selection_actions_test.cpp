// The selection tools' actions through a real document: a marquee and then a
// wand added to it on a 32 x 24 movie, on one frame and over a segment; each
// action is one Undo that takes back the frames and the extent keys.

#include <gtest/gtest.h>

#include <array>

#include "actions/action_ids.h"
#include "actions/setting_commands.h"
#include "actions/undo_history.h"
#include "app/shaper_kinds.h"
#include "app/tests/movie_fixture.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/time_edit.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "files/movie_file_layer.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"

namespace mosaro::test {
namespace {

constexpr int kWidth = 32, kHeight = 24, kFrames = 5;
constexpr std::uint16_t kActionCopy = 12, kActionPaste = 13;
// The red square the wand picks: (16, 12) to (23, 19).
constexpr IntRect kSquare{16, 12, 24, 20};
constexpr IntRect kMarquee{2, 2, 10, 8};

std::string WriteSquareMovie(const TempDir& dir) {
  ComPtr<IMovieLayer> movie;
  ThrowIfFailed(CreateMovieFile("AVIVideo", 0x1020, kWidth, kHeight, 0.1, 255, 255, 255, 255, kFrames, movie.Out()));
  for (int i = 0; i < kFrames; ++i) {
    ComPtr<IPict> picture;
    ThrowIfFailed(CreatePicture(kPictKindColor, kWidth, kHeight, picture.Out()));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
    ThrowIfFailed(access->FillRect(0, 0, kWidth, kHeight, 255, 255, 255, 255));
    ThrowIfFailed(access->FillRect(kSquare.left, kSquare.top, kSquare.Width(), kSquare.Height(), 200, 0, 0, 255));
    access.Release();
    ThrowIfFailed(movie->ReplaceFrame(kChannelImage | kChannelAlpha, i * 0.1, picture.get()));
  }
  ComPtr<IMovieFile> file = QueryAs<IMovieFile>(movie.get());
  const std::string path = dir / "square.avi";
  ThrowIfFailed(file->SaveAs(path, 0, kChannelImage | kChannelAlpha, nullptr));
  return path;
}

class SelectionActions : public DocumentTest {
 protected:
  SelectionActions()
      : DocumentTest([](StartupEnvironment& environment) {
          // The program's own inks (a render paints through them), every shape kind.
          environment.program_path = std::filesystem::path(MOSARO_BINARY_DIR) / "app" / "mosaro";
          environment.shaper_factories = ShaperPrototypeFactories();
        }) {
    EXPECT_TRUE(Open(WriteSquareMovie(files)));
  }

  ActionStatus Select(const char* kind, IPointList* points, std::int16_t add_sub_rep) {
    CSettingsTablePtr p(CreateSettingsTable());
    p->SetValueAndRelease("shaper", CreateStringValue(kind), nullptr);
    p->SetValueAndRelease("points", CreatePointListValue(points), nullptr);
    p->SetValueAndRelease("addSubRep", CreateShortValue(add_sub_rep), nullptr);
    return Run(kActionCreateObject, p);
  }
  ActionStatus Marquee() {
    CPointListPtr box(CreatePointList());
    const double l = kMarquee.left, t = kMarquee.top, r = kMarquee.right - 1, b = kMarquee.bottom - 1;
    for (RealPoint p : {RealPoint{l, t}, RealPoint{r, t}, RealPoint{r, b}, RealPoint{l, b}, RealPoint{l, t}})
      box->Append(p, 0.0, 0.0);
    return Select("Marquee Selection", box, 0);
  }
  // The square selected, copied and pasted back with its centre at (x, y):
  // a floating selection while the marquee is still the tool.
  void PasteTheSquareAt(double x, double y, int copies = 1) {
    CPointListPtr box(CreatePointList());
    const double l = kSquare.left, t = kSquare.top, r = kSquare.right - 1, b = kSquare.bottom - 1;
    for (RealPoint p : {RealPoint{l, t}, RealPoint{r, t}, RealPoint{r, b}, RealPoint{l, b}, RealPoint{l, t}})
      box->Append(p, 0.0, 0.0);
    ASSERT_EQ(Select("Marquee Selection", box, 0), kActionDone);
    for (int i = 0; i < copies; ++i) ASSERT_EQ(Run(kActionCopy), kActionDone);
    CSettingsTablePtr at(CreateSettingsTable());
    at->SetValueAndRelease("pasteX", CreateDoubleValue(x), nullptr);
    at->SetValueAndRelease("pasteY", CreateDoubleValue(y), nullptr);
    ASSERT_EQ(Run(kActionPaste, at), kActionDone);
    ASSERT_TRUE(Engine()->GetActiveObject());
    ASSERT_EQ(CurrentTool(), "Marquee Selection");
  }
  std::string CurrentTool() {
    ComPtr<ISettingValue> tool(app_.GetHost()->GetSettingValue("shaper"));
    return tool && tool->GetType() == SettingType::kString ? tool->GetString() : "";
  }
  std::array<std::uint8_t, 4> Pixel(int frame, int x, int y) {
    ComPtr<IPict> picture(Engine()->GetImageLayer()->GetFrameReader()->GetFrameAt(frame * 0.1));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()));
    const std::uint8_t* p = access->GetPixelPointer(x, y);
    return {p[0], p[1], p[2], p[3]};
  }

  ActionStatus Wand() {
    CPointListPtr click(CreatePointList());
    click->Append(RealPoint{20, 15}, 0.0, 0.0);
    return Select("Wand Selection", click, 1);
  }

  // Whether each pixel of the frame's selection is set, as the frame reader
  // gives it.
  bool Selected(int frame, int x, int y) {
    ComPtr<IPict> picture(Engine()->GetSelectionLayer()->GetFrameReader()->GetFrameAt(frame * 0.1));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()));
    return *access->GetPixelPointer(x, y) != 0;
  }
  static bool Inside(const IntRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
  void ExpectUnion(int frame) {
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) wrong += Selected(frame, x, y) != (Inside(kMarquee, x, y) || Inside(kSquare, x, y));
    EXPECT_EQ(wrong, 0) << frame;
    IExtent* key = Engine()->GetSelectionExtents()->GetValueAt(frame * 0.1);
    ASSERT_TRUE(key) << frame;
    EXPECT_EQ(key->GetRect(), (IntRect{2, 2, 24, 20})) << frame;
  }
  void ExpectNoSelection(int frames) {
    for (int f = 0; f < frames; ++f) {
      int set = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) set += Selected(f, x, y);
      EXPECT_EQ(set, 0) << f;
    }
    EXPECT_EQ(Engine()->GetSelectionExtents()->GetKeyCount(), 0);
  }
};

TEST_F(SelectionActions, AMarqueeAndAnAddedWandUniteAndTwoUndosTakeThemBack) {
  ASSERT_EQ(Marquee(), kActionDone);
  ASSERT_EQ(Wand(), kActionDone);
  ExpectUnion(0);
  EXPECT_FALSE(Selected(1, 3, 3)) << "frame mode selects on the current frame";
  ASSERT_EQ(app_.Undo(), kActionDone);
  EXPECT_TRUE(Selected(0, 3, 3));
  EXPECT_FALSE(Selected(0, 20, 15));
  ASSERT_EQ(app_.Undo(), kActionDone);
  ExpectNoSelection(kFrames);
}

TEST_F(SelectionActions, OverASegmentEveryFrameIsSelected) {
  RunShort(kActionChangeTimeMode, "timeMode", 1);
  CSettingsTablePtr segment(CreateSettingsTable());
  segment->SetValueAndRelease("startTime", CreateDoubleValue(0.0), nullptr);
  segment->SetValueAndRelease("endTime", CreateDoubleValue(0.4), nullptr);
  ASSERT_EQ(Run(kActionChangeSegment, segment), kActionDone);
  ASSERT_EQ(Marquee(), kActionDone);
  ASSERT_EQ(Wand(), kActionDone);
  for (int f = 0; f < kFrames; ++f) ExpectUnion(f);
  EXPECT_EQ(Engine()->GetSelectionExtents()->GetKeyCount(), kFrames);
  ASSERT_EQ(app_.Undo(), kActionDone);
  ASSERT_EQ(app_.Undo(), kActionDone);
  ExpectNoSelection(kFrames);
}

// A pasted selection is an active object while the marquee stays the tool:
// rendering it stamps it where it lies (it must not float the selection
// again, which changed the tool, which rendered it again, without end).
TEST_F(SelectionActions, APastedSelectionIsRenderedWhereItLiesWhenTheToolChanges) {
  Clipboard().Empty();
  PasteTheSquareAt(6, 16);
  const auto white = std::array<std::uint8_t, 4>{255, 255, 255, 255};
  ASSERT_EQ(Pixel(0, 4, 14), white);
  ASSERT_EQ(ChangeShaper(app_.GetHost(), "Rectangle"), kActionDone);
  EXPECT_FALSE(Engine()->GetActiveObject());
  const auto square = Pixel(0, 20, 15);
  EXPECT_NE(square, white) << "the square it was copied from stays";
  EXPECT_NE(Pixel(0, 4, 14), white) << "the pasted square is rendered at its place";
  ASSERT_EQ(app_.Undo(), kActionDone);
  EXPECT_EQ(Pixel(0, 4, 14), white);
  EXPECT_EQ(Pixel(0, 20, 15), square);
  Clipboard().Empty();
}

// A copy that replaces this program's own copy on the clipboard keeps the
// pixels it offers: losing the clipboard revokes only the old copy's layer.
TEST_F(SelectionActions, ASecondCopyOfTheSelectionPastesItsPixelsToo) {
  Clipboard().Empty();
  PasteTheSquareAt(6, 16, 2);
  EXPECT_TRUE(Engine()->GetFloatingLayer());
  ASSERT_EQ(ChangeShaper(app_.GetHost(), "Rectangle"), kActionDone);
  EXPECT_NE(Pixel(0, 4, 14), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  Clipboard().Empty();
}

// Undoing an edit-mode change puts the mode back and nothing else: with a
// selection tool current it ran a Float of its own in the middle of the
// undo, which entered the history and dropped the redo steps.
TEST_F(SelectionActions, AnEditModeChangeUndoesAndRedoesWithTheMarqueeCurrent) {
  Clipboard().Empty();
  PasteTheSquareAt(6, 16);
  CUndoHistory* history = doc.GetInterface()->GetUndoHistory();
  const int kept = history->CountUndoable();
  CSettingsTablePtr mode(CreateSettingsTable());
  mode->SetValueAndRelease("editMode", CreateStringValue("rotate"), nullptr);
  ASSERT_EQ(Run(kActionEditMode, mode), kActionDone);
  ASSERT_EQ(doc.GetInterface()->GetEditMode(), "rotate");

  ASSERT_EQ(app_.Undo(), kActionDone);
  EXPECT_EQ(doc.GetInterface()->GetEditMode(), "modify");
  EXPECT_EQ(history->CountUndoable(), kept);
  ASSERT_TRUE(history->CanRedo());
  ASSERT_EQ(app_.Redo(), kActionDone);
  EXPECT_EQ(doc.GetInterface()->GetEditMode(), "rotate");
  EXPECT_FALSE(history->CanRedo());
  EXPECT_TRUE(Engine()->GetActiveObject());
  Clipboard().Empty();
}

}  // namespace
}  // namespace mosaro::test
