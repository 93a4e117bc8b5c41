/*
 * Follows the preferences between a profile, the values their owner holds and the executor's undo
 * limits. Saving splits each limit into a low 16-bit word and a high word; loading joins them,
 * clamps the result to the machine's range and hands it to the executor; applying also stores the
 * choices and warns when a limit goes down. The fixture pins the machine's range for its tests,
 * while the range calculation itself is tested on plain numbers.
 */
#include "app/preferences.h"

#include <gtest/gtest.h>

#include "actions/action_executor.h"
#include "platform/movie/undo_limits.h"
#include "tests/support/recording_app.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {
namespace {

class PreferencesTest : public ::testing::Test {
 protected:
  // A machine of 16 GB of memory with 100 GB free on the spill disk.
  PreferencesTest() { movie::SetMachineUndoLimitRange({4ull << 30, 100ull << 30}); }
  // The range is shared by the whole process, so it must not stay set for the tests that follow.
  ~PreferencesTest() override { movie::SetMachineUndoLimitRange({}); }
  std::uint64_t Memory() const {
    std::uint64_t memory = 0;
    std::uint64_t disk = 0;
    executor_.GetUndoLimits(memory, disk);
    return memory;
  }
  std::uint64_t Disk() const {
    std::uint64_t memory = 0;
    std::uint64_t disk = 0;
    executor_.GetUndoLimits(memory, disk);
    return disk;
  }
  // No test expects -99, so a key that was not written shows up as a mismatch.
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
      // From 4 GB on the high word passes 16 bits and is written whole.
      {4u << 20, 4096, 0, 65536, 65536},
      {2u << 20, 102400, 0, 32768, 1638400},
  };
  for (const Case& c : cases) {
    SavePreferences(profile_, {values_, c.kb, c.mb});
    EXPECT_EQ(Key("MemUndoLimitLoWord"), c.mem_low) << c.kb;
    EXPECT_EQ(Key("MemUndoLimitHiWord"), c.mem_high) << c.kb;
    // A megabyte is 16 times 65,536 bytes, so whole megabytes leave the low word 0 and add 16 each
    // to the high word: 10 MB gives 160.
    EXPECT_EQ(Key("DiskUndoLimitLoWord"), 0);
    EXPECT_EQ(Key("DiskUndoLimitHiWord"), c.disk_high);
    LoadPreferences(profile_, values_, executor_);
    // The ull suffix widens before multiplying: 4,194,304 KB is 2^32 bytes, which would wrap to 0
    // in 32 bits.
    EXPECT_EQ(Memory(), c.kb * 1024ull) << c.kb;
    EXPECT_EQ(Disk(), c.mb * 1048576ull) << c.mb;
  }
}

TEST_F(PreferencesTest, ALowWordWrittenNegativeReadsAsItsSixteenBits) {
  // 65,536 - 8,192 = 57,344, the low word of 3000 KB; with the high word, 46 * 65,536 + 57,344 =
  // 3,072,000. Joining the words without masking the low one to 16 bits would come out 65,536
  // bytes short.
  profile_.WriteInt(kPreferencesSection, "MemUndoLimitLoWord", -8192);
  profile_.WriteInt(kPreferencesSection, "MemUndoLimitHiWord", 46);
  LoadPreferences(profile_, values_, executor_);
  EXPECT_EQ(Memory(), 3'072'000u);
}

TEST_F(PreferencesTest, MissingKeysKeepTheOwnersValuesAndANewProfileStartsAtTheMachinesDefaults) {
  values_.drag_threshold = 9;
  // Nothing has been written to the profile yet, so the 9 set above survives, and the limits come
  // from the pinned machine, not from any stored key.
  LoadPreferences(profile_, values_, executor_);
  EXPECT_EQ(Memory(), 512ull << 20);
  EXPECT_EQ(Disk(), 4ull << 30);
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
  // Out-of-range numbers move to the nearest end instead of being dropped: 7 becomes 2, -3 becomes
  // 0, and a memory limit of 0 is raised to the 512 KB floor.
  LoadPreferences(edited, values_, executor_);
  EXPECT_EQ(values_.handle_size, 2);
  EXPECT_EQ(HandleSizePixels(values_.handle_size), 5);
  EXPECT_EQ(values_.drag_threshold, 16);
  EXPECT_EQ(values_.antialias_level, 0);
  EXPECT_EQ(values_.load_movie_on_startup, 1);
  EXPECT_EQ(Memory(), 512u * 1024);
  // 30,000 * 65,536 bytes is 1,875 MB, below the 100 GB top, so it stays as it is; the absent low
  // word counts as 0.
  EXPECT_EQ(Disk(), 30000ull << 16) << "within the disk's free space";

  // Past the machine's tops: a quarter of its memory, the spill disk's free space.
  const Profile huge = Profile::Parse(
      "[Preferences]\nMemUndoLimitLoWord=0\nMemUndoLimitHiWord=2000000000\nDiskUndoLimitHiWord=2000000000\n");
  // 2,000,000,000 still fits a 32-bit int, but shifted up by 16 bits it needs 47, so the words
  // have to be joined in 64 bits before clamping.
  LoadPreferences(huge, values_, executor_);
  EXPECT_EQ(Memory(), 4ull << 30);
  EXPECT_EQ(Disk(), 100ull << 30);
}

