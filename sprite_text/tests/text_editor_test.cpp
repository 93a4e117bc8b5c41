// The text tool as event scripts on a fake view over a real backing image:
// the rectangle it spans, the Edit Text dialog's table, the action it
// executes, and nothing at all when the user backs out.

#include "sprite_text/text_editor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <vector>

#include "core/interfaces/action.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/device_context.h"
#include "shapers/object_keys.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_view_site.h"

namespace mosaro {
namespace {

// Plays scripted mouse and key events into a text editor and checks what reaches the application.
// The editor paints its feedback into the backing image through the fake view, the dialog runner
// answers in place of the user, and the host records each executed action's id and parameters.
// Tests then compare those records, and the backing image against its starting copy once EndEdit
// has run. The fixture lives through all cases of a test, so loops clear the records they check
// before each case.
constexpr std::uint16_t kLeft = kKeyLeftButton, kRight = kKeyRightButton;
constexpr std::uint16_t kEscapeKey = 27;

// One event for Run. The meaning of value depends on the kind: the buttons of a press, the key of
// a key event, the modifier bits of a modifier change. Moves and releases ignore it, and key and
// modifier events ignore the position.
struct Step {
  enum Kind { kDown, kDouble, kMove, kUp, kKey, kModifiers } kind;
  IntPoint at{0, 0};
  std::uint16_t value = 0;
};
Step Down(int x, int y, std::uint16_t buttons = kLeft) { return {Step::kDown, {x, y}, buttons}; }
Step Double(int x, int y) { return {Step::kDouble, {x, y}, kLeft}; }
Step Move(int x, int y) { return {Step::kMove, {x, y}}; }
Step Up(int x, int y) { return {Step::kUp, {x, y}}; }
Step Key(std::uint16_t key) { return {Step::kKey, {}, key}; }
Step Modifiers(std::uint16_t modifiers) { return {Step::kModifiers, {}, modifiers}; }

class TextEditorTest : public ::testing::Test {
 protected:
  TextEditorTest() : backing(320, 240, QImage::Format_RGB32), dc(&backing) {
    backing.fill(qRgb(40, 90, 160));
    // copy() takes the pixels themselves, so later painting in backing leaves start as the
    // reference.
    start = backing.copy();
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(320, 240, 10, 0.1));
    document->host = host.get();
    host->settings.Reset(CreateSettingsTable());
    host->settings->SetValueAndRelease("textSize", CreateDoubleValue(24.0), nullptr);
    // Records instead of executing: ids and tables grow together, so equal indices belong to the
    // same action. Sharing the parameter table keeps it readable after the action is gone.
    host->execute = [this](IAction* action) {
      ids.push_back(action->GetId());
      tables.push_back(ComPtr<ISettingsTable>::Share(action->GetParameters()));
      return kActionDone;
    };
    view->document = document.get();
    view->dc = &dc;
    previous_ = SetEditTextDialogRunner([this](ISettingsTable* table) {
      // What the dialog was shown, before it answers.
      CSettingsTablePtr shown(CreateSettingsTable());
      // Copied before the answer is written, because the runner answers in the same table and
      // would otherwise overwrite what the dialog was shown.
      shown->CopyFrom(table, nullptr, nullptr);
      dialog_tables.push_back(std::move(shown));
      // Cancel leaves the table as it came.
      if (!answer_ok) return false;
      table->SetValueAndRelease("text", CreateBlobValue(std::vector<std::uint8_t>{1, 2, 3}), nullptr);
      table->SetValueAndRelease("textFace", CreateShortValue(3), nullptr);
      return true;
    });
  }
  // The installed runner captures this fixture, so it must be replaced before the fixture goes
  // away.
  ~TextEditorTest() override { SetEditTextDialogRunner(previous_); }

