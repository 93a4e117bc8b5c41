/*
 * Keeps extents in a vector sorted by time, where times within kEps count as one key. Edits at a
 * single time find their place with Search and mostly go through PutAt or RemoveAt, which also
 * move the caller's cursor. Range edits repeat these at each step, and whole-track operations walk
 * the sorted keys once. In edits a cursor is only a hint for where to look first, so a stale one
 * costs time but does not change the result.
 */
#include "model/key_track.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "core/extent.h"
#include "core/real_math.h"

namespace mosaro {
namespace {

constexpr double kEps = kRealTolerance;

// A null extent and an empty one are treated alike, as no area.
bool HasArea(IExtent* extent) { return extent && !extent->IsEmpty(); }

ComPtr<IExtent> CopyOf(IExtent* extent) { return extent->Clone(); }

ComPtr<IExtent> ExtentOf(const IntRect& rect) {
  return ComPtr<IExtent>(CreateExtent(rect));
}

// t snapped to the nearest whole frame of duration d (halves go later).
double SnapTimeToFrames(double t, double d) { return d * std::trunc(t / d + 0.5); }

struct KeyView {
  double time;
  IExtent* value;
};

// The keys of any track, in order, without references.
std::vector<KeyView> KeysOf(IKeyTrack* track) {
  std::vector<KeyView> keys;
  // An empty track has to leave here, because the loop below runs at least once and would add a
  // key with a null extent.
  if (!track || track->GetKeyCount() == 0) return keys;
  keys.reserve(static_cast<std::size_t>(track->GetKeyCount()));
  // Starts at 0 because -1 would mean the last key.
  IKeyTrack::Cursor cursor = 0;
  do {
    KeyView key{};
    key.time = track->GetNextKey(cursor, &key.value);
    keys.push_back(key);
  } while (cursor != -1);
  return keys;
}

}  // namespace

IKeyTrack* CreateKeyTrack() { return NewComObject<CKeyTrack>(); }

// Gives the index of the first key not before t (the key count if there is none) and whether that
// key is at t. It tries the cursor's place, then the next one, and only then a binary search, so
// edits at rising times rarely need the search. With keys at 0, 1, 2, cursor 1 and t = 2, place 1
// fails and place 2 fits.
CKeyTrack::Place CKeyTrack::Search(Cursor cursor, double t) const {
  const std::size_t n = keys_.size();
  // Key i lies before t; the answer is the first key that does not.
  auto before = [&](std::size_t i) { return RealGreater(t, keys_[i].time, kEps); };
  auto is_bound = [&](std::size_t i) { return (i == 0 || before(i - 1)) && (i == n || !before(i)); };
  std::size_t index = n;
  if (n != 0) {
    // Start is at most n - 1, so start + 1 is at most n, the largest place is_bound can test.
    const std::size_t start = (cursor < 0 || static_cast<std::size_t>(cursor) >= n) ? n - 1 : cursor;
    if (is_bound(start)) {
      index = start;
    } else if (is_bound(start + 1)) {
      index = start + 1;
    } else {
      auto it = std::partition_point(keys_.begin(), keys_.end(),
                                     [&](const Key& key) { return RealGreater(t, key.time, kEps); });
      index = static_cast<std::size_t>(it - keys_.begin());
    }
  }
  return {index, index < n && NearlyEqual(keys_[index].time, t, kEps)};
}

IKeyTrack::Cursor CKeyTrack::CursorAt(std::size_t index) const {
  // The end is written as -1. Search then starts at the last key and tries the end next, which
  // makes appending quick.
  return index >= keys_.size() ? -1 : static_cast<Cursor>(index);
}

// After an erase the same index names the key that followed. Without a key at the time nothing is
// erased, but the cursor still moves to that place.
void CKeyTrack::RemoveAt(Cursor& cursor, Place place) {
  if (place.found) keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(place.index));
  cursor = CursorAt(place.index);
}

