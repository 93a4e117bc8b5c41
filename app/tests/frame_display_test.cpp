// The movie view's display over a real document: keying, the onion skin,
// the mask tint, the alpha pattern, the row alignment, the border and the
// grid, drawn into an image and read back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <array>
#include <cstring>
#include <random>
#include <utility>

#include "app/tests/movie_fixture.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/time_edit.h"
#include "core/setting_value.h"
#include "model/key_track.h"
#include "platform/imaging/filter.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"
#include "platform/ui/device_context.h"
#include "views/frame_view.h"
#include "views/key_colour_filter.h"
#include "views/movie_frame.h"

namespace mosaro::test {
namespace {

using views::CFrameView;
using views::OnionSkinSettings;
using Rgba = std::array<std::uint8_t, 4>;

constexpr Rgba kRed{200, 0, 0, 255};
constexpr Rgba kKey{0, 0, 255, 255};  // the background colour of these tests

ComPtr<IPict> Filled(std::int32_t w, std::int32_t h, Rgba c, const Guid& kind = kPictKindColor) {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kind, w, h, picture.Out()));
  ComPtr<IPictAccess> access;
  ThrowIfFailed(picture->OpenAccess(kind, kPictAccessWrite, access.Out()));
  ThrowIfFailed(access->FillRect(0, 0, w, h, c[0], c[1], c[2], c[3]));
  return picture;
}

