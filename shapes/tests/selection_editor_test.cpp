// The marquee tool as event scripts on a fake view over a real backing
// image: the action each gesture executes, the combine mode the keys and the
// setting give, the drag of the selected pixels, the cursors, and that the
// rubber band is gone from the image when a gesture ends.

#include "shapes/selection_editor.h"

#include "shapes/fill_editor.h"
#include "shapes/fill_shapers.h"
#include "shapes/lasso_editor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "core/interfaces/action.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/device_context.h"
#include "shapers/floater_op_helper.h"
#include "shapers/object_keys.h"
#include "shapes/selection_shapers.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_view_site.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kLeft = kKeyLeftButton, kRight = kKeyRightButton;
constexpr std::uint16_t kShift = kKeyShift, kCtrl = kKeyControl;
constexpr std::uint16_t kEscape = 27, kEnter = 13;
// The selected pixels of the fixture.
constexpr IntRect kSelected{50, 50, 100, 80};

struct Step {
  enum Kind { kDown, kDoubleDown, kMove, kUp, kKey, kModifiers } kind;
  IntPoint at{0, 0};
  std::uint16_t value = 0;  // buttons and keys, a key or the modifiers
};
Step Down(int x, int y, std::uint16_t keys = kLeft) { return {Step::kDown, {x, y}, keys}; }
Step DoubleDown(int x, int y, std::uint16_t keys = kLeft) { return {Step::kDoubleDown, {x, y}, keys}; }
Step Move(int x, int y, std::uint16_t keys = kLeft) { return {Step::kMove, {x, y}, keys}; }
Step Up(int x, int y, std::uint16_t keys = 0) { return {Step::kUp, {x, y}, keys}; }
Step Key(std::uint16_t key) { return {Step::kKey, {}, key}; }
Step Modifiers(std::uint16_t modifiers) { return {Step::kModifiers, {}, modifiers}; }

class ZoomedViewSite : public test::RecordingViewSite {
 public:
  std::int16_t GetZoom() override { return zoom; }
  std::int16_t zoom = 0;
};

class RecordingDragger : public ShapeDragger {
 public:
  bool DragActiveObject(const ShapeDrag& drag) override {
    drags.push_back(drag);
    return false;
  }
  std::vector<ShapeDrag> drags;
};

class SelectionEditorTest : public ::testing::Test {
 protected:
  SelectionEditorTest() : backing(320, 240, QImage::Format_RGB32), dc(&backing) {
    backing.fill(qRgb(40, 90, 160));
    start = backing.copy();
    auto* selection = NewComObject<test::RecordingAviLayer>(320, 240, 10, 0.1);
    selection->frame_reader = reader.get();
    reader->frame_at = [](double) { return CreateFilledMask(320, 240, 0, &kSelected, 255).Detach(); };
    document->engine->selection_layer.Reset(selection);
    document->host = host.get();
    host->settings.Reset(CreateSettingsTable());
    SetSetting("shaper", CreateStringValue("Marquee Selection"));
    host->execute = [this](IAction* action) {
      ids.push_back(action->GetId());
      tables.push_back(ComPtr<ISettingsTable>::Share(action->GetParameters()));
      return kActionDone;
    };
    view->document = document.get();
    view->dc = &dc;
    SetShapeDragger(&dragger);
  }
  ~SelectionEditorTest() override { SetShapeDragger(nullptr); }

  void SetSetting(const char* key, ISettingValue* value) { host->settings->SetValueAndRelease(key, value, nullptr); }
  ComPtr<CSelectionEditor> Begin(IUnknown* (*factory)() = CreateMarqueeShaper) {
    ComPtr<IUnknown> shaper(factory());
    ComPtr<IEditor> made(QueryAs<IShaperEdit>(shaper.get())->CreateEditor("default"));
    ComPtr<CSelectionEditor> editor(ComPtr<CSelectionEditor>::Share(dynamic_cast<CSelectionEditor*>(made.get())));
    if (editor) editor->BeginEdit(view.get());
    return editor;
  }
  // Runs the steps; the states after each one.
  std::vector<int> Run(CSelectionEditor& editor, const std::vector<Step>& steps) {
    std::vector<int> states;
    for (const Step& s : steps) {
      switch (s.kind) {
        case Step::kDown: editor.OnButtonDown(s.at, s.value, 0, 1.0); break;
        case Step::kDoubleDown: editor.OnButtonDown(s.at, s.value, 1, 1.0); break;
        case Step::kMove: editor.OnMouseMove(s.at, s.value, 1.0); break;
        case Step::kUp: editor.OnButtonUp(s.at, s.value); break;
        case Step::kKey: editor.OnKey(s.value, false, false); break;
        case Step::kModifiers: editor.SetModifierKeys(s.value); break;
      }
      states.push_back(editor.state());
    }
    return states;
  }
  std::vector<RealPoint> LastPoints() const {
    IPointList* points = PointListIn(tables.back().get(), "points");
    std::vector<RealPoint> out;
    for (std::int32_t i = 0; points && i < points->GetCount(); ++i) out.push_back(points->GetPoint(i));
    return out;
  }

