// Relative changes of change-settings actions: building them from the host's
// current values and applying them again.
#include "actions/relative_settings.h"

#include <gtest/gtest.h>

#include "actions/action.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "tests/support/recording_app.h"

namespace mosaro {
namespace {

// Each row is x, y, time, pressure. Append takes the point first and then the other two.
CPointListPtr Points(std::initializer_list<std::array<double, 4>> samples) {
  CPointListPtr list(CreatePointList());
  for (const auto& s : samples) list->Append({s[0], s[1]}, s[2], s[3]);
  return list;
}

ISettingValue* PointsValue(std::initializer_list<std::array<double, 4>> samples) {
  return CreatePointListValue(Points(samples));
}

class RelativeSettingsTest : public ::testing::Test {
 protected:
  // These are the values that changes are measured against. Their types matter as much as their
  // numbers: xScale is a short and yScale a double, and a change of another type is not combined
  // with them.
  RelativeSettingsTest() : host_(NewComObject<test::RecordingAppHost>()) {
    host_->settings.Reset(CreateSettingsTable());
    Current("color", CreateRGBValue({255, 0, 0}));
    Current("backgroundColor", CreateRGBAValue({1, 2, 3, 4}));
    Current("xRotation", CreateDoubleValue(10.0));
    Current("xScale", CreateShortValue(3));
    Current("yScale", CreateDoubleValue(1.0));
    Current("points", PointsValue({{1, 2, 3, 0.5}, {4, 5, 6, 1.0}}));
    Current("paintSampleTime", CreateShortValue(20));
  }
  void Current(std::string_view key, ISettingValue* value) { host_->settings->SetValueAndRelease(key, value, nullptr); }
  // The default id 1 is a change-settings action, the kind that gets a table of changes. The value
  // is handed over to the parameters, so callers must not release it.
  CSettingsTablePtr Build(std::string_view key, ISettingValue* value, std::uint16_t id = 1) {
    CSettingsTablePtr params(CreateSettingsTable());
    params->SetValueAndRelease(key, value, nullptr);
    CActionPtr action(CreateAction(id, nullptr, 0, params));
    // The result is owned by the returned pointer and may be null, which differs from a table
    // without entries.
    return CSettingsTablePtr(BuildRelativeSettings(action, host_));
  }

