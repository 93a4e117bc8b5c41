/*
 * Builds small movies whose frames can be told apart by colour, saves them as AVI files and reads
 * the frame numbers back from the pixels. Both writers share one in-memory builder and differ in
 * the colours they pass and the channels they save. The fixture's methods start the program, open
 * such a file with an active view and run actions on it through the host.
 */
#include "app/tests/movie_fixture.h"

#include "actions/action.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "platform/picture/picture.h"

namespace mosaro::test {

namespace {

ComPtr<IMovieLayer> ColourMovie(const std::vector<std::array<std::uint8_t, 4>>& colours, int rate) {
  ComPtr<IMovieLayer> movie;
  // The movie starts with as many black, opaque frames as there are colours; the loop then
  // replaces each one.
  ThrowIfFailed(CreateMovieFile("AVIVideo", 0x1020, kMovieWidth, kMovieHeight, 1.0 / rate, 0, 0, 0, 255,
                                static_cast<std::int32_t>(colours.size()), movie.Out()));
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const auto& c = colours[i];
    ComPtr<IPict> picture;
    ThrowIfFailed(CreatePicture(kPictKindColor, kMovieWidth, kMovieHeight, picture.Out()));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
    ThrowIfFailed(access->FillRect(0, 0, kMovieWidth, kMovieHeight, c[0], c[1], c[2], c[3]));
    // Ends the write access before the movie is handed the picture.
    access.Release();
    // Frames are addressed by time: at a rate of 10, frame 3 is replaced at 0.3 s.
    ThrowIfFailed(movie->ReplaceFrame(kChannelImage | kChannelAlpha, static_cast<double>(i) / rate, picture.get()));
  }
  return movie;
}

}  // namespace

std::string WriteColourMovie(const TempDir& dir, const std::string& name,
                             const std::vector<std::array<std::uint8_t, 4>>& colours, int rate) {
  ComPtr<IMovieLayer> movie = ColourMovie(colours, rate);
  ComPtr<IMovieFile> file;
  ThrowIfFailed(movie->QueryInterface(IMovieFile::kIid, file.OutVoid()));
  const std::string path = dir / name;
  ThrowIfFailed(file->SaveAs(path, 0, kChannelImage | kChannelAlpha, nullptr));
  return path;
}

std::string WriteNumberedMovie(const TempDir& dir, const std::string& name, int frames, bool alpha, int rate) {
  std::vector<std::array<std::uint8_t, 4>> colours;
  // Frame 300 gets red 44 and green 1. The fixed blue of 77 marks a frame as numbered, and two
  // bytes are enough for numbers up to 65535.
  for (int i = 0; i < frames; ++i)
    colours.push_back({static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256), 77, 255});
  ComPtr<IMovieLayer> movie = ColourMovie(colours, rate);
  ComPtr<IMovieFile> file;
  ThrowIfFailed(movie->QueryInterface(IMovieFile::kIid, file.OutVoid()));
  const std::string path = dir / name;
  // The movie in memory has alpha in either case; leaving the channel out of the save is what
  // makes a file without it.
  ThrowIfFailed(file->SaveAs(path, 0, alpha ? kChannelImage | kChannelAlpha : kChannelImage, nullptr));
  return path;
}

std::vector<int> FrameNumbers(IMovieLayer* movie) {
  std::vector<int> numbers;
  const double d = movie->GetFrameDuration();
  for (int i = 0; i < movie->GetFrameCount(); ++i) {
    ComPtr<IPict> picture;
    ThrowIfFailed(movie->GetFramePicture(kChannelImage, i * d, nullptr, picture.Out(), nullptr));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()));
    std::uint8_t rgba[4] = {};
    // One pixel, at (1, 1), stands for the whole frame, so an edit that misses it goes unseen.
    ThrowIfFailed(access->ReadRun(rgba, 1, 1, 1));
    // Red 44 and green 1 give 44 + 256 = 300. A frame painted over no longer has blue 77 there and
    // counts as -1.
    numbers.push_back(rgba[2] == 77 ? rgba[0] + 256 * rgba[1] : -1);
  }
  return numbers;
}

DocumentTest::DocumentTest() : DocumentTest([](StartupEnvironment&) {}) {}

DocumentTest::DocumentTest(const std::function<void(StartupEnvironment&)>& setup) {
  // Must come before Start, which is when the program takes up the environment.
  setup(environment_);
  EXPECT_TRUE(Start());
  app_.Preferences().show_key_color_dialog = 0;
}

// The view is a member of this class and goes before app_, which belongs to the base, so the
// program must let go of it first.
DocumentTest::~DocumentTest() { app_.SetActiveMovieView(nullptr); }

bool DocumentTest::Open(const std::string& path) {
  if (!doc.OnOpenDocument(path)) return false;
  // Made only after the file has opened, so a failed open leaves the active view as it was.
  view.Reset(NewComObject<RecordingViewSite>(doc.GetInterface(), 0.0));
  app_.SetActiveMovieView(view.get());
  return true;
}

ActionStatus DocumentTest::Run(std::uint16_t code, ISettingsTable* parameters) {
  ComPtr<IAction> action(CreateAction(code, doc.GetInterface(), 0, parameters));
  return app_.GetHost()->Execute(action.get());
}

ActionStatus DocumentTest::RunShort(std::uint16_t code, const char* key, std::int16_t value) {
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease(key, CreateShortValue(value), nullptr);
  return Run(code, parameters.get());
}

}  // namespace mosaro::test