class FrameDisplayTest : public DocumentTest {
 protected:
  // A view of a movie of the given frame colours, background colour kKey.
  CFrameView& ViewOf(const std::vector<Rgba>& colours) {
    app_.GetEnvironment()->SetValueAndRelease("backgroundColor", CreateRGBValue({kKey[0], kKey[1], kKey[2]}),
                                              nullptr);
    frame.reset();
    movies.push_back(std::make_unique<CMovieDoc>(app_));
    CMovieDoc& movie = *movies.back();
    EXPECT_TRUE(movie.OnOpenDocument(WriteColourMovie(files, "colours" + std::to_string(movies.size()) + ".avi", colours)));
    frame = std::make_unique<views::CWispFrame>(&movie);
    auto* made = new CFrameView(&movie, frame.get());
    frame->SetView(made);
    frame->show();
    frame->resize(200, 100);
    made->OnInitialUpdate();
    QApplication::processEvents();
    return *made;
  }
  ComPtr<IPict> FrameAt(CFrameView& v, std::int32_t f) {
    IEditEngine* e = v.GetEngine();
    return ComPtr<IPict>(e->GetImageLayer()->GetFrameReader()->GetFrameAt(e->FrameToTime(f)));
  }
  // The view's canvas with the area of the picture composed on white.
  QImage Compose(CFrameView& v, IntRect area, IPict* main, IPict* second = nullptr) {
    QImage image(v.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    ui::DeviceContext dc(&image);
    v.ComposeAndDraw(area, main, area.left, area.top, second, area.left, area.top, dc);
    return image;
  }
  QImage WholeFrame(CFrameView& v, std::int32_t f) {
    ComPtr<IPict> m = FrameAt(v, f);
    return Compose(v, {0, 0, kMovieWidth, kMovieHeight}, m.get());
  }
  // The colour shown at an image pixel.
  static Rgba At(CFrameView& v, const QImage& image, int x, int y) {
    const QRgb c = image.pixel(v.ImageToClient({x, y}));
    return {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
            static_cast<std::uint8_t>(qBlue(c)), 255};
  }
  // What a key-coloured frame shows over an opaque onion colour at level l.
  static Rgba KeyedOver(Rgba onion, int l) {
    const auto over = [l](int s, int d) { return static_cast<std::uint8_t>(s + (d * (255 - l) + 127) / 255); };
    return {over(0, onion[0]), over(0, onion[1]), over(l, onion[2]), 255};
  }

  std::vector<std::unique_ptr<CMovieDoc>> movies;
  std::unique_ptr<views::CWispFrame> frame;
};

TEST(KeyColour, ClearAndPartialRules) {
  struct Case {
    const char* name;
    Rgba in;
    std::uint16_t level;
    Rgba out;
  };
  const views::KeyColour key{10, 20, 30};
  for (const Case& c : {
           Case{"opaque key, clear", {10, 20, 30, 255}, 0, {0, 0, 0, 0}},
           Case{"opaque key, partial", {10, 20, 30, 255}, 150, {6, 12, 18, 150}},
           Case{"transparent key keeps its colours", {10, 20, 30, 0}, 150, {10, 20, 30, 150}},
           Case{"another colour is copied", {10, 20, 31, 255}, 150, {10, 20, 31, 255}},
           Case{"another colour, clear", {11, 20, 30, 99}, 0, {11, 20, 30, 99}},
           // 150 x 30 / 10 would be 450: held at the level instead of wrapping.
           Case{"colour above its alpha", {10, 20, 30, 10}, 150, {150, 150, 150, 150}},
       }) {
    Rgba p = c.in;
    views::KeyPixel(p.data(), key, c.level);
    EXPECT_EQ(p, c.out) << c.name;
  }
}

// The keying filter over a row of every kind of pixel, past two eight-pixel
// steps: steps without the key, with opaque keys only, and with a
// translucent key give each pixel as the rule says.
TEST(KeyColour, FilterRowsFollowThePixelRule) {
  const views::KeyColour key{10, 20, 30};
  constexpr std::int32_t kW = 27;
  std::vector<std::uint8_t> row(4 * kW);
  for (std::int32_t x = 0; x < kW; ++x) {
    std::uint8_t* p = &row[static_cast<std::size_t>(4 * x)];
    const bool keyed = x >= 8 && (x % 3 != 0 || x >= 16);
    p[0] = keyed ? 10 : static_cast<std::uint8_t>(x);
    p[1] = 20;
    p[2] = 30;
    p[3] = x == 20 ? 60 : 255;  // one translucent key in the third step
  }
  for (std::uint16_t level : {std::uint16_t{0}, std::uint16_t{75}, std::uint16_t{150}}) {
    VXIMG image({kW, 1}, CSRGB, kVxRgba);
    std::memcpy(image.MutableRow(0), row.data(), row.size());
    VXIMG out(views::NewKeyColourFilter(NEWVXFREAD(image), key, level));
    std::vector<std::uint8_t> want = row;
    for (std::int32_t x = 0; x < kW; ++x) views::KeyPixel(&want[static_cast<std::size_t>(4 * x)], key, level);
    EXPECT_EQ(std::vector<std::uint8_t>(out.Row(0), out.Row(0) + row.size()), want) << level;
  }
}

// The keyed top over under in one pass against keying first and laying that
// over (the engine's OVER) and against the per-pixel rule, for every width
// up to eight steps of eight, rows starting at every pixel of a 32-byte
// line, alphas 0, 1, 254 and 255 on both sides, and rows with no key, with
// only opaque keys and with keys of every alpha.
TEST(KeyColour, KeyedOverIsKeyingThenOver) {
  const views::KeyColour key{10, 20, 30};
  constexpr std::array<std::uint8_t, 4> kAlphas{0, 1, 254, 255};
  constexpr std::int32_t kMaxWidth = 64, kShifts = 8;
  std::mt19937 random(66);
  const auto byte = [&](std::uint32_t below) { return static_cast<std::uint8_t>(random() % below); };
  // kAll: a background of opaque key pixels, each step of eight keyed alike.
  enum class Keys { kNone, kOpaque, kAny, kAll };
  for (const Keys keys : {Keys::kNone, Keys::kOpaque, Keys::kAny, Keys::kAll}) {
    // Rows long enough for the widest row at the last shift.
    VXIMG top({kMaxWidth + kShifts, 1}, CSRGB, kVxRgba), under({kMaxWidth + kShifts, 1}, CSRGB, kVxRgba);
    std::uint8_t* t = top.MutableRow(0);
    std::uint8_t* u = under.MutableRow(0);
    for (std::int32_t x = 0; x < kMaxWidth + kShifts; ++x) {
      std::uint8_t* p = t + 4 * x;
      const std::uint8_t a = kAlphas[random() % 4];
      const bool keyed = keys == Keys::kAll || (keys != Keys::kNone && random() % 3 != 0);
      p[0] = keyed ? key.red : byte(256), p[1] = keyed ? key.green : byte(256), p[2] = keyed ? key.blue : byte(256);
      p[3] = keyed && (keys == Keys::kOpaque || keys == Keys::kAll) ? 255 : a;
      if (!keyed && p[0] == key.red && p[1] == key.green && p[2] == key.blue) p[0] ^= 1;
      std::uint8_t* q = u + 4 * x;
      q[3] = kAlphas[random() % 4];
      for (int c = 0; c < 3; ++c) q[c] = byte(q[3] + 1u);
    }
    for (const std::uint16_t level : {std::uint16_t{0}, std::uint16_t{75}, std::uint16_t{150}}) {
      for (std::int32_t width = 1; width <= kMaxWidth; ++width) {
        for (std::int32_t shift = 0; shift < kShifts; ++shift) {
          const auto part = [&](const VXIMG& image, std::int32_t at) { return NEWVXFREAD(image, {at, 0}, {width, 1}); };
          // The top and under start at different places within a line.
          const std::int32_t under_shift = (shift + 3) % kShifts;
          VXIMG fused(views::NewKeyedOverFilter(part(top, shift), part(under, under_shift), key, level));
          VXIMG composed(NEWVXFALPHACOMPOSITE(0, views::NewKeyColourFilter(part(top, shift), key, level),
                                              part(under, under_shift)));
          std::vector<std::uint8_t> want(4 * static_cast<std::size_t>(width));
          for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t p[4];
            std::memcpy(p, t + 4 * (x + shift), 4);
            views::KeyPixel(p, key, level);
            const std::uint8_t* q = u + 4 * (x + under_shift);
            for (int c = 0; c < 4; ++c)
              want[static_cast<std::size_t>(4 * x + c)] =
                  static_cast<std::uint8_t>(std::min<std::uint32_t>(255, p[c] + VxDiv255(q[c] * (255u - p[3]))));
          }
          const std::vector<std::uint8_t> got(fused.Row(0), fused.Row(0) + want.size());
          ASSERT_EQ(got, want) << "width " << width << " shift " << shift << " level " << level;
          ASSERT_EQ(got, std::vector<std::uint8_t>(composed.Row(0), composed.Row(0) + want.size()));
        }
      }
    }
  }
}