  ComPtr<test::RecordingAppHost> host_;
};

TEST_F(RelativeSettingsTest, DifferencesByType) {
  CSettingsTablePtr color = Build("color", CreateRGBValue({255, 16, 0}));
  // Each channel is subtracted by itself: 255 - 255 = 0, 16 - 0 = 16, 0 - 0 = 0.
  EXPECT_EQ(color->Lookup("color")->GetRGB(), RGBColor(0, 16, 0));
  CSettingsTablePtr wrapped = Build("color", CreateRGBValue({0, 0, 0}));
  // Channels are bytes and wrap: 0 - 255 = -255, which is 1 modulo 256. Adding that 1 to 255
  // modulo 256 leads back to 0, so no sign has to be stored.
  EXPECT_EQ(wrapped->Lookup("color")->GetRGB(), RGBColor(1, 0, 0));
  EXPECT_DOUBLE_EQ(Build("xRotation", CreateDoubleValue(12.5))->Lookup("xRotation")->GetDouble(), 2.5);
  // The difference is new minus current, 1 - 3 = -2, and keeps the type short.
  EXPECT_EQ(Build("xScale", CreateShortValue(1))->Lookup("xScale")->GetShort(), -2);

  CSettingsTablePtr points = Build("points", PointsValue({{2, 4, 6, 1.0}, {4, 5, 7, 0.0}}));
  // The list is borrowed from the table in points, which therefore has to stay alive while delta
  // is used.
  IPointList* delta = points->Lookup("points")->GetPointList();
  ASSERT_EQ(delta->GetCount(), 2);
  EXPECT_EQ(delta->GetPoint(0), RealPoint(1, 2));
  EXPECT_DOUBLE_EQ(delta->GetTime(0), 3.0);
  // Samples are paired by index, and time and pressure are subtracted like the coordinates: 6 - 3
  // = 3 here, and 0.0 - 1.0 = -1 for the second pressure.
  EXPECT_DOUBLE_EQ(delta->GetPressure(0), 0.5);
  EXPECT_EQ(delta->GetPoint(1), RealPoint(0, 0));
  EXPECT_DOUBLE_EQ(delta->GetPressure(1), -1.0);
}

TEST_F(RelativeSettingsTest, KeysWithoutARelativeChange) {
  const struct {
    const char* name;
    const char* key;
    // A function makes the value when its case runs, because Build takes ownership; a ready-made
    // value could leak if an earlier assertion ended the test.
    ISettingValue* (*value)();
  } cases[] = {
      {"point lists of other lengths", "points",
       [] {
         return PointsValue({{1, 1, 1, 1}});
       }},
      {"an RGBA colour", "backgroundColor",
       [] {
         return CreateRGBAValue({9, 9, 9, 9});
       }},
      {"a key that is not relative", "paintSampleTime", [] { return CreateShortValue(35); }},
      {"a value of another type", "yScale", [] { return CreateShortValue(2); }},
      {"no current value", "zRotation", [] { return CreateDoubleValue(1.0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingsTablePtr changes = Build(c.key, c.value());
    // The table must exist but be empty. A key that cannot be expressed as a difference is left
    // out and does not make the build fail.
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->GetCount(), 0);
  }
}

TEST_F(RelativeSettingsTest, OnlyChangeSettingsActionsGetATable) {
  // Id 14 is not a change-settings action, so the answer is a null pointer rather than an empty
  // table.
  EXPECT_FALSE(Build("color", CreateRGBValue({1, 2, 3}), 14));
}

TEST_F(RelativeSettingsTest, ApplyingAddsToTheCurrentValues) {
  CSettingsTablePtr changes(CreateSettingsTable());
  changes->SetValueAndRelease("color", CreateRGBValue({0, 16, 0}), nullptr);
  changes->SetValueAndRelease("xRotation", CreateDoubleValue(-2.5), nullptr);
  changes->SetValueAndRelease("xScale", CreateShortValue(4), nullptr);
  changes->SetValueAndRelease("points", PointsValue({{1, 1, 1, 0.25}}), nullptr);
  changes->SetValueAndRelease("yScale", CreateShortValue(1), nullptr);  // another type: skipped
  CSettingsTablePtr out(CreateSettingsTable());
  // With no current table passed, the host's settings supply the bases: 10.0 - 2.5 = 7.5 for
  // xRotation and 3 + 4 = 7 for xScale.
  ASSERT_TRUE(ApplyRelativeSettings(changes, out, nullptr, host_));
  EXPECT_EQ(out->Lookup("color")->GetRGB(), RGBColor(255, 16, 0));
  EXPECT_DOUBLE_EQ(out->Lookup("xRotation")->GetDouble(), 7.5);
  EXPECT_EQ(out->Lookup("xScale")->GetShort(), 7);
  IPointList* points = out->Lookup("points")->GetPointList();
  // The change has one sample and the current list two. The result follows the change's length, so
  // the second current point does not appear.
  ASSERT_EQ(points->GetCount(), 1);
  EXPECT_EQ(points->GetPoint(0), RealPoint(2, 3));
  EXPECT_DOUBLE_EQ(points->GetPressure(0), 0.75);
  EXPECT_FALSE(out->Lookup("yScale"));
}

TEST_F(RelativeSettingsTest, NestedTablesApplyAgainstTheNestedCurrentTable) {
  CSettingsTablePtr current_inner(CreateSettingsTable());
  current_inner->SetValueAndRelease("intensity", CreateShortValue(100), nullptr);
  CSettingsTablePtr current(CreateSettingsTable());
  current->SetValueAndRelease("inkSettings", CreateTableValue(current_inner), nullptr);
  CSettingsTablePtr inner(CreateSettingsTable());
  inner->SetValueAndRelease("intensity", CreateShortValue(-50), nullptr);
  CSettingsTablePtr changes(CreateSettingsTable());
  changes->SetValueAndRelease("inkSettings", CreateTableValue(inner), nullptr);

  CSettingsTablePtr out(CreateSettingsTable());
  // The host has no inkSettings, so the base of 100 can only come from the table passed in, giving
  // 100 - 50 = 50. Nested keys are looked up in the nested current table, not at the top level.
  ASSERT_TRUE(ApplyRelativeSettings(changes, out, current, host_));
  EXPECT_EQ(out->Lookup("inkSettings")->GetTable()->Lookup("intensity")->GetShort(), 50);
}

TEST_F(RelativeSettingsTest, MissingValuesAndShortListsCannotBeApplied) {
  CSettingsTablePtr out(CreateSettingsTable());
  CSettingsTablePtr missing(CreateSettingsTable());
  missing->SetValueAndRelease("zRotation", CreateDoubleValue(1.0), nullptr);
  // Building leaves out a key without a current value, but applying one fails, since there is
  // nothing to add the change to.
  EXPECT_FALSE(ApplyRelativeSettings(missing, out, nullptr, host_));

  CSettingsTablePtr longer(CreateSettingsTable());
  longer->SetValueAndRelease("points", PointsValue({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}), nullptr);
  // Three changes cannot be paired with two current points. A shorter list is accepted, a longer
  // one is not.
  EXPECT_FALSE(ApplyRelativeSettings(longer, out, nullptr, host_));
}

}  // namespace
}  // namespace mosaro
