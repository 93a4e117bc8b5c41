/*
 * Checks how envelope curves travel between point lists, their text form and a profile. The text
 * starts with the point count, followed by x and y pairs, and the parser accepts looser separators
 * than the formatter writes. Loading looks up a numbered key and falls back to the built-in curve
 * of the same index when the entry is missing or unusable. Saving and loading must give back equal
 * points, even where six decimals are too few to hold them.
 */
#include <gtest/gtest.h>

#include "platform/profile/profile.h"
#include "shapers/envelope_presets.h"

namespace mosaro {
namespace {

TEST(EnvelopePresetsTest, BuiltInTextsAreExact) {
  const char* expected[kEnvelopePresetCount] = {
      "2,   0.000000, 0.000000,   1.000000, 1.000000",
      "4,   0.000000, 0.000000,   0.333330, 1.000000,   0.666670, 0.000000,   1.000000, 1.000000",
      "5,   0.000000, 0.000000,   0.250000, 0.062500,   0.500000, 0.250000,   0.750000, 0.562500,   1.000000, "
      "1.000000",
      "5,   0.000000, 0.000000,   0.250000, 0.437500,   0.500000, 0.750000,   0.750000, 0.937500,   1.000000, "
      "1.000000",
      "16,   0.000000, 0.000000,   0.101351, 1.000000,   0.165541, 0.548387,   0.222973, 0.322581,   0.277027, "
      "0.548387,   0.327703, 1.000000,   0.388514, 0.750000,   0.449324, 0.620968,   0.500000, 0.750000,   "
      "0.560811, 1.000000,   0.618243, 0.927419,   0.665541, 0.895161,   0.729730, 1.000000,   0.793919, "
      "0.935484,   0.841216, 1.000000,   1.000000, 1.000000",
      "16,   0.000000, 0.000000,   0.060811, 1.000000,   0.121622, 0.104839,   0.182432, 1.000000,   0.243243, "
      "0.225806,   0.307432, 1.000000,   0.375000, 0.354839,   0.442568, 1.000000,   0.510135, 0.483871,   "
      "0.570946, 1.000000,   0.641892, 0.637097,   0.706081, 1.000000,   0.783784, 0.766129,   0.854730, "
      "1.000000,   0.932432, 0.903226,   1.000000, 1.000000",
  };
  for (int i = 0; i < kEnvelopePresetCount; ++i) {
    // The three checks close a circle: the built-in curve formats to the text, is accepted as
    // usable, and the text parses back to an equal curve. A changed digit or space breaks the
    // first one.
    EXPECT_EQ(FormatEnvelopeText(BuiltInEnvelopePreset(i)), expected[i]) << i;
    EXPECT_TRUE(IsUsableEnvelope(BuiltInEnvelopePreset(i))) << i;
    EXPECT_EQ(ParseEnvelopeText(expected[i]), BuiltInEnvelopePreset(i)) << i;
  }
  EXPECT_EQ(EnvelopePresetKey(5), "Envelope5");
}

TEST(EnvelopePresetsTest, ReadsHandWrittenTexts) {
  // Spaces, tabs and commas all separate numbers, and a run of them counts as one separator.
  EXPECT_EQ(ParseEnvelopeText("3 0 0 0.5 1 1 0"), (CEnvelopePointList{{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.0}}));
  EXPECT_EQ(ParseEnvelopeText("2,\t0,0 ,, 1,1"), (CEnvelopePointList{{0.0, 0.0}, {1.0, 1.0}}));
  // Fewer numbers than the count: the complete points only.
  EXPECT_EQ(ParseEnvelopeText("3, 0, 0, 0.5, 1, 1"), (CEnvelopePointList{{0.0, 0.0}, {0.5, 1.0}}));
  // More numbers than the count: the count decides.
  EXPECT_EQ(ParseEnvelopeText("2, 0, 0, 1, 1, 5, 5").GetCount(), 2);
  // Parsing reports failure through an empty list, both for no text and for a count that is not a
  // number.
  EXPECT_TRUE(ParseEnvelopeText("").IsEmpty());
  EXPECT_TRUE(ParseEnvelopeText("two, 0, 0").IsEmpty());
  // A long list is read whole.
  CEnvelopePointList many;
  // Makes 401 points. The steps of 1/400 are multiples of 0.0025, so six decimals hold them
  // exactly and the lists can be compared for equality.
  for (int i = 0; i <= 400; ++i) many.Add({i / 400.0, 0.5});
  const std::string long_text = FormatEnvelopeText(many);
  ASSERT_GT(long_text.size(), 2000u);
  EXPECT_EQ(ParseEnvelopeText(long_text), many);
}

// A usable curve has at least two points, starts at x = 0, ends at x = 1, rises strictly in x and
// keeps y between 0 and 1. The rows break these rules or the text form itself.
TEST(EnvelopePresetsTest, UnusablePresetsGiveTheBuiltInOne) {
  const char* bad[] = {
      "1, 0, 0",                          // one point
      "2, 0, 0, 0.5, 1",                  // does not reach x = 1
      "2, 0.1, 0, 1, 1",                  // does not start at 0
      "3, 0, 0, 0.7, 0.5, 0.6, 1",        // x falls
      "3, 0, 0, 0.5, 0.5, 0.5, 1",        // x repeats
      "2, 0, 0, 1, 1.5",                  // y above 1
      "2, 0, -0.1, 1, 1",                 // y below 0
      "2, 0, 0, 1, nan",                  // not a number
      "-5, 0, 0, 1, 1",                   // a count below 1
      "garbage",
  };
  for (const char* text : bad) {
    Profile profile = Profile::Parse(std::string("[Action Envelopes]\nEnvelope3=") + text + "\n");
    // The expected curve has the same index as the key, so a fallback to some other preset would
    // fail too.
    EXPECT_EQ(LoadEnvelopePreset(profile, 3, false), BuiltInEnvelopePreset(3)) << text;
  }
}

TEST(EnvelopePresetsTest, SavedPresetsLoadBack) {
  Profile profile = Profile::Parse("");
  // The profile is still empty, so a missing key takes the fallback as well.
  EXPECT_EQ(LoadEnvelopePreset(profile, 1, false), BuiltInEnvelopePreset(1));
  const CEnvelopePointList curve{{0.0, 0.25}, {0.4, 0.75}, {1.0, 0.5}};
  SaveEnvelopePreset(profile, 1, curve);
  EXPECT_EQ(profile.GetString("Action Envelopes", "Envelope1"),
            "3,   0.000000, 0.250000,   0.400000, 0.750000,   1.000000, 0.500000");
  EXPECT_EQ(LoadEnvelopePreset(profile, 1, false), curve);
  // With the last argument true the saved entry is passed over and the built-in curve returned,
  // although the profile still holds the saved one.
  EXPECT_EQ(LoadEnvelopePreset(profile, 1, true), BuiltInEnvelopePreset(1));
}

// Points closer than six decimals can tell apart, and values six decimals
// would round, come back as they were made, not as the built-in curve.
TEST(EnvelopePresetsTest, PointsCloserThanSixDecimalsSurviveTheProfile) {
  // At six decimals 0.5000001 would become 0.500000 and repeat the x before it, and 1e-8 would
  // become a second 0. Loading would reject such lists. The third case stays usable when rounded
  // but would come back with different values.
  const CEnvelopePointList cases[] = {
      {{0.0, 0.0}, {0.5, 0.2}, {0.5000001, 0.3}, {1.0, 1.0}},
      {{0.0, 0.0}, {1e-8, 1.0}, {1.0, 1.0}},
      {{0.0, 0.123456789}, {0.33333333, 0.0000004}, {1.0, 1.0}},
  };
  for (const CEnvelopePointList& curve : cases) {
    // An unusable curve would load as the built-in one, so this makes sure that a failure below is
    // about precision.
    ASSERT_TRUE(IsUsableEnvelope(curve));
    Profile profile = Profile::Parse("");
    SaveEnvelopePreset(profile, 2, curve);
    // Reading from the profile's text checks what would be written out, not values kept in memory.
    const Profile reread = Profile::Parse(profile.Text());
    EXPECT_EQ(LoadEnvelopePreset(reread, 2, false), curve) << profile.GetString("Action Envelopes", "Envelope2");
  }
}

}  // namespace
}  // namespace mosaro
