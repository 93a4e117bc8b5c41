/*
 * Checks how the environment table is filled from defaults and a profile, and how it is written
 * back. Each test starts from a table like the one at start-up, lets RegisterDefaultSettings add
 * the defaults and the profile's values, and then looks at single values or at the text that
 * SaveEnvironmentSettings produces. The inks must be in the table before the defaults are
 * registered, because only registered inks are read from the profile. Whole files are compared
 * with golden files from the test data folder, so the order of keys counts as well as their
 * values.
 */
#include "actions/environment_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "actions/profile_settings.h"
#include "core/exceptions.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "platform/fonts/font_faces.h"
#include "tests/support/table_keys.h"

namespace mosaro {
namespace {

using test::KeysOf;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT is used because an ASSERT can only stand in a function that returns void. A file that
  // cannot be opened is reported with its path and then reads as an empty text.
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Data(const std::string& name) { return ReadFile(std::filesystem::path(MOSARO_TEST_DATA) / name); }

// A table value holding a new table filled by fill.
template <class Fill>
ISettingValue* TableOf(Fill fill) {
  CSettingsTablePtr table(CreateSettingsTable());
  fill(table.get());
  return CreateTableValue(table);
}

// The environment table as start-up makes it: empty but for "inkSettings",
// into which the inks have put their tables.
CSettingsTablePtr StartupEnvironment(ISettingValue* inks) {
  CSettingsTablePtr environment(CreateSettingsTable());
  environment->SetValueAndRelease("inkSettings", inks, nullptr);
  return environment;
}

// One flat ink and one with a table nested inside it. The values are what the inks registered
// themselves, so a test can tell them from the profile's: "intensity" starts at 255 here and reads
// 128 once a profile has been loaded over it.
CSettingsTablePtr TwoInks() {
  return StartupEnvironment(TableOf([](ISettingsTable* inks) {
    inks->SetValueAndRelease("Color Ink", TableOf([](ISettingsTable* ink) {
                               ink->SetValueAndRelease("intensity", CreateShortValue(255), nullptr);
                               ink->SetValueAndRelease("mode", CreateShortValue(1), nullptr);
                             }),
                             nullptr);
    inks->SetValueAndRelease("Darken Ink", TableOf([](ISettingsTable* ink) {
                               ink->SetValueAndRelease("amount", CreateDoubleValue(1.0), nullptr);
                               ink->SetValueAndRelease("curve", TableOf([](ISettingsTable* curve) {
                                                         curve->SetValueAndRelease("gain", CreateDoubleValue(0.5),
                                                                                   nullptr);
                                                       }),
                                                       nullptr);
                             }),
                             nullptr);
  }));
}

class EnvironmentSettingsTest : public ::testing::Test {
 protected:
  // Each test keeps its profile in a folder of its own.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = ConfigDirectory() / info->name();
    // A profile left by an earlier run would otherwise be loaded as this test's starting point.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  std::filesystem::path ProfileFile() const { return folder_ / "MOSARO.INI"; }