// A key already there gets both the new value and the exact new time, so the old extent is
// released. The cursor ends behind the key, ready for a later time.
void CKeyTrack::PutAt(Cursor& cursor, Place place, double t, ComPtr<IExtent> value) {
  if (place.found) {
    keys_[place.index] = Key{std::move(value), t};
  } else {
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(place.index), Key{std::move(value), t});
  }
  cursor = CursorAt(place.index + 1);
}

void CKeyTrack::Append(double time, ComPtr<IExtent> value) {
  if (keys_.empty() || RealGreater(time, keys_.back().time, kEps)) {
    keys_.push_back(Key{std::move(value), time});
    return;
  }
  // A time that is not later than the last key is put in order, and one that meets an existing key
  // replaces its extent.
  Cursor cursor = -1;
  PutAt(cursor, Search(cursor, time), time, std::move(value));
}

// Runs the edit at from, from + step and so on, up to and including to: 0 to 1 by 0.25 makes five
// edits. With from after to there are none; with a step of 0 or less there is one at most, at
// from.
template <class Edit>
void CKeyTrack::OverRange(double from, double to, double step, Edit edit) {
  // Range edits at successive times (a frame at a time along a movie) start
  // where the last one ended; any start gives the same result.
  Cursor cursor = range_cursor_;
  // Each time is from plus a whole number of steps, so a long range does not
  // drift off the frame times by adding up rounding errors.
  for (std::int64_t i = 0;; ++i) {
    const double t = from + static_cast<double>(i) * step;
    if (!RealLessOrEqual(t, to, kEps)) break;
    edit(cursor, t);
    // A step that does not move forward would never reach the end.
    if (!(step > 0.0)) break;
  }
  range_cursor_ = cursor;
}

double CKeyTrack::GetFirstKeyTime() {
  // The caller must know that the track has a key; there is no value to answer for an empty one.
  assert(!keys_.empty());
  return keys_.front().time;
}

double CKeyTrack::GetLastKeyTime() {
  assert(!keys_.empty());
  return keys_.back().time;
}

// The range cursor may stay behind, as Search takes one past the end for the last key.
void CKeyTrack::RemoveAllKeys() { keys_.clear(); }

std::int32_t CKeyTrack::GetKeyCount() { return static_cast<std::int32_t>(keys_.size()); }

std::vector<double> CKeyTrack::GetKeyTimes() {
  std::vector<double> times;
  times.reserve(keys_.size());
  for (const Key& key : keys_) times.push_back(key.time);
  return times;
}

void CKeyTrack::SetSingleKey(IExtent* value, double time) {
  assert(value);
  keys_.clear();
  // The extent is shared here, not copied as in the other edits, so a later in-place change to
  // this key shows in the caller's extent too.
  keys_.push_back(Key{ComPtr<IExtent>::Share(value), time});
}

// Answers only for a key at this very time, never a neighbour's value. The pointer is borrowed,
// with no reference added for the caller.
IExtent* CKeyTrack::GetValueAt(double time) {
  Place place = Search(FindNearestPosition(time), time);
  return place.found ? keys_[place.index].value.get() : nullptr;
}

IKeyTrack* CKeyTrack::UnionedWith(IKeyTrack* other) {
  // Working on a clone leaves both source tracks unchanged.
  ComPtr<IKeyTrack> track(Clone());
  track->UnionWithTrack(other);
  return track.Detach();
}

IKeyTrack* CKeyTrack::IntersectedWith(IKeyTrack* other) {
  ComPtr<CKeyTrack> track(NewComObject<CKeyTrack>());
  const std::vector<KeyView> theirs = KeysOf(other);
  auto it = theirs.begin();
  for (const Key& key : keys_) {
    while (it != theirs.end() && RealGreater(key.time, it->time, kEps)) ++it;
    if (it == theirs.end()) break;
    if (!NearlyEqual(key.time, it->time, kEps)) continue;
    ComPtr<IExtent> common = key.value->Intersect(*it->value);
    // A time at which the two extents give no common extent gets no key.
    if (common) track->Append(key.time, std::move(common));
  }
  return track.Detach();
}