  QImage backing, start;
  ui::DeviceContext dc;
  RecordingDragger dragger;
  ComPtr<test::RecordingTimeEdit> reader{NewComObject<test::RecordingTimeEdit>()};
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("doc", "", true)};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<ZoomedViewSite> view{NewComObject<ZoomedViewSite>()};
  std::vector<std::uint16_t> ids;
  std::vector<ComPtr<ISettingsTable>> tables;
};

std::vector<RealPoint> Box(double l, double t, double r, double b) { return {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}; }

TEST_F(SelectionEditorTest, GesturesExecuteTheClosedRectangleWithTheCombineMode) {
  const struct {
    const char* name;
    std::int16_t setting;
    std::vector<Step> steps;
    bool executes;
    std::int16_t mode;
  } cases[] = {
      {"drag", 0, {Down(140, 130), Move(150, 135), Move(120, 110), Up(120, 110)}, true, 0},
      {"click, move, click", 0, {Down(140, 130), Up(140, 130), Move(120, 110), Down(120, 110)}, true, 0},
      {"release beyond the threshold, no move", 0, {Down(140, 130), Up(120, 110)}, true, 0},
      {"Shift at release adds", 0, {Down(140, 130), Move(120, 110), Up(120, 110, kShift)}, true, 1},
      {"Ctrl at release subtracts", 0, {Down(140, 130), Move(120, 110), Up(120, 110, kCtrl)}, true, 2},
      {"Shift and Ctrl subtract", 0, {Down(140, 130), Move(120, 110), Up(120, 110, kShift | kCtrl)}, true, 2},
      {"the setting adds", 1, {Down(140, 130), Move(120, 110), Up(120, 110)}, true, 1},
      {"Ctrl overrides the setting", 1, {Down(140, 130), Move(120, 110), Up(120, 110, kCtrl)}, true, 2},
      {"Enter applies", 0, {Down(140, 130), Move(120, 110), Key(kEnter)}, true, 0},
      {"Escape cancels", 0, {Down(140, 130), Move(120, 110), Key(kEscape)}, false, 0},
      {"the right button cancels", 0, {Down(140, 130), Move(120, 110), Down(120, 110, kRight)}, false, 0},
      {"no width", 0, {Down(140, 130), Move(140, 110), Up(140, 110)}, false, 0},
      {"no height", 0, {Down(140, 130), Move(120, 130), Up(120, 130)}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    SetSetting("selectionAddSubRep", CreateShortValue(c.setting));
    ComPtr<CSelectionEditor> editor = Begin();
    ASSERT_NE(editor, nullptr);
    Run(*editor, c.steps);
    EXPECT_EQ(editor->state(), 0);
    EXPECT_EQ(backing, start);  // the band is erased
    if (!c.executes) {
      EXPECT_TRUE(ids.empty());
      continue;
    }
    ASSERT_EQ(ids, std::vector<std::uint16_t>{2});
    EXPECT_EQ(LastPoints(), Box(120, 110, 140, 130));
    EXPECT_EQ(ShortIn(tables.back().get(), "addSubRep", -1), c.mode);
  }
}

TEST_F(SelectionEditorTest, StatesOfAClickMoveClickAndTheBandWhileDefining) {
  ComPtr<CSelectionEditor> editor = Begin();
  EXPECT_EQ(Run(*editor, {Down(140, 130), Up(140, 130), Move(120, 110)}), (std::vector<int>{1, 3, 3}));
  EXPECT_NE(backing, start);  // the band follows the pointer
  EXPECT_EQ(Run(*editor, {Down(120, 110)}), std::vector<int>{0});
  EXPECT_EQ(backing, start);
  EXPECT_EQ(Run(*editor, {Down(10, 10), Move(30, 30)}), (std::vector<int>{1, 2}));
  // A repaint of the view mid-drag draws the band again, and the release
  // still leaves the image as the frame painted it.
  const QImage with_band = backing.copy();
  backing.fill(qRgb(40, 90, 160));
  editor->Draw(dc);
  EXPECT_EQ(backing, with_band);
  Run(*editor, {Up(30, 30)});
  EXPECT_EQ(backing, start);
}

TEST_F(SelectionEditorTest, APressOnTheSelectionDragsItUnlessAddingAndAltAlwaysDoes) {
  const struct {
    const char* name;
    std::int16_t setting;
    std::uint16_t modifiers;
    IntPoint press;
    std::uint16_t keys;
    bool drags;
    int effect;
  } cases[] = {
      {"replace, on a selected pixel", 0, 0, {60, 60}, kLeft, true, 2},
      {"Ctrl subtracts: a rectangle", 0, kModifierCtrl, {60, 60}, kLeft | kCtrl, false, 0},
      {"replace, beside the selection", 0, 0, {20, 20}, kLeft, false, 0},
      {"add, on a selected pixel", 1, 0, {60, 60}, kLeft, false, 0},
      {"add with Alt", 1, kModifierAlt, {60, 60}, kLeft, true, 2},
      {"Alt anywhere", 0, kModifierAlt, {200, 200}, kLeft, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dragger.drags.clear();
    SetSetting("selectionAddSubRep", CreateShortValue(c.setting));
    ComPtr<CSelectionEditor> editor = Begin();
    Run(*editor, {Modifiers(c.modifiers), Down(c.press.x, c.press.y, c.keys)});
    if (!c.drags) {
      EXPECT_TRUE(dragger.drags.empty());
      EXPECT_EQ(editor->state(), 1);  // a rectangle is started
      continue;
    }
    ASSERT_EQ(dragger.drags.size(), 1u);
    EXPECT_EQ(dragger.drags[0].image_rect, kSelected);
    EXPECT_EQ(dragger.drags[0].default_effect, c.effect);
    EXPECT_EQ(dragger.drags[0].grab_offset, (IntPoint{c.press.x - 50, c.press.y - 50}));
    EXPECT_EQ(editor->state(), 0);
    EXPECT_TRUE(ids.empty());
  }
}

TEST_F(SelectionEditorTest, ACtrlPressOnTheSelectionCopiesIt) {
  ComPtr<CSelectionEditor> editor = Begin();
  // Ctrl subtracts, so a plain Ctrl press starts a rectangle; with Alt the
  // drag is offered and Ctrl makes it a copy.
  Run(*editor, {Modifiers(kModifierAlt | kModifierCtrl), Down(60, 60, kLeft | kCtrl)});
  ASSERT_EQ(dragger.drags.size(), 1u);
  EXPECT_EQ(dragger.drags[0].default_effect, 1);
}

TEST_F(SelectionEditorTest, CursorsByToolModeAndButton) {
  EXPECT_EQ(CSelectionEditor::CursorFor("Marquee Selection", 0, true), 1054);
  EXPECT_EQ(CSelectionEditor::CursorFor("Marquee Selection", 2, false), 1042);
  EXPECT_EQ(CSelectionEditor::CursorFor("Lasso Selection", 1, true), 353);
  EXPECT_EQ(CSelectionEditor::CursorFor("Wand Selection", 2, false), 1031);
  EXPECT_EQ(CSelectionEditor::CursorFor("Separator Selection", 1, false), 190);
  EXPECT_EQ(CSelectionEditor::CursorFor("Rectangle", 0, false), 0);

  ComPtr<CSelectionEditor> editor = Begin();
  const struct {
    IntPoint at;
    std::uint16_t modifiers;
    std::int16_t code;
  } cases[] = {
      {{60, 60}, 0, CSelectionEditor::kMoveCursorCode},
      {{20, 20}, 0, 1046},
      {{20, 20}, kModifierShift, 1044},
      {{60, 60}, kModifierCtrl, 1042},
      {{20, 20}, kModifierAlt, CSelectionEditor::kMoveCursorCode},
  };
  for (const auto& c : cases) {
    editor->SetModifierKeys(c.modifiers);
    editor->UpdateCursor(c.at, false);
    EXPECT_EQ(editor->cursor_code(), c.code) << c.at.x << " " << c.modifiers;
  }
}

TEST_F(SelectionEditorTest, TheAntsRunOverTheSelectionAndFollowTheZoom) {
  ComPtr<CSelectionEditor> editor = Begin();
  EXPECT_EQ(editor->outline()->GetBounds(), kSelected);
  editor->Draw(dc);
  EXPECT_TRUE(editor->ants_running());
  const QImage at_zoom_0 = backing.copy();
  EXPECT_NE(at_zoom_0.pixel(50, 60), start.pixel(50, 60));  // the left edge
  EXPECT_EQ(at_zoom_0.pixel(199, 120), start.pixel(199, 120));

  // At zoom 1 a pixel is a cell of two: the right edge lies at x = 199.
  backing.fill(qRgb(40, 90, 160));
  view->zoom = 1;
  editor->Draw(dc);
  bool right_edge = false;
  for (int y = 100; y < 160; ++y) right_edge |= backing.pixel(199, y) != start.pixel(199, y);
  EXPECT_TRUE(right_edge);

  editor->EndEdit(1);
  EXPECT_FALSE(editor->ants_running());
}

TEST_F(SelectionEditorTest, NoSelectionLayerShowsNoAntsAndStillSelects) {
  document->engine->selection_layer.Reset();
  ComPtr<CSelectionEditor> editor = Begin();
  editor->Draw(dc);
  EXPECT_FALSE(editor->ants_running());
  EXPECT_EQ(backing, start);
  Run(*editor, {Down(10, 10), Move(20, 20), Up(20, 20)});
  EXPECT_EQ(ids, std::vector<std::uint16_t>{2});
}

// ---------------------------------------------------------------------------
// The lasso and the wand.

using Points = std::vector<RealPoint>;

TEST_F(SelectionEditorTest, LassoGesturesExecuteTheClosedPath) {
  constexpr std::uint16_t kUp0 = 0;
  const RealPoint p0{10, 10}, p1{50, 10}, p2{50, 50}, p3{10, 50};
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool executes;
    Points points;
    std::int16_t mode;
  } cases[] = {
      {"a dragged loop closes at release",
       {Down(10, 10), Move(50, 10), Move(50, 50), Up(10, 50)},
       true,
       {p0, p1, p2, p3, p0},
       0},
      {"Ctrl at release subtracts", {Down(10, 10), Move(50, 10), Move(50, 50), Up(10, 50, kCtrl)}, true,
       {p0, p1, p2, p3, p0}, 2},
      {"three clicks and a double-click make a polygon",
       {Down(10, 10), Up(10, 10), Move(50, 10, kUp0), Down(50, 10), Up(50, 10), Move(50, 50, kUp0), Down(50, 50),
        Up(50, 50), Move(10, 50, kUp0), Down(10, 50), Up(10, 50), DoubleDown(10, 50), Up(10, 50)},
       true,
       {p0, p1, p2, p3, p3, p0},
       0},
      {"Backspace with three points takes the end back to the vertex before",
       {Down(10, 10), Up(10, 10), Move(50, 10, kUp0), Down(50, 10), Up(50, 10), Move(50, 50, kUp0),
        Key(CLassoEditor::kBackspace), Move(10, 50, kUp0), Key(kEnter)},
       true,
       {p0, p3, p0},
       0},
      {"Backspace with two points does nothing",
       {Down(10, 10), Up(10, 10), Move(50, 10, kUp0), Key(CLassoEditor::kBackspace), Key(kEnter)},
       true,
       {p0, p1, p0},
       0},
      {"a double-click with two points goes on", {Down(10, 10), Up(10, 10), DoubleDown(10, 10), Key(kEscape)}, false,
       {}, 0},
      {"Escape cancels", {Down(10, 10), Move(50, 10), Key(kEscape)}, false, {}, 0},
      {"the right button cancels", {Down(10, 10), Up(10, 10), Move(50, 10, kUp0), Down(50, 10, kRight)}, false, {},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    ComPtr<CSelectionEditor> editor = Begin(CreateLassoShaper);
    ASSERT_NE(dynamic_cast<CLassoEditor*>(editor.get()), nullptr);
    Run(*editor, c.steps);
    EXPECT_EQ(editor->state(), 0);
    EXPECT_EQ(backing, start);  // the path and its closing line are erased
    if (!c.executes) {
      EXPECT_TRUE(ids.empty());
      continue;
    }
    ASSERT_EQ(ids, std::vector<std::uint16_t>{2});
    EXPECT_EQ(LastPoints(), c.points);
    EXPECT_EQ(ShortIn(tables.back().get(), "addSubRep", -1), c.mode);
  }
}

TEST_F(SelectionEditorTest, TheLassoPathShowsWhileDrawnAndAfterARepaint) {
  ComPtr<CSelectionEditor> editor = Begin(CreateLassoShaper);
  auto& lasso = dynamic_cast<CLassoEditor&>(*editor);
  Run(lasso, {Down(10, 10), Move(60, 10), Move(60, 60)});
  EXPECT_NE(backing, start);
  const QImage shown = backing.copy();
  backing.fill(qRgb(40, 90, 160));
  lasso.Draw(dc);
  EXPECT_EQ(backing, shown);
  // Backspace is consumed even when it has nothing to take away.
  Run(lasso, {Up(60, 60)});
  EXPECT_EQ(backing, start);
  Run(lasso, {Down(10, 10), Up(10, 10)});
  EXPECT_EQ(lasso.OnKey(CLassoEditor::kBackspace, false, false), 1);
  EXPECT_EQ(lasso.OnKey('A', false, false), 0);
}

TEST_F(SelectionEditorTest, WandGesturesExecuteTheSeedPath) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool executes;
    Points points;
    std::int16_t mode;
  } cases[] = {
      {"a click is a one-point path", {Down(100, 100), Up(100, 100)}, true, {{100, 100}}, 0},
      {"a drag collects every point passed", {Down(10, 10), Move(20, 10), Move(20, 10), Move(30, 15), Up(30, 15)},
       true, {{10, 10}, {20, 10}, {30, 15}}, 0},
      {"Shift at release adds", {Down(100, 100), Up(100, 100, kShift)}, true, {{100, 100}}, 1},
      {"Enter applies", {Down(10, 10), Move(20, 10), Key(kEnter)}, true, {{10, 10}, {20, 10}}, 0},
      {"Escape cancels", {Down(10, 10), Move(20, 10), Key(kEscape)}, false, {}, 0},
      {"the right button cancels", {Down(10, 10), Move(20, 10), Down(20, 10, kRight)}, false, {}, 0},
      {"a double-click does nothing", {DoubleDown(10, 10)}, false, {}, 0},
  };
  for (IUnknown* (*factory)() : {CreateWandShaper, CreateSeparatorShaper}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ids.clear();
      tables.clear();
      ComPtr<CSelectionEditor> editor = Begin(factory);
      ASSERT_NE(dynamic_cast<CWandEditor*>(editor.get()), nullptr);
      Run(*editor, c.steps);
      EXPECT_EQ(editor->state(), 0);
      EXPECT_EQ(backing, start);
      if (!c.executes) {
        EXPECT_TRUE(ids.empty());
        continue;
      }
      ASSERT_EQ(ids, std::vector<std::uint16_t>{2});
      EXPECT_EQ(LastPoints(), c.points);
      EXPECT_EQ(ShortIn(tables.back().get(), "addSubRep", -1), c.mode);
    }
  }
}

