/*
 * Checks how brushes, airbrushes, gradients and envelope presets are written as profile text, read
 * back, and carried in snapshot tables. Load takes records from a profile and uses the built-in
 * one wherever an entry is absent or unacceptable. The library goes on using that profile
 * afterwards: setting a record writes its entry at once, so a second library loaded from the same
 * profile sees the change. Snapshots take another path, with BuildSetTable producing a table of
 * typed values and InstallSetTable checking it before replacing the whole set.
 */
#include "model/brush_library.h"

#include <optional>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/brush_records.h"
#include "platform/profile/profile.h"

namespace mosaro {
namespace {

Profile ProfileOf(const std::string& text) { return Profile::Parse(text); }

// An entry starts with its kind and name. Kind 2 continues with a size and x, y pairs to six
// decimals, kind 0 with length and angle, kind 1 with width and height. The uneven blanks belong
// to the format and are compared too.
TEST(BrushEntriesTest, DefaultTextsByteForByte) {
  EXPECT_EQ(FormatBrushEntry(DefaultBrush(0)),
            "2,Dot, 4, 0.000000, 0.000000, 0.612403, 1.000000, 1.000000, 1.000000");
  EXPECT_EQ(FormatBrushEntry(DefaultBrush(4)), "0,Line, 12, 90");
  EXPECT_EQ(FormatBrushEntry(DefaultBrush(6)), "1,Block, 32, 32");
  // Reads as start colour and level, end colour and level, interpolation, direction.
  EXPECT_EQ(FormatGradientEntry(DefaultGradient(0)), "255,255,255,255,0,0,0,255,1,0");
  // A preset begins with its number of points, here 2, followed by that many pairs.
  EXPECT_EQ(FormatPresetEntry(DefaultPreset(0)), "2,   0.000000, 1.000000,   1.000000, 1.000000");
  // Compares just the 19 characters up to the envelope.
  EXPECT_EQ(FormatBrushEntry(DefaultAirbrush(2)).substr(0, 19), "2,Soft Medium, 15, ");
}

TEST(BrushEntriesTest, WithoutAProfileTheLibraryIsBuiltIn) {
  Profile empty = ProfileOf("");
  CBrushLibrary library;
  library.Load(&empty);
  const char* names[] = {"Dot", "Small", "Medium", "Large", "Line", "Script", "Block", "Drip"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, i), DefaultBrush(i)) << i;
    EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, i).name, names[i]);
    EXPECT_EQ(library.GetGradient(i), DefaultGradient(i));
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(library.GetBrush(BrushSet::kAirbrushes, i), DefaultAirbrush(i));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(library.LoadPreset(i, false), DefaultPreset(i));
  EXPECT_EQ(library.LoadPreset(9, false).GetCount(), 5);
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3).profile.GetCount(), 8);
}

