/*
 * Runs the key colour job on a ten-frame movie without a real file or dialog. The fixture installs
 * a factory that hands out a second, equal movie when the job opens the path, a chooser that
 * answers from a script, and a scripted progress window. The tests then read alpha back from the
 * second movie and check what the factory, chooser and window recorded. The installed factory is
 * global, so the fixture restores the previous one.
 */
#include "model/key_color_job.h"

#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "core/interfaces/movie_file.h"
#include "core/ui_services.h"
#include "model/movie_factory.h"
#include "movie_fixture.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

using test::kFrame;
using test::kHeight;
using test::kWidth;
using test::PixelAt;

constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;

class CountingMovie final : public test::RecordingMovieFileLayer {
 public:
  // Counts the call and still forwards it, so the edit is really rolled back and the frames can be
  // checked afterwards.
  HRESULT AbortEdit() override {
    ++aborts;
    return RecordingMovieFileLayer::AbortEdit();
  }
  int aborts = 0;
};

// Opens "again" the movie it was given, whatever the path.
class ReopeningFactory final : public IMovieFileFactory {
 public:
  HRESULT OpenMovieFile(const std::string& path, const std::string& kind, std::uint32_t, std::uint16_t,
                        IMovieLayer** layer) override {
    opened_path = path;
    opened_kind = kind;
    *layer = ComPtr<IMovieLayer>::Share(movie).Detach();
    // Leaving movie null makes the open fail with E_FAIL; the path and kind are recorded either
    // way.
    return movie ? S_OK : E_FAIL;
  }
  HRESULT CreateMovieFile(const std::string&, std::uint32_t, std::int32_t, std::int32_t, double, std::uint8_t,
                          std::uint8_t, std::uint8_t, std::uint8_t, std::int32_t, IMovieLayer**) override {
    return E_NOTIMPL;
  }
  IMovieLayer* movie = nullptr;
  std::string opened_path;
  std::string opened_kind;
};

class ScriptedChooser final : public KeyColorChooser {
 public:
  // Fills in the chosen values even when the answer is false, so a job that ignored the cancel
  // would go on with usable values.
  bool Choose(const std::shared_ptr<const Dib>& frame, bool keying_default, KeyColorValues* chosen) override {
    ++runs;
    bit_count = frame->BitCount();
    given_default = keying_default;
    *chosen = values;
    return answer;
  }
  KeyColorValues values;
  bool answer = true;
  int runs = 0;
  int bit_count = 0;
  bool given_default = false;
};

// Ten frames of the keying fixture; made twice: the movie opened and the
// one opened again.
ComPtr<CountingMovie> TenFrameMovie() {
  ComPtr<CountingMovie> movie(NewComObject<CountingMovie>());
  EXPECT_EQ(movie->CreateNew("AVIVideo", 0x1020, kWidth, kHeight, kFrame, 0, 0, 0, 255, 10), S_OK);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(movie->ReplaceFrame(kImageAndAlpha, i * kFrame, test::GreenDotFrame(i)), S_OK);
  return movie;
}

class KeyColorJob : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, not listed here: factory comes before
  // previous, so it exists when its address is installed.
  KeyColorJob() : opened(TenFrameMovie()), again(TenFrameMovie()), previous(SetMovieFileFactory(&factory)) {
    factory.movie = again.get();
    chooser.values.mode = kKeyRgb;
    chooser.values.green = 255;
    chooser.values.tolerance = 0;
  }
  // This body runs before the members are destroyed, so the global pointer has left factory by the
  // time factory goes away.
  ~KeyColorJob() override { SetMovieFileFactory(previous); }

  std::uint8_t AlphaAt(IMovieLayer* movie, int frame, int x, int y) {
    ComPtr<IPict> picture;
    // Both channels are asked for because PixelAt reports 0 in the fourth place for a one-byte
    // picture, which would look like cleared alpha.
    EXPECT_EQ(movie->GetFramePicture(kImageAndAlpha, frame * kFrame, nullptr, picture.Out(), nullptr), S_OK);
    return PixelAt(picture, x, y)[3];
  }

  ComPtr<CountingMovie> opened;
  ComPtr<CountingMovie> again;
  ReopeningFactory factory;
  IMovieFileFactory* previous;
  ScriptedChooser chooser;
  test::ScriptedUi ui;
  // Declared after ui so that it is destroyed first, while the ui it points to still exists.
  ScopedUi scope{&ui};
};