TEST_F(SelectionEditorTest, APathAtTheListsLimitTakesNoMorePointsAndStillFinishes) {
  for (IUnknown* (*factory)() : {CreateWandShaper, CreateLassoShaper}) {
    ids.clear();
    tables.clear();
    ComPtr<CSelectionEditor> editor = Begin(factory);
    editor->OnButtonDown({0, 0}, kLeft, 0, 1.0);
    for (int i = 1; i < kPointListMaxSamples + 100; ++i) editor->OnMouseMove({i % 300, i / 300}, kLeft, 1.0);
    editor->OnButtonUp({299, 200}, 0);
    ASSERT_EQ(ids, std::vector<std::uint16_t>{2});
    // The lasso kept the place for its closing point.
    EXPECT_EQ(static_cast<int>(LastPoints().size()), kPointListMaxSamples - (factory == CreateWandShaper ? 1 : 0));
  }
}

// ---------------------------------------------------------------------------
// The fill tools.

TEST_F(SelectionEditorTest, AFillGestureExecutesItsPathWithANeutralTransform) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool executes;
    Points points;
  } cases[] = {
      {"a click", {Down(100, 100), Up(100, 100)}, true, {{100, 100}}},
      {"a drag over colours", {Down(10, 10), Move(20, 10), Move(20, 10), Move(20, 30), Up(20, 30)}, true,
       {{10, 10}, {20, 10}, {20, 30}}},
      {"the right button cancels", {Down(10, 10), Move(20, 10), Down(20, 10, kRight), Up(20, 10)}, false, {}},
  };
  for (IUnknown* (*factory)() : {CreateFloodFillShaper, CreateEdgeFillShaper}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ids.clear();
      tables.clear();
      ComPtr<IUnknown> shaper(factory());
      ComPtr<IEditor> made(QueryAs<IShaperEdit>(shaper.get())->CreateEditor("modify"));
      auto* editor = dynamic_cast<CFillEditor*>(made.get());
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->edge(), factory == CreateEdgeFillShaper);
      editor->BeginEdit(view.get());
      for (const Step& step : c.steps) {
        if (step.kind == Step::kDown) editor->OnButtonDown(step.at, step.value, 0, 1.0);
        if (step.kind == Step::kMove) editor->OnMouseMove(step.at, step.value, 1.0);
        if (step.kind == Step::kUp) editor->OnButtonUp(step.at, step.value);
      }
      EXPECT_EQ(editor->state(), 0);
      EXPECT_EQ(backing, start);  // the collected path is erased
      editor->EndEdit(1);
      if (!c.executes) {
        EXPECT_TRUE(ids.empty());
        continue;
      }
      ASSERT_EQ(ids, std::vector<std::uint16_t>{2});
      EXPECT_EQ(LastPoints(), c.points);
      for (const char* key : {"xScale", "yScale", "finalRender"}) EXPECT_EQ(DoubleIn(tables.back().get(), key), 1.0);
      for (const char* key : {"xRotation", "yRotation", "zRotation"})
        EXPECT_EQ(DoubleIn(tables.back().get(), key, -1.0), 0.0);
    }
  }
}

