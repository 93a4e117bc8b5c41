/*
 * Tests a track of rectangles keyed by time, where times within about 1e-10 of each other count as
 * the same key. Small helpers build a track with predictable rectangles and read its keys back
 * through the cursor walk, so most tests compare plain lists of times and rectangles. Some edits
 * return a new track and must leave the source alone, while others change the track in place. A
 * cursor is a hint handed from call to call, and the last test checks that a stale one does not
 * alter the result.
 */
#include "model/key_track.h"

#include <gtest/gtest.h>

#include "core/extent.h"

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace mosaro {
namespace {

struct KeyRect {
  double time;
  IntRect rect;
};

ComPtr<IExtent> MakeExtent(const IntRect& rect) { return ComPtr<IExtent>(CreateExtent(rect)); }

// Needs a real extent: GetValueAt returns null where there is no key, and that would be
// dereferenced here.
IntRect RectOf(IExtent* extent) { return extent->GetRect(); }

// A track with a key at each time; key i holds (i, i, i + 10, i + 10).
CKeyTrackPtr TrackAt(const std::vector<double>& times) {
  CKeyTrackPtr track(CreateKeyTrack());
  // One cursor is carried through all the insertions; each call leaves it ready for the next,
  // later time.
  IKeyTrack::Cursor cursor = 0;
  int i = 0;
  for (double t : times) {
    track->SetRectAt(cursor, t, IntRect{i, i, i + 10, i + 10});
    ++i;
  }
  return track;
}

std::vector<KeyRect> KeysOf(IKeyTrack* track) {
  std::vector<KeyRect> keys;
  // The loop below reads a key before it looks at the cursor, so an empty track has to be turned
  // away first.
  if (track->GetKeyCount() == 0) return keys;
  IKeyTrack::Cursor cursor = 0;
  do {
    IExtent* value = nullptr;
    double t = track->GetNextKey(cursor, &value);
    // The rectangle is copied out and the extent pointer is not released, as it is only borrowed
    // from the track.
    keys.push_back({t, RectOf(value)});
  } while (cursor != -1);
  return keys;
}

std::vector<double> TimesOf(IKeyTrack* track) { return track->GetKeyTimes(); }

void ExpectTimes(const std::vector<double>& actual, const std::vector<double>& expected) {
  // Stops this helper when the sizes differ, so the loop cannot index past the end of actual. The
  // 1e-9 allowed below is wider than the key tolerance, so times nudged by 5e-11 still match.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "key " << i;
}

TEST(KeyTrack, KeysCloserThanTheToleranceAreOneKey) {
  CKeyTrackPtr track(CreateKeyTrack());
  IKeyTrack::Cursor cursor = 0;
  auto first = MakeExtent({0, 0, 5, 5});
  auto second = MakeExtent({1, 1, 9, 9});
  track->SetExtentAt(cursor, 1.0, first);
  // Only 5e-11 away from the first key, so this replaces its value instead of adding a second key.
  track->SetExtentAt(cursor, 1.0 + 5e-11, second);
  ASSERT_EQ(track->GetKeyCount(), 1);
  EXPECT_EQ(RectOf(track->GetValueAt(1.0)), (IntRect{1, 1, 9, 9}));
  // Whether the key kept 1.0 or took the nudged time, this is at least 1.5e-10 away and so finds
  // nothing.
  EXPECT_EQ(track->GetValueAt(1.0 + 2e-10), nullptr);
  // The stored value is a copy: changing the caller's extent leaves the key alone.
  second->SetRect({2, 2, 3, 3});
  EXPECT_EQ(RectOf(track->GetValueAt(1.0)), (IntRect{1, 1, 9, 9}));
}

struct FrameEditCase {
  std::string name;
  std::vector<double> keys;
  // A plain function pointer, so the lambdas in the table cannot capture anything. It returns a
  // new track whose reference the test takes over.
  IKeyTrack* (*edit)(IKeyTrack*);
  std::vector<double> expected;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const FrameEditCase& c, std::ostream* out) { *out << c.name; }

class KeyTrackFrameEdits : public testing::TestWithParam<FrameEditCase> {};

TEST_P(KeyTrackFrameEdits, GiveTheExpectedKeyTimes) {
  const FrameEditCase& c = GetParam();
  CKeyTrackPtr track = TrackAt(c.keys);
  CKeyTrackPtr result(c.edit(track));
  ExpectTimes(TimesOf(result), c.expected);
  // The source is left as it was.
  ExpectTimes(TimesOf(track), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, KeyTrackFrameEdits,
    testing::Values(
        FrameEditCase{"CutClosesTheGap", {0.5, 1.0, 1.5, 2.0, 3.0},
                      [](IKeyTrack* t) { return t->CutRange(1.0, 2.0, 0.5, true); }, {0.5, 1.5}},
        FrameEditCase{"CutWithoutClosing", {0.5, 1.0, 1.5, 2.0, 3.0},
                      [](IKeyTrack* t) { return t->CutRange(1.0, 2.0, 0.5, false); }, {0.5, 3.0}},
        FrameEditCase{"CutBoundsWithinTolerance", {1.0 - 5e-11, 2.0 + 5e-11, 2.5},
                      [](IKeyTrack* t) { return t->CutRange(1.0, 2.0, 0.5, true); }, {1.0}},
        FrameEditCase{"GapMovesKeysAtAndAfter", {0.5, 1.0, 1.5},
                      [](IKeyTrack* t) { return t->InsertGap(1.0, 2.0); }, {0.5, 3.0, 3.5}},
        FrameEditCase{"GapAtZeroMovesTheFirstKey", {0.0},
                      [](IKeyTrack* t) { return t->InsertGap(0.0, 1.0); }, {1.0}},
        FrameEditCase{"RepeatTwice", {0.0, 0.5, 2.0},
                      [](IKeyTrack* t) { return t->RepeatRange(0.0, 0.5, 2, 0.5); },
                      {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 4.0}},
        FrameEditCase{"RepeatWithoutKeysInRangeOnlyMoves", {0.0, 2.0},
                      [](IKeyTrack* t) { return t->RepeatRange(0.5, 1.0, 3, 0.5); }, {0.0, 5.0}},
        FrameEditCase{"RepeatSnapsToFrames", {0.26, 1.0},
                      [](IKeyTrack* t) { return t->RepeatRange(0.2, 0.3, 1, 0.1); }, {0.26, 0.5, 1.2}},
        FrameEditCase{"WithoutKey", {0.0, 1.0, 2.0},
                      [](IKeyTrack* t) { return t->WithoutKeyAt(1.0 + 5e-11); }, {0.0, 2.0}}),
    [](const testing::TestParamInfo<FrameEditCase>& info) { return info.param.name; });

TEST(KeyTrack, FrameEditsCopyTheRectangles) {
  CKeyTrackPtr track = TrackAt({0.0, 0.5, 2.0});
  CKeyTrackPtr repeated(track->RepeatRange(0.0, 0.5, 1, 0.5));
  std::vector<KeyRect> keys = KeysOf(repeated);
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[2].rect, (IntRect{0, 0, 10, 10}));  // the copy of the key at 0.0
  EXPECT_EQ(keys[3].rect, (IntRect{1, 1, 11, 11}));  // the copy of the key at 0.5
  EXPECT_EQ(keys[4].rect, (IntRect{2, 2, 12, 12}));  // the moved key
  // Different pointers show that the repeated key has an extent of its own, so changing one track
  // later does not reach the other.
  EXPECT_NE(repeated->GetValueAt(1.0), track->GetValueAt(0.0));
}

TEST(KeyTrack, SetExtentOverRangeWithNoExtentRemovesOnlyTheSteppedKeys) {
  std::vector<double> times;
  for (int i = 0; i <= 10; ++i) times.push_back(i * 0.125);
  CKeyTrackPtr track = TrackAt(times);
  // The steps visit 0.0, 0.25, 0.5, 0.75 and 1.0. Keys between the steps survive although they lie
  // inside the range, and 1.25 lies beyond it. Multiples of 0.125 are exact in binary, so rounding
  // plays no part.
  track->SetExtentOverRange(0.0, 1.0, 0.25, nullptr);
  ExpectTimes(TimesOf(track), {0.125, 0.375, 0.625, 0.875, 1.125, 1.25});
}

TEST(KeyTrack, RangeEditsStepByTheFrameDuration) {
  CKeyTrackPtr track(CreateKeyTrack());
  auto extent = MakeExtent({0, 0, 4, 4});
  // Steps of 0.1 are not exact in binary, yet the key at the end of the range, 0.5, must not be
  // lost to rounding.
  track->SetExtentOverRange(0.2, 0.5, 0.1, extent);
  ExpectTimes(TimesOf(track), {0.2, 0.3, 0.4, 0.5});
  track->UnionRectOverRange(0.3, 0.4, 0.1, {2, 2, 8, 8});
  // The union of (0,0,4,4) and (2,2,8,8) is their bounding box, (0,0,8,8). The key at 0.5 is
  // outside the range and keeps its old rectangle.
  EXPECT_EQ(RectOf(track->GetValueAt(0.4)), (IntRect{0, 0, 8, 8}));
  EXPECT_EQ(RectOf(track->GetValueAt(0.5)), (IntRect{0, 0, 4, 4}));
  track->SetExtentOverRange(1.0, 0.5, 0.1, extent);  // from after to: nothing
  EXPECT_EQ(track->GetKeyCount(), 4);
  // A step that does not advance edits the first time only.
  track->SetRectOverRange(0.9, 2.0, 0.0, {1, 1, 2, 2});
  ExpectTimes(TimesOf(track), {0.2, 0.3, 0.4, 0.5, 0.9});
}

TEST(KeyTrack, UnionWithNothingAddsNoKey) {
  CKeyTrackPtr track = TrackAt({1.0});
  IKeyTrack::Cursor cursor = 0;
  auto empty = MakeExtent({5, 5, 5, 5});
  track->UnionExtentAt(cursor, 2.0, empty);
  track->UnionExtentAt(cursor, 2.0, nullptr);
  // The right and bottom edges lie before the left and top, and such a rectangle counts as empty
  // too.
  track->UnionRectAt(cursor, 2.0, IntRect{3, 3, 1, 1});
  track->UnionExtentOverRange(0.0, 3.0, 0.5, empty);
  ExpectTimes(TimesOf(track), {1.0});
  track->UnionExtentAt(cursor, 1.0, MakeExtent({20, 20, 30, 30}));
  // The result starts from the untouched (0,0,10,10), so the empty unions above did not alter the
  // existing key either. It is a bounding box and also covers the space between the two
  // rectangles.
  EXPECT_EQ(RectOf(track->GetValueAt(1.0)), (IntRect{0, 0, 30, 30}));
}

struct IntersectCase {
  std::string name;
  // Changes the track in place and returns nothing, unlike the frame edits above.
  void (*edit)(IKeyTrack*);
  std::vector<KeyRect> expected;
};

void PrintTo(const IntersectCase& c, std::ostream* out) { *out << c.name; }

class KeyTrackIntersections : public testing::TestWithParam<IntersectCase> {};

// Starts from keys 0.0 (0,0,10,10) and 1.0 (1,1,11,11).
TEST_P(KeyTrackIntersections, LeaveTheExpectedKeys) {
  CKeyTrackPtr track = TrackAt({0.0, 1.0});
  GetParam().edit(track);
  std::vector<KeyRect> keys = KeysOf(track);
  const std::vector<KeyRect>& expected = GetParam().expected;
  // Both lists are indexed together below, so a difference in length has to end the test here.
  ASSERT_EQ(keys.size(), expected.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_NEAR(keys[i].time, expected[i].time, 1e-12);
    EXPECT_EQ(keys[i].rect, expected[i].rect);
  }
}

// Intersecting never adds a key, and a key left with an empty rectangle is removed. (0,0,10,10)
// and (10,0,20,10) only touch at x = 10, which leaves nothing. The range case steps over 0.5,
// where no key is, and creates none there. In WithTrack the other track holds (0,0,10,10) at 1.0,
// so the key there becomes (1,1,10,10); the key at 0.0 goes because the other track has none, and
// the other's key at 2.0 is not taken over.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTrackIntersections,
    testing::Values(
        IntersectCase{"RectOverlapping",
                      [](IKeyTrack* t) {
                        IKeyTrack::Cursor c = 0;
                        t->IntersectRectAt(c, 1.0, {5, 5, 20, 20});
                      },
                      {{0.0, {0, 0, 10, 10}}, {1.0, {5, 5, 11, 11}}}},
        IntersectCase{"RectLeavingNothingRemovesTheKey",
                      [](IKeyTrack* t) {
                        IKeyTrack::Cursor c = 0;
                        t->IntersectRectAt(c, 0.0, {10, 0, 20, 10});
                      },
                      {{1.0, {1, 1, 11, 11}}}},
        IntersectCase{"EmptyRectRemovesTheKey",
                      [](IKeyTrack* t) {
                        IKeyTrack::Cursor c = 0;
                        t->IntersectRectAt(c, 1.0, {});
                      },
                      {{0.0, {0, 0, 10, 10}}}},
        IntersectCase{"RectWhereNoKeyIs",
                      [](IKeyTrack* t) {
                        IKeyTrack::Cursor c = 0;
                        t->IntersectRectAt(c, 0.5, {0, 0, 1, 1});
                      },
                      {{0.0, {0, 0, 10, 10}}, {1.0, {1, 1, 11, 11}}}},
        IntersectCase{"ExtentOverRange",
                      [](IKeyTrack* t) { t->IntersectExtentOverRange(0.0, 1.0, 0.5, MakeExtent({9, 9, 10, 10})); },
                      {{0.0, {9, 9, 10, 10}}, {1.0, {9, 9, 10, 10}}}},
        IntersectCase{"NoExtentOverRangeRemoves",
                      [](IKeyTrack* t) { t->IntersectExtentOverRange(0.5, 1.0, 0.5, nullptr); },
                      {{0.0, {0, 0, 10, 10}}}},
        IntersectCase{"WithTrack",
                      [](IKeyTrack* t) {
                        CKeyTrackPtr other = TrackAt({1.0, 2.0});
                        t->IntersectWithTrack(other);
                      },
                      {{1.0, {1, 1, 10, 10}}}},
        IntersectCase{"WithEmptyTrack",
                      [](IKeyTrack* t) {
                        CKeyTrackPtr other(CreateKeyTrack());
                        t->IntersectWithTrack(other);
                      },
                      {}}),
    [](const testing::TestParamInfo<IntersectCase>& info) { return info.param.name; });

TEST(KeyTrack, UnionAndIntersectionOfTracks) {
  CKeyTrackPtr mine = TrackAt({0.0, 1.0});
  CKeyTrackPtr theirs = TrackAt({1.0 + 5e-11, 2.0});  // (0,0,10,10) and (1,1,11,11)
  CKeyTrackPtr both(mine->IntersectedWith(theirs));
  std::vector<KeyRect> common = KeysOf(both);
  ASSERT_EQ(common.size(), 1u);
  // The keys at 1.0 and 1.0 + 5e-11 match within the tolerance, and (1,1,11,11) cut by (0,0,10,10)
  // leaves (1,1,10,10).
  EXPECT_EQ(common[0].rect, (IntRect{1, 1, 10, 10}));

  CKeyTrackPtr all(mine->UnionedWith(theirs));
  std::vector<KeyRect> keys = KeysOf(all);
  ASSERT_EQ(keys.size(), 3u);
  // The matching keys merge into one bounding box; keys that only one track has, at 0.0 and 2.0,
  // are carried over.
  EXPECT_EQ(keys[1].rect, (IntRect{0, 0, 11, 11}));
  EXPECT_EQ(keys[2].rect, (IntRect{1, 1, 11, 11}));
  // Neither source changed, and the union holds copies.
  EXPECT_EQ(RectOf(mine->GetValueAt(1.0)), (IntRect{1, 1, 11, 11}));
  EXPECT_NE(all->GetValueAt(2.0), theirs->GetValueAt(2.0));

  CKeyTrackPtr empty(CreateKeyTrack());
  empty->UnionWithTrack(theirs);
  EXPECT_EQ(empty->GetKeyCount(), 2);
  // A null track is accepted and changes nothing.
  mine->UnionWithTrack(nullptr);
  EXPECT_EQ(mine->GetKeyCount(), 2);
}

TEST(KeyTrack, SingleKeyKeepsTheGivenValue) {
  CKeyTrackPtr track = TrackAt({0.0, 1.0, 2.0});
  auto value = MakeExtent({1, 2, 3, 4});
  track->SetSingleKey(value, 0.5);
  ExpectTimes(TimesOf(track), {0.5});
  // The very same object is stored, not a copy as with SetExtentAt, so a later change to the
  // caller's extent also changes this key. Clone does make a copy.
  EXPECT_EQ(track->GetValueAt(0.5), value.get());
  CKeyTrackPtr copy(track->Clone());
  EXPECT_NE(copy->GetValueAt(0.5), value.get());
  EXPECT_EQ(RectOf(copy->GetValueAt(0.5)), (IntRect{1, 2, 3, 4}));
}

TEST(KeyTrack, ExtentsOverTheTrack) {
  CKeyTrackPtr track = TrackAt({0.0, 1.0, 2.0, 3.0});
  ComPtr<IExtent> total(track->GetTotalExtent());
  // The keys run from (0,0,10,10) to (3,3,13,13), so their bounding box is (0,0,13,13).
  EXPECT_EQ(RectOf(total), (IntRect{0, 0, 13, 13}));
  // Both bounds lie just inside the keys at 1.0 and 2.0, but within the tolerance, so both keys
  // still count.
  ComPtr<IExtent> middle(track->GetExtentInRange(1.0 + 5e-11, 2.0 - 5e-11));
  EXPECT_EQ(RectOf(middle), (IntRect{1, 1, 12, 12}));
  // With no key in the range the caller still gets an extent, an empty one, and not null.
  ComPtr<IExtent> none(track->GetExtentInRange(1.2, 1.8));
  EXPECT_TRUE(none->IsEmpty());
  EXPECT_TRUE(track->HasKeysInRange(3.0, 4.0));
  EXPECT_FALSE(track->HasKeysInRange(1.2, 1.8));
  EXPECT_FALSE(track->HasKeysInRange(3.1, 4.0));
  EXPECT_EQ(track->GetFirstKeyTime(), 0.0);
  EXPECT_EQ(track->GetLastKeyTime(), 3.0);
}

TEST(KeyTrack, CursorsWalkAndSearch) {
  CKeyTrackPtr one = TrackAt({1.0});
  // A track with one key answers -1 even for the exact time of that key, so -1 must not be read as
  // proof that no key is there.
  EXPECT_EQ(one->FindNearestPosition(1.0), -1);
  IKeyTrack::Cursor cursor = -1;
  one->RemoveKeyAt(cursor, 1.0);  // a search from -1 starts at the only key
  EXPECT_EQ(one->GetKeyCount(), 0);
  EXPECT_EQ(cursor, -1);

  CKeyTrackPtr track = TrackAt({0.0, 1.0, 2.0});
  EXPECT_EQ(track->FindNearestPosition(1.0), 1);
  // Between two keys the later one is given: 1.5 lies between positions 1 and 2 and yields 2. A
  // time past the last key yields -1.
  EXPECT_EQ(track->FindNearestPosition(1.5), 2);
  EXPECT_EQ(track->FindNearestPosition(9.0), -1);
  cursor = -1;
  // Reading from -1 gives the last key, and the value pointer may be null when only the time is
  // wanted.
  EXPECT_EQ(track->GetNextKey(cursor, nullptr), 2.0);
  EXPECT_EQ(cursor, -1);
  cursor = 0;
  track->SetRectAt(cursor, 0.5, {0, 0, 1, 1});
  EXPECT_EQ(cursor, 2);  // after the new key, on the key at 1.0
}

// Applies a random script of edits twice: once passing the cursor on from edit
// to edit (and into stale places), once starting every edit afresh.
TEST(KeyTrack, ReusedCursorGivesTheSameTrackAsAFreshOne) {
  // The seed is fixed and the numbers are reduced with % instead of a library distribution, so a
  // failing round and step can be reproduced on any platform.
  std::mt19937 random(20261221);
  for (int round = 0; round < 200; ++round) {
    CKeyTrackPtr reused(CreateKeyTrack());
    CKeyTrackPtr fresh(CreateKeyTrack());
    IKeyTrack::Cursor cursor = 0;
    for (int step = 0; step < 60; ++step) {
      // Kinds 0 to 5 are edits at a single time; 6 sets and 7 unites over a range.
      const int kind = static_cast<int>(random() % 8);
      // Times on a 0.1 grid, some nudged within the tolerance.
      double t = static_cast<int>(random() % 40) * 0.1 + ((random() % 4 == 0) ? 4e-11 : 0.0);
      // A size of 0 gives an empty rectangle, so the paths that ignore or remove keys are
      // exercised as well; a size of 3 gives (3,3,6,9).
      const int size = static_cast<int>(random() % 6);
      const IntRect rect{size, size, size * 2, size * 3};
      const double to = t + static_cast<int>(random() % 4) * 0.1;
      // About one step in eight replaces the cursor with a value from -1 to 48, which may lie
      // beyond the last key.
      if (random() % 8 == 0) cursor = static_cast<IKeyTrack::Cursor>(random() % 50) - 1;
      for (IKeyTrack* track : {reused.get(), fresh.get()}) {
        IKeyTrack::Cursor fresh_cursor = 0;
        IKeyTrack::Cursor& c = track == reused.get() ? cursor : fresh_cursor;
        switch (kind) {
          case 0: track->SetExtentAt(c, t, MakeExtent(rect)); break;
          case 1: track->SetRectAt(c, t, rect); break;
          case 2: track->UnionRectAt(c, t, rect); break;
          case 3: track->RemoveKeyAt(c, t); break;
          case 4: track->IntersectRectAt(c, t, rect); break;
          case 5: track->UnionExtentAt(c, t, MakeExtent(rect)); break;
          default: {
            // A range edit on the reused track; the same edits one by one
            // from the front on the fresh one.
            if (track == reused.get()) {
              kind == 6 ? track->SetRectOverRange(t, to, 0.1, rect) : track->UnionRectOverRange(t, to, 0.1, rect);
            } else {
              // Each time is computed as t + i * 0.1, not as a running sum, which could differ in
              // the last bits; the times are compared exactly below. The added 1e-10 keeps the
              // last step despite rounding.
              for (int i = 0; t + i * 0.1 <= to + 1e-10; ++i) {
                IKeyTrack::Cursor front = 0;
                kind == 6 ? track->SetRectAt(front, t + i * 0.1, rect) : track->UnionRectAt(front, t + i * 0.1, rect);
              }
            }
            break;
          }
        }
      }
      std::vector<KeyRect> a = KeysOf(reused);
      std::vector<KeyRect> b = KeysOf(fresh);
      ASSERT_EQ(a.size(), b.size()) << "round " << round << " step " << step;
      for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].time, b[i].time);
        ASSERT_EQ(a[i].rect, b[i].rect);
        if (i > 0) {
          // Keys must stay sorted and more than the tolerance apart, or a lookup could match two
          // of them.
          ASSERT_GT(a[i].time, a[i - 1].time + 1e-10);
        }
      }
    }
  }
}

}  // namespace
}  // namespace mosaro
