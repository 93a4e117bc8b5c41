/*
 * Checks how keyed settings are interpolated and edited over an object's time. Free-function tests
 * cover blending by value type, colour paths and the time fraction, which the envelope tests then
 * rely on through an envelope queried from a shaper. Those tests share one pattern: build a
 * settings table, wrap it in an object that uses that same table, call the envelope, then read the
 * result back from the table. Edits that are to be undone go through a recording step, and
 * applying that step must bring the earlier values back.
 */
#include <gtest/gtest.h>

#include "core/color.h"
#include "core/string_list.h"
#include "shapers/action_envelope.h"
#include "shapers/tests/shaper_fixture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_undo_step.h"
#include "tests/support/table_keys.h"

namespace mosaro {
namespace {

using test::FixtureKind;
using test::ObjectOf;
using test::Pair;
using test::Points;
using test::Set;

// The smart pointer takes over the reference that the create function returns, so the value lives
// until the end of the full expression in which a test uses it.
ComPtr<ISettingValue> Short(std::int16_t v) { return ComPtr<ISettingValue>(CreateShortValue(v)); }
ComPtr<ISettingValue> Double(double v) { return ComPtr<ISettingValue>(CreateDoubleValue(v)); }

// Builds a start-to-end pair without using up the arguments. The pair takes over one reference to
// either end, so both are added here first; without that, the callers' temporaries would release
// references the pair still relies on.
ComPtr<ISettingValue> PairOf(ISettingValue* start, ISettingValue* end) {
  start->AddRef();
  end->AddRef();
  return Pair(start, end);
}

// Blends two values by wrapping them in a pair first, because the interpolation takes a single
// value. Progress 0 stands for the start and 1 for the end. The default switches are both off,
// which gives linear colours.
ComPtr<ISettingValue> Lerp(ISettingValue* start, ISettingValue* end, double progress,
                           ColorInterpolation colors = {}) {
  return InterpolateSettingValue(PairOf(start, end), progress, colors);
}

// Hue is circular, so 0.0 and 1.0 are the same colour. The tests compare at 0.95 and 0.05, far
// enough from that seam for a plain tolerance to work.
double HueOf(RGBColor c) { return RgbToHls(RgbComponents(c)).h.ToFraction(); }

// A fully saturated, mid-light colour of the hue (a fraction of the circle).
RGBColor HueColor(double hue) {
  const RgbComponents rgb = HlsToRgb(
      HlsComponents(ColorComponent::FromFraction(hue), ColorComponent::FromFraction(0.5), ColorComponent::FromFraction(1.0)));
  // Channels are rounded to 8 bits here, so a hue read back is only near the one asked for; this
  // is why the hue checks allow 0.01.
  return {static_cast<std::uint8_t>(rgb.r.ToChannel()), static_cast<std::uint8_t>(rgb.g.ToChannel()),
          static_cast<std::uint8_t>(rgb.b.ToChannel())};
}

// Every blend here can be worked out by hand as start + (end - start) * progress; the cases differ
// in rounding, in range and in what happens when the two ends do not match.
TEST(InterpolateSettingValueTest, ValuesByType) {
  // Half way is 1.5, which drops its fraction to 1. The negative case below gives -1 and not -2,
  // so the rounding goes toward zero and not downwards.
  EXPECT_EQ(Lerp(Short(0), Short(3), 0.5)->GetShort(), 1);
  EXPECT_EQ(Lerp(Short(0), Short(-3), 0.5)->GetShort(), -1);
  // The difference is taken in 32 bits: it would wrap in 16.
  EXPECT_EQ(Lerp(Short(-30000), Short(30000), 0.5)->GetShort(), 0);
  EXPECT_DOUBLE_EQ(Lerp(Double(2.0), Double(4.0), 0.25)->GetDouble(), 2.5);

  ComPtr<ISettingValue> rgba = Lerp(ComPtr<ISettingValue>(CreateRGBAValue({0, 100, 200, 0})),
                                    ComPtr<ISettingValue>(CreateRGBAValue({100, 200, 0, 255})), 0.5);
  // Half way from 0 to 255 is 127.5, so the expected alpha of 127 shows the same dropping of the
  // fraction as for the short values.
  EXPECT_EQ(rgba->GetRGBA(), (RGBAColor{50, 150, 100, 127}));
  // Alpha is per channel even through HLS.
  ComPtr<ISettingValue> hls_rgba = Lerp(ComPtr<ISettingValue>(CreateRGBAValue({255, 0, 0, 0})),
                                        ComPtr<ISettingValue>(CreateRGBAValue({255, 0, 0, 200})), 0.5, {true, false});
  // The hue of both ends is the same red; only alpha differs, and half of 200 is 100.
  EXPECT_EQ(hls_rgba->GetRGBA().alpha, 100);

  ComPtr<ISettingValue> text = Lerp(ComPtr<ISettingValue>(CreateStringValue("a")),
                                    ComPtr<ISettingValue>(CreateStringValue("b")), 0.9);
  // Text has no half-way value, so the start is still returned at 0.9, close to the end.
  EXPECT_STREQ(text->GetString(), "a");

  // Samples without a counterpart in the end list keep their start.
  CPointListPtr start = Points({{0, 0}, {10, 10}, {5, 5}});
  // One sample shorter than the start list. The first two samples move half way, (0, 0) to (5, 10)
  // and (10, 10) to (20, 10), and the third has no partner.
  CPointListPtr end = Points({{10, 20}, {30, 10}});
  ComPtr<ISettingValue> list = Lerp(ComPtr<ISettingValue>(CreatePointListValue(start)),
                                    ComPtr<ISettingValue>(CreatePointListValue(end)), 0.5);
  ASSERT_EQ(list->GetPointList()->GetCount(), 3);
  EXPECT_EQ(list->GetPointList()->GetPoint(0), RealPoint(5, 10));
  EXPECT_EQ(list->GetPointList()->GetPoint(1), RealPoint(20, 10));
  EXPECT_EQ(list->GetPointList()->GetPoint(2), RealPoint(5, 5));

  // An end of another type counts as none: the start holds.
  EXPECT_EQ(Lerp(Short(4), Double(9.0), 0.5)->GetShort(), 4);
  // A nested table entry by entry; a plain value is copied.
  CSettingsTablePtr nested(CreateSettingsTable());
  Set(nested, "a", PairOf(Short(0), Short(10)).Detach());
  Set(nested, "b", CreateDoubleValue(7.0));
  ComPtr<ISettingValue> table(CreateTableValue(nested));
  // The table is passed directly and not as a pair: the blending happens inside it, where "a" is a
  // pair and gives 5 at half way while "b" is plain.
  ComPtr<ISettingValue> at = InterpolateSettingValue(table, 0.5, {});
  EXPECT_EQ(at->GetTable()->Lookup("a")->GetShort(), 5);
  EXPECT_DOUBLE_EQ(at->GetTable()->Lookup("b")->GetDouble(), 7.0);
}

// The first switch selects the way through the hues and the second the clockwise direction. Both
// directions are tested so that the path crosses hue 0, where a missing wrap would show.
TEST(InterpolateSettingValueTest, HueGoesTheShortWayChosen) {
  ComPtr<ISettingValue> from(CreateRGBValue(HueColor(0.9)));
  ComPtr<ISettingValue> to(CreateRGBValue(HueColor(0.1)));
  // Counter-clockwise from 0.9 to 0.1 passes through 0 (0.9 + 0.2 p).
  EXPECT_NEAR(HueOf(Lerp(from, to, 0.25, {true, false})->GetRGB()), 0.95, 0.01);
  // 0.9 + 0.2 * 0.75 is 1.05, which wraps to 0.05.
  EXPECT_NEAR(HueOf(Lerp(from, to, 0.75, {true, false})->GetRGB()), 0.05, 0.01);
  // Clockwise from 0.1 to 0.9: 0.1, 0.0, then 0.9.
  EXPECT_NEAR(HueOf(Lerp(to, from, 0.25, {true, true})->GetRGB()), 0.05, 0.01);
  // 0.1 - 0.2 * 0.75 is -0.05, which wraps to 0.95.
  EXPECT_NEAR(HueOf(Lerp(to, from, 0.75, {true, true})->GetRGB()), 0.95, 0.01);
  // Linear colours go straight through the colour cube.
  const RGBColor a = HueColor(0.9), b = HueColor(0.1);
  // The channels are promoted to int before the addition, so a sum such as 255 + 255 does not wrap
  // before it is halved. The casts are needed because braces refuse a narrowing from int.
  EXPECT_EQ(Lerp(from, to, 0.5)->GetRGB(),
            (RGBColor{std::uint8_t((a.red + b.red) / 2), std::uint8_t((a.green + b.green) / 2),
                      std::uint8_t((a.blue + b.blue) / 2)}));
}

TEST(ActionFractionTest, HeldInsideTheSegment) {
  CSettingsTablePtr s = test::TimeModeTable(1.0, 3.0);
  // (2 - 1) / (3 - 1) is 0.5. The two lines below leave the segment on either side and are held at
  // 0 and 1.
  EXPECT_DOUBLE_EQ(ComputeActionFraction(s, 2.0), 0.5);
  EXPECT_DOUBLE_EQ(ComputeActionFraction(s, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(ComputeActionFraction(s, 9.0), 1.0);
  // Start and end coincide, so the division would be 0 / 0; the answer is fixed at one half.
  EXPECT_DOUBLE_EQ(ComputeActionFraction(test::TimeModeTable(2.0, 2.0), 2.0), 0.5);
  // The bounds have a small tolerance, so a time that misses the start or end by rounding alone
  // still counts as inside, whereas 0.1 s past the end does not.
  EXPECT_TRUE(IsInActionTime(s, 1.0 - 5e-11));
  EXPECT_TRUE(IsInActionTime(s, 3.0 + 5e-11));
  EXPECT_FALSE(IsInActionTime(s, 3.1));
  // The envelope maps the raw fraction to the one used for blending. 0.25 lies half way between
  // the samples at 0 and 0.5, whose outputs are 0 and 1, hence 0.5.
  Set(s, "action envelope", CreatePointListValue(Points({{0, 0}, {0.5, 1}, {1, 0}})));
  EXPECT_DOUBLE_EQ(ApplyActionEnvelope(s, 0.25), 0.5);
}

// Gives each test a fresh shaper and a few helpers for reading pairs. The helpers return borrowed
// pointers or plain numbers, so nothing they answer has to be released.
class EnvelopeTest : public ::testing::Test {
 protected:
  // The list keeps the queried reference, so the plain pointer handed out stays valid until the
  // fixture is destroyed. A growing list moves the smart pointers but not the envelopes they point
  // to.
  IActionEnvelope* Envelope(IShaper* shaper) {
    envelopes.push_back(QueryAs<IActionEnvelope>(shaper));
    return envelopes.back();
  }
  // An object over 1..3 s whose "count" runs 0 -> 10 and "xScale" 2 -> 4.
  CSettingsTablePtr Animated() {
    // The middle of the segment is 2 s, where "count" is 5 and "xScale" is 3; many expectations
    // below start from these numbers.
    CSettingsTablePtr s = test::TimeModeTable(1.0, 3.0);
    Set(s, "count", PairOf(Short(0), Short(10)).Detach());
    Set(s, "xScale", PairOf(Double(2.0), Double(4.0)).Detach());
    Set(s, "path", CreatePointListValue(Points({{0, 0}, {100, 0}})));
    return s;
  }
  // The key must already hold a pair of doubles: the chain of lookups has no check for a missing
  // key or a plain value.
  static double Start(ISettingsTable* s, const char* key) {
    return s->Lookup(key)->GetInterpolated()->Lookup("start")->GetDouble();
  }
  static double End(ISettingsTable* s, const char* key) {
    return s->Lookup(key)->GetInterpolated()->Lookup("end")->GetDouble();
  }

  ComPtr<IShaper> shaper = CShaper::NewShaper<FixtureKind>();
  std::vector<ComPtr<IActionEnvelope>> envelopes;
};

TEST_F(EnvelopeTest, SettingsAtATime) {
  IActionEnvelope* envelope = Envelope(shaper);
  CSettingsTablePtr s = Animated();
  // Not an animated key: never in the result.
  Set(s, "shaper", CreateStringValue("Fixture"));
  // A time-mode value that is no pair is taken as it is.
  Set(s, "yScale", CreateDoubleValue(5.0));
  auto object = ObjectOf(shaper, s);
  // The result is a new reference that the caller owns. The order expected below is not that of
  // the calls that filled the object, which set "count" before "xScale", and "path" is in the
  // object but not in the result.
  CSettingsTablePtr at(envelope->GetSettingsAt(object, 2.0));
  ASSERT_TRUE(at);
  // Missing animated keys (points, rotations, colours) are left out.
  EXPECT_EQ(test::KeysOf(at), (std::vector<std::string>{"xScale", "yScale", "count"}));
  EXPECT_EQ(at->Lookup("count")->GetShort(), 5);
  EXPECT_DOUBLE_EQ(at->Lookup("xScale")->GetDouble(), 3.0);
  EXPECT_DOUBLE_EQ(at->Lookup("yScale")->GetDouble(), 5.0);
  // 3.5 s is past the end at 3 s. Outside the segment there is no result at all, in contrast to
  // the fraction, which is held at 1.
  EXPECT_EQ(envelope->GetSettingsAt(object, 3.5), nullptr);
  // A quarter of the way from 0 to 10 is 2.5, which a short value cuts to 2.
  EXPECT_EQ(ComPtr<ISettingValue>(envelope->GetValueAt("count", object, 1.5))->GetShort(), 2);
  EXPECT_EQ(envelope->GetValueAt("count", object, 0.5), nullptr);

  // Frame mode: the stored values at the frame's time only; a mistyped
  // "timeMode" counts as frame mode.
  CSettingsTablePtr frame = test::FrameModeTable(1.0);
  // Text where a number is expected: it must not be read as 1, or the object would be treated as
  // having a start and an end.
  Set(frame, "timeMode", CreateStringValue("1"));
  Set(frame, "count", CreateShortValue(4));
  auto still = ObjectOf(shaper, frame);
  // The same small tolerance as for a segment applies around the single time of a frame; 0.1 s
  // away there is nothing.
  EXPECT_EQ(CSettingsTablePtr(envelope->GetSettingsAt(still, 1.0 + 5e-11))->Lookup("count")->GetShort(), 4);
  EXPECT_EQ(envelope->GetSettingsAt(still, 1.1), nullptr);
}

TEST_F(EnvelopeTest, ColourSwitchesAreReadFromEachObject) {
  IActionEnvelope* envelope = Envelope(shaper);
  auto coloured = [&](bool hls) {
    CSettingsTablePtr s = test::TimeModeTable(0.0, 1.0);
    Set(s, "color", PairOf(ComPtr<ISettingValue>(CreateRGBValue(HueColor(0.9))),
                           ComPtr<ISettingValue>(CreateRGBValue(HueColor(0.1))))
                        .Detach());
    // Only the switch for going through the hues is set. The one for the direction stays absent,
    // which leaves the counter-clockwise way from 0.9 over 0 to 0.1.
    if (hls) Set(s, "colorInterpolationHls", CreateShortValue(1));
    return ObjectOf(shaper, s);
  };
  // Both objects go through the same envelope and the one with the switch is asked first, so a
  // switch remembered from it would show in the second answer.
  auto hls = coloured(true);
  auto linear = coloured(false);
  const RGBColor through_hues = ComPtr<ISettingValue>(envelope->GetValueAt("color", hls, 0.75))->GetRGB();
  // The object without the switch is linear, whatever the one before had.
  const RGBColor straight = ComPtr<ISettingValue>(envelope->GetValueAt("color", linear, 0.75))->GetRGB();
  EXPECT_NEAR(HueOf(through_hues), 0.05, 0.01);
  // Whole colours are compared and not hues. The straight line gives about (255, 114, 38), whose
  // hue of roughly 0.058 also lies within 0.01 of 0.05, so a hue check could not tell the two
  // apart.
  EXPECT_NE(through_hues, straight);
}

TEST_F(EnvelopeTest, KeyedSettingsOfANewObject) {
  IActionEnvelope* envelope = Envelope(shaper);
  CSettingsTablePtr parameters = test::TimeModeTable(0.0, 1.0);
  Set(parameters, "shaper", CreateStringValue("Fixture"));
  Set(parameters, "ink", CreateStringValue("Color Ink"));
  Set(parameters, "count", CreateShortValue(3));
  // A key the envelope does not know. In time mode it is dropped, in frame mode further down it is
  // kept.
  Set(parameters, "unrelated", CreateShortValue(1));
  CSettingsTablePtr ink(CreateSettingsTable());
  Set(ink, "intensity", CreateShortValue(200));
  Set(parameters, "inkSettings", CreateTableValue(ink));
  // Turns plain parameters into an object's stored form: animated values become pairs with equal
  // ends, names and times stay plain, and the ink's own settings are converted inside their nested
  // table.
  CSettingsTablePtr keyed(envelope->BuildObjectSettings(parameters));
  EXPECT_EQ(test::KeysOf(keyed),
            (std::vector<std::string>{"timeMode", "startTime", "endTime", "shaper", "ink", "count", "inkSettings"}));
  ISettingsTable* count = keyed->Lookup("count")->GetInterpolated();
  EXPECT_EQ(count->Lookup("start")->GetShort(), 3);
  EXPECT_EQ(count->Lookup("end")->GetShort(), 3);
  // The conversion reaches into the nested table: 200 went in as a plain short and comes out as a
  // pair.
  EXPECT_EQ(keyed->Lookup("inkSettings")->GetTable()->Lookup("intensity")->GetType(), SettingType::kInterpolated);

  // Frame mode copies the whole table.
  CSettingsTablePtr frame = test::FrameModeTable(0.0);
  Set(frame, "unrelated", CreateShortValue(1));
  EXPECT_EQ(test::KeysOf(CSettingsTablePtr(envelope->BuildObjectSettings(frame))),
            (std::vector<std::string>{"timeMode", "time", "unrelated"}));
}

// The number before the time selects the keyframes: 3 means both, 2 the end alone. With both, the
// value given is what the object should show at that time, so the two ends are moved to fit it.
TEST_F(EnvelopeTest, SetKeyedValueByKeyframe) {
  IActionEnvelope* envelope = Envelope(shaper);
  CSettingsTablePtr s = Animated();
  Set(s, "zRotation", PairOf(Double(0.0), Double(1.0)).Detach());
  // The object works on this very table and not on a copy, which is why the edits can be read back
  // from it after each call.
  auto object = ObjectOf(shaper, s);
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());

  // Both keyframes, at 1.5 s where the object shows xScale 2.5 (2 -> 4):
  // setting 3.75 multiplies both by 1.5.
  envelope->SetKeyedValue(object, "xScale", Double(3.75), step, 3, 1.5);
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 3.0);
  EXPECT_DOUBLE_EQ(End(s, "xScale"), 6.0);
  // Rotations move both by the difference (0.5 shown at 2 s).
  envelope->SetKeyedValue(object, "zRotation", Double(1.5), step, 3, 2.0);
  // The object shows 0.5 and should show 1.5, so both ends rise by 1. A ratio would multiply by 3
  // and leave the start stuck at 0.
  EXPECT_DOUBLE_EQ(Start(s, "zRotation"), 1.0);
  EXPECT_DOUBLE_EQ(End(s, "zRotation"), 2.0);
  // One keyframe at a time.
  envelope->SetKeyedValue(object, "zRotation", Double(9.0), step, 2, 3.0);
  // With one keyframe selected the value is stored as given, without spreading, and the other end
  // keeps what the previous edit left.
  EXPECT_DOUBLE_EQ(Start(s, "zRotation"), 1.0);
  EXPECT_DOUBLE_EQ(End(s, "zRotation"), 9.0);
  // Outside the object's time both take the value.
  envelope->SetKeyedValue(object, "xScale", Double(7.0), step, 3, 5.0);
  // 5 s is past the end at 3 s, so the object shows nothing there from which a ratio could be
  // taken.
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 7.0);
  EXPECT_DOUBLE_EQ(End(s, "xScale"), 7.0);
  // "points" with both keyframes is the shaper's to spread.
  Set(s, "points", PairOf(ComPtr<ISettingValue>(CreatePointListValue(Points({{0, 0}}))),
                          ComPtr<ISettingValue>(CreatePointListValue(Points({{1, 1}}))))
                       .Detach());
  envelope->SetKeyedValue(object, "points", ComPtr<ISettingValue>(CreatePointListValue(Points({{5, 5}}))), step, 3,
                          2.0);
  // The sample is still the one stored before the call, so the envelope itself left the pair
  // untouched.
  EXPECT_EQ(s->Lookup("points")->GetInterpolated()->Lookup("start")->GetPointList()->GetPoint(0), RealPoint(0, 0));