IKeyTrack* CKeyTrack::Clone() {
  ComPtr<CKeyTrack> track(NewComObject<CKeyTrack>());
  track->keys_.reserve(keys_.size());
  // The keys are already in order, so they are added directly. Each extent is cloned, so edits to
  // one track do not reach the other.
  for (const Key& key : keys_) track->keys_.push_back(Key{CopyOf(key.value), key.time});
  return track.Detach();
}

IKeyTrack* CKeyTrack::WithoutKeyAt(double time) {
  ComPtr<CKeyTrack> track(NewComObject<CKeyTrack>());
  for (const Key& key : keys_) {
    if (!NearlyEqual(key.time, time, kEps)) track->Append(key.time, CopyOf(key.value));
  }
  return track.Detach();
}

IKeyTrack* CKeyTrack::RepeatRange(double from, double to, std::int32_t count, double frame_duration) {
  // The time to is that of the last repeated frame, so the span includes its duration. With from
  // 1, to 3 and duration 1 the span is 3; for a count of 2 the key at 2 is repeated at 5 and 8,
  // and a key at 4 moves to 10.
  const double span = frame_duration - from + to;
  ComPtr<CKeyTrack> track(NewComObject<CKeyTrack>());
  std::vector<const Key*> repeated;
  std::vector<const Key*> later;
  for (const Key& key : keys_) {
    if (RealGreater(key.time, to, kEps)) {
      later.push_back(&key);
      continue;
    }
    track->Append(key.time, CopyOf(key.value));
    if (RealGreaterOrEqual(key.time, from, kEps)) repeated.push_back(&key);
  }
  // Whole rounds go in one after another and the later keys last, so the times rise. The key
  // pointers stay good because only the new track grows.
  for (std::int32_t w = 1; w <= count; ++w) {
    for (const Key* key : repeated) {
      track->Append(SnapTimeToFrames(key->time + w * span, frame_duration), CopyOf(key->value));
    }
  }
  for (const Key* key : later) {
    track->Append(SnapTimeToFrames(key->time + span * count, frame_duration), CopyOf(key->value));
  }
  return track.Detach();
}

IKeyTrack* CKeyTrack::CutRange(double from, double to, double frame_duration, bool close) {
  // Closing moves later keys back by the cut length, last frame included: cutting 1 to 2 at
  // duration 1 shifts by 2, so a key at 3 lands on 1. Without close they keep their times and a
  // hole remains.
  const double shift = close ? frame_duration - from + to : 0.0;
  ComPtr<CKeyTrack> track(NewComObject<CKeyTrack>());
  for (const Key& key : keys_) {
    if (ExceedsBy(key.time, from, kEps)) {
      track->Append(key.time, CopyOf(key.value));
    } else if (RealGreater(key.time, to, kEps)) {
      track->Append(key.time - shift, CopyOf(key.value));
    }
  }
  return track.Detach();
}

IKeyTrack* CKeyTrack::InsertGap(double at, double length) {
  ComPtr<CKeyTrack> track(NewComObject<CKeyTrack>());
  for (const Key& key : keys_) {
    // A key exactly at the insertion time moves too: with at 2 and length 3, the key at 2 goes to
    // 5 and the key at 1 stays.
    const bool moves = RealGreaterOrEqual(key.time, at, kEps);
    track->Append(moves ? key.time + length : key.time, CopyOf(key.value));
  }
  return track.Detach();
}

IExtent* CKeyTrack::GetTotalExtent() {
  // The result is a new extent even for a track without keys, never null.
  ComPtr<IExtent> total(CreateExtent());
  for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) total->UnionWith(*it->value);
  return total.Detach();
}

IExtent* CKeyTrack::GetExtentInRange(double from, double to) {
  ComPtr<IExtent> total(CreateExtent());
  // Walks back from the last key and can stop at the first one before from, since all the others
  // are earlier still.
  for (auto it = keys_.rbegin(); it != keys_.rend() && !ExceedsBy(it->time, from, kEps); ++it) {
    if (RealLessOrEqual(it->time, to, kEps)) total->UnionWith(*it->value);
  }
  return total.Detach();
}