// Made into the rows it reads as under (as the onion cache is rebuilt in
// place), each pixel is read before it is written.
TEST(KeyColour, KeyedOverIntoItsOwnUnder) {
  const views::KeyColour key{255, 255, 255};
  constexpr std::int32_t kW = 21;
  VXIMG top({kW, 2}, CSRGB, kVxRgba), under({kW, 2}, CSRGB, kVxRgba);
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < kW; ++x) {
      std::uint8_t* p = top.MutableRow(y) + 4 * x;
      const bool keyed = x % 2 == 0;
      p[0] = keyed ? 255 : 40, p[1] = keyed ? 255 : 50, p[2] = keyed ? 255 : 60, p[3] = 255;
      std::uint8_t* q = under.MutableRow(y) + 4 * x;
      q[0] = 100, q[1] = static_cast<std::uint8_t>(x), q[2] = 0, q[3] = 200;
    }
  }
  VXIMG want(NEWVXFALPHACOMPOSITE(0, views::NewKeyColourFilter(NEWVXFREAD(top), key, 75), NEWVXFREAD(under)));
  VXFilterPtr fused = views::NewKeyedOverFilter(NEWVXFREAD(top), NEWVXFREAD(under), key, 75);
  // The filter reads under's pixels in place: they are written there.
  fused->ReadRows(0, 2, const_cast<std::uint8_t*>(under.Row(0)), under.Stride());
  for (std::int32_t y = 0; y < 2; ++y)
    EXPECT_EQ(std::vector<std::uint8_t>(under.Row(y), under.Row(y) + 4 * kW),
              std::vector<std::uint8_t>(want.Row(y), want.Row(y) + 4 * kW))
        << y;
}