  // Everything above is undone by the recorder.
  step->ApplyAll();
  // The scale was written twice, first to 3 and then to 7. Getting 2 back means the restoring must
  // finish with the oldest recorded value.
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 2.0);
  EXPECT_DOUBLE_EQ(End(s, "xScale"), 4.0);
  EXPECT_DOUBLE_EQ(End(s, "zRotation"), 1.0);
}

TEST_F(EnvelopeTest, AScaleShownAsTwoSetToThreeMultipliesBothByOneAndAHalf) {
  IActionEnvelope* envelope = Envelope(shaper);
  CSettingsTablePtr s = test::TimeModeTable(1.0, 3.0);
  Set(s, "xScale", PairOf(Double(1.0), Double(3.0)).Detach());
  // Half way from 1 to 3 the object shows 2, and 3 / 2 gives the factor. The recorder may be null.
  // The object is a temporary that ends with this statement; the result stays in the table it
  // shared.
  envelope->SetKeyedValue(ObjectOf(shaper, s), "xScale", Double(3.0), nullptr, 3, 2.0);
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 1.5);
  EXPECT_DOUBLE_EQ(End(s, "xScale"), 4.5);
}

TEST_F(EnvelopeTest, AScaleOfNothingSetsBothKeyframes) {
  IActionEnvelope* envelope = Envelope(shaper);
  CSettingsTablePtr s = test::TimeModeTable(1.0, 3.0);
  Set(s, "xScale", PairOf(Double(-1.0), Double(1.0)).Detach());
  auto object = ObjectOf(shaper, s);
  // At 2 s the scale is 0: there is no ratio to spread.
  envelope->SetKeyedValue(object, "xScale", Double(2.0), nullptr, 3, 2.0);
  // A factor of 2 / 0 cannot be formed, so both ends take the value itself, just as they do
  // outside the object's time.
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 2.0);
  EXPECT_DOUBLE_EQ(End(s, "xScale"), 2.0);
}

