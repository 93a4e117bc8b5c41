/*
 * Runs the application's start-up against a recording splash, message display and main frame, then
 * checks what it showed, registered and loaded. A test first changes the environment, the menu
 * flag or the files in the test directory, then calls Start(), which reads them, and afterwards
 * looks at the splash texts, frame events and messages. Tests of macro and mask files continue
 * through the document templates, picked by their index in the list. The machine's undo range and
 * the dialog variables are set through free functions and outlive one application object, so tests
 * reset or overwrite them. The dialog variables are also tested without any start-up, from parsed
 * profile text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include "actions/macro_log.h"
#include "app/dialog_variables.h"
#include "app/doc_templates.h"
#include "app/tests/app_fixture.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/settings.h"
#include "platform/movie/undo_limits.h"
#include "platform/thumbs/thumbnail_cache.h"
#include "tests/support/recording_shaper.h"

namespace mosaro::test {
namespace {

using ::testing::ElementsAre;

// The two shape kinds are put into the environment before Start(), so registration meets them in
// this order and the splash shows their names in it.
class StartupTest : public AppTest {
 protected:
  StartupTest() {
    for (const char* kind : {"Rectangle", "Paintbrush"}) {
      // The lambda copies the pointer because it runs during Start(), long after the loop variable
      // is gone; the string literal it points to remains. Casting through IShaperInfo settles
      // which IUnknown base is returned.
      environment_.shaper_factories.push_back(
          [kind] { return static_cast<IUnknown*>(static_cast<IShaperInfo*>(NewComObject<RecordingShaper>(kind))); });
    }
  }
  // Writes a log without any steps through CMacroLog itself, so the file has the format
  // LoadMacroFile expects.
  std::filesystem::path WriteEmptyMacro() {
    ComPtr<CMacroLog> log(NewComObject<CMacroLog>(app_));
    log->WriteFile(directory_ / "empty.omm");
    return directory_ / "empty.omm";
  }
  // Starts on a machine whose undo limits can reach at most `machine`.
  bool StartOnMachine(const movie::UndoLimitRange& machine) {
    // The range must be set before Start(), which derives the limits from it. The result is kept
    // in a variable so that the range is cleared after a failed start too and does not reach the
    // next test.
    movie::SetMachineUndoLimitRange(machine);
    const bool started = Start();
    movie::SetMachineUndoLimitRange({});
    return started;
  }
  // The executor's undo limits: memory, disk.
  std::pair<std::uint64_t, std::uint64_t> UndoLimits() {
    std::uint64_t memory = 0;
    std::uint64_t disk = 0;
    app_.Executor().GetUndoLimits(memory, disk);
    return {memory, disk};
  }
};

TEST_F(StartupTest, ShowsEachPhaseAndRegistrationInOrder) {
  ASSERT_TRUE(Start());
  // The shape names stand between "Registering shapes..." and the environment table because each
  // kind is announced as it is registered.
  EXPECT_THAT(splash_->texts, ElementsAre("Initializing...", "Registering inks...", "Loading frame...",
                                          "OLE registration...", "Registering shapes...", "Rectangle", "Paintbrush",
                                          "Building environment table..."));
  EXPECT_EQ(splash_->closes, 1);
  EXPECT_THAT(frame_events_, ElementsAre("load frame", "accept files", "show window"));
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_TRUE(app_.RefreshFlag());
  EXPECT_EQ(app_.ProfilePath(), directory_ / "MOSARO.INI");
  EXPECT_EQ(app_.ThumbnailDirectory(), DefaultThumbnailDirectory());
  EXPECT_NE(app_.GetHost()->GetThumbnailCache(), nullptr);

  // Creating an instance by name shows that the factory was registered, not just announced on the
  // splash.
  ComPtr<IUnknown> shaper(app_.GetHost()->GetShaperRegistry()->CreateInstance("Paintbrush"));
  EXPECT_TRUE(shaper);
  // The environment defaults are registered over the "inkSettings" made first.
  ASSERT_TRUE(app_.GetEnvironment()->Lookup("inkSettings"));
  EXPECT_EQ(app_.GetEnvironment()->Lookup("inkSettings")->GetType(), SettingType::kTable);
  EXPECT_TRUE(app_.GetEnvironment()->Lookup("shaper"));
  EXPECT_EQ(app_.ExitInstance(), 0);
}

TEST_F(StartupTest, RemovesTemporariesOfSavesKilledMoreThanADayAgo) {
  const auto aged = [&](const char* name, std::chrono::hours age) {
    std::ofstream(directory_ / name) << "x";
    // The temporary stream closes at the end of the statement above, so no later write replaces
    // the back-dated time.
    std::filesystem::last_write_time(directory_ / name, std::filesystem::file_time_type::clock::now() - age);
  };
  // The limit lies between the two ages: 30 hours is past a day and goes, 2 hours could belong to
  // a save still running and stays. Both files must exist before Start(), which does the sweep.
  aged(".MOSARO.INI.mosaro-save-abc123", std::chrono::hours(30));
  aged(".MOSARO.INI.mosaro-save-def456", std::chrono::hours(2));
  ASSERT_TRUE(Start());
  EXPECT_FALSE(std::filesystem::exists(directory_ / ".MOSARO.INI.mosaro-save-abc123"));
  EXPECT_TRUE(std::filesystem::exists(directory_ / ".MOSARO.INI.mosaro-save-def456"));
}

// A new profile's limits: 512 MB and 4 GB, or the machine's tops where it
// has less (a quarter of 512 MB of memory, 1 GB free on the spill disk).
TEST_F(StartupTest, UndoLimitsAreTheMachinesDefaultsUntilThePreferencesSayOtherwise) {
  // Tops of 4 GB and 100 GB lie above both defaults, so the defaults stand unchanged.
  ASSERT_TRUE(StartOnMachine({std::uint64_t{4} << 30, std::uint64_t{100} << 30}));
  EXPECT_EQ(UndoLimits(), std::make_pair(std::uint64_t{512} << 20, std::uint64_t{4} << 30));
}

TEST_F(StartupTest, OnASmallMachineTheDefaultsAreItsTops) {
  // Both tops lie below the defaults, so the smaller value wins each time: 128 MB over 512 MB, and
  // 1 GB over 4 GB.
  ASSERT_TRUE(StartOnMachine({std::uint64_t{128} << 20, std::uint64_t{1} << 30}));
  EXPECT_EQ(UndoLimits(), std::make_pair(std::uint64_t{128} << 20, std::uint64_t{1} << 30));
}

TEST_F(StartupTest, UndoLimitsFollowThePreferences) {
  // The high word counts units of 65536 bytes: 128 x 65536 is 8 MB and 320 x 65536 is 20 MB. The
  // disk limit has no low word here, which counts as 0.
  WriteProfile("[Preferences]\nMemUndoLimitLoWord=0\nMemUndoLimitHiWord=128\nDiskUndoLimitHiWord=320\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(UndoLimits(), std::make_pair(std::uint64_t{8} << 20, std::uint64_t{20} << 20));
}

TEST_F(StartupTest, WithoutAMenuShows61337AndStops) {
  // The start stops between the inks and the frame: "Loading frame..." is never shown and no frame
  // event occurs.
  menu_ = false;
  EXPECT_FALSE(Start());
  // ASSERT, because the next line indexes the list and must not run when it is empty.
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "Not enough memory to run the application.");
  EXPECT_THAT(splash_->texts, ElementsAre("Initializing...", "Registering inks..."));
  EXPECT_TRUE(frame_events_.empty());
}

TEST_F(StartupTest, WithoutAFrameShows61337AndStops) {
  // An empty factory ends in the same message as a missing menu.
  environment_.create_main_frame = nullptr;
  EXPECT_FALSE(Start());
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "Not enough memory to run the application.");
}

TEST_F(StartupTest, TooLittleMemoryClosesTheSplashAndShowsWhy) {
  environment_.memory = MemoryFigures{1024, 100000, 100000, 512, 4096};
  EXPECT_FALSE(Start());
  EXPECT_EQ(splash_->closes, 1);
  // The memory check comes before the first phase, so the splash closes without having shown a
  // text.
  EXPECT_TRUE(splash_->texts.empty());
  ASSERT_EQ(ui_.shown.size(), 1u);
  // Just the first 38 characters are compared, the length of the expected opening; the rest of the
  // message is left open.
  EXPECT_EQ(ui_.shown[0].text.substr(0, 38), "5 megabytes of free Extended Memory is");
}

TEST_F(StartupTest, AnEmbeddingStartEndsAfterTheFrame) {
  environment_.embedding = true;
  ASSERT_TRUE(Start());
  EXPECT_THAT(splash_->texts, ElementsAre("Initializing...", "Registering inks...", "Loading frame..."));
  // An embedding start still succeeds, but its window is not shown, and the OLE, shape and
  // environment phases do not appear on the splash.
  EXPECT_THAT(frame_events_, ElementsAre("load frame", "accept files"));
}

TEST_F(StartupTest, AnUnreadableProfileStopsStartUpWithAMessage) {
  // A directory in the profile's place exists but cannot be read as a file, whatever permissions
  // the test runs with.
  std::filesystem::create_directories(directory_ / "MOSARO.INI");
  EXPECT_FALSE(Start());
  EXPECT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(splash_->closes, 1);
}

TEST_F(StartupTest, DialogVariablesHaveTheirDefaultsWithAnEmptyProfile) {
  // Values unlike the defaults are set first, so the checks pass only if Start() really writes the
  // defaults over them.
  SetNewMovieWidth(1);
  SetNewMovieSpeed(99.0);
  ASSERT_TRUE(Start());
  EXPECT_EQ(GetSquareGrid(), 0);
  EXPECT_EQ(GetNewMovieWidth(), 320);
  EXPECT_EQ(GetNewMovieHeight(), 240);
  EXPECT_EQ(GetNewMovieFrames(), 10);
  EXPECT_DOUBLE_EQ(GetNewMovieSpeed(), 15.0);
  EXPECT_EQ(GetRepeatMacro(), 20);
}

TEST(DialogVariablesTest, ReadFromTheProfile) {
  struct Case {
    const char* text;
    double speed;
  };
  // An empty or absent value gives the default 15, "7fps" gives its leading number, and text with
  // no number gives 0 rather than the default. The absent case follows "fast" on purpose of order:
  // the 0 left by that load must turn back into 15.
  const Case cases[] = {
      {"NewMovieSpeed=\n", 15.0}, {"NewMovieSpeed=12.5\n", 12.5}, {"NewMovieSpeed=7fps\n", 7.0},
      {"NewMovieSpeed=fast\n", 0.0}, {"", 15.0},
  };
  for (const Case& c : cases) {
    // The speed line is appended last, so it still falls under the [Dialog Variables] section.
    LoadDialogVariables(Profile::Parse(std::string("[Dialog Variables]\nSquareGrid=1\nNewMovieWidth=640\n"
                                                   "NewMovieHeight=480\nNewMovieFrames=25\nRepeatMacro=3\n") +
                                       c.text));
    EXPECT_DOUBLE_EQ(GetNewMovieSpeed(), c.speed) << c.text;
    EXPECT_EQ(GetSquareGrid(), 1);
    EXPECT_EQ(GetNewMovieWidth(), 640);
    EXPECT_EQ(GetNewMovieHeight(), 480);
    EXPECT_EQ(GetNewMovieFrames(), 25);
    EXPECT_EQ(GetRepeatMacro(), 3);
  }
}

TEST_F(StartupTest, TemplatesInTheirOrderWithTheirFieldsAndFilters) {
  ASSERT_TRUE(Start());
  const auto& templates = app_.Templates();
  // Fixes the size before the indexing below: 18 entries in the table, plus a last template that
  // is checked on its own.
  ASSERT_EQ(templates.size(), 19u);
  struct Expected {
    const char* filter_name;
    const char* filter_ext;
  };
  const Expected expected[] = {
      {"", ""},
      {"All Media Types", ".avi;*.fli;*.flc;*.cel;*.mov;*.bmp;*.dib;*.rle;*.jpg;*.tif;*.tga;*.gif;*.pcx;*.png;*.wav"},
      {"Moving Media (*.avi,*.fli,*.flc,*.cel,*.mov)", ".avi;*.fli;*.flc;*.cel;*.mov"},
      {"Still Pictures (*.bmp,*.dib,*.rle,*.jpg,*.tif,*.tga,*.pcx,*.gif,*.png)", ".bmp;*.dib;*.rle;*.jpg;*.tif;*.tga;*.pcx;*.gif;*.png"},
      {"Windows WAV (*.wav)", ".wav"},
      {"Windows AVI (*.avi)", ".avi"},
      {"Omberly Mosaro FLIC (*.fli)", ".fli"},
      {"Mosaro Pro FLIC (*.flc.*.cel)", ".flc;*.cel"},
      {"Windows Bitmap (*.bmp,*.dib,*.rle)", ".bmp;*.dib;*.rle"},
      {"JPEG (*.jpg)", ".jpg"},
      {"TIFF (*.tif)", ".tif"},
      {"Targa (*.tga)", ".tga"},
      {"PCX (*.pcx)", ".pcx"},
      {"GIF (*.gif)", ".gif"},
      {"Apple QuickTime (*.mov)", ".mov"},
      {"PNG (*.png)", ".png"},
      {"Macro Files (*.omm)", ".omm"},
      {"Mask Files (*.msk)", ".msk"},
  };
  // Stops one short of the end, at index 17, since the table has no entry for the last template.
  for (std::size_t i = 0; i + 1 < templates.size(); ++i) {
    EXPECT_EQ(templates[i]->GetDocString(ui::DocTemplate::kFilterName), expected[i].filter_name) << i;
    EXPECT_EQ(templates[i]->GetDocString(ui::DocTemplate::kFilterExt), expected[i].filter_ext) << i;
  }
  EXPECT_EQ(templates[0]->GetDocString(ui::DocTemplate::kDocName), "movie");
  EXPECT_EQ(templates[0]->GetDocString(ui::DocTemplate::kRegFileTypeId), "movie.Document");
  EXPECT_EQ(templates[16]->GetDocString(ui::DocTemplate::kFileNewName), "macro File");
  EXPECT_EQ(templates[17]->GetDocString(ui::DocTemplate::kRegFileTypeId), "mask File");
  EXPECT_EQ(templates.back()->GetDocString(ui::DocTemplate::kRegFileTypeId), "nmovie.Document");
  EXPECT_EQ(templates.back()->GetDocString(ui::DocTemplate::kRegFileTypeName), "Omberly Mosaro Studio");
  EXPECT_EQ(templates.back()->GetDocString(ui::DocTemplate::kFilterName), "");
  EXPECT_TRUE(templates[5]->MatchDocType("/films/a.avi"));
  // The second extension of a filter has to match as well, not just the first. The next check
  // shows that letter case counts.
  EXPECT_TRUE(templates[7]->MatchDocType("/films/a.cel"));
  EXPECT_FALSE(templates[5]->MatchDocType("/films/a.AVI"));
}

TEST_F(StartupTest, AMaskFileWithNoMovieOpenShows133AndOpensNothing) {
  ASSERT_TRUE(Start());
  // Index 17 is the mask template. The message concerns the missing movie, so that condition is
  // reported rather than anything about the file's content.
  EXPECT_EQ(app_.Templates()[17]->OpenDocumentFile("/films/a.msk", true), nullptr);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "Load a movie before loading a mask.");
  EXPECT_TRUE(app_.Templates()[17]->Documents().empty());
}

TEST_F(StartupTest, AMacroFileReplacesTheMacroAndKeepsTheRecordingFlag) {
  ASSERT_TRUE(Start());
  // With no macro loaded, saving fails with a message; the same call succeeds at the end of the
  // test, once there is one.
  EXPECT_FALSE(app_.SaveMacroFile(directory_ / "none.omm"));
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "There is no active macro for this operation.");

  const std::filesystem::path file = WriteEmptyMacro();
  ASSERT_TRUE(app_.LoadMacroFile(file));
  CMacroLog* first = app_.GetMacroLog();
  ASSERT_NE(first, nullptr);
  app_.SetMacroRecording(true);
  // Null is the normal result here: a macro file goes to the application and makes no document.
  // The new log and the recording log below are what show that it was loaded.
  EXPECT_EQ(app_.Templates()[16]->OpenDocumentFile(file.string(), true), nullptr);
  EXPECT_NE(app_.GetMacroLog(), first);
  EXPECT_NE(app_.GetRecordingMacroLog(), nullptr);
  EXPECT_TRUE(app_.SaveMacroFile(directory_ / "saved.omm"));
  EXPECT_TRUE(std::filesystem::exists(directory_ / "saved.omm"));
}

TEST_F(StartupTest, ADamagedMacroFileIsReportedAndTheOldMacroStays) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_.LoadMacroFile(WriteEmptyMacro()));
  CMacroLog* first = app_.GetMacroLog();
  std::ofstream(directory_ / "bad.omm") << "not a macro";
  EXPECT_EQ(app_.Templates()[16]->OpenDocumentFile((directory_ / "bad.omm").string(), true), nullptr);
  // A successful macro load also returns null, so the failure shows in the unchanged log pointer
  // and the single message.
  EXPECT_EQ(app_.GetMacroLog(), first);
  EXPECT_EQ(ui_.shown.size(), 1u);
}

}  // namespace
}  // namespace mosaro::test
