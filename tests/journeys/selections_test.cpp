// Selections through the main window: a marquee and a wand added to it are
// recorded as a macro (F7), Edit > Undo takes them back, F8 selects again on
// the current frame and, in time mode, over the segment with progress (and
// Cancel leaves the frames as they were); Edit > Delete then erases what is
// selected. The Time Mode Selection Options dialog of the test menu
// (Ctrl+Shift+Alt+H) sets how a selection follows the segment.

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "app/movie_doc.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/dialog.h"
#include "shapes/selection_builder.h"
#include "tests/journeys/journey.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001;
constexpr CommandId kDelete = 30007;
constexpr CommandId kPutAllInSegment = 32829;
constexpr int kFrames = 5;
// The red square of the clip, and the marquee's rectangle.
constexpr IntRect kSquare{16, 12, 24, 20};
constexpr IntRect kMarquee{2, 2, 10, 8};

bool Inside(const IntRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

class SelectionsJourney : public Journey {
 protected:
  SelectionsJourney() { App().Preferences().show_key_color_dialog = 0; }
  CMovieDoc* OpenClip() {
    const std::string clip =
        MakeFile("square.avi",
                 "ffmpeg -v error -f lavfi -i 'color=c=white:s=32x24:r=10,drawbox=x=16:y=12:w=8:h=8:color=red:t=fill' "
                 "-frames:v " + std::to_string(kFrames) + " -c:v rawvideo -pix_fmt bgr24 {}");
    return OpenThroughFileMenu(clip);
  }
  IEditEngine* Engine() { return ActiveDocument()->GetEngine(); }

  // The create-object action a selection tool makes at the end of its gesture.
  void Select(const char* kind, IPointList* points, std::int16_t add_sub_rep) {
    CSettingsTablePtr p(CreateSettingsTable());
    p->SetValueAndRelease("shaper", CreateStringValue(kind), nullptr);
    p->SetValueAndRelease("points", CreatePointListValue(points), nullptr);
    p->SetValueAndRelease("addSubRep", CreateShortValue(add_sub_rep), nullptr);
    ComPtr<IAction> action(CreateAction(kActionCreateObject, ActiveDocument()->GetInterface(), 0, p));
    ASSERT_EQ(App().GetHost()->Execute(action.get()), kActionDone) << kind;
  }
  void SelectMarqueeAndWand() {
    CPointListPtr box(CreatePointList());
    const double l = kMarquee.left, t = kMarquee.top, r = kMarquee.right - 1, b = kMarquee.bottom - 1;
    for (RealPoint q : {RealPoint{l, t}, RealPoint{r, t}, RealPoint{r, b}, RealPoint{l, b}, RealPoint{l, t}})
      box->Append(q, 0.0, 0.0);
    Select("Marquee Selection", box, 0);
    CPointListPtr click(CreatePointList());
    click->Append(RealPoint{20, 15}, 0.0, 0.0);
    Select("Wand Selection", click, 1);
  }

  // The number of pixels of the frame's selection that differ from the
  // marquee united with the square (or from nothing).
  int WrongPixels(int frame, bool selected) {
    ComPtr<IPict> picture(Engine()->GetSelectionLayer()->GetFrameReader()->GetFrameAt(Engine()->FrameToTime(frame)));
    ComPtr<IPictAccess> access;
    EXPECT_EQ(picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()), S_OK);
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) {
        const bool expected = selected && (Inside(kMarquee, x, y) || Inside(kSquare, x, y));
        wrong += (*access->GetPixelPointer(x, y) != 0) != expected;
      }
    return wrong;
  }
  bool HasKey(int frame) {
    return Engine()->GetSelectionExtents()->GetValueAt(Engine()->FrameToTime(frame)) != nullptr;
  }
};

TEST_F(SelectionsJourney, AMacroOfSelectionsRunsOnTheFrameAndOverTheSegment) {
  ASSERT_NE(OpenClip(), nullptr);
  PressKey(Qt::Key_F7);
  SelectMarqueeAndWand();
  PressKey(Qt::Key_F7);
  EXPECT_EQ(WrongPixels(0, true), 0);
  ASSERT_TRUE(HasKey(0));
  EXPECT_EQ(Engine()->GetSelectionExtents()->GetValueAt(0.0)->GetRect(), (IntRect{2, 2, 24, 20}));

  ASSERT_TRUE(PickMenuItem(kUndo));
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(WrongPixels(0, false), 0);
  EXPECT_FALSE(HasKey(0));

  // F8 selects again, on the current frame only.
  PressKey(Qt::Key_F8);
  EXPECT_EQ(WrongPixels(0, true), 0);
  EXPECT_TRUE(HasKey(0));
  EXPECT_EQ(WrongPixels(1, false), 0);

  // Over the segment, with progress; Cancel changes nothing.
  PressKey(Qt::Key_F6);
  ASSERT_TRUE(PickMenuItem(kPutAllInSegment));
  Boxes().cancel_progress_at = static_cast<int>(Boxes().progress_updates.size()) + 3;
  PressKey(Qt::Key_F8);
  for (int f = 1; f < kFrames; ++f) {
    EXPECT_EQ(WrongPixels(f, false), 0) << f;
    EXPECT_FALSE(HasKey(f)) << f;
  }
  EXPECT_EQ(WrongPixels(0, true), 0);
  Boxes().cancel_progress_at = -1;
  const std::size_t shown = Boxes().progress_updates.size();
  PressKey(Qt::Key_F8);
  EXPECT_GT(Boxes().progress_updates.size(), shown);
  for (int f = 0; f < kFrames; ++f) {
    EXPECT_EQ(WrongPixels(f, true), 0) << f;
    EXPECT_TRUE(HasKey(f)) << f;
  }

  // The selection feeds Edit > Delete: the selected pixels go, the rest stays.
  PressKey(Qt::Key_F5);
  const QImage before = FrameOf(0);
  EXPECT_EQ(MenuItemText(kDelete), "&Delete Selection\tDEL");
  ASSERT_TRUE(PickMenuItem(kDelete));
  const QImage after = FrameOf(0);
  // The square's selected pixels take the (white) background colour.
  EXPECT_NE(after.pixel(20, 15), before.pixel(20, 15));
  EXPECT_EQ(after.pixel(20, 15), before.pixel(4, 4));
  EXPECT_EQ(after.pixel(4, 4), before.pixel(4, 4));
  EXPECT_EQ(FrameOf(1).pixel(20, 15), before.pixel(20, 15)) << "the next frame keeps its square";
  EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetMovieLength()), kFrames) << "no frame was deleted";
  EXPECT_FALSE(HasKey(0));
}