TEST_F(SelectionEditorTest, TheFillCursorsAndAPressOnTheFloatingFillDragsIt) {
  EXPECT_EQ(CFillEditor::CursorFor("Flood Fill", true), 226);
  EXPECT_EQ(CFillEditor::CursorFor("Flood Fill", false), 225);
  EXPECT_EQ(CFillEditor::CursorFor("Edge Fill", true), 228);
  EXPECT_EQ(CFillEditor::CursorFor("Edge Fill", false), 227);
  EXPECT_EQ(CFillEditor::CursorFor("Rectangle", false), -1);

  // A floating fill of 20 x 10 about (100, 80).
  auto* floating = NewComObject<test::RecordingAviLayer>(20, 10, 1, 0.1);
  document->engine->floating_layer.Reset(floating);
  ComPtr<IUnknown> fill(CreateFloodFillShaper());
  QueryAs<IShaperEdit>(fill.get())->SetHost(document.get(), 1);
  CSettingsTablePtr settings(CreateSettingsTable());
  CPointListPtr path(CreatePointList());
  path->Append({100, 80}, 0, 0);
  path->Append({100, 80}, 0, 0);
  settings->SetValueAndRelease("path", CreatePointListValue(path.get()), nullptr);
  settings->SetValueAndRelease("floaterXRefOffset", CreateShortValue(10), nullptr);
  settings->SetValueAndRelease("floaterYRefOffset", CreateShortValue(5), nullptr);
  document->engine->SetActiveObject(true);
  document->engine->active_object->Init(settings.get(), 1, QueryAs<IShaper>(fill.get()).get(), document.get());
  SetSetting("shaper", CreateStringValue("Flood Fill"));

  ComPtr<IEditor> made(CreateFillEditor(false));
  auto& editor = dynamic_cast<CFillEditor&>(*made);
  editor.BeginEdit(view.get());
  ASSERT_NE(editor.Outline(), nullptr);
  EXPECT_EQ(editor.Outline()->GetBounds(), (IntRect{90, 75, 110, 85}));
  editor.UpdateCursor({100, 80}, false);
  EXPECT_EQ(editor.cursor(), CFillEditor::kMoveCursor);
  editor.UpdateCursor({20, 20}, false);
  EXPECT_EQ(editor.cursor(), 225);
  editor.OnButtonDown({100, 80}, kLeft, 0, 1.0);
  ASSERT_EQ(dragger.drags.size(), 1u);
  EXPECT_EQ(dragger.drags[0].image_rect, (IntRect{90, 75, 110, 85}));
  EXPECT_TRUE(ids.empty());
  // Beside it, a press starts a new fill.
  editor.OnButtonDown({20, 20}, kLeft, 0, 1.0);
  EXPECT_EQ(editor.state(), 2);
  editor.OnButtonUp({20, 20}, 0);
  EXPECT_EQ(ids, std::vector<std::uint16_t>{2});
  editor.EndEdit(1);
  QueryAs<IShaperEdit>(fill.get())->ClearHost();
}

}  // namespace
}  // namespace mosaro
