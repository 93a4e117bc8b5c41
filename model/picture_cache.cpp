/*
 * Keeps pictures in a vector sorted by descending time, which Store maintains by walking to the
 * right slot. Lookups compare times with a tolerance, and also the layer number where a caller
 * wants its own picture. The viewed times set by SetViewedTimes decide what a later Store accepts.
 * Only that method and the destructor report dropped times; the other removals are silent.
 */
#include "model/picture_cache.h"

#include <algorithm>
#include <new>

#include "core/exceptions.h"
#include "core/real_math.h"

namespace mosaro {
namespace {

constexpr double kEps = kRealTolerance;

bool Within(double t, double from, double to) { return t >= from - kEps && t <= to + kEps; }

}  // namespace

KeyTimeList::~KeyTimeList() {
  for (const Entry& entry : entries_) changed_(entry.time);
}

ComPtr<IPict> KeyTimeList::Find(double time, std::int16_t number) const {
  for (const Entry& entry : entries_)
    if (entry.number == number && NearlyEqual(entry.time, time, kEps)) return ComPtr<IPict>::Share(entry.picture);
  return nullptr;
}

bool KeyTimeList::IsViewed(double time) const {
  return std::any_of(viewed_.begin(), viewed_.end(), [&](double t) { return NearlyEqual(t, time, kEps); });
}

void KeyTimeList::Store(IPict* picture, double time, std::int16_t number, bool only_at_viewed_times) {
  // This also stops a null picture, so with the flag set nothing is removed at a time that is not
  // viewed.
  if (only_at_viewed_times && !IsViewed(time)) return;
  auto it = entries_.begin();
  for (; it != entries_.end(); ++it) {
    if (NearlyEqual(it->time, time, kEps)) {
      if (!picture) {
        entries_.erase(it);
        return;
      }
      it->picture = ComPtr<IPict>::Share(picture);
      if (it->number != number) {
        it->kept = false;
      } else if (!only_at_viewed_times) {
        it->kept = true;
      }
      it->number = number;
      return;
    }
    // The first earlier entry marks the insertion point: with 5, 3, 1 stored, time 4 stops at 3
    // and goes in before it.
    if (it->time < time) break;
  }
  if (!picture) return;
  try {
    entries_.insert(it, Entry{time, ComPtr<IPict>::Share(picture), number, false});
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
}

void KeyTimeList::Replace(double time, std::int16_t number, IPict* picture) {
  for (Entry& entry : entries_)
    if (entry.number == number && NearlyEqual(entry.time, time, kEps)) entry.picture = ComPtr<IPict>::Share(picture);
}

void KeyTimeList::RemoveRangeAndClose(double from, double to, double d) {
  // Kept entries go too, as their frames no longer exist. Cutting 2..4 with d = 1 removes three
  // frames, so an entry at 5 moves by 3 to 2.
  std::erase_if(entries_, [&](const Entry& e) { return Within(e.time, from, to); });
  for (Entry& entry : entries_)
    if (entry.time > to) entry.time -= to - from + d;
}

void KeyTimeList::Shift(double at, double delta) {
  for (Entry& entry : entries_)
    if (entry.time >= at - kEps) entry.time += delta;
}

void KeyTimeList::RemoveAtTimes(const std::vector<double>& times) {
  std::erase_if(entries_, [&](const Entry& e) {
    return !e.kept && std::any_of(times.begin(), times.end(), [&](double t) { return NearlyEqual(t, e.time, kEps); });
  });
}

void KeyTimeList::RemoveInRange(double from, double to) {
  std::erase_if(entries_, [&](const Entry& e) { return !e.kept && Within(e.time, from, to); });
}

void KeyTimeList::SetViewedTimes(const std::vector<double>& times) {
  // Set before the loop, because IsViewed reads it. Survivors are moved over in their old order,
  // so the list stays sorted.
  viewed_ = times;
  std::vector<Entry> kept;
  for (Entry& entry : entries_) {
    if (IsViewed(entry.time)) {
      entry.kept = false;
      kept.push_back(std::move(entry));
    } else {
      changed_(entry.time);
    }
  }
  entries_ = std::move(kept);
}

std::vector<double> KeyTimeList::Times() const {
  std::vector<double> times;
  for (const Entry& entry : entries_) times.push_back(entry.time);
  return times;
}

}  // namespace mosaro