  std::filesystem::path folder_;
};

TEST_F(EnvironmentSettingsTest, AnEmptyProfileGivesExactlyTheDefaultsInTheirOrder) {
  CSettingsTablePtr environment = StartupEnvironment(TableOf([](ISettingsTable*) {}));
  Profile profile = Profile::Load(ProfileFile());
  RegisterDefaultSettings(environment, profile);

  // "textFace" is the face number of "Arial", which fontconfig gives as
  // "Liberation Sans".
  const int arial = FindFaceByName("Arial");
  // The number is used as an index on the next line, so a failed search has to stop the test here.
  ASSERT_GE(arial, 0);
  EXPECT_EQ(OutlineFaceNames()[arial], "Liberation Sans");
  EXPECT_EQ(environment->Lookup("textFace")->GetShort(), arial);

  // Every default but "brushSettings" is in the profile text, in table order.
  SaveEnvironmentSettings(environment, profile);
  std::string expected = Data("defaults.ini");
  // The face number depends on the installed fonts, so the golden file carries the ten-character
  // word ARIAL_FACE in its place. If that word were gone, find would give npos and replace would
  // throw.
  expected.replace(expected.find("ARIAL_FACE"), 10, std::to_string(arial));
  EXPECT_EQ(ReadFile(ProfileFile()), expected);

  // "brushSettings" sits right after "colorInterpolationClockwise", before
  // "inkSettings": a table holding "Point", an empty table.
  const auto keys = KeysOf(environment);
  const auto at = std::ranges::find(keys, "colorInterpolationClockwise");
  ASSERT_NE(at, keys.end());
  EXPECT_EQ(*(at + 1), "brushSettings");
  EXPECT_EQ(*(at + 2), "inkSettings");
  ISettingsTable* brushes = environment->Lookup("brushSettings")->GetTable();
  EXPECT_EQ(KeysOf(brushes), std::vector<std::string>{"Point"});
  EXPECT_EQ(brushes->Lookup("Point")->GetTable()->GetCount(), 0);
  // Counts the top-level entries, "brushSettings" and "inkSettings" included. A new default
  // changes this number and defaults.ini together.
  EXPECT_EQ(environment->GetCount(), 157);
}

// The profile lists an ink, but the table handed in has no "inkSettings" at all. The result must
// still be a table, and the listed ink must not be created from the profile alone.
TEST_F(EnvironmentSettingsTest, WithNoInkRegisteredTheInkTableIsEmpty) {
  CSettingsTablePtr environment(CreateSettingsTable());
  RegisterDefaultSettings(environment, Profile::Parse("[Environment Settings Table]\ninkSettings=5,inkSettings\n"
                                                      "[inkSettings]\n0=Color Ink,5,Color Ink\n"));
  ISettingValue* inks = environment->Lookup("inkSettings");
  ASSERT_EQ(inks->GetType(), SettingType::kTable);
  EXPECT_EQ(inks->GetTable()->GetCount(), 0);
}

TEST_F(EnvironmentSettingsTest, TheProfileWrittenAtCloseEqualsTheGoldenFile) {
  {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the profile is loaded from the same file.
    std::ofstream(ProfileFile()) << Data("closing_before.ini");
  }
  Profile profile = Profile::Load(ProfileFile());
  CSettingsTablePtr environment = TwoInks();
  RegisterDefaultSettings(environment, profile);
  EXPECT_EQ(environment->Lookup("paintSampleTime")->GetShort(), 35);
  EXPECT_EQ(environment->Lookup("inkSettings")->GetTable()->Lookup("Color Ink")->GetTable()->Lookup("intensity")->GetShort(),
            128);

  // Changes of the run, among them values of every tag.
  CPointListPtr path(CreatePointList());
  path->Append(RealPoint(1, 2), 0, 1);
  CSettingsTablePtr pair(CreateSettingsTable());
  pair->SetValueAndRelease("start", CreateShortValue(1), nullptr);
  pair->SetValueAndRelease("end", CreateShortValue(2), nullptr);
  const std::uint8_t block[] = {1, 2};
  // The text holds a comma, which also separates tag and value in the profile, and two blanks in a
  // row. Both must come through the reload below unchanged.
  environment->SetValueAndRelease("spriteName", CreateStringValue("/films/a,b  c.avi"), nullptr);
  environment->SetValueAndRelease("color", CreateRGBValue(RGBColor(255, 0, 128)), nullptr);
  // Too small for the six decimals that a double gets in the profile text, as in 12.500000.
  environment->SetValueAndRelease("textSize", CreateDoubleValue(-0.0000004), nullptr);
  environment->SetValueAndRelease("textFace", CreateShortValue(3), nullptr);
  // A text with a line break in it, while a profile entry takes up one line.
  environment->SetValueAndRelease("quantizePaletteFile", CreateStringValue("first line\nsecond line"), nullptr);
  environment->SetValueAndRelease("path", CreatePointListValue(path), nullptr);
  environment->SetValueAndRelease("pair", CreateInterpolatedValue(pair), nullptr);
  environment->SetValueAndRelease("block", CreateBlobValue(block), nullptr);

  SaveEnvironmentSettings(environment, profile);
  EXPECT_EQ(ReadFile(ProfileFile()), Data("closing.ini"));

  // What was written reads back as it was.
  CSettingsTablePtr again = TwoInks();
  RegisterDefaultSettings(again, Profile::Load(ProfileFile()));
  EXPECT_STREQ(again->Lookup("spriteName")->GetString(), "/films/a,b  c.avi");
  EXPECT_EQ(again->Lookup("color")->GetRGB(), RGBColor(255, 0, 128));
  ISettingsTable* darken = again->Lookup("inkSettings")->GetTable()->Lookup("Darken Ink")->GetTable();
  EXPECT_EQ(darken->Lookup("curve")->GetTable()->Lookup("gain")->GetDouble(), 0.5);
}

TEST_F(EnvironmentSettingsTest, AHandEditedProfileLoadsAsReadButKeepsTextsWhole) {
  CSettingsTablePtr environment = TwoInks();
  // This ink has to be registered before the profile is read, or the check at the end would pass
  // merely because the ink is unknown.
  environment->Lookup("inkSettings")->GetTable()->SetValueAndRelease(
      "Preferences", TableOf([](ISettingsTable* ink) { ink->SetValueAndRelease("hijack", CreateShortValue(0), nullptr); }),
      nullptr);
  RegisterDefaultSettings(environment, Profile::Parse(Data("hand_edited.ini")));

  // Each expected text begins with the tag of the value's type: 0 short, 1 double, 2 string, 3
  // RGB, 4 RGBA. The tag shows whether a badly typed entry was replaced by a value of the right
  // type. For a short out of range, 70000 - 65536 gives 4464.
  struct Case {
    const char* key;
    std::string text;  // the value's profile text after loading
  } cases[] = {
      {"paintSampleTime", "0,35"},
      {"paintSampleDistance", "0,4"},  // a double where a short belongs
      {"color", "3,255,0,0"},
      {"backgroundColor", "4,255,255,255,255"},  // a channel missing
      {"gradientLeft", "4,0,0,0,255"},           // RGB where RGBA belongs
      {"spriteName", "2,C:\\a,b.avi"},
      {"shaper", "2,Floating Selection"},  // unchanged at the top level
      {"textSize", "1,12.500000"},
      {"radiusBorder", "0,4464"},  // 70000 keeps its low 16 bits
      {"airBrushSize", "0,-3"},
      {"ink", "2,Color Ink"},  // no tag at all
      {"editor", "2,"},        // an empty text
      {"paintFadeIn", "0,0"},  // an empty entry
      {"starPoints", "0,5"},   // the value missing
      {"marqueeSlipTolerance", "1,0.000000"},
      {"lassoSlipTolerance", "1,0.000000"},  // not a finite number
      {"edgeFillSlip", "0,0"},               // tabs and blanks between tokens
      {"colorInterpolationHls", "0,1"},      // a sign and trailing junk
  };
  for (const Case& c : cases) {
    ISettingValue* value = environment->Lookup(c.key);
    ASSERT_TRUE(value) << c.key;
    // Every value is formatted against a new profile, so nothing that formatting puts into one can
    // carry over to the next case.
    EXPECT_EQ(FormatProfileValue(*std::make_unique<Profile>(std::filesystem::path()), value, c.key), c.text) << c.key;
  }
  EXPECT_EQ(environment->Lookup("unknownKey"), nullptr);

  ISettingsTable* inks = environment->Lookup("inkSettings")->GetTable();
  ISettingsTable* color = inks->Lookup("Color Ink")->GetTable();
  // The ink's own two keys keep their places in front; keys known only to the profile are added
  // after them.
  EXPECT_EQ(KeysOf(color), (std::vector<std::string>{"intensity", "mode", "shaper", "name", "curve"}));
  EXPECT_EQ(color->Lookup("intensity")->GetShort(), 128);
  EXPECT_EQ(color->Lookup("mode")->GetShort(), 1);  // an entry of tag 7 is skipped
  // Inside an ink this key comes out as "Marquee Selection", whereas the top-level "shaper" above
  // keeps "Floating Selection".
  EXPECT_STREQ(color->Lookup("shaper")->GetString(), "Marquee Selection");
  EXPECT_STREQ(color->Lookup("name")->GetString(), "a, b,c");
  ISettingsTable* curve = color->Lookup("curve")->GetTable();
  // Color Ink registered no "curve", so this nested table was built wholly from the profile.
  EXPECT_EQ(KeysOf(curve), (std::vector<std::string>{"gain", "deep"}));
  EXPECT_EQ(curve->Lookup("gain")->GetDouble(), 0.5);
  EXPECT_EQ(inks->Lookup("Darken Ink")->GetTable()->Lookup("amount")->GetDouble(), 2.5);
  // An ink named like one of the program's sections is not read from it.
  EXPECT_EQ(inks->Lookup("Preferences")->GetTable()->Lookup("hijack")->GetShort(), 0);
}

// Each case spoils a good table in one way and then saves it. The save must throw before it
// touches anything, so both the profile in memory and the file on disk are compared with the text
// from before.
TEST_F(EnvironmentSettingsTest, TablesTheProfileCannotHoldAreRefusedAndNothingIsWritten) {
  const std::string before = "[Preferences]\nKeepPasteBuffer=1\n";
  struct Case {
    const char* name;
    std::function<void(ISettingsTable*)> spoil;
  } cases[] = {
      {"ink named like a program section",
       [](ISettingsTable* env) {
         // Differs from the section [Preferences] only in case, so the comparison of section names
         // has to ignore case.
         env->Lookup("inkSettings")->GetTable()->SetValueAndRelease("preferences", TableOf([](ISettingsTable*) {}),
                                                                    nullptr);
       }},
      {"table that contains itself",
       [](ISettingsTable* env) {
         ISettingsTable* inks = env->Lookup("inkSettings")->GetTable();
         // The ink table now holds a value that refers back to it. A save that simply followed
         // tables into tables would never come to an end.
         inks->SetValueAndRelease("loop", CreateTableValue(inks), nullptr);
       }},
      {"section name the profile cannot hold",
       [](ISettingsTable* env) {
         // A section header ends at its first "]", so this name could not be read back.
         env->SetValueAndRelease("a]b", TableOf([](ISettingsTable* t) { t->SetValueAndRelease("k", CreateShortValue(1), nullptr); }),
                                 nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream(ProfileFile(), std::ios::trunc) << before;
    }
    Profile profile = Profile::Load(ProfileFile());
    CSettingsTablePtr environment = TwoInks();
    RegisterDefaultSettings(environment, profile);
    c.spoil(environment);
    EXPECT_THROW(SaveEnvironmentSettings(environment, profile), CNotSupportedException);
    EXPECT_EQ(profile.Text(), before);
    EXPECT_EQ(ReadFile(ProfileFile()), before);
    // Breaks the cycle of the second case, since a table that holds a reference to itself would
    // never be freed. The other two cases have no such key.
    environment->Lookup("inkSettings")->GetTable()->RemoveValue("loop", nullptr);
  }
}

}  // namespace
}  // namespace mosaro