TEST_F(EnvelopeTest, InkSettingsFollowTheInksOwnKeys) {
  // The current ink's own settings name "intensity" only.
  ComPtr<test::RecordingAppHost> host(NewComObject<test::RecordingAppHost>());
  // Application settings as the envelope looks them up: "ink" names the current ink, and
  // "inkSettings" holds one table for each ink name. The keys of that table decide which settings
  // count as the ink's own.
  host->settings.Reset(CreateSettingsTable());
  CSettingsTablePtr inks(CreateSettingsTable());
  CSettingsTablePtr color_ink(CreateSettingsTable());
  Set(color_ink, "intensity", CreateShortValue(255));
  Set(inks, "Color Ink", CreateTableValue(color_ink));
  Set(host->settings, "inkSettings", CreateTableValue(inks));
  Set(host->settings, "ink", CreateStringValue("Color Ink"));
  ComPtr<test::RecordingMovieDocument> document(NewComObject<test::RecordingMovieDocument>("doc"));
  document->host = host;
  // Links the shaper to the document and through it to the application settings, from which the
  // current ink's keys are read.
  QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 1);
  IActionEnvelope* envelope = Envelope(shaper);

  CSettingsTablePtr s = test::TimeModeTable(0.0, 1.0);
  CSettingsTablePtr nested(CreateSettingsTable());
  Set(nested, "intensity", PairOf(Short(1), Short(2)).Detach());
  // A setting the object stores although the current ink's table does not list it.
  Set(nested, "useMaskLayer", PairOf(Short(0), Short(0)).Detach());
  Set(s, "inkSettings", CreateTableValue(nested));
  auto object = ObjectOf(shaper, s);

  CSettingsTablePtr edit(CreateSettingsTable());
  Set(edit, "intensity", CreateShortValue(9));
  Set(edit, "useMaskLayer", CreateShortValue(1));
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());
  // Only the end keyframe is selected, at the end time of 1 s, so any start that changes was
  // written for another reason than the selection.
  envelope->SetKeyedValue(object, "inkSettings", ComPtr<ISettingValue>(CreateTableValue(edit)), step, 2, 1.0);
  ISettingsTable* stored = s->Lookup("inkSettings")->GetTable();
  // Captures the table pointer by reference, so that after the undo it reads from whichever table
  // was looked up last.
  auto ends = [&](const char* key) {
    ISettingsTable* pair = stored->Lookup(key)->GetInterpolated();
    return std::pair<int, int>{pair->Lookup("start")->GetShort(), pair->Lookup("end")->GetShort()};
  };
  // The ink's key follows the keyframe; a key the ink lacks writes both.
  EXPECT_EQ(ends("intensity"), (std::pair<int, int>{1, 9}));
  EXPECT_EQ(ends("useMaskLayer"), (std::pair<int, int>{1, 1}));
  step->ApplyAll();
  // Looked up again because the undo may have put another table into the object, which would leave
  // the earlier pointer stale.
  stored = s->Lookup("inkSettings")->GetTable();
  EXPECT_EQ(ends("intensity"), (std::pair<int, int>{1, 2}));
  // The shaper belongs to the fixture and outlives the local document and host, so the link to
  // them is ended here.
  QueryAs<IShaperEdit>(shaper.get())->ClearHost();
}