// The options stay the program's for the rest of its run; each journey
// starts from the defaults.
struct DefaultOptionsAfterwards {
  ~DefaultOptionsAfterwards() { SetTimeModeSelectionOptions({}); }
};

TEST_F(SelectionsJourney, TheTimeModeOptionsDialogShowsStoresAndDrivesTheSegment) {
  DefaultOptionsAfterwards restore;
  ASSERT_NE(OpenClip(), nullptr);
  constexpr CommandId kOptions = 33092;
  // The test menu comes with Ctrl+Shift+Alt+H in the movie view, once.
  EXPECT_FALSE(IsMenuItemEnabled(kOptions));
  const auto keys = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
  PressKey(Qt::Key_H, keys);
  PressKey(Qt::Key_H, keys);
  int test_menus = 0;
  for (QAction* top : MainFrame().menuBar()->actions()) test_menus += top->text() == "Tem&pTest";
  EXPECT_EQ(test_menus, 1);
  EXPECT_EQ(MenuItemText(33103), "&Despeckle Selection in Frame...");
  ASSERT_TRUE(IsMenuItemEnabled(kOptions));
  EXPECT_EQ(MenuItemText(kOptions), "Time-Mode Selection Options");

  auto button = [](QDialog& dialog, int id) { return qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, id)); };
  // Cancel keeps the defaults; the drag path's group is the enabled one.
  AnswerNextDialog([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Time Mode Selection Options");
    EXPECT_TRUE(button(dialog, 3382)->isChecked());
    EXPECT_TRUE(button(dialog, 3384)->isChecked());
    EXPECT_TRUE(button(dialog, 3386)->isChecked());
    EXPECT_FALSE(button(dialog, 3380)->isChecked());
    EXPECT_EQ(qobject_cast<QLineEdit*>(ui::FindControl(&dialog, 3381))->text().toStdString(), "4");
    EXPECT_TRUE(button(dialog, 3385)->isEnabled());
    EXPECT_FALSE(button(dialog, 3387)->isEnabled());
    button(dialog, 3383)->click();
    button(dialog, 3380)->click();
    button(dialog, ui::kIdCancelButton)->click();
  });
  ASSERT_TRUE(PickMenuItem(kOptions));
  ASSERT_TRUE(DialogWasAnswered());
  EXPECT_EQ(GetTimeModeSelectionOptions(), TimeModeSelectionOptions{});

  // Overlap switches the groups at once; OK stores what is shown.
  AnswerNextDialog([&](QDialog& dialog) {
    button(dialog, 3383)->click();
    EXPECT_FALSE(button(dialog, 3385)->isEnabled());
    EXPECT_TRUE(button(dialog, 3387)->isEnabled());
    button(dialog, 3387)->click();
    button(dialog, 3380)->click();
    auto* radius = qobject_cast<QLineEdit*>(ui::FindControl(&dialog, 3381));
    radius->setText("7");
    button(dialog, ui::kIdOkButton)->click();
  });
  ASSERT_TRUE(PickMenuItem(kOptions));
  ASSERT_TRUE(DialogWasAnswered());
  EXPECT_EQ(GetTimeModeSelectionOptions(), (TimeModeSelectionOptions{1, 0, 1, 1, 7}));

  // A radius beyond 20 is held at 20.
  AnswerNextDialog([&](QDialog& dialog) {
    EXPECT_TRUE(button(dialog, 3383)->isChecked());
    EXPECT_TRUE(button(dialog, 3387)->isChecked());
    qobject_cast<QLineEdit*>(ui::FindControl(&dialog, 3381))->setText("99");
    button(dialog, ui::kIdOkButton)->click();
  });
  ASSERT_TRUE(PickMenuItem(kOptions));
  EXPECT_EQ(GetTimeModeSelectionOptions().despeckle_radius, 20);

  // With overlap the wand follows the square over the segment.
  PressKey(Qt::Key_F6);
  ASSERT_TRUE(PickMenuItem(kPutAllInSegment));
  SetTimeModeSelectionOptions({1, 0, 1, 0, 4});
  CPointListPtr click(CreatePointList());
  click->Append(RealPoint{20, 15}, 0.0, 0.0);
  Select("Wand Selection", click, 0);
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_TRUE(HasKey(f)) << f;
    EXPECT_EQ(Engine()->GetSelectionExtents()->GetValueAt(Engine()->FrameToTime(f))->GetRect(), kSquare) << f;
  }
}

}  // namespace
}  // namespace mosaro::test
