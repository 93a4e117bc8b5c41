// Vector shapes in the running editor: a shape's create-object action (as the
// shape tools and macros send it) paints the shape through the current ink
// onto the frame being edited, and Edit > Undo takes it back.

#include <QDialog>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "app/movie_doc.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001;

class Shapes : public Journey {
 protected:
  // The kind's create-object action with its points about (cx, cy).
  ActionStatus Create(CMovieDoc* document, const char* kind, CPointListPtr points, double cx, double cy) {
    CSettingsTablePtr p(CreateSettingsTable());
    auto set = [&](const char* key, ISettingValue* value) { p->SetValueAndRelease(key, value, nullptr); };
    set("shaper", CreateStringValue(kind));
    set("points", CreatePointListValue(points));
    set("center point x", CreateShortValue(static_cast<std::int16_t>(cx)));
    set("center point y", CreateShortValue(static_cast<std::int16_t>(cy)));
    CPointListPtr path(CreatePointList());
    path->Append({cx, cy}, 0.0, 0.0);
    path->Append({cx, cy}, 0.0, 0.0);
    set("path", CreatePointListValue(path));
    CActionPtr action(CreateAction(kActionCreateObject, document->GetInterface(), 0, p));
    const ActionStatus status = App().GetHost()->Execute(action);
    Settle();
    return status;
  }
  static bool Green(QRgb p) { return qRed(p) == 0 && qGreen(p) == 255 && qBlue(p) == 0; }
};

TEST_F(Shapes, ARectangleAndAStarPaintTheFrameAndUndoTakesThemBack) {
  CMovieDoc* document = OpenTestPattern();
  ASSERT_NE(document, nullptr);
  const QImage before = FrameOf(0);
  const QImage second = FrameOf(1);
  ASSERT_FALSE(before.isNull());

  // A 20 x 10 rectangle with its top-left at (4, 6), in the current colour.
  ASSERT_EQ(Create(document, "Rectangle", MakeRectanglePoints(-10, -5, 10, 5), 14, 11), kActionDone);
  QImage now = FrameOf(0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 4 && x < 24 && y >= 6 && y < 16;
      if (inside)
        EXPECT_TRUE(Green(now.pixel(x, y))) << x << "," << y;
      else
        EXPECT_EQ(now.pixel(x, y), before.pixel(x, y)) << x << "," << y;
    }

  // A star centred at (45, 30): its centre is painted, the corners of its
  // box are not.
  ASSERT_EQ(Create(document, "Star", MakeStarPoints({-12, -12}, {12, 12}, 5, 50, false), 45, 30), kActionDone);
  now = FrameOf(0);
  EXPECT_TRUE(Green(now.pixel(45, 30)));
  EXPECT_EQ(now.pixel(34, 19), before.pixel(34, 19));
  EXPECT_EQ(now.pixel(56, 41), before.pixel(56, 41));
  EXPECT_EQ(FrameOf(1), second);

  ASSERT_TRUE(PickMenuItem(kUndo));
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), before);
}

}  // namespace
}  // namespace mosaro::test
