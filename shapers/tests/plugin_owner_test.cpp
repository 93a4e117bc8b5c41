/*
 * Runs a PluginOwner against a fake program and checks the values, tables and statuses that pass
 * between them. The fixture fills a settings environment, shares it with a TestHost and builds the
 * owner over that host, so a test steers the owner by changing the environment or the host's hooks
 * afterwards. Raw values go through SetEntry and GetEntry, lookups through GetVariable and
 * GetInkSettings, and changes come back through the host's execute hook, which records them
 * without applying them. For the plug-in part itself, SetClass comes before SafeCreatePlugin.
 */
#include "shapers/plugin_owner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/exceptions.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "shapers/plugin_values.h"
#include "test_host.h"
#include "test_ink_class.h"

namespace mosaro {
namespace {

// An environment whose current ink "Test Ink" has intensity 40, and whose
// colour is (1, 2, 3).
class PluginSiteTest : public ::testing::Test {
 protected:
  // The tables nest: "inkSettings" maps an ink's name to that ink's own table, and "ink" holds the
  // name to look up. Both entries must use the same name, or the current ink cannot be found.
  PluginSiteTest() {
    ComPtr<ISettingsTable> ink(CreateSettingsTable());
    ink->SetValueAndRelease("intensity", CreateShortValue(40), nullptr);
    ComPtr<ISettingsTable> inks(CreateSettingsTable());
    inks->SetValueAndRelease("Test Ink", CreateTableValue(ink.get()), nullptr);
    environment->SetValueAndRelease("inkSettings", CreateTableValue(inks.get()), nullptr);
    environment->SetValueAndRelease("ink", CreateStringValue("Test Ink"), nullptr);
    environment->SetValueAndRelease("color", CreateRGBValue(RGBColor(1, 2, 3)), nullptr);
    // The clone refers to the same table, not to a copy of its contents: tests write to
    // environment later and expect the owner to see the new values.
    host->environment = environment.Clone();
    // Keeps a reference to the table the change carries, so it can be examined after the change
    // itself is gone. Nothing is written to environment, and a change run through this hook must
    // hold a table under "inkSettings".
    host->execute = [this](ISettingsTable* change) {
      executed = ComPtr<ISettingsTable>::Share(change->Lookup("inkSettings")->GetTable());
      return S_OK;
    };
    owner.Reset(NewComObject<PluginOwner>(host));
  }
  // Returns a borrowed pointer to the table stored in environment, so tests can compare identity
  // and not just contents.
  ISettingsTable* CurrentInk() {
    return environment->Lookup("inkSettings")->GetTable()->Lookup("Test Ink")->GetTable();
  }