TEST_F(KeyColorJob, PureGreenWithToleranceZeroClearsAlphaExactlyAtTheGreenPixels) {
  IMovieLayer* raw = nullptr;
  ASSERT_EQ(ApplyKeyColorToMovie("clip.avi", opened, true, chooser, &raw), S_OK);
  // Takes over the reference returned through raw, so it is released when the test ends.
  ComPtr<IMovieLayer> keyed(raw);
  EXPECT_EQ(keyed.get(), static_cast<IMovieLayer*>(again.get()));
  EXPECT_EQ(factory.opened_path, "clip.avi");
  EXPECT_EQ(factory.opened_kind, "AVIVideo");
  EXPECT_EQ(chooser.bit_count, 24);
  EXPECT_TRUE(chooser.given_default);
  for (int i = 0; i < 10; ++i) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Only the moving dot of exact (0, 255, 0) may turn clear. The fixture's second dot at (3,
        // 4) has green 254 and must stay at 255, since the tolerance is 0.
        EXPECT_EQ(AlphaAt(keyed, i, x, y), x == i % kWidth && y == 2 ? 0 : 255) << i << " (" << x << "," << y << ")";
      }
    }
  }
  EXPECT_EQ(ui.progress_updates.front(), (std::pair<int, int>{0, 10}));
  // Progress carries the zero-based frame index and the total, so the last of ten frames reports
  // 9, not 10.
  EXPECT_EQ(ui.progress_updates.back(), (std::pair<int, int>{9, 10}));
}

TEST_F(KeyColorJob, CancelInTheProgressWindowAbandonsTheEditOnce) {
  ui.cancel_progress_at = 3;  // before the third frame
  IMovieLayer* raw = nullptr;
  EXPECT_THROW(ApplyKeyColorToMovie("clip.avi", opened, true, chooser, &raw), CUserException);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(again->aborts, 1);
  // Reads the green dot of each frame, including those reached before the cancel: had their keying
  // survived the abort, their alpha would be 0.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(AlphaAt(again, i, i % kWidth, 2), 255) << i;
}

TEST_F(KeyColorJob, CancelledChooserOrNoKeyingChangesNothing) {
  IMovieLayer* raw = nullptr;
  chooser.answer = false;
  EXPECT_EQ(ApplyKeyColorToMovie("clip.avi", opened, false, chooser, &raw), E_ABORT);
  chooser.answer = true;
  chooser.values.mode = kKeyNone;
  EXPECT_EQ(ApplyKeyColorToMovie("clip.avi", opened, false, chooser, &raw), S_FALSE);
  EXPECT_EQ(raw, nullptr);
  // Neither way out gets as far as opening the movie again; a cancel gives E_ABORT and a choice of
  // no keying gives S_FALSE.
  EXPECT_TRUE(factory.opened_path.empty());
  EXPECT_TRUE(ui.progress_updates.empty());
}

TEST(KeyPaletteSize, BoundedByThePaletteThatExists) {
  struct Case {
    int bits;
    std::uint32_t used;
    std::size_t held;
    int size;
  };
  // A used count of 0 means the full table for the depth, so 8 bits give 256 and 4 bits give 16.
  // The entries really held then cap the result: 0 used with 12 held gives 12, and 200 used with
  // 40 held gives 40. At 24 bits there is no palette.
  const Case cases[] = {{8, 0, 256, 256}, {8, 16, 16, 16}, {4, 0, 16, 16}, {8, 0, 12, 12}, {8, 200, 40, 40},
                        {24, 0, 0, 0}};
  for (const Case& c : cases) {
    Dib frame = MakeDib(2, 2, c.bits);
    frame.header.clr_used = c.used;
    // Resized after the header is set, so the header can claim more entries than the palette has.
    frame.palette.resize(c.held);
    EXPECT_EQ(KeyPaletteSize(frame), c.size) << c.bits << " " << c.used << " " << c.held;
  }
}

}  // namespace
}  // namespace mosaro