TEST_F(EnvelopeTest, TimeModeRoundTrip) {
  IActionEnvelope* envelope = Envelope(shaper);
  CSettingsTablePtr s = test::FrameModeTable(2.0);
  // The start and end times are stored beside the frame's own time, so switching to time mode has
  // a segment to use and switching back has a frame to return to.
  Set(s, "startTime", CreateDoubleValue(1.0));
  Set(s, "endTime", CreateDoubleValue(3.0));
  Set(s, "count", CreateShortValue(6));
  Set(s, "path", CreatePointListValue(Points({{40, 50}})));
  auto object = ObjectOf(shaper, s);
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());

  envelope->ChangeTimeMode(object, 1, step);
  EXPECT_EQ(s->Lookup("timeMode")->GetShort(), 1);
  ASSERT_EQ(s->Lookup("count")->GetType(), SettingType::kInterpolated);
  EXPECT_EQ(s->Lookup("count")->GetInterpolated()->Lookup("end")->GetShort(), 6);

  // Changed directly and without a recorder. The final undo must still reach 6, because the mode
  // changes around it recorded what they replaced.
  s->Lookup("count")->GetInterpolated()->SetValueAndRelease("end", CreateShortValue(10), nullptr);
  // Back to the frame at "time" (2 s, half way): count 8; the path collapses
  // to two samples at the position.
  envelope->ChangeTimeMode(object, 0, step);
  EXPECT_EQ(s->Lookup("timeMode")->GetShort(), 0);
  // 6 + (10 - 6) * 0.5 gives 8: the pair is evaluated at the frame's time before it is replaced by
  // a plain value.
  EXPECT_EQ(s->Lookup("count")->GetShort(), 8);
  IPointList* path = s->Lookup("path")->GetPointList();
  ASSERT_EQ(path->GetCount(), 2);
  EXPECT_EQ(path->GetPoint(0), RealPoint(40, 50));
  EXPECT_EQ(path->GetPoint(1), RealPoint(40, 50));

  // Undoes both mode changes together, so the table ends as it was built: frame mode, a plain 6
  // and a path of a single sample.
  step->ApplyAll();
  EXPECT_EQ(s->Lookup("timeMode")->GetShort(), 0);
  EXPECT_EQ(s->Lookup("count")->GetShort(), 6);
  EXPECT_EQ(s->Lookup("path")->GetPointList()->GetCount(), 1);
}