TEST(BrushEntriesTest, EntriesAndDamagedEntries) {
  // Each entry tries one rule, and a refused entry falls back to its own default without affecting
  // its neighbours. Brush5 lacks its numbers, Gradient2 stops after three values, and Envelope5
  // mixes blanks, a comma and a tab as separators.
  Profile profile = ProfileOf(
      "[Brushes]\n"
      "Brush0=1,Wide Block , 40, 8\n"
      "Brush1=7,Odd, 3, 3\n"
      "Brush2=2,Round, 12\n"
      "Brush3=2,Huge, 61, 0, 0, 1, 1\n"
      "Brush4=2,Loud, 10, 0, 0, 1, 1.5\n"
      "Brush5=0,Broken\n"
      "Brush6=2,Odd number, 9, 0, 0, 0.5\n"
      "Brush7=2,Not a number, 9, 0, nan, 1, 1\n"
      "Airbrush0=0,Line, 12, 90\n"
      "Airbrush1=2,\tMist\t, 20, 0, 0.25, 1, 1\n"
      "[Gradients]\n"
      "Gradient2=1,2,3\n"
      "Gradient3=256,1,2,300,4,5,6,7,0,1\n"
      "[Brush Envelopes]\n"
      "Envelope4=3, 0, 0, 1, 1\n"
      "Envelope5=2 0 0.5, 1\t1\n"
      "Envelope6=2, 0, 0, 1, 2\n");
  CBrushLibrary library;
  library.Load(&profile);
  const BrushRecord& wide = library.GetBrush(BrushSet::kBrushes, 0);
  EXPECT_EQ(wide.kind, kBrushRectangle);
  // Blanks around a name are dropped while the one inside it stays.
  EXPECT_EQ(wide.name, "Wide Block");
  EXPECT_EQ(wide.first, 40);
  EXPECT_EQ(wide.second, 8);
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 1), DefaultBrush(1)) << "kind 7";
  const BrushRecord& round = library.GetBrush(BrushSet::kBrushes, 2);
  EXPECT_EQ(round.kind, kBrushCircle);
  EXPECT_EQ(round.first, 12);
  // The envelope is left empty here; it is not filled in from the default brush.
  EXPECT_TRUE(round.profile.IsEmpty()) << "a circle with only a size is accepted";
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3), DefaultBrush(3)) << "size over 60";
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 4), DefaultBrush(4)) << "envelope value over 1";
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 5).name, "Script");
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 5).second, 135);
  // The values 0, 0, 0.5 make one full point, and the unpaired 0.5 does not spoil the entry.
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 6).profile.GetCount(), 1) << "a lone x is ignored";
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 7), DefaultBrush(7)) << "not finite";
  EXPECT_EQ(library.GetBrush(BrushSet::kAirbrushes, 0), DefaultAirbrush(0)) << "an airbrush is a circle";
  EXPECT_EQ(library.GetBrush(BrushSet::kAirbrushes, 1).name, "Mist");
  EXPECT_EQ(library.GetGradient(2), DefaultGradient(2));
  // The entry began with 1,2,3, so this shows that none of it was used.
  EXPECT_EQ(library.GetGradient(2).start, (RGBColor{0, 255, 255}));
  const GradientRecord& low = library.GetGradient(3);
  // 256 is 0x100, whose low byte is 0. The level beside it is not cut down in this way and stays
  // 300.
  EXPECT_EQ(low.start, (RGBColor{0, 1, 2})) << "colour components keep their low byte";
  EXPECT_EQ(low.start_level, 300);
  EXPECT_EQ(low.interpolation, 0);
  EXPECT_EQ(low.direction, 1);
  EXPECT_EQ(library.LoadPreset(4, false), DefaultPreset(4)) << "count 3 with two pairs";
  EXPECT_EQ(library.LoadPreset(5, false), (CEnvelopePointList{{0.0f, 0.5f}, {1.0f, 1.0f}}));
  EXPECT_EQ(library.LoadPreset(6, false), DefaultPreset(6)) << "a value over 1";
  // With true as second argument the built-in preset is returned, even though the profile holds a
  // valid entry for number 5.
  EXPECT_EQ(library.LoadPreset(5, true), DefaultPreset(5));
}

TEST(BrushEntriesTest, NamesNeverSplitTheirEntry) {
  // Commas and tabs separate fields, so each becomes one blank; the comma and the blank after it
  // leave two.
  EXPECT_EQ(CleanBrushName("Soft, wet\tbrush"), "Soft  wet brush");
  // The text has 64 + 2 + 1 = 67 bytes. A cut at 65 would keep half of the two-byte character, so
  // that is dropped as well and 64 remain. The final "b" needs its own literal, because it is a
  // hex digit and would otherwise be read as part of the escape.
  const std::string long_name = std::string(64, 'a') + "\xC3\xA9" + "b";  // 'é' straddles byte 65
  EXPECT_EQ(CleanBrushName(long_name), std::string(64, 'a'));
  EXPECT_EQ(CleanBrushName(std::string(70, 'x')).size(), 65u);
  // A name of nothing but blanks and commas still reads back.
  BrushRecord unnamed = DefaultBrush(6);
  // Cleaning turns the comma into a blank and reading trims what is left, so the name comes back
  // empty while the sizes keep their places.
  unnamed.name = " , ";
  const std::optional<BrushRecord> read = ParseBrushEntry(FormatBrushEntry(unnamed));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "");
  EXPECT_EQ(read->first, 32);
  BrushRecord named = DefaultBrush(4);
  named.name = "Fine, thin";
  Profile profile = ProfileOf("");
  CBrushLibrary library;
  library.Load(&profile);
  // Writes the entry to the profile. Were the comma kept, " thin" would stand where the length 12
  // is expected.
  library.SetBrush(BrushSet::kBrushes, 4, named);
  CBrushLibrary again;
  again.Load(&profile);
  EXPECT_EQ(again.GetBrush(BrushSet::kBrushes, 4).name, "Fine  thin");
  EXPECT_EQ(again.GetBrush(BrushSet::kBrushes, 4).first, 12);
}

