#pragma once
// Movie files for the document tests: frames that tell which old frame
// they were (frame i has red i % 256 and green i / 256), and a document
// opened on such a file, active through a recording view.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/movie_doc.h"
#include "app/tests/app_fixture.h"
#include "tests/support/recording_view_site.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {

inline constexpr std::int32_t kMovieWidth = 16;
inline constexpr std::int32_t kMovieHeight = 12;

// Writes an AVI of `frames` numbered frames at the frame rate (image, and
// alpha when asked).
std::string WriteNumberedMovie(const TempDir& dir, const std::string& name, int frames, bool alpha,
                               int rate = 10);

// Writes an AVI whose frame i is filled with colours[i] (red, green, blue,
// alpha; image and alpha are saved).
std::string WriteColourMovie(const TempDir& dir, const std::string& name,
                             const std::vector<std::array<std::uint8_t, 4>>& colours, int rate = 10);

// The numbers of the movie's frames, in order.
std::vector<int> FrameNumbers(IMovieLayer* movie);

class DocumentTest : public AppTest {
 protected:
  // Starts the program on doubles; the key colour dialog is off.
  DocumentTest();
  // Starts after setup has changed the start-up environment.
  explicit DocumentTest(const std::function<void(StartupEnvironment&)>& setup);
  ~DocumentTest() override;

  // Opens the file in `doc` and makes a recording view of it the active
  // movie view; false when it did not open.
  bool Open(const std::string& path);
  CEditEngine* Engine() { return doc.GetEngine(); }
  IMovieLayer* Movie() { return Engine()->GetImageLayer()->GetMovieLayer(); }
  std::vector<int> Frames() { return FrameNumbers(Movie()); }
  // Runs the action through the host, as a command does.
  ActionStatus Run(std::uint16_t code, ISettingsTable* parameters = nullptr);
  ActionStatus RunShort(std::uint16_t code, const char* key, std::int16_t value);

  TempDir files;
  CMovieDoc doc{app_};
  ComPtr<RecordingViewSite> view;
};

}  // namespace mosaro::test