  ComPtr<ISettingsTable> environment{CreateSettingsTable()};
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  ComPtr<ISettingsTable> executed;
  // Declared last so that it is destroyed first, while the host it was built over and the tables
  // still exist.
  ComPtr<PluginOwner> owner;
};

// Writes one entry of each raw type and reads it back under the same type code, then tries the
// calls that must be refused.
TEST_F(PluginSiteTest, EntriesRoundTripInEveryRawForm) {
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  const std::int16_t short_value = -7;
  const double double_value = 2.5;
  const std::uint8_t rgb[3] = {9, 8, 7};
  const std::uint8_t rgba[4] = {9, 8, 7, 6};
  // The first two bytes are a 16-bit length, low byte first: 3, 0 means 3, so the whole block
  // takes 2 + 3 = 5 bytes.
  const std::uint8_t block[5] = {3, 0, 'a', 'b', 'c'};
  ASSERT_EQ(owner->SetEntry(table.get(), "s", kPluginShort, &short_value), S_OK);
  ASSERT_EQ(owner->SetEntry(table.get(), "d", kPluginDouble, &double_value), S_OK);
  ASSERT_EQ(owner->SetEntry(table.get(), "t", kPluginText, "text"), S_OK);
  ASSERT_EQ(owner->SetEntry(table.get(), "c", kPluginRgb, rgb), S_OK);
  ASSERT_EQ(owner->SetEntry(table.get(), "a", kPluginRgba, rgba), S_OK);
  ASSERT_EQ(owner->SetEntry(table.get(), "b", kPluginBlock, block), S_OK);
  // An unaccepted type code and a null table are both reported as E_INVALIDARG.
  EXPECT_EQ(owner->SetEntry(table.get(), "x", 6, &short_value), E_INVALIDARG);
  EXPECT_EQ(owner->SetEntry(nullptr, "x", kPluginShort, &short_value), E_INVALIDARG);

  std::int16_t s = 0;
  double d = 0;
  // Four letters and the terminating zero need exactly 5 bytes.
  char text[5] = {};
  std::uint8_t c[3] = {}, a[4] = {}, b[5] = {};
  EXPECT_EQ(owner->GetEntry(table.get(), "s", kPluginShort, &s, sizeof s), S_OK);
  EXPECT_EQ(owner->GetEntry(table.get(), "d", kPluginDouble, &d, sizeof d), S_OK);
  EXPECT_EQ(owner->GetEntry(table.get(), "t", kPluginText, text, sizeof text), S_OK);
  EXPECT_EQ(owner->GetEntry(table.get(), "c", kPluginRgb, c, sizeof c), S_OK);
  EXPECT_EQ(owner->GetEntry(table.get(), "a", kPluginRgba, a, sizeof a), S_OK);
  EXPECT_EQ(owner->GetEntry(table.get(), "b", kPluginBlock, b, sizeof b), S_OK);
  EXPECT_EQ(s, -7);
  EXPECT_EQ(d, 2.5);
  EXPECT_STREQ(text, "text");
  EXPECT_EQ(std::memcmp(c, rgb, 3), 0);
  EXPECT_EQ(std::memcmp(a, rgba, 4), 0);
  EXPECT_EQ(std::memcmp(b, block, 5), 0);

  // Absent keys, other types and buffers too small.
  EXPECT_EQ(owner->GetEntry(table.get(), "none", kPluginShort, &s, sizeof s), S_FALSE);
  // A stored short is not converted to a double; the type asked for has to match. An absent key
  // gives S_FALSE instead, so a caller can tell the two apart.
  EXPECT_EQ(owner->GetEntry(table.get(), "s", kPluginDouble, &d, sizeof d), E_INVALIDARG);
  // Four bytes would hold the letters but not the terminating zero, and the text is not cut to
  // fit.
  EXPECT_EQ(owner->GetEntry(table.get(), "t", kPluginText, text, 4), E_INVALIDARG);
  // The buffer must also hold the two length bytes, so 4 is one short of the 5 needed.
  EXPECT_EQ(owner->GetEntry(table.get(), "b", kPluginBlock, b, 4), E_INVALIDARG);
}

// The length is signed. At -3 no data bytes may be read, and here none exist: the source is just
// the two bytes of the length.
TEST_F(PluginSiteTest, ABlockOfLengthZeroOrLessIsEmpty) {
  const std::int16_t negative = -3;
  ComPtr<ISettingValue> value(MakeSettingValue(kPluginBlock, &negative));
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->GetBlob().empty());
  // A table cannot be made from raw bytes, so this type yields null and not an empty value.
  EXPECT_EQ(MakeSettingValue(kPluginTable, &negative), nullptr);
}

TEST_F(PluginSiteTest, InkSettingsComeFromTheActionElseTheCurrentInk) {
  ComPtr<IUnknown> table;
  ASSERT_EQ(owner->GetInkSettings(table.Out()), S_OK);
  // The caller gets the program's own table, not a copy.
  EXPECT_EQ(QueryAs<ISettingsTable>(table.get()).get(), CurrentInk());

  ComPtr<ISettingsTable> action(CreateSettingsTable());
  action->SetValueAndRelease("time", CreateDoubleValue(1.5), nullptr);
  ASSERT_EQ(owner->SetActionSettings(action.get()), S_OK);
  ComPtr<IUnknown> none;
  // Having an action is what decides the source. This action has no ink settings, and the answer
  // is S_FALSE with no table, although the environment still has a current ink.
  EXPECT_EQ(owner->GetInkSettings(none.Out()), S_FALSE);
  EXPECT_FALSE(none);
}

TEST_F(PluginSiteTest, VariablesAreTheTimeAndTheProgramsValuesThenTheActions) {
  double time = 0;
  ASSERT_EQ(owner->GetVariable("time", kPluginDouble, &time, sizeof time), S_OK);
  // Without an action the site has no time, which is reported as -1 with S_OK.
  EXPECT_EQ(time, -1.0);

  ComPtr<ISettingsTable> action(CreateSettingsTable());
  action->SetValueAndRelease("time", CreateDoubleValue(2.5), nullptr);
  // The environment also has a "color", (1, 2, 3), so this entry shows which source wins.
  action->SetValueAndRelease("color", CreateRGBValue(RGBColor(7, 7, 7)), nullptr);
  action->SetValueAndRelease("only here", CreateShortValue(5), nullptr);
  owner->SetActionSettings(action.get());
  ASSERT_EQ(owner->GetVariable("time", kPluginDouble, &time, sizeof time), S_OK);
  EXPECT_EQ(time, 2.5);
  std::uint8_t rgb[3] = {};
  ASSERT_EQ(owner->GetVariable("color", kPluginRgb, rgb, sizeof rgb), S_OK);
  // The last byte is 3, from the program's colour; 7 would have come from the action. The action's
  // entry is used when the program has none, as with "only here".
  EXPECT_EQ(rgb[2], 3);
  std::int16_t only = 0;
  ASSERT_EQ(owner->GetVariable("only here", kPluginShort, &only, sizeof only), S_OK);
  EXPECT_EQ(only, 5);
  EXPECT_EQ(owner->GetVariable("nowhere", kPluginShort, &only, sizeof only), S_FALSE);

  ComPtr<IUnknown> ink;
  // A table is delivered as an interface pointer, so the buffer is a pointer variable and its size
  // is that of a pointer.
  ASSERT_EQ(owner->GetVariable("inkSettings", kPluginTable, ink.OutVoid(), sizeof(IUnknown*)), S_OK);
  // The name "inkSettings" yields the current ink's table, not the outer table of all inks. Unlike
  // GetInkSettings, this still works while an action without ink settings is set.
  EXPECT_EQ(QueryAs<ISettingsTable>(ink.get()).get(), CurrentInk());
}

// The centre point is the active object's place along the current path; any
// other value is the program's value at the site's time once it has one.
TEST_F(PluginSiteTest, TheCentrePointFollowsThePathAndValuesTheSitesTime) {
  environment->SetValueAndRelease("center point x", CreateShortValue(11), nullptr);
  environment->SetValueAndRelease("center point y", CreateShortValue(12), nullptr);
  const auto centre = [this] {
    std::int16_t x = 0, y = 0;
    EXPECT_EQ(owner->GetVariable("center point x", kPluginShort, &x, sizeof x), S_OK);
    EXPECT_EQ(owner->GetVariable("center point y", kPluginShort, &y, sizeof y), S_OK);
    return std::pair<int, int>(x, y);
  };
  // The fractions show how the place becomes 16-bit: 40.7 gives 40, where rounding would give 41,
  // and -3.2 gives -3, where rounding down would give -4.
  host->object_at = std::pair(40.7, -3.2);
  EXPECT_EQ(centre(), std::pair(11, 12)) << "no path: the stored values";
  ComPtr<IPointList> points(CreatePointList());
  points->Append({40, -3}, 0, 1);
  environment->SetValueAndRelease("path", CreatePointListValue(points.get()), nullptr);
  EXPECT_EQ(centre(), std::pair(40, -3)) << "truncated, as 16-bit values";
  host->object_at.reset();
  EXPECT_EQ(centre(), std::pair(11, 12)) << "no active object";

  // Answers for one name at one time, with a colour whose last byte is 6. The stored colour ends
  // in 3, so that byte tells the two sources apart.
  host->current_at = [](std::string_view name, double time) -> ISettingValue* {
    return name == "color" && time == 2.5 ? CreateRGBValue(RGBColor(4, 5, 6)) : nullptr;
  };
  std::uint8_t rgb[3] = {};
  ASSERT_EQ(owner->GetVariable("color", kPluginRgb, rgb, sizeof rgb), S_OK);
  EXPECT_EQ(rgb[2], 3) << "without a time, the program's value";
  ComPtr<ISettingsTable> action(CreateSettingsTable());
  action->SetValueAndRelease("time", CreateDoubleValue(2.5), nullptr);
  owner->SetActionSettings(action.get());
  ASSERT_EQ(owner->GetVariable("color", kPluginRgb, rgb, sizeof rgb), S_OK);
  EXPECT_EQ(rgb[2], 6) << "the value at the site's time";
  // The host was asked with the action's time, 2.5, and not with some time of its own.
  EXPECT_EQ(host->asked_at.back(), std::pair(std::string("color"), 2.5));
}

TEST_F(PluginSiteTest, AnInkSettingsChangeRunsACopyThroughTheProgram) {
  const std::int16_t intensity = 99;
  const PluginEntry entries[] = {{"intensity", kPluginShort, &intensity}, {"extra", kPluginText, "x"}};
  ASSERT_EQ(owner->SetInkSettingsV(2, entries), S_OK);
  ASSERT_TRUE(executed);
  // The hook captured the edited copy: intensity went from 40 to 99, and a key the ink did not
  // have was added.
  EXPECT_EQ(executed->Lookup("intensity")->GetShort(), 99);
  EXPECT_STREQ(executed->Lookup("extra")->GetString(), "x");
  // The program's table changes only through the change it runs.
  EXPECT_EQ(CurrentInk()->Lookup("intensity")->GetShort(), 40);

  // The same change given as parallel arrays: the items at one index form one entry, and data
  // holds pointers to the values.
  const char* keys[] = {"intensity"};
  const std::int16_t types[] = {kPluginShort};
  const std::int16_t twelve = 12;
  const void* data[] = {&twelve};
  ASSERT_EQ(owner->SetInkSettingsArrays(1, keys, types, data), S_OK);
  EXPECT_EQ(executed->Lookup("intensity")->GetShort(), 12);

  const PluginEntry bad[] = {{"intensity", 42, &intensity}};
  EXPECT_EQ(owner->SetInkSettingsV(1, bad), E_INVALIDARG);
  // With no execute hook the change cannot be run, and the caller sees E_NOTIMPL.
  host->execute = nullptr;
  EXPECT_EQ(owner->SetInkSettingsV(2, entries), E_NOTIMPL);
}

TEST_F(PluginSiteTest, StringsAreAddedToAList) {
  ComPtr<IStringList> list(CreateStringList());
  // The null pointer ends the array; no count is passed, so leaving it out would read past the
  // end.
  const char* texts[] = {"a", "b c", nullptr};
  ASSERT_EQ(owner->AddStrings(list.get(), texts), S_OK);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetAt(1), "b c");
  // The target is checked for being a string list; a settings table is refused.
  EXPECT_EQ(owner->AddStrings(environment.get(), texts), E_INVALIDARG);
}

