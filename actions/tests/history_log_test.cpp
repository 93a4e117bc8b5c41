/*
 * Tests the text of the history log from the inside out: numbers, descriptions of single actions,
 * lines about documents, and at last the file itself. The description tests fill one parameter
 * table and compare the sentence made for an action id, with or without a document to turn times
 * into frames. The file tests open a log in a folder of their own, write lines and read the file
 * back as raw bytes. Errors are looked for in a scripted UI, where the log reports them.
 */
#include "actions/history_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "actions/action.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "tests/support/recording_document.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

namespace mosaro {
namespace {

using test::RecordingMovieDocument;

// Numbers get at most 15 significant digits, always show a point and drop trailing zeros. Values
// from 0.1 up to just under 1e15 are written out, others with an exponent of at least three
// digits. So 99999999999999.99, which has 16 digits, rounds to 100000000000000. and is still
// written out, while 0.05 becomes 5.e-002.
TEST(FormatLogNumberTest, KeepsThePointAndWidensTheExponent) {
  const std::pair<double, const char*> cases[] = {
      {12.0, "12."},
      {0.5, "0.5"},
      {0.0, "0."},
      {41.0, "41."},
      {-3.25, "-3.25"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {123456789012345.0, "123456789012345."},
      {99999999999999.99, "100000000000000."},
      {1e15, "1.e+015"},
      {1.5e100, "1.5e+100"},
      {0.05, "5.e-002"},
      {2.5e-7, "2.5e-007"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatLogNumber(value), text) << value;
}

// An action with the given parameters for the description tests.
class DescribeActionTest : public ::testing::Test {
 protected:
  CActionPtr Make(std::uint16_t id, IMovieDocument* target = nullptr) {
    // Every action made in a test shares params_, so settings add up: a key set for one
    // description is still there for the next unless it is overwritten.
    CActionPtr action(CreateAction(id, target, 0, params_));
    return action;
  }
  void SetShort(const char* key, std::int16_t v) { params_->SetValueAndRelease(key, CreateShortValue(v), nullptr); }
  void SetDouble(const char* key, double v) { params_->SetValueAndRelease(key, CreateDoubleValue(v), nullptr); }
  void SetString(const char* key, const char* v) { params_->SetValueAndRelease(key, CreateStringValue(v), nullptr); }
  std::string Describe(std::uint16_t id, IMovieDocument* active = nullptr) {
    return DescribeActionText(Make(id), active);
  }

  ComPtr<ISettingsTable> params_{CreateSettingsTable()};
  // This document has an engine and runs at ten frames a second, so time 1.2 is frame 12. The one
  // below has no engine, and times stay times.
  ComPtr<RecordingMovieDocument> doc_{NewComObject<RecordingMovieDocument>("movie1.avi", "/m/movie1.avi")};
  ComPtr<RecordingMovieDocument> no_engine_{NewComObject<RecordingMovieDocument>("Untitled", "", false)};
};

TEST_F(DescribeActionTest, FixedTextsKeepTheirSpelling) {
  // Sentences are matched to the letter, with odd spellings and missing full stops, so tidying one
  // of them breaks this test.
  EXPECT_EQ(Describe(21), "Reversing keyfames.\n");
  EXPECT_EQ(Describe(39), "Selecting all\n");
  EXPECT_EQ(Describe(50), "Softedge inout selection.\n");
  EXPECT_EQ(Describe(4), "Rendering object.\n");
}

TEST_F(DescribeActionTest, UnusedAndForeignIdsAreUnrecognised) {
  for (std::uint16_t id : {10, 41, 61, 0}) {
    EXPECT_EQ(Describe(id), "!!! Unrecognized action executed!!! id = " + FormatLogNumber(id) + "\n") << id;
  }
  // The loop builds its expected text with FormatLogNumber itself; this line fixes the result as a
  // literal, point included.
  EXPECT_EQ(Describe(41), "!!! Unrecognized action executed!!! id = 41.\n");
}

TEST_F(DescribeActionTest, ChangeSettingNamesTheFirstKey) {
  EXPECT_EQ(Describe(1), "Changing a setting.  First setting: Empty!!!\n");
  SetShort("lineWidth", 3);
  // Added second, though it would come first by alphabet: the sentence names the key that was set
  // first.
  SetShort("color", 1);
  EXPECT_EQ(Describe(1), "Changing a setting.  First setting: lineWidth\n");
}

TEST_F(DescribeActionTest, TimeChangesUseFramesWhenThereIsADocument) {
  EXPECT_EQ(Describe(5, doc_), "Changing current time\n");
  SetDouble("time", 1.2);
  EXPECT_EQ(Describe(5, doc_), "Changing current time: frame 12.\n");
  EXPECT_EQ(Describe(5, no_engine_), "Changing current time: 1.2\n");
  SetShort("timeChangeType", 5);
  EXPECT_EQ(Describe(5, doc_), "Changing current time to the next frame: frame 12.\n");
  // A change type without a wording of its own falls back to the plain sentence and still gives
  // the frame.
  SetShort("timeChangeType", 9);
  EXPECT_EQ(Describe(5, doc_), "Changing current time: frame 12.\n");
}

TEST_F(DescribeActionTest, SegmentChanges) {
  EXPECT_EQ(Describe(6, doc_), "Changing current segment.\n");
  SetDouble("startTime", 0.5);
  SetDouble("endTime", 1.0);
  // The two points at the end are the number's own and the full stop of the sentence: "10."
  // followed by ".".
  EXPECT_EQ(Describe(6, doc_), "Changing current segment to start at frame 5. and end at frame 10..\n");
  EXPECT_EQ(Describe(6, no_engine_), "Changing current segment to start at time 0.5 and end at time 1..\n");
}

TEST_F(DescribeActionTest, ModeToolScopeAndEditMode) {
  // With no parameters the sentences keep their frame and leave a gap where the name would go,
  // hence the blank before the line end and before the full stop.
  EXPECT_EQ(Describe(7), "Changing mode \n");
  EXPECT_EQ(Describe(14), "Changing tool .\n");
  EXPECT_EQ(Describe(58), "Editing .\n");
  EXPECT_EQ(Describe(59), "Changing edit mode .\n");
  SetShort("timeMode", 1);
  SetString("shaper", "Paintbrush");
  SetShort("scope", 2);
  SetString("editMode", "rotate");
  EXPECT_EQ(Describe(7), "Changing mode to time mode.\n");
  EXPECT_EQ(Describe(14), "Changing tool to Paintbrush.\n");
  EXPECT_EQ(Describe(58), "Editing second keyframe.\n");
  EXPECT_EQ(Describe(59), "Changing edit mode to rotate.\n");
  // A "timeMode" of 0 means frame mode, which is not the same as having no such key: that gave no
  // name at all above.
  SetShort("timeMode", 0);
  SetShort("scope", 4);
  EXPECT_EQ(Describe(7), "Changing mode to frame mode.\n");
  // Scope 4 has no name and reads like a missing scope.
  EXPECT_EQ(Describe(58), "Editing .\n");
}

TEST_F(DescribeActionTest, AnInactiveTargetIsNamedFirst) {
  SetDouble("time", 0.3);
  // The active document has no engine, yet the time comes out as frame 3, so the frames are
  // counted by the action's target. The prefix appears because target and active document differ;
  // in the next check they are the same and it is left out.
  EXPECT_EQ(DescribeActionText(Make(5, doc_), no_engine_), "In document /m/movie1.avi, Changing current time: frame 3.\n");
  EXPECT_EQ(DescribeActionText(Make(4, doc_), doc_), "Rendering object.\n");
}

TEST(DocumentLinesTest, NamesByPathOrTitle) {
  ComPtr<RecordingMovieDocument> saved(NewComObject<RecordingMovieDocument>("a.avi", "/m/a.avi"));
  ComPtr<RecordingMovieDocument> untitled(NewComObject<RecordingMovieDocument>("Untitled1"));
  EXPECT_EQ(DocumentActiveText(saved), "Document /m/a.avi is active.\n");
  EXPECT_EQ(DocumentActiveText(untitled), "Document Untitled1 is active.\n");
  EXPECT_EQ(DocumentActiveText(nullptr), "No document is active.\n");
  EXPECT_EQ(GetDocumentLogName(saved), "/m/a.avi");
  // The three stars mark a title used in place of a path. The sentence for the active document
  // shows the same title without them.
  EXPECT_EQ(GetDocumentLogName(untitled), "***Untitled1");
}

class HistoryLogFileTest : public ::testing::Test {
 protected:
  // The folder may have been made read-only; it is removed with the test.
  void TearDown() override { std::filesystem::permissions(dir_, std::filesystem::perms::owner_all); }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The test's own folder: tests of this program run at once in other processes.
  test::TempDir folder_;
  // Declared after folder_ because members are initialised in order and this one asks folder_ for
  // its path.
  const std::filesystem::path dir_ = folder_.Path();
  test::ScriptedUi ui_;
  // Declared after ui_ so that it is destroyed first, while the UI it refers to still exists.
  ScopedUi scope_{&ui_};
};

TEST_F(HistoryLogFileTest, ReplacesTheOldLogAndEndsLinesWithCrLf) {
  const auto path = dir_ / "history.txt";
  std::ofstream(path) << "old run";
  CHistoryLog log;
  log.Open(path.string());
  EXPECT_TRUE(log.IsOn());
  log.WriteHistoryLine("Undoing.\n");
  log.WriteDocumentActiveLine(nullptr);
  // The log is still open when the file is read, so each line must have reached the file by the
  // time its call returns. Callers pass a plain "\n", and the log adds the carriage return.
  EXPECT_EQ(Read(path), "Beginning Mosaro Studio log...\r\n\r\nUndoing.\r\nNo document is active.\r\n");
}

TEST_F(HistoryLogFileTest, NoPathMeansNoFile) {
  CHistoryLog log;
  log.Open("");
  log.WriteHistoryLine("Undoing.\n");
  EXPECT_FALSE(log.IsOn());
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(HistoryLogFileTest, UsesAtMost127CharactersOfThePath) {
  // The 200 letters exceed the limit by themselves, so the path is cut however short the folder's
  // own path is.
  const std::string path = (dir_ / std::string(200, 'x')).string();
  CHistoryLog log;
  log.Open(path);
  EXPECT_EQ(log.FileName(), path.substr(0, 127));
}

TEST_F(HistoryLogFileTest, AnUnwritableLogTurnsOffAndSaysSoOnce) {
  const auto path = dir_ / "history.txt";
  CHistoryLog log;
  log.Open(path.string());
  // Open has already created the file, so it must be removed before a directory can take its name.
  // The next write then fails, reports it and turns the log off, which is why the second write
  // shows no further message.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);  // a directory cannot be appended to
  log.WriteHistoryLine("Undoing.\n");
  log.WriteHistoryLine("Redoing.\n");
  EXPECT_FALSE(log.IsOn());
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "The operating system has denied access to file.");
}

TEST_F(HistoryLogFileTest, ALogThatCannotBeCreatedIsOffFromTheStart) {
  CHistoryLog log;
  // The parent folder does not exist, so the file cannot be made. The write that follows must stay
  // silent, leaving a single message.
  log.Open((dir_ / "missing" / "history.txt").string());
  log.WriteHistoryLine("Undoing.\n");
  EXPECT_FALSE(log.IsOn());
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "File could not be found.");
}

}  // namespace
}  // namespace mosaro
