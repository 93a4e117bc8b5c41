#include "app/preferences.h"

#include <gtest/gtest.h>

#include "actions/action_executor.h"
#include "tests/support/recording_app.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {
namespace {

class PreferencesTest : public ::testing::Test {
 protected:
  std::uint32_t Memory() const {
    std::uint32_t memory = 0;
    std::uint32_t disk = 0;
    executor_.GetUndoLimits(memory, disk);
    return memory;
  }
  std::uint32_t Disk() const {
    std::uint32_t memory = 0;
    std::uint32_t disk = 0;
    executor_.GetUndoLimits(memory, disk);
    return disk;
  }
  int Key(const char* key) const { return profile_.GetInt(kPreferencesSection, key, -99); }

  ScriptedUi ui_;
  ScopedUi scoped_{&ui_};
  RecordingApplication app_;
  CActionExecutor executor_{app_};
  // In the test's own folder: the tests of this program run at once.
  TempDir folder_;
  Profile profile_{folder_.Path() / "MOSARO.INI"};
  PreferenceValues values_;
};

TEST_F(PreferencesTest, LimitsAreStoredAsLowAndHighWords) {
  struct Case {
    std::uint32_t kb;
    std::uint32_t mb;
    int mem_low, mem_high, disk_high;
  };
  const Case cases[] = {
      {4096, 10, 0, 64, 160},
      {3000, 4, 57344, 46, 64},  // 3,072,000 bytes: the low word is above 32767
      {32768, 256, 0, 512, 4096},
  };
  for (const Case& c : cases) {
    SavePreferences(profile_, {values_, c.kb, c.mb});
    EXPECT_EQ(Key("MemUndoLimitLoWord"), c.mem_low) << c.kb;
    EXPECT_EQ(Key("MemUndoLimitHiWord"), c.mem_high) << c.kb;
    EXPECT_EQ(Key("DiskUndoLimitLoWord"), 0);
    EXPECT_EQ(Key("DiskUndoLimitHiWord"), c.disk_high);
    LoadPreferences(profile_, values_, executor_);
    EXPECT_EQ(Memory(), c.kb * 1024) << c.kb;
    EXPECT_EQ(Disk(), c.mb * 1048576u) << c.mb;
  }
}

TEST_F(PreferencesTest, ALowWordWrittenNegativeReadsAsItsSixteenBits) {
  profile_.WriteInt(kPreferencesSection, "MemUndoLimitLoWord", -8192);
  profile_.WriteInt(kPreferencesSection, "MemUndoLimitHiWord", 46);
  LoadPreferences(profile_, values_, executor_);
  EXPECT_EQ(Memory(), 3'072'000u);
}

TEST_F(PreferencesTest, MissingKeysKeepTheOwnersValues) {
  values_.drag_threshold = 9;
  LoadPreferences(profile_, values_, executor_);
  EXPECT_EQ(Memory(), kDefaultMemoryUndoLimit);
  EXPECT_EQ(Disk(), kDefaultDiskUndoLimit);
  EXPECT_EQ(values_.drag_threshold, 9);
  EXPECT_EQ(values_.include_sound_in_cut_copy_paste, 1);
  EXPECT_EQ(values_.show_key_color_dialog, 1);
  EXPECT_EQ(values_.load_movie_on_startup, 0);
  EXPECT_EQ(values_.handle_size, 2);
}

TEST_F(PreferencesTest, HandEditedValuesAreClampedToTheDialogsRanges) {
  const Profile edited = Profile::Parse(
      "[Preferences]\nHandleSize=7\nDragThreshold=100\nAntialiasLevel=-3\nLoadMovieOnStartup=5\n"
      "MemUndoLimitLoWord=0\nMemUndoLimitHiWord=0\nDiskUndoLimitHiWord=30000\n");
  LoadPreferences(edited, values_, executor_);
  EXPECT_EQ(values_.handle_size, 2);
  EXPECT_EQ(HandleSizePixels(values_.handle_size), 5);
  EXPECT_EQ(values_.drag_threshold, 16);
  EXPECT_EQ(values_.antialias_level, 0);
  EXPECT_EQ(values_.load_movie_on_startup, 1);
  EXPECT_EQ(Memory(), 512u * 1024);
  EXPECT_EQ(Disk(), 256u * 1048576);
}

TEST_F(PreferencesTest, HandleSizes) {
  EXPECT_EQ(HandleSizePixels(0), 3);
  EXPECT_EQ(HandleSizePixels(1), 4);
  EXPECT_EQ(HandleSizePixels(2), 5);
}

TEST_F(PreferencesTest, LoweringALimitShows60048Once) {
  struct Case {
    std::uint32_t kb;
    std::uint32_t mb;
    std::size_t boxes;
  };
  const Case cases[] = {{2048, 10, 1}, {4096, 5, 1}, {2048, 5, 1}, {8192, 20, 0}, {4096, 10, 0}};
  for (const Case& c : cases) {
    executor_.SetUndoLimits(kDefaultMemoryUndoLimit, kDefaultDiskUndoLimit);
    ui_.shown.clear();
    PreferenceChoices choices = CurrentPreferenceChoices(values_, executor_);
    EXPECT_EQ(choices.memory_kb, 4096u);
    EXPECT_EQ(choices.disk_mb, 10u);
    choices.memory_kb = c.kb;
    choices.disk_mb = c.mb;
    choices.values.handle_size = 1;
    ApplyPreferences(choices, values_, executor_, profile_);
    ASSERT_EQ(ui_.shown.size(), c.boxes) << c.kb << " " << c.mb;
    if (c.boxes) {
      EXPECT_EQ(ui_.shown[0].text.substr(0, 39), "A low level of undo resources may make\n");
    }
    EXPECT_EQ(Memory(), c.kb * 1024);
    EXPECT_EQ(values_.handle_size, 1);
    EXPECT_EQ(values_.absolute_macro, 1);
    EXPECT_EQ(Profile::Load(profile_.Path()).GetInt(kPreferencesSection, "HandleSize", -1), 1);
  }
}

}  // namespace
}  // namespace mosaro::test