bool CKeyTrack::HasKeysInRange(double from, double to) {
  // This is the first key not before from; if it lies beyond to, so do all the keys after it.
  Place first = Search(FindNearestPosition(from), from);
  return first.index < keys_.size() && RealLessOrEqual(keys_[first.index].time, to, kEps);
}

// Gives the key at the cursor and moves on, with the extent borrowed. A cursor below 0 or past the
// end means the last key, so a loop must stop when the cursor turns -1 or it would get the last
// key again.
double CKeyTrack::GetNextKey(Cursor& cursor, IExtent** value) {
  if (keys_.empty()) {
    cursor = -1;
    if (value) *value = nullptr;
    return 0.0;
  }
  const std::size_t n = keys_.size();
  const std::size_t index = (cursor < 0 || static_cast<std::size_t>(cursor) >= n) ? n - 1 : cursor;
  if (value) *value = keys_[index].value.get();
  cursor = CursorAt(index + 1);
  return keys_[index].time;
}

void CKeyTrack::SetExtentAt(Cursor& cursor, double t, IExtent* extent) {
  Place place = Search(cursor, t);
  if (HasArea(extent)) {
    PutAt(cursor, place, t, CopyOf(extent));
  } else {
    // Setting no area removes the key, so this edit stores no empty extent.
    RemoveAt(cursor, place);
  }
}

void CKeyTrack::SetRectAt(Cursor& cursor, double t, const IntRect& rect) {
  Place place = Search(cursor, t);
  if (rect.IsEmpty()) {
    RemoveAt(cursor, place);
  } else if (place.found) {
    // The extent is changed in place, so pointers to it from GetValueAt stay valid.
    keys_[place.index].value->SetRect(rect);
    cursor = CursorAt(place.index + 1);
  } else {
    PutAt(cursor, place, t, ExtentOf(rect));
  }
}

void CKeyTrack::UnionExtentAt(Cursor& cursor, double t, IExtent* extent) {
  // Adding nothing changes neither the keys nor the cursor.
  if (!HasArea(extent)) return;
  Place place = Search(cursor, t);
  if (place.found) {
    keys_[place.index].value->UnionWith(*extent);
    cursor = CursorAt(place.index + 1);
  } else {
    PutAt(cursor, place, t, CopyOf(extent));
  }
}

void CKeyTrack::UnionRectAt(Cursor& cursor, double t, const IntRect& rect) {
  if (rect.IsEmpty()) return;
  Place place = Search(cursor, t);
  if (place.found) {
    keys_[place.index].value->UnionWithRect(rect);
    cursor = CursorAt(place.index + 1);
  } else {
    PutAt(cursor, place, t, ExtentOf(rect));
  }
}

void CKeyTrack::RemoveKeyAt(Cursor& cursor, double t) { RemoveAt(cursor, Search(cursor, t)); }

void CKeyTrack::IntersectRectAt(Cursor& cursor, double t, const IntRect& rect) {
  Place place = Search(cursor, t);
  // No key means no area, and an intersection cannot add any, so only the cursor moves.
  if (!place.found) {
    cursor = CursorAt(place.index);
    return;
  }
  IExtent* value = keys_[place.index].value;
  if (!rect.IsEmpty()) value->IntersectWithRect(rect);
  // An empty rectangle leaves nothing in common, so the key goes without computing the
  // intersection, as does one whose extent has become empty.
  if (rect.IsEmpty() || value->IsEmpty()) {
    RemoveAt(cursor, place);
  } else {
    cursor = CursorAt(place.index + 1);
  }
}

void CKeyTrack::SetExtentOverRange(double from, double to, double step, IExtent* extent) {
  // Only keys at the step times are touched: with step 1 from 0 to 3, a key at 1.5 stays. A null
  // or empty extent clears the keys at those times.
  OverRange(from, to, step, [&](Cursor& cursor, double t) { SetExtentAt(cursor, t, extent); });
}