TEST_F(EnvelopeTest, ThePathKeepingKindLeavesThePath) {
  // Same fixture kind but with the envelope variant that never rewrites the path, neither when
  // freezing nor when changing the mode.
  ComPtr<IShaper> sprite = CShaper::NewShaper<FixtureKind>(CShaper::EnvelopeKind::kKeepsPath);
  IActionEnvelope* envelope = Envelope(sprite);
  CSettingsTablePtr s = Animated();
  Set(s, "time", CreateDoubleValue(2.0));
  auto object = ObjectOf(sprite, s);
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());
  envelope->SetKeyframesToTime(object, 2.0, step);
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 3.0);
  EXPECT_EQ(s->Lookup("path")->GetPointList()->GetCount(), 2);
  // The number of samples proves nothing alone, since the ordinary variant also leaves two after a
  // freeze. The second sample still being the far end shows that the path was not collapsed.
  EXPECT_EQ(s->Lookup("path")->GetPointList()->GetPoint(1), RealPoint(100, 0));
  envelope->ChangeTimeMode(object, 0, step);
  // Freezing at 2 s had already set both ends of "count" to 5, and the frame's time is 2 s as
  // well.
  EXPECT_EQ(s->Lookup("count")->GetShort(), 5);
  EXPECT_EQ(s->Lookup("path")->GetPointList()->GetPoint(1), RealPoint(100, 0));
  step->ApplyAll();
  EXPECT_DOUBLE_EQ(End(s, "xScale"), 4.0);
  EXPECT_EQ(s->Lookup("path")->GetPointList()->GetPoint(1), RealPoint(100, 0));
}