  // Starts an edit on the fake view. The caller ends it with EndEdit, which must come before the
  // backing image is compared.
  ComPtr<CTextEditor> Begin() {
    ComPtr<CTextEditor> editor(NewComObject<CTextEditor>());
    editor->BeginEdit(view.get());
    return editor;
  }
  void Run(CTextEditor& editor, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      switch (s.kind) {
        case Step::kDown: editor.OnButtonDown(s.at, s.value, 0, 1.0); break;
        // A double press differs from a single one in the third argument, 1 instead of 0.
        case Step::kDouble: editor.OnButtonDown(s.at, s.value, 1, 1.0); break;
        case Step::kMove: editor.OnMouseMove(s.at, 0, 1.0); break;
        case Step::kUp: editor.OnButtonUp(s.at, 0); break;
        case Step::kKey: editor.OnKey(s.value, false, false); break;
        case Step::kModifiers: editor.SetModifierKeys(s.value); break;
      }
    }
  }
  // The box of the last action in image coordinates (the centre added back).
  IntRect LastBox() const {
    // Needs at least one recorded action; back() on an empty list is undefined, so tests assert
    // the ids first.
    ISettingsTable* t = tables.back().get();
    IPointList* points = PointListIn(t, "points");
    IPointList* path = PointListIn(t, "path");
    // Points are offsets from the first path point. A change without a path leaves them as offsets
    // about (0, 0).
    const RealPoint at = path ? path->GetPoint(0) : RealPoint(0, 0);
    // Starts inside out, so the first point sets all four sides and the order of the corners
    // doesn't matter. Without points the inverted box comes back and matches no expected one.
    IntRect r{32767, 32767, -32767, -32767};
    for (std::int32_t i = 0; points && i < points->GetCount(); ++i) {
      const RealPoint q = points->GetPoint(i) + at;
      r = {std::min<int>(r.left, std::lround(q.x)), std::min<int>(r.top, std::lround(q.y)),
           std::max<int>(r.right, std::lround(q.x)), std::max<int>(r.bottom, std::lround(q.y))};
    }
    return r;
  }
  // An active text object centred on (100, 100), 80 x 40.
  void ActivateText() {
    // The object stands at (100, 100) at any time, so its points from (-40, -20) to (40, 20) cover
    // 60 to 140 across and 80 to 120 down.
    script->position_at = [](double) { return RealPoint(100, 100); };
    // Must come before active_object is dereferenced on the next line.
    document->engine->SetActiveObject(true);
    test::RecordingObjectInstance& object = *document->engine->active_object;
    object.shaper = ComPtr<IShaper>(NewComObject<test::RecordingShaper>("Text", nullptr, script));
    object.settings.Reset(CreateSettingsTable());
    auto set = [&](const char* key, ISettingValue* v) { object.settings->SetValueAndRelease(key, v, nullptr); };
    set("shaper", CreateStringValue("Text"));
    set("points", CreatePointListValue(MakeRectanglePoints(-40, -20, 40, 20).get()));
    set("text", CreateBlobValue(std::vector<std::uint8_t>{9, 9}));
    set("textFace", CreateShortValue(2));
    set("textSize", CreateDoubleValue(18.0));
    set("textWidth", CreateShortValue(80));
    set("textHeight", CreateShortValue(40));
    set("textKerning", CreateDoubleValue(1.5));
  }

  // dc is constructed on the address of backing, so backing has to be declared, and thus built,
  // before it.
  QImage backing, start;
  ui::DeviceContext dc;
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("doc", "", true)};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<test::RecordingViewSite> view{NewComObject<test::RecordingViewSite>()};
  std::shared_ptr<test::ShaperScript> script = std::make_shared<test::ShaperScript>();
  std::vector<std::uint16_t> ids;
  std::vector<CSettingsTablePtr> tables;
  std::vector<CSettingsTablePtr> dialog_tables;
  bool answer_ok = true;

 private:
  EditTextDialogRunner previous_;
};