TEST(BrushEntriesTest, SaveAndLoadAgreeToSixDecimalsInAnyLocale) {
  BrushRecord fine;
  fine.kind = kBrushCircle;
  fine.name = "Fine";
  fine.first = 7;
  // The values need rounding at the sixth decimal: 0.123456789 is written as 0.123457 and
  // 0.9999999 as 1.000000.
  fine.profile = CEnvelopePointList{{0.0f, 0.123456789f}, {0.333333343f, 0.9999999f}, {1.0f, 1.0f}};
  GradientRecord hls;
  hls.start = {10, 20, 30};
  hls.interpolation = 0;
  hls.direction = 1;
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because later setlocale calls may overwrite the string behind the returned pointer.
  const std::string saved_locale = previous ? previous : "C";
  // German and French use a decimal comma, which in an entry would look like a field separator.
  for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (!std::setlocale(LC_ALL, locale)) continue;  // not installed here
    Profile profile = ProfileOf("");
    CBrushLibrary library;
    library.Load(&profile);
    library.SetBrush(BrushSet::kBrushes, 2, fine);
    library.SetGradient(5, hls);
    library.SavePreset(3, fine.profile);
    CBrushLibrary again;
    again.Load(&profile);
    const BrushRecord& read = again.GetBrush(BrushSet::kBrushes, 2);
    ASSERT_EQ(read.profile.GetCount(), 3) << locale;
    for (int i = 0; i < 3; ++i) {
      // Rounding to six decimals moves a value by at most half a unit of the last place, 5e-7.
      EXPECT_NEAR(read.profile.GetAt(i).x, fine.profile.GetAt(i).x, 5e-7) << locale;
      EXPECT_NEAR(read.profile.GetAt(i).y, fine.profile.GetAt(i).y, 5e-7) << locale;
    }
    EXPECT_EQ(profile.GetString("Brushes", "Brush2"), "2,Fine, 7, 0.000000, 0.123457, 0.333333, 1.000000, 1.000000, 1.000000")
        << locale;
    // Gradients consist of whole numbers, so they have to match exactly.
    EXPECT_EQ(again.GetGradient(5), hls) << locale;
    EXPECT_EQ(again.LoadPreset(3, false).GetCount(), 3) << locale;
  }
  std::setlocale(LC_ALL, saved_locale.c_str());
}