TEST_F(PreferencesTest, AProfileThatHoldsLimitsKeepsThem) {
  // The former defaults, as an older profile holds them.
  const Profile old = Profile::Parse(
      "[Preferences]\nMemUndoLimitLoWord=0\nMemUndoLimitHiWord=64\nDiskUndoLimitLoWord=0\nDiskUndoLimitHiWord=160\n");
  // 64 and 160 high words are 4 MB and 10 MB, far below this machine's defaults of 512 MB and 4
  // GB; stored limits win even so.
  LoadPreferences(old, values_, executor_);
  EXPECT_EQ(Memory(), 4'194'304u);
  EXPECT_EQ(Disk(), 10'485'760u);
}

TEST(UndoLimitRange, TheMachineBoundsTheTopsAndTheDefaults) {
  struct Case {
    std::uint64_t ram, free_disk;
    std::uint64_t top_memory, top_disk, memory, disk;
  };
  constexpr std::uint64_t kMb = 1ull << 20, kGb = 1ull << 30;
  const Case cases[] = {
      {16 * kGb, 200 * kGb, 4 * kGb, 200 * kGb, 512 * kMb, 4 * kGb},
      // Less memory or disk than the defaults need: the tops.
      {1 * kGb, 1 * kGb, 256 * kMb, 1 * kGb, 256 * kMb, 1 * kGb},
      // Nothing known: the lowest limits.
      {0, 0, 512 * 1024, 4 * kMb, 512 * 1024, 4 * kMb},
  };
  for (const Case& c : cases) {
    // The memory top is a quarter of the memory and the disk top is all the free space, with
    // floors of 512 KB and 4 MB. Defaults are cut to the tops: 1 GB of memory gives a top of 256
    // MB, so the default is 256 MB and not 512.
    const movie::UndoLimitRange range = movie::UndoLimitRangeFor(c.ram, c.free_disk);
    EXPECT_EQ(range.max_memory, c.top_memory) << c.ram;
    EXPECT_EQ(range.max_disk, c.top_disk) << c.free_disk;
    std::uint64_t memory = 0, disk = 0;
    movie::DefaultUndoLimits(range, memory, disk);
    EXPECT_EQ(memory, c.memory) << c.ram;
    EXPECT_EQ(disk, c.disk) << c.free_disk;
  }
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
    // Each case must start from 4096 KB and 10 MB again, since the previous one changed the
    // executor's limits and a lowering is judged against those in force.
    executor_.SetUndoLimits(kDefaultMemoryUndoLimit, kDefaultDiskUndoLimit);
    ui_.shown.clear();
    PreferenceChoices choices = CurrentPreferenceChoices(values_, executor_);
    EXPECT_EQ(choices.memory_kb, 4096u);
    EXPECT_EQ(choices.disk_mb, 10u);
    choices.memory_kb = c.kb;
    choices.disk_mb = c.mb;
    choices.values.handle_size = 1;
    ApplyPreferences(choices, values_, executor_, profile_);
    // ASSERT, not EXPECT: shown[0] is read next and must exist. Lowering both limits still gives
    // one box, and leaving them equal gives none.
    ASSERT_EQ(ui_.shown.size(), c.boxes) << c.kb << " " << c.mb;
    if (c.boxes) {
      EXPECT_EQ(ui_.shown[0].text.substr(0, 39), "A low level of undo resources may make\n");
    }
    // The box does not hold the change back: the lower limit is in force afterwards.
    EXPECT_EQ(Memory(), c.kb * 1024ull);
    EXPECT_EQ(values_.handle_size, 1);
    EXPECT_EQ(values_.absolute_macro, 1);
    // Read back from the file, not from profile_, to prove that applying reached the disk.
    EXPECT_EQ(Profile::Load(profile_.Path()).GetInt(kPreferencesSection, "HandleSize", -1), 1);
  }
}

}  // namespace
}  // namespace mosaro::test
