#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/imaging/filters.h"
#include "platform/imaging/seed_fill.h"
#include "test_helpers.h"

namespace mosaro {
namespace {

// Rows of text: '#' is a wall (grey 0), '.' open (grey 200).
VXIMG Grey(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> px;
  for (const auto& r : rows)
    for (char c : r) px.push_back(c == '#' ? 0 : 200);
  return test::MakeImage(kVxGray, static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()), px);
}

std::vector<std::string> Show(const VXIMG& bits) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < bits.GetSize().y; ++y) {
    std::string r;
    for (std::int32_t x = 0; x < bits.GetSize().x; ++x) r += (bits.Row(y)[x >> 3] >> (7 - (x & 7))) & 1 ? 'X' : '-';
    rows.push_back(r);
  }
  return rows;
}

VXFilterPtr Open(const VXIMG& img) {
  std::uint8_t seed = 200;
  return NEWVXPIXSELGRAY(NEWVXFREAD(img), &seed, 1, 0.0, 1);
}

const std::vector<std::string> kMaze = {
    "..#......",
    "..#.###..",
    "###.#.#..",
    "....#.#..",
    "#####.###",
};

TEST(VxSeedFill, ConnectedRegionsFourWays) {
  VXIMG img = Grey(kMaze);
  VXPOINT seed{0, 0};
  VXIMG filled = VXSEEDFILL(Open(img), &seed, 1);
  EXPECT_EQ(filled.GetPixelType(), kVxBit);
  EXPECT_EQ(Show(filled), (std::vector<std::string>{"XX-------", "XX-------", "---------", "---------", "---------"}));
  // Diagonal neighbours do not join: the pocket at (5, 2) stays apart from (3, 0).
  VXPOINT right{3, 0};
  EXPECT_EQ(Show(VXSEEDFILL(Open(img), &right, 1)),
            (std::vector<std::string>{"---XXXXXX", "---X---XX", "---X---XX", "XXXX---XX", "---------"}));
  VXPOINT pocket{5, 3};
  EXPECT_EQ(Show(VXSEEDFILL(Open(img), &pocket, 1)),
            (std::vector<std::string>{"---------", "---------", "-----X---", "-----X---", "-----X---"}));
}

TEST(VxSeedFill, SeedsOnWallsOrOutsideFillNothing) {
  VXIMG img = Grey(kMaze);
  VXPOINT seeds[] = {{2, 0}, {-1, 0}, {9, 0}, {0, 5}};
  for (const auto& row : Show(VXSEEDFILL(Open(img), seeds, 4))) EXPECT_EQ(row, "---------");
}

TEST(VxSeedFill, EverywhereVersusConnected) {
  // Every match (the selection itself) against the regions of two seeds.
  VXIMG img = Grey(kMaze);
  VXIMG every = VXIMG(NEWVXFCONVERT(Open(img), CSBITONAL, kVxBit));
  VXPOINT seeds[] = {{0, 0}, {5, 3}};
  VXIMG some = VXSEEDFILL(Open(img), seeds, 2);
  int all = 0, connected = 0;
  for (const auto& r : Show(every)) all += static_cast<int>(std::count(r.begin(), r.end(), 'X'));
  for (const auto& r : Show(some)) connected += static_cast<int>(std::count(r.begin(), r.end(), 'X'));
  EXPECT_EQ(all, 25);
  EXPECT_EQ(connected, 7);
}

TEST(VxSeedFill, RegionsOverlappingAMask) {
  VXIMG img = Grey(kMaze);
  VXIMG mask = test::MakeImage(kVxGray, 9, 5, std::vector<std::uint8_t>(45, 0));
  mask.MutableRow(4)[5] = 255;  // inside the pocket
  mask.MutableRow(0)[2] = 255;  // on a wall: no region
  EXPECT_EQ(Show(VXSEEDFILLMASK(Open(img), mask)),
            (std::vector<std::string>{"---------", "---------", "-----X---", "-----X---", "-----X---"}));
}

