/*
 * Parses small profile texts held in strings and checks how their "type,value" entries become
 * typed settings and whole tables, and how a table is turned back into text. Reading adds to a
 * table the caller supplies, so several tests fill it beforehand to see what survives. Sections
 * can refer to other sections, which is why recursion and depth are tested as well as single
 * values. Each test builds its own Profile, so no state passes between them.
 */
#include "actions/profile_settings.h"

#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "core/settings_archive.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "tests/support/table_keys.h"

namespace mosaro {
namespace {

using test::KeysOf;

TEST(ProfileSettingsTest, ReadProfileValueGivesAValueOnlyForTheExpectedTag) {
  // The number before the first comma is the type tag. In "wide" the components keep only their
  // low eight bits: 256 becomes 0, 257 becomes 1 and -1 becomes 255. The table and list entries
  // give nothing even when asked for by kTable and kPointList.
  const Profile p = Profile::Parse(
      "[S]\nshort=0,35\nreal=1,35.0\nred=3,255,0,0,\nrgba=4,255,0,0,255\nwide=3,256,257,-1\n"
      "text=2,  a,\tb  \ntable=5,S\nlist=6,\n");
  struct Case {
    const char* key;
    SettingType tag;
    bool found;
  } cases[] = {
      {"short", SettingType::kShort, true},    {"short", SettingType::kDouble, false},
      {"real", SettingType::kShort, false},    {"red", SettingType::kRgb, true},
      {"rgba", SettingType::kRgb, false},      {"missing", SettingType::kShort, false},
      {"table", SettingType::kTable, false},   {"list", SettingType::kPointList, false},
      {"text", SettingType::kString, true},
  };
  for (const Case& c : cases) {
    // The section is written [S] but asked for as "s", so section names must match without regard
    // to case.
    CSettingValuePtr value(ReadProfileValue(p, "s", c.key, c.tag));
    EXPECT_EQ(static_cast<bool>(value), c.found) << c.key;
  }
  EXPECT_EQ(CSettingValuePtr(ReadProfileValue(p, "S", "short", SettingType::kShort))->GetShort(), 35);
  EXPECT_EQ(CSettingValuePtr(ReadProfileValue(p, "S", "wide", SettingType::kRgb))->GetRGB(), RGBColor(0, 1, 255));
  // Leading blanks, the comma and the tab belong to the string; only the trailing blanks are
  // dropped.
  EXPECT_STREQ(CSettingValuePtr(ReadProfileValue(p, "S", "text", SettingType::kString))->GetString(), "  a,\tb");
}

TEST(ProfileSettingsTest, ASectionIsReadUpToItsFirstGapOrMissingToken) {
  // Numbering must be unbroken: Gap lacks 2, so c is not reached, yet the read succeeds. Skip
  // passes over the entries tagged 8 and 7 and goes on to d. Cut fails at "b,0", which has no
  // value token, but keeps a.
  const Profile p = Profile::Parse(
      "[Gap]\n0=a,0,1\n1=b,0,2\n3=c,0,3\n"
      "[Skip]\n0=a,0,1\n1=b,8,\n2=c,7,\n3=d,0,4\n"
      "[Cut]\n0=a,0,1\n1=b,0\n2=c,0,3\n"
      "[Empty]\n0=\n");
  struct Case {
    const char* section;
    bool result;
    std::vector<std::string> keys;
  } cases[] = {
      {"Gap", true, {"keep", "a", "b"}},
      {"Skip", true, {"keep", "a", "d"}},
      {"Cut", false, {"keep", "a"}},
      {"Empty", false, {"keep"}},
      {"Absent", false, {"keep"}},
  };
  for (const Case& c : cases) {
    CSettingsTablePtr table(CreateSettingsTable());
    // This earlier entry must survive in every case, including the failed reads, because reading
    // adds to the table without clearing it.
    table->SetValueAndRelease("keep", CreateShortValue(9), nullptr);
    EXPECT_EQ(ReadProfileTable(p, table, c.section), c.result) << c.section;
    EXPECT_EQ(KeysOf(table), c.keys) << c.section;
  }
}

TEST(ProfileSettingsTest, NestedSectionsAreReadOnceWithinTheDepthLimit) {
  // Section Ln holds "next" = a table read from L(n+1).
  std::string text;
  // The text goes one section past the limit, so it is the limit and not the end of the data that
  // stops the descent.
  for (int i = 0; i <= kMaxSettingsNesting + 1; ++i) {
    text += "[L" + std::to_string(i) + "]\n0=next,5,L" + std::to_string(i + 1) + "\n1=back,5,L0\n";
  }
  const Profile p = Profile::Parse(text);
  CSettingsTablePtr top(CreateSettingsTable());
  EXPECT_TRUE(ReadProfileTable(p, top, "L0"));
  int depth = 0;
  for (ISettingsTable* t = top; t->Lookup("next"); t = t->Lookup("next")->GetTable()) {
    EXPECT_EQ(t->Lookup("back"), nullptr);  // L0 is being read already
    ++depth;
  }
  EXPECT_EQ(depth, kMaxSettingsNesting);
}

TEST(ProfileSettingsTest, FormattingATableWritesItsSectionOverTheOldOne) {
  Profile p = Profile::Parse("[inner]\n0=old,0,1\n1=stale,0,2\n");
  CSettingsTablePtr inner(CreateSettingsTable());
  inner->SetValueAndRelease("shaper", CreateStringValue("Floating Selection"), nullptr);
  CSettingValuePtr value(CreateTableValue(inner));
  // The returned text is only a reference; the entries themselves go into the section as a side
  // effect. The old section had two keys, and 1=stale must vanish or a later read would pick it
  // up.
  EXPECT_EQ(FormatProfileValue(p, value, "inner"), "5,inner");
  EXPECT_EQ(p.Text(), "[inner]\n0=shaper,2,Floating Selection\n");
  CSettingsTablePtr back(CreateSettingsTable());
  ReadProfileTable(p, back, "inner");
  // The shaper name is stored as given and translated on reading, so the text and the value read
  // back differ.
  EXPECT_STREQ(back->Lookup("shaper")->GetString(), "Marquee Selection");
}

TEST(ProfileSettingsTest, ProgramSectionsAreNeverWrittenOrReadAsTables) {
  for (const char* name : {"Environment Settings Table", "preferences", "WINDOW", "Inks", "Colors", "PlugIns",
                           "Recent File List", "Dialog Variables", "Command Logging"}) {
    EXPECT_TRUE(IsReservedSection(name)) << name;
    Profile p = Profile::Parse(std::string("[") + name + "]\n0=k,0,1\n");
    const std::string before = p.Text();
    CSettingsTablePtr table(CreateSettingsTable());
    table->SetValueAndRelease("k", CreateShortValue(2), nullptr);
    EXPECT_THROW(WriteProfileTable(p, table, name), CNotSupportedException) << name;
    // The text is unchanged after the throw, so the name is checked before anything is written.
    EXPECT_EQ(p.Text(), before);
    EXPECT_FALSE(ReadProfileTable(p, table, name)) << name;
    EXPECT_EQ(table->Lookup("k")->GetShort(), 2);
  }
  // The whole name has to match; containing the word "ink" does not reserve a section.
  EXPECT_FALSE(IsReservedSection("inkSettings"));
  EXPECT_FALSE(IsReservedSection("Color Ink"));
}

}  // namespace
}  // namespace mosaro
