#pragma once
// IKeyTrack: keys ordered by time, each holding one rectangle (an IExtent).
//
// Times are doubles in seconds. Two times are one key time when they differ by
// at most 1e-10; t is before a key time k when t < k - 1e-10 and after it when
// t > k + 1e-10. No two keys of a track are equal in that sense.
//
// Every key holds one reference to its value. Operations that build a new
// track fill it with clones of the values; SetSingleKey and GetValueAt are the
// exceptions and store or hand back the given interface itself. Tracks and
// extents returned as `IKeyTrack*` / `IExtent*` from the builders carry one
// reference owned by the caller; GetValueAt and GetNextKey add none.
//
// Cursor: a position in the track that lets a caller walking forward through
// times reuse the last search place. 0 starts at the first key and -1 at the
// last; on return a cursor holds the position after the key concerned (where a
// new key at that time went or would go), or -1 at the end. Any value from an
// earlier call on the same track is valid, and the results never depend on it:
// a reused cursor and a fresh one give the same track.

#include <cstdint>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IKeyTrack : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("7eced300-27e7-101b-8f22-04021c007002");
  using Cursor = std::int32_t;

  // Times of the first and last key; the track must hold a key (callers test
  // GetKeyCount first).
  virtual double GetFirstKeyTime() = 0;
  virtual double GetLastKeyTime() = 0;
  virtual void RemoveAllKeys() = 0;
  virtual std::int32_t GetKeyCount() = 0;
  // The key times in ascending order; empty for an empty track.
  virtual std::vector<double> GetKeyTimes() = 0;
  // Removes every key, then keeps one key at time holding value itself.
  virtual void SetSingleKey(IExtent* value, double time) = 0;
  // The value of the key at time, or null.
  virtual IExtent* GetValueAt(double time) = 0;

  // New tracks.
  virtual IKeyTrack* UnionedWith(IKeyTrack* other) = 0;
  // For each time present in both tracks, the intersection when not empty.
  virtual IKeyTrack* IntersectedWith(IKeyTrack* other) = 0;
  virtual IKeyTrack* Clone() = 0;
  virtual IKeyTrack* WithoutKeyAt(double time) = 0;
  // The keys after repeating the frames from..to count times after
  // themselves, frame_duration apart; repeated and moved times are snapped to
  // whole frames.
  virtual IKeyTrack* RepeatRange(double from, double to, std::int32_t count, double frame_duration) = 0;
  // The keys after cutting the frames from..to: keys inside are dropped; with
  // close, later keys move earlier by the range's length (last frame included).
  virtual IKeyTrack* CutRange(double from, double to, double frame_duration, bool close) = 0;
  // The keys after inserting length seconds at `at`: keys at or after it move.
  virtual IKeyTrack* InsertGap(double at, double length) = 0;

  // New extents: the union of every key's rectangle, or of the keys with
  // from - 1e-10 <= time <= to + 1e-10.
  virtual IExtent* GetTotalExtent() = 0;
  virtual IExtent* GetExtentInRange(double from, double to) = 0;
  virtual bool HasKeysInRange(double from, double to) = 0;

  // The time of the key at cursor, its value through *value when value is not
  // null; the cursor advances (-1 after the last key). A full walk starts at 0
  // and stops when the cursor is -1. The track must hold a key.
  virtual double GetNextKey(Cursor& cursor, IExtent** value) = 0;

  // Single-key edits at time t.
  // Removes the key at t; then inserts a clone of extent when it is given and
  // not empty.
  virtual void SetExtentAt(Cursor& cursor, double t, IExtent* extent) = 0;
  // An empty rectangle removes the key at t; otherwise the key's extent (or a
  // new key's) takes the rectangle.
  virtual void SetRectAt(Cursor& cursor, double t, const IntRect& rect) = 0;
  // The key's extent becomes the union with extent, or a key with a clone is
  // inserted; a null or empty extent changes nothing.
  virtual void UnionExtentAt(Cursor& cursor, double t, IExtent* extent) = 0;
  virtual void UnionRectAt(Cursor& cursor, double t, const IntRect& rect) = 0;
  virtual void RemoveKeyAt(Cursor& cursor, double t) = 0;
  // Intersects an existing key with rect; a key left empty is removed.
  virtual void IntersectRectAt(Cursor& cursor, double t, const IntRect& rect) = 0;

  // Range edits: the matching single-key edit at t = from, from + step, ...
  // while t <= to + 1e-10 (nothing when from is after to).
  virtual void SetExtentOverRange(double from, double to, double step, IExtent* extent) = 0;
  virtual void SetRectOverRange(double from, double to, double step, const IntRect& rect) = 0;
  virtual void UnionExtentOverRange(double from, double to, double step, IExtent* extent) = 0;
  virtual void UnionRectOverRange(double from, double to, double step, const IntRect& rect) = 0;
  // At each t with a key: a null or empty extent removes it, otherwise the key
  // is intersected and removed when the intersection is empty.
  virtual void IntersectExtentOverRange(double from, double to, double step, IExtent* extent) = 0;
  virtual void IntersectRectOverRange(double from, double to, double step, const IntRect& rect) = 0;

  // In place: keys only in other are added as clones, keys at equal times take
  // the union. A null or empty other changes nothing.
  virtual void UnionWithTrack(IKeyTrack* other) = 0;
  // In place: keys without an equal key in other are removed, the others are
  // intersected and removed when empty. A null or empty other empties the track.
  virtual void IntersectWithTrack(IKeyTrack* other) = 0;

  // A cursor from which to search for time: -1 for fewer than two keys.
  virtual Cursor FindNearestPosition(double time) = 0;

 protected:
  ~IKeyTrack() = default;
};

using CKeyTrackPtr = ComPtr<IKeyTrack>;

}  // namespace mosaro