// The cells four-way connected to the seed through non-zero pixels ('X'),
// found one pixel at a time.
std::vector<std::string> PlainFlood(const std::vector<std::uint8_t>& px, std::int32_t w, std::int32_t h, VXPOINT seed) {
  std::vector<std::string> filled(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '-'));
  std::vector<VXPOINT> todo = {seed};
  while (!todo.empty()) {
    const VXPOINT p = todo.back();
    todo.pop_back();
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h || !px[static_cast<std::size_t>(p.y * w + p.x)]) continue;
    char& cell = filled[static_cast<std::size_t>(p.y)][static_cast<std::size_t>(p.x)];
    if (cell == 'X') continue;
    cell = 'X';
    todo.insert(todo.end(), {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}});
  }
  return filled;
}

// Rows wider than the sixteen cells packed at a time, and selections whose
// matches have the value 1 or 255, against a plain four-way flood.
TEST(VxSeedFill, WideRowsMatchAPlainFlood) {
  for (std::int32_t w : {16, 41, 70}) {
    for (std::uint8_t open : {1, 255}) {
      const std::int32_t h = 13;
      std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h), open);
      // Walls every seventh column with a gap that moves down, and a closed box.
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 3; x < w; x += 7)
          if (y != (x / 7) % h) px[static_cast<std::size_t>(y * w + x)] = 0;
      for (std::int32_t x = 0; x < 3; ++x) px[static_cast<std::size_t>(9 * w + x)] = 0;
      const VXIMG selection = test::MakeImage(kVxGray, w, h, px);
      const VXPOINT seed{0, 0};
      EXPECT_EQ(Show(VXSEEDFILL(NEWVXFREAD(selection), &seed, 1)), PlainFlood(px, w, h, seed)) << w << " " << int{open};
    }
  }
}

// Open runs much longer than the sixteen cells marked at a time, their ends
// at every offset: sparse walls and broken vertical walls that send the fill
// back left and round, from seeds at both ends, against a plain flood; the
// grey fill gives the same pixels.
TEST(VxSeedFill, LongRunsMatchAPlainFlood) {
  for (std::int32_t w : {97, 130}) {
    const std::int32_t h = 37;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h), 200);
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(w);
    for (std::uint8_t& p : px) {
      state = state * 1664525u + 1013904223u;
      if ((state >> 24) % 29 == 0) p = 0;
    }
    for (std::int32_t x = 23; x < w; x += 31)
      for (std::int32_t y = 0; y < h; ++y)
        if (y != (x * 5) % h) px[static_cast<std::size_t>(y * w + x)] = 0;
    for (const VXPOINT seed : {VXPOINT{1, 1}, VXPOINT{w - 2, h - 2}, VXPOINT{w / 2, h / 2}}) {
      px[static_cast<std::size_t>(seed.y * w + seed.x)] = 200;
      const std::vector<std::string> expect = PlainFlood(px, w, h, seed);
      const VXIMG selection = test::MakeImage(kVxGray, w, h, px);
      EXPECT_EQ(Show(VXSEEDFILL(Open(selection), &seed, 1)), expect) << w << " " << seed.x << "," << seed.y;
      IntRect bounds;
      const VXIMG grey = VXSEEDFILLGREY(Open(selection), &seed, 1, &bounds);
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
          ASSERT_EQ(grey.Row(y)[x] == 255, expect[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'X')
              << w << " " << seed.x << "," << seed.y << " at " << x << "," << y;
    }
  }
}

// An image without columns or without rows fills nothing.
TEST(VxSeedFill, ImagesWithoutPixelsFillNothing) {
  const std::uint8_t open = 200;
  for (const VXSIZE size : {VXSIZE{0, 20}, VXSIZE{20, 0}}) {
    const VXIMG image(size, CSGRAY, kVxGray);
    const VXPOINT seed{0, 0};
    IntRect bounds{1, 1, 2, 2};
    const VXIMG grey = VXSEEDFILLGREY(NEWVXPIXSELGRAY(NEWVXFREAD(image), &open, 1, 0.0, 1), &seed, 1, &bounds);
    EXPECT_EQ(grey.GetSize().x, size.x);
    EXPECT_EQ(grey.GetSize().y, size.y);
    EXPECT_TRUE(bounds.IsEmpty()) << size.x << "x" << size.y;
  }
}