TEST(DisplayChoice, PicturesByMaskPaintingShowAndEditFlags) {
  using S = views::DisplaySource;
  struct Case {
    bool painted, show, editing;
    views::DisplayChoice choice;
  };
  for (const Case& c : {
           Case{false, false, false, {S::kEditedPicture, S::kNone}},
           Case{false, true, false, {S::kEditedPicture, S::kMaskFrame}},
           Case{false, false, true, {S::kEditedPicture, S::kNone}},
           Case{true, false, false, {S::kImageFrame, S::kNone}},
           Case{true, true, false, {S::kImageFrame, S::kEditedPicture}},
           Case{true, false, true, {S::kImageFrame, S::kEditedPicture}},
       }) {
    EXPECT_EQ(views::ChooseDisplayPictures(c.painted, c.show, c.editing), c.choice)
        << c.painted << c.show << c.editing;
  }
}

TEST_F(FrameDisplayTest, OnionAtTheFirstFrameCompositesNothing) {
  CFrameView& v = ViewOf({kKey, kRed});
  v.SetOnionSkinSettings({.before_frames = 2});
  v.ShowOnionSkin(true);
  const QImage shown = WholeFrame(v, 0);
  EXPECT_EQ(At(v, shown, 3, 3), kKey);
}

TEST_F(FrameDisplayTest, OnionAtFrameOneShowsThePreviousFrameThroughTheBackground) {
  CFrameView& v = ViewOf({kRed, kKey});
  v.SetOnionSkinSettings({.before_frames = 2});
  v.ShowOnionSkin(true);
  v.SetTime(0.1);
  const QImage shown = WholeFrame(v, 1);
  EXPECT_EQ(At(v, shown, 3, 3), KeyedOver(kRed, 150));
  EXPECT_TRUE(v.GetOnionDirty().IsEmpty());
}

TEST_F(FrameDisplayTest, TheCurrentFramesKeyLevelFallsWithTheOnionFrames) {
  for (const auto& [count, level] : {std::pair{1, 150}, {2, 75}, {3, 50}, {4, 37}}) {
    SCOPED_TRACE(count);
    CFrameView& v = ViewOf({kRed, kRed, kRed, kRed, kKey});
    v.SetOnionSkinSettings({.before_frames = count});
    v.ShowOnionSkin(true);
    v.SetTime(0.4);
    EXPECT_EQ(At(v, WholeFrame(v, 4), 3, 3), KeyedOver(kRed, level));
  }
}

TEST_F(FrameDisplayTest, SpecificFrames) {
  constexpr Rgba kGreen{0, 180, 0, 255};
  struct Case {
    const char* name;
    OnionSkinSettings settings;
    Rgba shown;
  };
  for (const Case& c : {
           Case{"a before frame after the current one is ignored",
                {.specific = 1, .before_enabled = 1, .after_enabled = 0, .before_frame = 5},
                kKey},
           Case{"a before frame",
                {.specific = 1, .before_enabled = 1, .after_enabled = 0, .before_frame = 1},
                KeyedOver(kRed, 150)},
           Case{"locked to the next frame",
                {.specific = 1, .before_enabled = 0, .after_enabled = 1, .after_frame = 0, .lock_next = 1},
                KeyedOver(kGreen, 150)},
           Case{"locked to the previous frame",
                {.specific = 1, .before_enabled = 1, .after_enabled = 0, .before_frame = 9, .lock_previous = 1},
                KeyedOver(kGreen, 150)},
       }) {
    SCOPED_TRACE(c.name);
    CFrameView& v = ViewOf({kRed, kRed, kGreen, kKey, kGreen, kRed});
    v.SetOnionSkinSettings(c.settings);
    v.ShowOnionSkin(true);
    v.SetTime(0.3);
    EXPECT_EQ(At(v, WholeFrame(v, 3), 3, 3), c.shown);
  }
}