void CKeyTrack::SetRectOverRange(double from, double to, double step, const IntRect& rect) {
  OverRange(from, to, step, [&](Cursor& cursor, double t) { SetRectAt(cursor, t, rect); });
}

void CKeyTrack::UnionExtentOverRange(double from, double to, double step, IExtent* extent) {
  if (!HasArea(extent)) return;
  OverRange(from, to, step, [&](Cursor& cursor, double t) { UnionExtentAt(cursor, t, extent); });
}

void CKeyTrack::UnionRectOverRange(double from, double to, double step, const IntRect& rect) {
  OverRange(from, to, step, [&](Cursor& cursor, double t) { UnionRectAt(cursor, t, rect); });
}

void CKeyTrack::IntersectExtentOverRange(double from, double to, double step, IExtent* extent) {
  OverRange(from, to, step, [&](Cursor& cursor, double t) {
    Place place = Search(cursor, t);
    if (!place.found) {
      cursor = CursorAt(place.index);
      return;
    }
    IExtent* value = keys_[place.index].value;
    if (HasArea(extent)) value->IntersectWith(*extent);
    // Unlike a union, an intersection with no area has work to do: it removes the key at each
    // step.
    if (!HasArea(extent) || value->IsEmpty()) {
      RemoveAt(cursor, place);
    } else {
      cursor = CursorAt(place.index + 1);
    }
  });
}

void CKeyTrack::IntersectRectOverRange(double from, double to, double step, const IntRect& rect) {
  OverRange(from, to, step, [&](Cursor& cursor, double t) { IntersectRectAt(cursor, t, rect); });
}

// Merges two sorted lists: keys at 1 and 3 with others at 2 and 3 give 1, 2 and a united 3. Own
// extents are moved into the result, the other track's are copied.
void CKeyTrack::UnionWithTrack(IKeyTrack* other) {
  const std::vector<KeyView> theirs = KeysOf(other);
  if (theirs.empty()) return;
  std::vector<Key> merged;
  merged.reserve(keys_.size() + theirs.size());
  auto mine = keys_.begin();
  auto it = theirs.begin();
  while (mine != keys_.end() || it != theirs.end()) {
    if (it == theirs.end() || (mine != keys_.end() && RealGreater(it->time, mine->time, kEps))) {
      merged.push_back(std::move(*mine++));
    } else if (mine == keys_.end() || RealGreater(mine->time, it->time, kEps)) {
      merged.push_back(Key{CopyOf(it->value), it->time});
      ++it;
    } else {
      // Where both have the time, the own key keeps its time and takes in the other's area.
      mine->value->UnionWith(*it->value);
      merged.push_back(std::move(*mine++));
      ++it;
    }
  }
  keys_ = std::move(merged);
}

void CKeyTrack::IntersectWithTrack(IKeyTrack* other) {
  if (keys_.empty()) return;
  const std::vector<KeyView> theirs = KeysOf(other);
  std::vector<Key> kept;
  auto it = theirs.begin();
  for (Key& key : keys_) {
    while (it != theirs.end() && RealGreater(key.time, it->time, kEps)) ++it;
    // A key without a partner in the other track is dropped, so a null or empty track removes them
    // all.
    if (it == theirs.end() || !NearlyEqual(key.time, it->time, kEps)) continue;
    key.value->IntersectWith(*it->value);
    if (!key.value->IsEmpty()) kept.push_back(std::move(key));
  }
  keys_ = std::move(kept);
}

IKeyTrack::Cursor CKeyTrack::FindNearestPosition(double time) {
  // With fewer than two keys a hint is of no use: from the last key, Search tries both possible
  // places anyway.
  if (keys_.size() < 2) return -1;
  return CursorAt(Search(static_cast<Cursor>(keys_.size() / 2), time).index);
}

}  // namespace mosaro
