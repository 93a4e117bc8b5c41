#pragma once
// KeyTimeList: the time-edit companion's cache of pictures of the edit target
// with the active object drawn in, one entry per time (two times are one when
// they differ by at most 1e-10), kept in descending time order.
//
// Each entry holds a picture (one reference), the number of the layer it
// belongs to and a kept flag. Pictures are worth keeping at the viewed times
// (the current times of the document's views); a store at another time keeps
// nothing unless it is told to ignore the viewed times. The kept flag marks a
// picture handed in for its own layer regardless of the viewed times: kept
// entries survive the drops at key times and in ranges.
//
// The cache lends its pictures (Find adds a reference but no copy); whoever
// hands one out of the companion hands a clone, so nothing outside writes
// into a cached picture.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/pict.h"

namespace mosaro {

class KeyTimeList {
 public:
  // Told the time of every entry dropped by SetViewedTimes or by destruction.
  using ChangedFrame = std::function<void(double time)>;

  explicit KeyTimeList(ChangedFrame changed) : changed_(std::move(changed)) {}
  ~KeyTimeList();
  KeyTimeList(const KeyTimeList&) = delete;
  KeyTimeList& operator=(const KeyTimeList&) = delete;

  // The picture at the time for that layer number, or null.
  ComPtr<IPict> Find(double time, std::int16_t number) const;
  // Stores (or, with null, removes) the picture of the time; see the header
  // comment for the viewed times. A same-time entry of another number is
  // replaced and loses its kept flag; one of the same number becomes kept
  // when only_at_viewed_times is false. A failed allocation raises
  // CMemoryException and keeps the entries as they were.
  void Store(IPict* picture, double time, std::int16_t number, bool only_at_viewed_times);
  // Puts another picture in an existing entry, flags unchanged.
  void Replace(double time, std::int16_t number, IPict* picture);

  // The frames from..to were cut (frame duration d): their entries go, later
  // ones move earlier by to - from + d.
  void RemoveRangeAndClose(double from, double to, double d);
  // Entries at or after `at` move by delta.
  void Shift(double at, double delta);
  // Entries without the kept flag at one of the times, or within from..to, go.
  void RemoveAtTimes(const std::vector<double>& times);
  void RemoveInRange(double from, double to);
  // The viewed times become these; kept entries at them lose the flag, and
  // every entry at another time is reported and dropped.
  void SetViewedTimes(const std::vector<double>& times);

  std::vector<double> Times() const;

 private:
  struct Entry {
    double time;
    ComPtr<IPict> picture;
    std::int16_t number;
    bool kept;
  };
  bool IsViewed(double time) const;

  ChangedFrame changed_;
  std::vector<Entry> entries_;
  std::vector<double> viewed_;
};

}  // namespace mosaro