// The grey fill computes its selection only where the fill reaches: in
// tiles of part of a row when the selection reads an image, in whole bands
// of rows when it reads another filter. A corridor winding over the whole
// width (the only way on crosses every tile's edge in both directions, and
// every band), and broken regions of noise, give the plain flood's pixels
// and bounds either way.
TEST(VxSeedFill, GreyFillOverTilesAndBandsMatchesAPlainFlood) {
  constexpr std::int32_t w = 300, h = 50;
  std::vector<std::uint8_t> winding(static_cast<std::size_t>(w * h), 200), noise = winding;
  // Walls on the even rows (the first row of every band among them), each
  // with a gap at one end.
  for (std::int32_t y = 2; y < h; y += 2)
    for (std::int32_t x = 0; x < w; ++x)
      if (x != (y % 4 == 0 ? w - 1 : 0)) winding[static_cast<std::size_t>(y * w + x)] = 0;
  std::uint32_t state = 777u;
  for (std::uint8_t& p : noise) {
    state = state * 1664525u + 1013904223u;
    if ((state >> 24) % 3 == 0) p = 0;
  }
  VXLUT same;
  for (int v = 0; v < 256; ++v) same.entries[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
  const std::uint8_t open = 200;
  for (std::vector<std::uint8_t>* px : {&winding, &noise}) {
    for (const VXPOINT seed : {VXPOINT{130, 20}, VXPOINT{0, 0}, VXPOINT{w - 1, h - 1}, VXPOINT{200, 34}}) {
      (*px)[static_cast<std::size_t>(seed.y * w + seed.x)] = 200;
      const VXIMG image = test::MakeImage(kVxGray, w, h, *px);
      const std::vector<std::string> expect = PlainFlood(*px, w, h, seed);
      IntRect want{w, h, 0, 0};
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
          if (expect[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'X')
            want = {std::min(want.left, x), std::min(want.top, y), std::max(want.right, x + 1), y + 1};
      for (const bool tiles : {true, false}) {
        VXFilterPtr source = tiles ? NEWVXFREAD(image) : NEWVXFLUT(NEWVXFREAD(image), same);
        IntRect bounds;
        const VXIMG grey = VXSEEDFILLGREY(NEWVXPIXSELGRAY(std::move(source), &open, 1, 0.0, 1), &seed, 1, &bounds);
        const char* how = tiles ? "tiles " : "bands ";
        for (std::int32_t y = 0; y < h; ++y)
          for (std::int32_t x = 0; x < w; ++x)
            ASSERT_EQ(grey.Row(y)[x], expect[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'X' ? 255 : 0)
                << how << seed.x << "," << seed.y << " at " << x << "," << y;
        EXPECT_EQ(bounds, want) << how << seed.x << "," << seed.y;
      }
    }
  }
}

// Widths on and either side of the 64-pixel words and 128-pixel tiles the
// grey fill works in, heights across its bands of 16 rows, noise thin and
// thick, and several seeds (tiles of one band computed apart, then joined by
// a run), against the union of plain floods, in tiles and in whole bands.
TEST(VxSeedFill, GreyFillAtWordTileAndBandEdgesMatchesAPlainFlood) {
  struct Case {
    std::int32_t w, h;
    std::uint32_t one_in;  // about one pixel in this many is a wall; 0: none
    std::vector<VXPOINT> seeds;
    std::vector<IntRect> walls = {};
  };
  const std::vector<Case> cases = {
      {1, 40, 4, {{0, 0}, {0, 39}}},
      {63, 17, 3, {{62, 16}, {0, 0}}},
      {64, 33, 3, {{63, 15}, {0, 16}, {32, 32}}},
      {65, 16, 4, {{64, 0}, {64, 15}}},
      {127, 20, 3, {{126, 19}, {63, 0}}},
      {128, 31, 3, {{127, 15}, {0, 30}}},
      {129, 18, 2, {{128, 17}, {64, 9}, {1, 1}}},
      {257, 35, 3, {{10, 5}, {250, 5}, {140, 20}}},
      {300, 1, 6, {{0, 0}, {299, 0}}},
      {200, 40, 0, {{199, 39}}},
      {384, 48, 5, {{5, 40}, {380, 3}, {192, 24}}},
      // The first region stays in the first tile's top rows; the second,
      // from the third tile, runs back through the second.
      {384, 16, 0, {{10, 0}, {300, 8}}, {{0, 2, 384, 3}, {100, 0, 101, 2}}},
  };
  VXLUT same;
  for (int v = 0; v < 256; ++v) same.entries[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
  const std::uint8_t open = 200;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(c.w * c.h), open);
    std::uint32_t state = 99u + static_cast<std::uint32_t>(c.w);
    for (std::uint8_t& p : px) {
      state = state * 1664525u + 1013904223u;
      if (c.one_in && (state >> 24) % c.one_in == 0) p = 0;
    }
    for (const IntRect& wall : c.walls)
      for (std::int32_t y = wall.top; y < wall.bottom; ++y)
        std::fill_n(px.begin() + y * c.w + wall.left, wall.right - wall.left, 0);
    for (const VXPOINT seed : c.seeds) px[static_cast<std::size_t>(seed.y * c.w + seed.x)] = open;
    std::vector<std::string> expect(static_cast<std::size_t>(c.h), std::string(static_cast<std::size_t>(c.w), '-'));
    IntRect want{c.w, c.h, 0, 0};
    for (const VXPOINT seed : c.seeds) {
      const std::vector<std::string> one = PlainFlood(px, c.w, c.h, seed);
      for (std::int32_t y = 0; y < c.h; ++y)
        for (std::int32_t x = 0; x < c.w; ++x)
          if (one[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'X') {
            expect[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 'X';
            want = {std::min(want.left, x), std::min(want.top, y), std::max(want.right, x + 1),
                    std::max(want.bottom, y + 1)};
          }
    }
    const VXIMG image = test::MakeImage(kVxGray, c.w, c.h, px);
    for (const bool tiles : {true, false}) {
      VXFilterPtr source = tiles ? NEWVXFREAD(image) : NEWVXFLUT(NEWVXFREAD(image), same);
      IntRect bounds;
      const VXIMG grey = VXSEEDFILLGREY(NEWVXPIXSELGRAY(std::move(source), &open, 1, 0.0, 1), c.seeds.data(),
                                        static_cast<std::int32_t>(c.seeds.size()), &bounds);
      for (std::int32_t y = 0; y < c.h; ++y) {
        std::string got(static_cast<std::size_t>(c.w), '?');
        for (std::int32_t x = 0; x < c.w; ++x) {
          const std::uint8_t v = grey.Row(y)[x];
          got[static_cast<std::size_t>(x)] = v == 255 ? 'X' : v == 0 ? '-' : '?';
        }
        ASSERT_EQ(got, expect[static_cast<std::size_t>(y)]) << (tiles ? "tiles " : "bands ") << c.w << "x" << c.h
                                                            << " row " << y;
      }
      EXPECT_EQ(bounds, want) << (tiles ? "tiles " : "bands ") << c.w << "x" << c.h;
    }
  }
}

}  // namespace
}  // namespace mosaro

namespace mosaro {
namespace {

// The grey fill gives the bit fill's pixels and their bounds, on a maze
// taller than a band of rows it computes at a time.
TEST(VxSeedFillGrey, SameRegionAsTheBitFillWithItsBounds) {
  std::vector<std::string> rows;
  for (int band = 0; band < 8; ++band)
    for (const std::string& row : kMaze) rows.push_back(row);
  const VXIMG img = Grey(rows);
  struct Case {
    VXPOINT seed;
    IntRect bounds;
  };
  for (const Case& c : {Case{{3, 0}, {0, 0, 9, 4}}, Case{{5, 38}, {5, 37, 6, 40}}, Case{{2, 0}, {}}}) {
    IntRect bounds{1, 2, 3, 4};
    const VXIMG grey = VXSEEDFILLGREY(Open(img), &c.seed, 1, &bounds);
    ASSERT_EQ(grey.GetPixelType(), kVxGray);
    const std::vector<std::string> bits = Show(VXSEEDFILL(Open(img), &c.seed, 1));
    for (std::int32_t y = 0; y < grey.GetSize().y; ++y)
      for (std::int32_t x = 0; x < grey.GetSize().x; ++x)
        EXPECT_EQ(grey.Row(y)[x], bits[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'X' ? 255 : 0)
            << x << "," << y;
    EXPECT_EQ(bounds, c.bounds);
  }
}

}  // namespace
}  // namespace mosaro

namespace mosaro {
namespace {

// An image's rows one at a time, as a filter that cannot compute bands on
// several threads.
class RowByRow : public VXFILTER {
 public:
  explicit RowByRow(const VXIMG& image) : VXFILTER(0, 0), image_(image) {
    INIT(image.GetSize(), kVxGray, CSGRAY);
  }

 protected:
  const std::uint8_t* ProduceRow() override { return image_.Row(NextRowIndex()); }

 private:
  VXIMG image_;
};

// The fill on a pool of threads (a region too large for the walk alone is
// filled in bands of rows joined at their borders) against the fill on one
// thread and the plain flood, on pictures that are
// hard to share out: one corridor winding through every band, teeth joined
// only along the frame's last row, walls on band borders passed through
// one-pixel gaps, noise near the point where regions break up, and a grey
// picture selected with a tolerance whose edge is ragged. Several seeds at
// once, on walls, outside and in the corners.
// A fill over a movie's blue, green, red rows, computed a tile at a time
// where they lie, gives the region and bounds the RGBA picture made of them
// gives: one colour and its box (tolerance 0, a few steps, everything),
// seeds at the corners, on the edges and inside, widths on either side of a
// tile and of the sixteen pixels compared at a time, single rows and
// columns, rows stored either way up.
TEST(VxSeedFillGrey, HeldBgrRowsFillAsTheirRgbaPicture) {
  // Matches in diagonal bands with stray pixels off by one step in one
  // channel; every seventh pixel far off.
  auto colour = [](std::int32_t x, std::int32_t y) {
    std::array<std::uint8_t, 3> c{0, 255, 100};
    const std::int32_t k = (x + 2 * y) % 11;
    if (k == 3) c[static_cast<std::size_t>((x + y) % 3)] ^= 1;
    if (k == 7) c[1] = 250;
    if ((x * 5 + y * 3) % 7 == 0) c = {90, 20, 40};
    return c;
  };
  const std::uint32_t seed = 0 | 255 << 8 | 100u << 16;
  const VXSIZE sizes[] = {{1, 1}, {1, 40}, {40, 1}, {17, 17}, {255, 3}, {257, 20}, {600, 37}};
  for (const VXSIZE size : sizes)
    for (const bool bottom_up : {true, false})
      for (const double tolerance : {0.0, 1.0 / 255, 5.0 / 255, 1.0})
        for (const int sense : {1, 0}) {
          SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y) + (bottom_up ? " bottom-up" : " top-down") +
                       " tolerance " + std::to_string(tolerance) + " sense " + std::to_string(sense));
          const test::TwoLayouts two = test::MakeTwoLayouts(size.x, size.y, bottom_up, colour);
          const std::int32_t r = size.x - 1, b = size.y - 1;
          const VXPOINT seeds[] = {{0, 0}, {r, b}, {r, 0}, {0, b}, {r / 2, 0}, {0, b / 2}, {r / 2, b / 2}};
          for (const VXPOINT& at : seeds) {
            IntRect held_bounds, picture_bounds;
            const VXIMG held = VXSEEDFILLGREY(NEWVXPIXSELRGB(two.Bgr(), &seed, 1, tolerance, sense), &at, 1, &held_bounds);
            const VXIMG picture =
                VXSEEDFILLGREY(NEWVXPIXSELRGB(two.Rgba(), &seed, 1, tolerance, sense), &at, 1, &picture_bounds);
            ASSERT_EQ(test::Bytes(held), test::Bytes(picture)) << at.x << "," << at.y;
            EXPECT_EQ(held_bounds, picture_bounds) << at.x << "," << at.y;
          }
        }
}

TEST(VxSeedFill, OnThePoolTheSameRegionsAsOnOneThread) {
  constexpr std::int32_t w = 301, h = 260;
  const int start = VxThreadCount();
  struct Restore {
    int threads;
    ~Restore() { VxSetThreadCount(threads); }
  } restore{start};
  auto at = [](std::vector<std::uint8_t>& px, std::int32_t x, std::int32_t y) -> std::uint8_t& {
    return px[static_cast<std::size_t>(y * w + x)];
  };
  std::uint32_t state = 4242u;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> px;
    double tolerance = 0.0;
  };
  std::vector<Case> cases;
  {
    // A square spiral: walls one pixel thick, two apart, one way in.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h), 200);
    for (std::int32_t ring = 0; 3 * ring < std::min(w, h) / 2; ++ring) {
      const std::int32_t x0 = 3 * ring, y0 = 3 * ring, x1 = w - 1 - 3 * ring, y1 = h - 1 - 3 * ring;
      for (std::int32_t x = x0; x <= x1; ++x) at(px, x, y0) = at(px, x, y1) = 0;
      for (std::int32_t y = y0; y <= y1; ++y) at(px, x0, y) = at(px, x1, y) = 0;
      // The door to the next ring in, beside the corner.
      at(px, x0 + 1, y0) = at(px, x0 + 2, y0) = 200;
      if (y0 + 3 <= y1) at(px, x0, y0 + 3) = 0;
    }
    cases.push_back({"spiral", px});
  }
  {
    // Open columns between walls, joined only along the last row.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h), 200);
    for (std::int32_t x = 1; x < w; x += 2)
      for (std::int32_t y = 0; y + 1 < h; ++y) at(px, x, y) = 0;
    cases.push_back({"teeth", px});
  }
  {
    // Walls on every 13th and 16th row (band borders for several pool
    // sizes), each passed through one gap a pixel wide, somewhere along it;
    // a wall along the first column with one gap.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h), 200);
    for (std::int32_t y = 1; y < h; ++y)
      if (y % 13 == 0 || y % 16 == 0) {
        for (std::int32_t x = 0; x < w; ++x) at(px, x, y) = 0;
        at(px, static_cast<std::int32_t>(next() % w), y) = 200;
      }
    for (std::int32_t y = 0; y < h; ++y) at(px, 1, y) = y == h / 2 ? 200 : 0;
    cases.push_back({"gaps", px});
  }
  {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h), 200);
    for (std::uint8_t& p : px)
      if (next() % 100 < 42) p = 0;
    cases.push_back({"noise", px});
  }
  {
    // A ramp across the frame with noise: the tolerance cuts it raggedly.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h));
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x)
        at(px, x, y) = static_cast<std::uint8_t>(std::clamp(static_cast<int>(200 - x / 3 + next() % 21) - 10, 0, 255));
    cases.push_back({"tolerance", px, 12.0});
  }
  const std::vector<std::vector<VXPOINT>> seed_sets = {
      {{w / 2, h / 2}}, {{0, 0}}, {{w - 1, h - 1}}, {{0, h - 1}, {w - 1, 0}, {150, 17}},
      {{-1, 5}, {w, 0}, {5, h}}, {{2, 0}, {2, 200}, {299, 130}, {100, 100}, {100, 101}}};
  const std::uint8_t open = 200;
  for (const Case& c : cases) {
    const VXIMG image = test::MakeImage(kVxGray, w, h, c.px);
    auto fill = [&](int threads, const std::vector<VXPOINT>& seeds, bool row_by_row) {
      VxSetThreadCount(threads);
      VXFilterPtr source = row_by_row ? VXFilterPtr(new RowByRow(image)) : NEWVXFREAD(image);
      return Show(VXSEEDFILL(NEWVXPIXSELGRAY(std::move(source), &open, 1, c.tolerance, 1), seeds.data(),
                             static_cast<std::int32_t>(seeds.size())));
    };
    for (const std::vector<VXPOINT>& seeds : seed_sets) {
      const std::vector<std::string> one = fill(1, seeds, false);
      if (c.tolerance == 0.0) {
        // The union of plain floods from each seed.
        std::vector<std::string> plain(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '-'));
        for (const VXPOINT seed : seeds) {
          const std::vector<std::string> flood = PlainFlood(c.px, w, h, seed);
          for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
              if (flood[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'X')
                plain[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 'X';
        }
        ASSERT_EQ(one, plain) << c.name << " seed " << seeds[0].x << "," << seeds[0].y;
      }
      for (const int threads : {2, 4, 5, 8})
        for (const bool row_by_row : {false, true}) {
          const std::vector<std::string> pooled = fill(threads, seeds, row_by_row);
          for (std::int32_t y = 0; y < h; ++y)
            ASSERT_EQ(pooled[static_cast<std::size_t>(y)], one[static_cast<std::size_t>(y)])
                << c.name << " on " << threads << " threads" << (row_by_row ? ", row by row" : "") << ", seed "
                << seeds[0].x << "," << seeds[0].y << ", row " << y;
        }
    }
  }
}

}  // namespace
}  // namespace mosaro