TEST_F(FrameDisplayTest, ACleanCacheIsNotRebuilt) {
  CFrameView& v = ViewOf({kRed, kKey});
  v.SetOnionSkinSettings({.before_frames = 1});
  v.ShowOnionSkin(true);
  v.SetTime(0.1);
  WholeFrame(v, 1);
  ASSERT_TRUE(v.GetOnionCache());
  // Frame 0 changes behind the view's back: the clean cache keeps what it had.
  ComPtr<IPict> blank = Filled(kMovieWidth, kMovieHeight, {0, 99, 0, 255});
  v.GetEngine()->GetImageLayer()->PutFrame(blank.get(), nullptr, 0.0, nullptr, false);
  EXPECT_EQ(At(v, WholeFrame(v, 1), 3, 3), KeyedOver(kRed, 150));
  v.SetTime(0.0);
  v.SetTime(0.1);  // the time changed: stale as a whole
  EXPECT_EQ(At(v, WholeFrame(v, 1), 3, 3), KeyedOver({0, 99, 0, 255}, 150));
}

// A part of the cache made stale (a key's rectangle on an onion frame) is
// made again in place, on one thread and on the pool: the new onion frame
// shows there, the cache keeps what it had elsewhere.
TEST_F(FrameDisplayTest, AStalePartOfTheCacheIsMadeAgainInPlace) {
  const int pool = VxThreadCount();
  for (const int threads : {1, std::max(pool, 4)}) {
    VxSetThreadCount(threads);
    CFrameView& v = ViewOf({kRed, kKey});
    v.SetOnionSkinSettings({.before_frames = 1});
    v.ShowOnionSkin(true);
    v.SetTime(0.1);
    WholeFrame(v, 1);
    ComPtr<IPict> green = Filled(kMovieWidth, kMovieHeight, {0, 99, 0, 255});
    v.GetEngine()->GetImageLayer()->PutFrame(green.get(), nullptr, 0.0, nullptr, false);
    ComPtr<IKeyTrack> track(CreateKeyTrack());
    IKeyTrack::Cursor cursor = 0;
    track->SetRectAt(cursor, 0.0, {2, 3, 6, 5});
    v.GetSite()->RedrawFrames(track.get(), 0.0, 1.0);
    ASSERT_EQ(v.GetOnionDirty(), (IntRect{2, 3, 6, 5})) << threads;
    const QImage shown = WholeFrame(v, 1);
    VxSetThreadCount(pool);
    for (const auto& [x, y] : {std::pair{2, 3}, {5, 4}})
      EXPECT_EQ(At(v, shown, x, y), KeyedOver({0, 99, 0, 255}, 150)) << threads << " threads at " << x << "," << y;
    for (const auto& [x, y] : {std::pair{1, 3}, {6, 4}, {2, 2}, {5, 5}, {0, 0}})
      EXPECT_EQ(At(v, shown, x, y), KeyedOver(kRed, 150)) << threads << " threads at " << x << "," << y;
  }
}