TEST_F(EnvelopeTest, SwapFreezeAndContinue) {
  IActionEnvelope* envelope = Envelope(shaper);
  CSettingsTablePtr s = Animated();
  Set(s, "tint", PairOf(ComPtr<ISettingValue>(CreateRGBValue({100, 200, 250}))
                            ,
                        ComPtr<ISettingValue>(CreateRGBValue({150, 250, 0})))
                     .Detach());
  auto object = ObjectOf(shaper, s);
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());

  envelope->SwapKeyframes(object, step);
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 4.0);
  EXPECT_DOUBLE_EQ(End(s, "xScale"), 2.0);
  // The path has no start and end values to exchange, so its samples are reversed and the object
  // travels the other way.
  EXPECT_EQ(s->Lookup("path")->GetPointList()->GetPoint(0), RealPoint(100, 0));
  step->ApplyAll();
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 2.0);
  EXPECT_EQ(s->Lookup("path")->GetPointList()->GetPoint(0), RealPoint(0, 0));

  // Continue: the end becomes the start, the end the linear continuation;
  // colours stop at 0 and 255; the path moves by its start-to-end shift.
  const RealPoint shift = shaper->ProgressAlongPath(object, 3.0, nullptr) -
                          shaper->ProgressAlongPath(object, 1.0, nullptr);
  envelope->ContinueKeyframes(object, step);
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 4.0);
  // The step from 2 to 4 is repeated once more: 4 + (4 - 2) is 6.
  EXPECT_DOUBLE_EQ(End(s, "xScale"), 6.0);
  ISettingsTable* tint = s->Lookup("tint")->GetInterpolated();
  EXPECT_EQ(tint->Lookup("start")->GetRGB(), (RGBColor{150, 250, 0}));
  // Red goes on by 50 to 200. Green would reach 300 and is held at 255, blue would reach -250 and
  // is held at 0.
  EXPECT_EQ(tint->Lookup("end")->GetRGB(), (RGBColor{200, 255, 0}));
  // The first sample was at the origin, so after the move it equals the shift itself. The shift
  // was measured beforehand, while the path was still in its old place.
  EXPECT_EQ(s->Lookup("path")->GetPointList()->GetPoint(0), shift);
  // Only the values continue; the object's own time segment is left where it was.
  EXPECT_DOUBLE_EQ(s->Lookup("startTime")->GetDouble(), 1.0);
  step->ApplyAll();

  // Freeze at 1.5 s (a quarter): both keyframes hold that state.
  envelope->SetKeyframesToTime(object, 1.5, step);
  // A quarter of the way from 2 to 4, which holds only because the undo just above brought the
  // original pair back.
  EXPECT_DOUBLE_EQ(Start(s, "xScale"), 2.5);
  EXPECT_DOUBLE_EQ(End(s, "xScale"), 2.5);
  IPointList* path = s->Lookup("path")->GetPointList();
  ASSERT_EQ(path->GetCount(), 2);
  // Both samples lie on one position, so the frozen object no longer travels.
  EXPECT_EQ(path->GetPoint(1), path->GetPoint(0));

  // Frame-mode objects are left alone.
  CSettingsTablePtr frame = test::FrameModeTable(0);
  Set(frame, "count", CreateShortValue(1));
  auto still = ObjectOf(shaper, frame);
  // A frame has no pair of keyframes to exchange or continue, and the calls also accept a null
  // recorder.
  envelope->SwapKeyframes(still, nullptr);
  envelope->ContinueKeyframes(still, nullptr);
  EXPECT_EQ(frame->Lookup("count")->GetShort(), 1);
}

}  // namespace
}  // namespace mosaro