TEST_F(PluginSiteTest, ThePartIsAggregatedUnderTheSite) {
  // Each test that makes a class uses an id of its own (20, 21, 22), because the counts are kept
  // by id and would otherwise mix.
  test::TestInkClass ink_class(test::TestInkClassId(20));
  ASSERT_EQ(owner->SetClass("abc", 3, true, test::TestInkClassId(20), "Test Ink"), S_OK);
  // SetClass alone creates no part, so the owner does not answer for the ink interface yet.
  EXPECT_FALSE(QueryAs<IPluginInk>(owner.get()));
  owner->SafeCreatePlugin("abc", 3, 3);
  ComPtr<IPluginInk> ink = QueryAs<IPluginInk>(owner.get());
  ASSERT_TRUE(ink);
  EXPECT_EQ(test::CountsOf(test::TestInkClassId(20)).last_data, "abc");
  // The part answers with the owner's identity and site.
  EXPECT_EQ(QueryAs<IUnknown>(ink.get()).get(), QueryAs<IUnknown>(owner.get()).get());
  EXPECT_EQ(QueryAs<IPluginSite>(ink.get()).get(), static_cast<IPluginSite*>(owner.get()));
  // An aggregated part counts its references on the owner, so this pointer must go as well as the
  // owner's before the part can be destroyed.
  ink.Release();
  owner.Release();
  EXPECT_EQ(test::CountsOf(test::TestInkClassId(20)).live_components, 0);
}