TEST_F(FrameDisplayTest, AOnePixelAreaDrawsOnlyThatPixel) {
  CFrameView& v = ViewOf({kRed});
  v.ShowAlpha(true);  // a pattern aligned to the area's image position
  ComPtr<IPict> m = FrameAt(v, 0);
  const QImage shown = Compose(v, {13, 2, 14, 3}, m.get());
  EXPECT_EQ(At(v, shown, 13, 2), kRed);
  for (const auto& [x, y] : {std::pair{12, 2}, {14, 2}, {15, 2}, {13, 1}, {13, 3}})
    EXPECT_EQ(At(v, shown, x, y), (Rgba{255, 255, 255, 255})) << x << "," << y;
}

TEST_F(FrameDisplayTest, AlphaDisplayShowsThePatternOnlyWhereTheFrameIsTransparent) {
  CFrameView& v = ViewOf({kRed});
  v.ShowAlpha(true);
  EXPECT_EQ(At(v, WholeFrame(v, 0), 5, 5), kRed) << "an opaque frame looks as it is";
  ComPtr<IPict> clear = Filled(kMovieWidth, kMovieHeight, {0, 0, 0, 0});
  const QImage shown = Compose(v, {0, 0, kMovieWidth, kMovieHeight}, clear.get());
  EXPECT_EQ(At(v, shown, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(At(v, shown, 4, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(At(v, shown, 4, 4), (Rgba{0, 0, 0, 255}));
}

// On one thread the rows are made in bands and laid over the alpha pattern
// as they are drawn; on the pool the pattern is laid in the chain: both show
// the same pixels, for bands starting at every row of the pattern's period,
// areas starting off the row alignment, tinted or not, and clipped.
TEST_F(FrameDisplayTest, BandsLaidOverThePatternShowWhatThePoolShows) {
  CFrameView& v = ViewOf({kRed});
  frame->resize(2600, 800);
  QApplication::processEvents();
  v.ShowAlpha(true);
  // Wide enough that a band is a few rows: bands of 13 rows start at every
  // row of the period.
  constexpr std::int32_t kW = 1184, kH = 150;
  ASSERT_TRUE(v.rect().contains(v.ImageToClient({0, 0})) && v.rect().contains(v.ImageToClient({kW - 1, kH - 1})));
  ComPtr<IPict> main;
  ThrowIfFailed(CreatePicture(kPictKindColor, kW, kH, main.Out()));
  ComPtr<IPict> mask;
  ThrowIfFailed(CreatePicture(kPictKindMatte, kW, kH, mask.Out()));
  {
    ComPtr<IPictAccess> colour, matte;
    ThrowIfFailed(main->OpenAccess(kPictKindColor, kPictAccessWrite, colour.Out()));
    ThrowIfFailed(mask->OpenAccess(kPictKindMatte, kPictAccessWrite, matte.Out()));
    for (std::int32_t y = 0; y < kH; ++y) {
      std::uint8_t* row = colour->GetRunPointerForWrite(0, y, kW);
      std::uint8_t* weights = matte->GetRunPointerForWrite(0, y, kW);
      for (std::int32_t x = 0; x < kW; ++x) {
        const auto a = static_cast<std::uint8_t>(x % 3 == 0 ? 255 : (x * 7 + y * 5) % 256);
        row[4 * x] = static_cast<std::uint8_t>(a * (x % 5) / 4), row[4 * x + 1] = static_cast<std::uint8_t>(a / 2);
        row[4 * x + 2] = static_cast<std::uint8_t>(y % 2 ? a : 0), row[4 * x + 3] = a;
        weights[x] = static_cast<std::uint8_t>(x + 3 * y);
      }
      colour->EndRun();
      matte->EndRun();
    }
  }
  const int pool = VxThreadCount();
  for (const IntRect area : {IntRect{0, 0, kW, kH}, IntRect{5, 3, 1101, 140}, IntRect{2, 9, 3, 30}}) {
    for (IPict* second : {static_cast<IPict*>(nullptr), mask.get()}) {
      const auto shown = [&](int threads, bool clipped) {
        VxSetThreadCount(threads);
        QImage image(v.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        ui::DeviceContext dc(&image);
        if (clipped) dc.ExcludeClipRect(QRect(v.ImageToClient({300, 20}), QSize(40, 50)));
        v.ComposeAndDraw(area, main.get(), area.left, area.top, second, area.left, area.top, dc);
        return image;
      };
      for (const bool clipped : {false, true}) {
        const QImage banded = shown(1, clipped), pooled = shown(std::max(pool, 2), clipped);
        VxSetThreadCount(pool);
        EXPECT_TRUE(banded == pooled) << area.left << "," << area.top << " " << area.Width() << "x" << area.Height()
                                      << (second ? " tinted" : "") << (clipped ? " clipped" : "");
      }
    }
  }
}

TEST_F(FrameDisplayTest, TheMaskTintsWhereItIsSet) {
  CFrameView& v = ViewOf({kRed});
  ComPtr<IPict> m = FrameAt(v, 0);
  ComPtr<IPict> mask = Filled(kMovieWidth, kMovieHeight, {0, 0, 0, 0}, kPictKindMatte);
  {
    ComPtr<IPictAccess> access;
    ThrowIfFailed(mask->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()));
    ThrowIfFailed(access->FillRect(0, 0, 8, kMovieHeight, 255, 255, 255, 255));
  }
  const QImage shown = Compose(v, {0, 0, kMovieWidth, kMovieHeight}, m.get(), mask.get());
  const std::uint8_t tinted_red = static_cast<std::uint8_t>(170 + (200 * 85 + 127) / 255);
  EXPECT_EQ(At(v, shown, 2, 2), (Rgba{tinted_red, 0, 0, 255}));
  EXPECT_EQ(At(v, shown, 12, 2), kRed);
}

TEST_F(FrameDisplayTest, AtZoomOneEachPixelShowsTwoByTwoInsideTheBorder) {
  CFrameView& v = ViewOf({kRed});
  v.SetZoomAround(1, 8, 6);
  frame->resize(200, 100);
  QApplication::processEvents();
  const QImage shown = v.RenderShown();
  const QPoint o = v.ImageToClient({0, 0});
  const QPoint end = v.ImageToClient({kMovieWidth, kMovieHeight});
  ASSERT_EQ(end - o, QPoint(2 * kMovieWidth, 2 * kMovieHeight));
  for (const QPoint p : {o, o + QPoint(1, 1), end - QPoint(1, 1)}) EXPECT_EQ(shown.pixel(p), qRgb(200, 0, 0));
  // Two pixels of the inverse of the background colour, then grey.
  for (const QPoint p : {o - QPoint(1, 1), o - QPoint(2, 2), end, end + QPoint(1, 1), QPoint(o.x() - 1, o.y() + 5)})
    EXPECT_EQ(shown.pixel(p), qRgb(255, 255, 0)) << p.x() << "," << p.y();
  for (const QPoint p : {o - QPoint(3, 3), end + QPoint(2, 2)}) EXPECT_EQ(shown.pixel(p), qRgb(128, 128, 128));
}

TEST_F(FrameDisplayTest, TheGridIsDrawnInXorBlue) {
  CFrameView& v = ViewOf({kRed});
  IMovieViewSite* site = v.GetSite();
  site->SetGridX(2);
  site->SetGridY(3);
  site->ShowGrid(true);
  const QImage shown = WholeFrame(v, 0);
  const Rgba line{200, 0, 255, 255};
  EXPECT_EQ(At(v, shown, 2, 6), line);
  EXPECT_EQ(At(v, shown, 10, 0), line);
  EXPECT_EQ(At(v, shown, 7, 11), line);
  EXPECT_EQ(At(v, shown, 3, 6), kRed);
  // Where lines cross the pixel is drawn twice and shows the frame again.
  EXPECT_EQ(At(v, shown, 10, 11), kRed);
}

}  // namespace
}  // namespace mosaro::test