TEST_F(TextEditorTest, ADragOrTwoClicksSpanTheAreaAndOkMakesTheObject) {
  // Centre create mirrors the drag about the press: from (150, 100) to (250, 140) is 100 by 40
  // each way, giving 50 to 250 and 60 to 140. Shift takes the shorter side of the 200 by 80 drag,
  // giving an 80-pixel square from (50, 60). In the two-click case the release at the press point
  // must not finish the rectangle.
  struct Case {
    const char* name;
    bool centre_create;
    std::vector<Step> steps;
    IntRect box;
  } cases[] = {
      {"drag", false, {Down(50, 60), Move(120, 90), Move(250, 140), Up(250, 140)}, {50, 60, 250, 140}},
      {"two clicks", false, {Down(50, 60), Up(50, 60), Move(150, 100), Move(250, 140), Down(250, 140)},
       {50, 60, 250, 140}},
      {"drag right to left", false, {Down(250, 140), Move(200, 100), Move(50, 60), Up(50, 60)}, {50, 60, 250, 140}},
      {"centre create", true, {Down(150, 100), Move(180, 120), Move(250, 140), Up(250, 140)}, {50, 60, 250, 140}},
      {"Shift squares", false, {Modifiers(kModifierShift), Down(50, 60), Move(100, 90), Move(250, 140), Up(250, 140)},
       {50, 60, 130, 140}},
      {"Space finishes", false, {Down(50, 60), Move(250, 140), Key(32)}, {50, 60, 250, 140}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    dialog_tables.clear();
    // Written before Begin, so the editor finds the choice already in the environment; written for
    // every case, so a 1 does not carry over to the next.
    host->settings->SetValueAndRelease("rectangleCenterCreate", CreateShortValue(c.centre_create ? 1 : 0), nullptr);
    ComPtr<CTextEditor> editor = Begin();
    Run(*editor, c.steps);
    // Action 2 makes a new object; the tests on an active object expect 1, a settings change,
    // instead.
    ASSERT_EQ(ids, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(LastBox(), c.box);
    ASSERT_EQ(dialog_tables.size(), 1u);
    // The dialog gets the environment and the area's size.
    EXPECT_EQ(ShortIn(dialog_tables[0].get(), "textWidth"), c.box.Width());
    EXPECT_EQ(ShortIn(dialog_tables[0].get(), "textHeight"), c.box.Height());
    EXPECT_EQ(DoubleIn(dialog_tables[0].get(), "textSize"), 24.0);
    ISettingsTable* made = tables.back().get();
    EXPECT_EQ(ShortIn(made, "textFace"), 3);
    EXPECT_NE(made->Lookup("text"), nullptr);
    EXPECT_EQ(ShortIn(made, "textWidth"), c.box.Width());
    EXPECT_EQ(DoubleIn(made, "xScale"), 1.0);
    EXPECT_EQ(DoubleIn(made, "textSize"), 24.0) << "as the dialog left it";
    editor->EndEdit(0);
    EXPECT_EQ(backing, start) << "the feedback is gone";
  }
}

TEST_F(TextEditorTest, BackingOutLeavesNothing) {
  // dialogs tells how far each script gets: 0 stops before the dialog, 1 means the dialog was
  // shown and refused. The release after Escape must not revive the drag. "No area" moves 40
  // pixels down but none across, and a zero width is enough to drop it.
  struct Case {
    const char* name;
    bool answer;
    std::vector<Step> steps;
    std::size_t dialogs;
  } cases[] = {
      {"Escape while dragging", true, {Down(50, 60), Move(150, 100), Key(kEscapeKey), Up(150, 100)}, 0},
      {"right press while dragging", true, {Down(50, 60), Move(150, 100), Down(150, 100, kRight)}, 0},
      {"no area", true, {Down(50, 60), Move(50, 100), Up(50, 100)}, 0},
      {"Cancel in the dialog", false, {Down(50, 60), Move(150, 100), Up(150, 100)}, 1},
      {"a double-click without an object", true, {Double(50, 60)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    dialog_tables.clear();
    answer_ok = c.answer;
    ComPtr<CTextEditor> editor = Begin();
    Run(*editor, c.steps);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(dialog_tables.size(), c.dialogs);
    editor->EndEdit(0);
    EXPECT_EQ(backing, start);
  }
}

TEST_F(TextEditorTest, ADoubleClickReEditsTheActiveObjectsStoryAsOneSettingsChange) {
  ActivateText();
  ComPtr<CTextEditor> editor = Begin();
  // The press hits the middle of the active object, away from its handles.
  Run(*editor, {Double(100, 100)});
  ASSERT_EQ(dialog_tables.size(), 1u);
  ISettingsTable* shown = dialog_tables[0].get();
  EXPECT_EQ(ShortIn(shown, "textFace"), 2);
  // 18 is the object's own size; 24 would mean that the dialog had been filled from the
  // environment.
  EXPECT_EQ(DoubleIn(shown, "textSize"), 18.0);
  EXPECT_EQ(ShortIn(shown, "textWidth"), 80);
  EXPECT_EQ(shown->Lookup("text")->GetBlob().size(), 2u);
  ASSERT_EQ(ids, (std::vector<std::uint16_t>{1}));
  ISettingsTable* change = tables.back().get();
  // ActivateText stores eight settings, so a count of 3 shows that the change does not carry the
  // whole table. The blob of three bytes is the dialog's answer, the one of two the object's old
  // text.
  EXPECT_EQ(change->GetCount(), 3);
  EXPECT_EQ(ShortIn(change, "textFace"), 3);
  EXPECT_EQ(change->Lookup("text")->GetBlob().size(), 3u);
  editor->EndEdit(0);
}

TEST_F(TextEditorTest, DraggingAHandleChangesOnlyThePointsAgainstTheOppositeCorner) {
  ActivateText();
  ComPtr<CTextEditor> editor = Begin();
  editor->Draw(dc);  // the view paints the handles
  // The bottom-right handle at (140, 120), dragged to (160, 150).
  Run(*editor, {Down(140, 120), Move(150, 135), Move(160, 150), Up(160, 150)});
  ASSERT_EQ(ids, (std::vector<std::uint16_t>{1}));
  ISettingsTable* change = tables.back().get();
  // No path is in the change, so the object's centre stays at (100, 100) and the new corner is
  // measured from it: (160, 150) becomes (60, 50). Point 0, the opposite corner, keeps its offset.
  EXPECT_EQ(change->GetCount(), 1);
  IPointList* points = PointListIn(change, "points");
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->GetPoint(0), RealPoint(-40, -20));
  EXPECT_EQ(points->GetPoint(2), RealPoint(60, 50));
  EXPECT_TRUE(dialog_tables.empty());
  editor->EndEdit(0);
}

}  // namespace
}  // namespace mosaro
