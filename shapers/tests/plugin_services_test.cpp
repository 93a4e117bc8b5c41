// The site's services of the program's windows and movie files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/interfaces/movie_file.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "shapers/plugin_owner.h"
#include "test_host.h"

namespace mosaro {
namespace {

// Builds its answers from the arguments it gets, so a test can tell from the results that each
// argument arrived in its place.
class WindowsHost : public test::TestHost {
 public:
  bool PickColor(std::int32_t x, std::int32_t y, std::uint8_t* rgba) override {
    // The point itself becomes the colour: (7, 9) gives red 7 and green 9.
    const std::uint8_t colour[4] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 3, 255};
    std::memcpy(rgba, colour, 4);
    // The colour is written in either case; x decides just whether the pick counts as successful.
    return x > 0;
  }
  bool HitTestMovieView(std::int32_t x, std::int32_t y, MovieViewHit& hit) override {
    // Doubling the point keeps the image position distinct from the one passed in: (7, 9) becomes
    // (14, 18). The host's own address serves as the view.
    hit = {x * 2, y * 2, 4, this, "/movies/a b.avi"};
    return true;
  }
  // The picture is returned with the reference from its creation, which the caller takes over; it
  // stays null if creation fails.
  IPict* GetSelectionFrame(double time) override {
    asked_time = time;
    IPict* picture = nullptr;
    CreatePicture(kPictKindMatte, 2, 2, &picture);
    return picture;
  }
  // Any recognizable address will do as a window, since the test compares it and does not use it.
  void* MainWindow() override { return &asked_time; }
  double asked_time = -1;
};

// A movie layer of 24-bit frames, 0.5 s each, 3 s long, 320 x 200.
class CFakeFrameLayer : public CComObject<IFrameLayer> {
 public:
  HRESULT GetFramePicture(std::uint16_t channels, double time, const MovieRect*, IPict** picture,
                          IAVIStream**) override {
    // Recorded before the picture is made, so the test can check which time a frame index was
    // turned into.
    asked.emplace_back(channels, time);
    return CreatePicture(kPictKindColor, 1, 1, picture);
  }
  HRESULT GetFrameDib(std::uint16_t, double, std::vector<std::uint8_t>*) override { return E_NOTIMPL; }
  double GetLength() override { return 3.0; }
  int HasChannels(std::uint16_t) override { return 1; }
  double GetFrameSpan(const MovieRect*, const MovieRect*, double t) override { return t; }
  std::int32_t GetWidth() override { return 320; }
  std::int32_t GetHeight() override { return 200; }
  // This number reaches the plug-in as the info field of PluginMovieInfo.
  std::int32_t GetParameter7() override { return 24; }
  double GetStartTime() override { return 0.0; }
  double GetFrameDuration() override { return 0.5; }
  std::vector<std::pair<std::uint16_t, double>> asked;
};

class PluginServicesTest : public ::testing::Test {
 protected:
  PluginServicesTest() {
    // Holds a reference to each change, so whole changes can be counted and read after the service
    // has returned.
    host->execute = [this](ISettingsTable* change) {
      changes.push_back(ComPtr<ISettingsTable>::Share(change));
      return S_OK;
    };
  }
  std::shared_ptr<WindowsHost> host = std::make_shared<WindowsHost>();
  // Built from host, which therefore has to be declared above it.
  ComPtr<PluginOwner> owner{NewComObject<PluginOwner>(host)};
  std::vector<ComPtr<ISettingsTable>> changes;
  // Starts at a value the services under test do not return, so an untouched result is visible.
  std::int32_t result = -1;
};

TEST_F(PluginServicesTest, PromptColourAndMovieViewUnderAPoint) {
  const std::int16_t full = 1;
  // The service takes untyped, writable pointers whose meaning depends on the code, hence the
  // casts. For code 0 they are the text and a 16-bit flag, which shows up as "(full)" in the
  // event.
  ASSERT_EQ(owner->Service(0, const_cast<char*>("Pick a colour"), const_cast<std::int16_t*>(&full), nullptr, nullptr,
                           nullptr, &result),
            S_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(host->events, std::vector<std::string>{"prompt Pick a colour (full)"});

  std::int32_t point[2] = {7, 9};
  std::uint8_t rgba[4] = {};
  ASSERT_EQ(owner->Service(1, point, rgba, nullptr, nullptr, nullptr, &result), S_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(rgba[0], 7);
  EXPECT_EQ(rgba[1], 9);

  std::int32_t image[2] = {};
  std::int32_t frame = 0;
  void* view = nullptr;
  char path[64] = {};
  // The size travels with the pointer so that the service can check it before it writes the path.
  PluginTextBuffer buffer = {path, sizeof path};
  ASSERT_EQ(owner->Service(2, point, image, &frame, &view, &buffer, &result), S_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(image[0], 14);
  EXPECT_EQ(image[1], 18);
  EXPECT_EQ(frame, 4);
  EXPECT_EQ(view, host.get());
  EXPECT_STREQ(path, "/movies/a b.avi");
  // The path has 15 characters and needs 16 bytes with its terminating zero. A buffer of 5 makes
  // the call fail; the path is not shortened.
  PluginTextBuffer small = {path, 5};
  EXPECT_EQ(owner->Service(2, point, image, &frame, &view, &small, &result), E_INVALIDARG);
}

TEST_F(PluginServicesTest, AGradientIsOneChangeAndThePanelsFollow) {
  std::uint8_t left[4] = {1, 2, 3, 4};
  std::uint8_t right[4] = {5, 6, 7, 8};
  std::int16_t type = 2;
  ASSERT_EQ(owner->Service(3, left, right, &type, nullptr, nullptr, &result), S_OK);
  EXPECT_EQ(result, 1);
  // Both colours and the type travel in a single change, so the program cannot show a half-updated
  // gradient between them.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->Lookup("gradientLeft")->GetRGBA(), RGBAColor(1, 2, 3, 4));
  EXPECT_EQ(changes[0]->Lookup("gradientRight")->GetRGBA(), RGBAColor(5, 6, 7, 8));
  EXPECT_EQ(changes[0]->Lookup("gradientType")->GetShort(), 2);
  EXPECT_EQ(host->events, std::vector<std::string>{"refresh panels"});
}

TEST_F(PluginServicesTest, SelectionFrameMainWindowAndUnknownCodes) {
  double time = 1.25;
  ComPtr<IUnknown> picture;
  // For code 4 the first argument is read, as the time, and the second receives an interface
  // pointer that the caller must release.
  ASSERT_EQ(owner->Service(4, &time, picture.OutVoid(), nullptr, nullptr, nullptr, &result), S_OK);
  EXPECT_TRUE(QueryAs<IPict>(picture.get()));
  EXPECT_EQ(host->asked_time, 1.25);
  void* window = nullptr;
  ASSERT_EQ(owner->Service(5, &window, nullptr, nullptr, nullptr, nullptr, &result), S_OK);
  EXPECT_EQ(window, &host->asked_time);
  // Reset because the earlier calls wrote to it; an unknown code has to leave it alone.
  result = -1;
  EXPECT_EQ(owner->Service(6, nullptr, nullptr, nullptr, nullptr, nullptr, &result), S_FALSE);
  EXPECT_EQ(result, -1);
  // A known code without its arguments is an error, whereas an unknown code is answered with
  // S_FALSE.
  EXPECT_EQ(owner->Service(1, nullptr, nullptr, nullptr, nullptr, nullptr, &result), E_INVALIDARG);
}

TEST_F(PluginServicesTest, MovieLayersAnswerFramesAndTheirMeasures) {
  ComPtr<CFakeFrameLayer> layer(NewComObject<CFakeFrameLayer>());
  // The service receives a plain IUnknown and has to find the layer's frame interface by itself.
  IUnknown* object = static_cast<IFrameLayer*>(layer.get());
  ComPtr<IUnknown> frame;
  ASSERT_EQ(owner->MovieService(3, object, frame.OutVoid(), 0), S_OK);
  ComPtr<IUnknown> third;
  // The frame index is turned into a time with the layer's frame duration: 3 x 0.5 s = 1.5 s.
  ASSERT_EQ(owner->MovieService(3, object, third.OutVoid(), 3), S_OK);
  EXPECT_TRUE(QueryAs<IPict>(third.get()));
  EXPECT_EQ(layer->asked, (std::vector<std::pair<std::uint16_t, double>>{{5, 0.0}, {5, 1.5}}));

  PluginMovieInfo info;
  ASSERT_EQ(owner->MovieService(4, object, &info, 0), S_OK);
  EXPECT_EQ(info.info, 24);
  EXPECT_EQ(info.length, 3.0);
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 200);

  // Code 2 adds a reference and code 0 gives one back. They must be paired, or the layer would
  // leak or die early.
  RefCount before = layer->RefCountForTesting();
  ASSERT_EQ(owner->MovieService(2, object, nullptr, 0), S_OK);
  EXPECT_EQ(layer->RefCountForTesting(), before + 1);
  ASSERT_EQ(owner->MovieService(0, object, nullptr, 0), S_OK);
  EXPECT_EQ(layer->RefCountForTesting(), before);

  // Movie files and windows are services the program may not offer.
  ComPtr<IUnknown> opened;
  EXPECT_EQ(owner->MovieService(1, const_cast<char*>("/movies/a.avi"), opened.OutVoid(), 0), E_NOTIMPL);
  EXPECT_FALSE(opened);
  // An unknown movie code succeeds without doing anything, unlike an unknown code given to
  // Service, which gives S_FALSE.
  EXPECT_EQ(owner->MovieService(9, object, nullptr, 0), S_OK);
  int widget = 0;
  EXPECT_EQ(owner->ShowPluginWindow(&widget, 1), E_NOTIMPL);
  EXPECT_EQ(owner->ClosePluginWindow(), E_NOTIMPL);
}

}  // namespace
}  // namespace mosaro
