/*
 * Converts between matte pictures and plain rows of bytes, so that a test can state its input and
 * expected pixels as literals. MaskOf builds on NewMask and ReadMask goes the other way, each
 * opening its own access for the length of the call. Circle goes through Tip, which installs the
 * stamp cache maker before it creates the tip. Failed calls are recorded with EXPECT_EQ because
 * the ASSERT macros cannot be used in functions that return a value.
 */
#pragma once
// Small fixtures of the stroke tests: masks read back as rows, point lists
// and brush tips (the program's own, with this folder's stamp caches).

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/envelope_point_list.h"
#include "core/interfaces/pict.h"
#include "core/point_list.h"
#include "platform/picture/picture.h"
#include "shapers/brush_tip_picture.h"
#include "strokes/stamp_cache.h"

namespace mosaro::test {

using Rows = std::vector<std::vector<std::uint8_t>>;

inline Rows ReadMask(IPict& picture) {
  ComPtr<IPictAccess> access;
  EXPECT_EQ(picture.OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()), S_OK);
  Rows rows(static_cast<std::size_t>(picture.GetHeight()));
  for (std::int32_t y = 0; y < picture.GetHeight(); ++y) {
    const std::uint8_t* run = access->GetRunPointer(0, y, picture.GetWidth());
    // The run is copied, so the rows stay valid after the access is released on return.
    rows[static_cast<std::size_t>(y)].assign(run, run + picture.GetWidth());
  }
  return rows;
}

inline ComPtr<IPict> NewMask(std::int32_t width, std::int32_t height) {
  ComPtr<IPict> picture;
  EXPECT_EQ(CreatePicture(kPictKindMatte, width, height, picture.Out()), S_OK);
  return picture;
}

inline ComPtr<IPict> MaskOf(const Rows& rows) {
  // The first row sets the width, so the rows must be equally long; an empty list asks for a 0 x 0
  // picture.
  ComPtr<IPict> picture = NewMask(static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size()),
                                  static_cast<std::int32_t>(rows.size()));
  // Released on return, before the caller opens an access of its own.
  ComPtr<IPictAccess> access;
  EXPECT_EQ(picture->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()), S_OK);
  for (std::size_t y = 0; y < rows.size(); ++y)
    EXPECT_EQ(access->WriteRun(rows[y].data(), 0, static_cast<std::int32_t>(y), static_cast<std::int32_t>(rows[y].size())), S_OK);
  return picture;
}

// The defaults let a test write {3, 4} for a point at time 0 with pressure 1.
struct Sample {
  double x, y, time = 0.0, pressure = 1.0;
};

inline CPointListPtr Path(std::initializer_list<Sample> samples) {
  CPointListPtr list(CreatePointList());
  for (const Sample& s : samples) list->Append({s.x, s.y}, s.time, s.pressure);
  return list;
}

// The envelope 1.0 everywhere, and the straight one from the rim to the centre.
inline const CEnvelopePointList& FlatProfile() {
  // Static storage gives one address for the whole test program, so tests can hand out the pointer
  // freely and compare it later.
  static const CEnvelopePointList flat{{0.0f, 1.0f}, {1.0f, 1.0f}};
  return flat;
}
inline const CEnvelopePointList& LinearProfile() {
  // Position and value are equal here, so expected bytes are easy to work out: 0.6 of the way to
  // the centre gives 0.6 * 255 = 153.
  static const CEnvelopePointList linear{{0.0f, 0.0f}, {1.0f, 1.0f}};
  return linear;
}

inline ComPtr<IBrushTip> Tip(std::int16_t kind, std::int16_t first, std::int16_t second = 0,
                             const CEnvelopePointList* profile = nullptr) {
  // The maker has to be in place before the tip is created, and it stays installed after this
  // call.
  SetStampCacheMaker(&StrokesStampCacheMaker());
  return CreateBrushTip({kind, first, second, profile});
}
inline ComPtr<IBrushTip> Circle(std::int16_t diameter, const CEnvelopePointList& profile) {
  return Tip(kBrushTipCircle, diameter, 0, &profile);
}

// Pixels that differ between two masks of one size.
inline std::int32_t CountDifferent(const Rows& a, const Rows& b) {
  // The sizes of a drive both loops, so b must be at least as large; extra rows or pixels in b are
  // not counted.
  std::int32_t n = 0;
  for (std::size_t y = 0; y < a.size(); ++y)
    for (std::size_t x = 0; x < a[y].size(); ++x) n += a[y][x] != b[y][x];
  return n;
}

// Any value from 1 up counts in full, so {0, 1, 255} gives 2.
inline std::int32_t CountNonZero(const Rows& a) {
  std::int32_t n = 0;
  for (const auto& row : a)
    for (std::uint8_t v : row) n += v != 0;
  return n;
}

}  // namespace mosaro::test