TEST(BrushSnapshotTest, RoundTripAndKeys) {
  // No profile is loaded, so a new library already holds the built-in records.
  CBrushLibrary library;
  CSettingsTablePtr air(library.BuildSetTable(BrushSet::kAirbrushes));
  for (int i = 0; i < 4; ++i) {
    const std::string prefix = "brush" + std::to_string(i);
    EXPECT_NE(air->Lookup(prefix + "Type"), nullptr);
    EXPECT_NE(air->Lookup(prefix + "Size"), nullptr);
    EXPECT_NE(air->Lookup(prefix + "Envelope"), nullptr);
  }
  // There are four airbrushes, numbered 0 to 3. Their keys use the same "brush" prefix as the
  // brush set, so a table does not tell by its keys which set it belongs to.
  EXPECT_EQ(air->Lookup("brush4Type"), nullptr);
  EXPECT_EQ(air->Lookup("airbrush0Type"), nullptr);
  CSettingsTablePtr brushes(library.BuildSetTable(BrushSet::kBrushes));
  // The keys depend on the kind: a line has a length, a block a height, where a round brush has
  // size and envelope.
  EXPECT_EQ(brushes->Lookup("brush4Length")->GetShort(), 12);
  EXPECT_EQ(brushes->Lookup("brush6Height")->GetShort(), 32);

  // Install a changed snapshot: every record is new and marked modified, the
  // entries are written and listeners hear of it.
  Profile profile = ProfileOf("");
  CBrushLibrary target;
  target.Load(&profile);
  int heard = 0;
  target.AddListener([&] { ++heard; });
  brushes->SetValueAndRelease("brush3Size", CreateShortValue(33), nullptr);
  std::string why;
  ASSERT_TRUE(target.InstallSetTable(BrushSet::kBrushes, brushes.get(), &why)) << why;
  // One notification covers the whole set, not one for each record.
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(target.GetBrush(BrushSet::kBrushes, 3).first, 33);
  EXPECT_EQ(target.GetBrush(BrushSet::kBrushes, 3).profile, DefaultBrush(3).profile);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(target.GetBrush(BrushSet::kBrushes, i).modified) << i;
  EXPECT_EQ(profile.GetString("Brushes", "Brush3").substr(0, 11), "2,Large, 33");
  target.SetUseOnePixelBrush(true);
  target.SetUseOnePixelBrush(false);
  // One call from the installation plus one for each switch of the setting.
  EXPECT_EQ(heard, 3);
}

TEST(BrushSnapshotTest, FaultySnapshotsChangeNothing) {
  CBrushLibrary source;
  struct Case {
    const char* name;
    std::function<void(ISettingsTable*)> spoil;
  };
  const Case cases[] = {
      {"missing key", [](ISettingsTable* t) { t->RemoveValue("brush7Envelope", nullptr); }},
      {"wrong tag", [](ISettingsTable* t) { t->SetValueAndRelease("brush2Size", CreateStringValue("15"), nullptr); }},
      {"unknown kind", [](ISettingsTable* t) { t->SetValueAndRelease("brush1Type", CreateShortValue(5), nullptr); }},
      {"kind without its keys",
       [](ISettingsTable* t) { t->SetValueAndRelease("brush0Type", CreateShortValue(0), nullptr); }},
      {"out of range", [](ISettingsTable* t) { t->SetValueAndRelease("brush6Width", CreateShortValue(0), nullptr); }},
      {"missing name", [](ISettingsTable* t) { t->RemoveValue("brush5Name", nullptr); }},
  };
  for (const Case& k : cases) {
    CSettingsTablePtr table(source.BuildSetTable(BrushSet::kBrushes));
    // Adds a valid change to brush 0 before the table is spoiled. Most faults sit in later
    // brushes, so installing record by record would already have changed brush 0 when the fault
    // was met.
    table->SetValueAndRelease("brush0Size", CreateShortValue(20), nullptr);
    // The string "15" is refused although it spells a number, since the type has to match. Type 0
    // turns round brush 0 into a line whose length and angle keys the table does not have.
    k.spoil(table.get());
    Profile profile = ProfileOf("");
    CBrushLibrary target;
    target.Load(&profile);
    int heard = 0;
    target.AddListener([&] { ++heard; });
    std::string why;
    EXPECT_FALSE(target.InstallSetTable(BrushSet::kBrushes, table.get(), &why)) << k.name;
    EXPECT_FALSE(why.empty()) << k.name;
    EXPECT_EQ(heard, 0) << k.name;
    EXPECT_EQ(target.GetBrush(BrushSet::kBrushes, 0), DefaultBrush(0)) << k.name;
    // The section does not exist at all, so neither Load nor the refused installation wrote to the
    // profile.
    EXPECT_FALSE(profile.HasSection("Brushes")) << k.name;
  }
}

}  // namespace
}  // namespace mosaro