TEST_F(PluginSiteTest, AClassThatMayNotUnloadStaysLockedWhileItsOwnerLives) {
  test::TestInkClass ink_class(test::TestInkClassId(21));
  // The false argument forbids unloading. The lock is taken here, before any part exists, and is
  // given back when the owner dies.
  ASSERT_EQ(owner->SetClass(nullptr, 0, false, test::TestInkClassId(21), "Locked"), S_OK);
  EXPECT_EQ(test::CountsOf(test::TestInkClassId(21)).locks, 1);
  owner.Release();
  EXPECT_EQ(test::CountsOf(test::TestInkClassId(21)).locks, 0);
}

TEST_F(PluginSiteTest, AFailingInitializeRaisesAndKeepsNoPart) {
  test::TestInkClass ink_class(test::TestInkClassId(22));
  // Must be set before SafeCreatePlugin, which is where the part is initialized.
  test::CountsOf(test::TestInkClassId(22)).initialize_status = static_cast<HRESULT>(0x80040005u);
  owner->SetClass(nullptr, 0, true, test::TestInkClassId(22), "Broken");
  EXPECT_THROW(owner->SafeCreatePlugin(nullptr, 0, 3), COleException);
  EXPECT_FALSE(owner->HasPart());
  // The part was created before its initialization failed, so it has to be released again on the
  // way out.
  EXPECT_EQ(test::CountsOf(test::TestInkClassId(22)).live_components, 0);
}

TEST(PluginValues, StatusesOfExceptions) {
  struct Case {
    std::exception_ptr exception;
    HRESULT status;
  };
  // In the second case 0x80FE0123 becomes 0x800E0123: bits 20 to 23 are cleared and the rest is
  // kept. Exceptions without a more exact status, including those from the standard library,
  // become E_FAIL.
  const Case cases[] = {
      {std::make_exception_ptr(CMemoryException()), E_OUTOFMEMORY},
      {std::make_exception_ptr(COleException(static_cast<HRESULT>(0x80FE0123u))), static_cast<HRESULT>(0x800E0123u)},
      {std::make_exception_ptr(CNotSupportedException()), E_NOTIMPL},
      {std::make_exception_ptr(CFileException(CFileException::kGeneric)), E_FAIL},
      {std::make_exception_ptr(std::runtime_error("x")), E_FAIL},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusFromException(c.exception), c.status);
}

}  // namespace
}  // namespace mosaro
