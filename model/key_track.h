#pragma once
// CKeyTrack: the one implementation of IKeyTrack (see core/interfaces/key_track.h
// for the contract).
//
// The keys live in one vector sorted by time, so a track with a key per frame
// of a long movie is found by binary search and edited in place. A cursor is
// the index of the key to start from; it is only a hint: a search first tries
// the key at the cursor and the one after it (a caller walking forward lands
// there) and falls back to a binary search, so every cursor gives the same
// answer as a fresh search. Range edits start where the previous range edit
// ended, so stepping a frame at a time along a long track stays cheap.

#include <cstddef>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"

namespace mosaro {

class CKeyTrack : public CComObject<IKeyTrack> {
 public:
  double GetFirstKeyTime() override;
  double GetLastKeyTime() override;
  void RemoveAllKeys() override;
  std::int32_t GetKeyCount() override;
  std::vector<double> GetKeyTimes() override;
  void SetSingleKey(IExtent* value, double time) override;
  IExtent* GetValueAt(double time) override;

  IKeyTrack* UnionedWith(IKeyTrack* other) override;
  IKeyTrack* IntersectedWith(IKeyTrack* other) override;
  IKeyTrack* Clone() override;
  IKeyTrack* WithoutKeyAt(double time) override;
  IKeyTrack* RepeatRange(double from, double to, std::int32_t count, double frame_duration) override;
  IKeyTrack* CutRange(double from, double to, double frame_duration, bool close) override;
  IKeyTrack* InsertGap(double at, double length) override;

  IExtent* GetTotalExtent() override;
  IExtent* GetExtentInRange(double from, double to) override;
  bool HasKeysInRange(double from, double to) override;

  double GetNextKey(Cursor& cursor, IExtent** value) override;

  void SetExtentAt(Cursor& cursor, double t, IExtent* extent) override;
  void SetRectAt(Cursor& cursor, double t, const IntRect& rect) override;
  void UnionExtentAt(Cursor& cursor, double t, IExtent* extent) override;
  void UnionRectAt(Cursor& cursor, double t, const IntRect& rect) override;
  void RemoveKeyAt(Cursor& cursor, double t) override;
  void IntersectRectAt(Cursor& cursor, double t, const IntRect& rect) override;

  void SetExtentOverRange(double from, double to, double step, IExtent* extent) override;
  void SetRectOverRange(double from, double to, double step, const IntRect& rect) override;
  void UnionExtentOverRange(double from, double to, double step, IExtent* extent) override;
  void UnionRectOverRange(double from, double to, double step, const IntRect& rect) override;
  void IntersectExtentOverRange(double from, double to, double step, IExtent* extent) override;
  void IntersectRectOverRange(double from, double to, double step, const IntRect& rect) override;

  void UnionWithTrack(IKeyTrack* other) override;
  void IntersectWithTrack(IKeyTrack* other) override;

  Cursor FindNearestPosition(double time) override;

 private:
  struct Key {
    ComPtr<IExtent> value;
    double time;
  };
  // Where a search for t ended: index is the first key not before t; found
  // when that key is at t.
  struct Place {
    std::size_t index;
    bool found;
  };

  Place Search(Cursor cursor, double t) const;
  // The cursor that names the key at index (-1 past the end).
  Cursor CursorAt(std::size_t index) const;
  // Single-key edits at a place already searched; each leaves the cursor
  // after the key concerned.
  void RemoveAt(Cursor& cursor, Place place);
  void PutAt(Cursor& cursor, Place place, double t, ComPtr<IExtent> value);
  // Adds a key to a track being built in time order; a key at the time of the
  // last one replaces it, an earlier one goes to its sorted place.
  void Append(double time, ComPtr<IExtent> value);
  // Calls edit(cursor, t) at t = from, from + step, ... while t <= to + 1e-10.
  template <class Edit>
  void OverRange(double from, double to, double step, Edit edit);

  std::vector<Key> keys_;
  // Where the last range edit ended: the next one usually starts there.
  Cursor range_cursor_ = 0;
};

// A new empty track (one reference for the caller).
IKeyTrack* CreateKeyTrack();

}  // namespace mosaro
