// Recording a macro along the road of an action, its file mirror, and saving
// and loading it.
#include <fstream>
#include <iterator>

#include "actions/macro_file.h"
#include "actions/setting_commands.h"
#include "actions/tests/macro_fixture.h"
#include "core/exceptions.h"
#include "platform/save/save_file.h"
#include "tests/support/recording_view_site.h"

namespace mosaro::test {
namespace {

// Drives real setting changes, undos and document switches through the fixture's application and
// checks what the macro log gathers from them. The log writes a note when the active document
// differs from the one last noted, then the action, and keeps an optional mirror file in step with
// its records. Tests compare the sequence of record kinds through Kinds, and files byte for byte
// against StoreMacroFile. The mirror path must be in the profile before StartRecording, because
// the log takes it up when it is created.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives one digit for each record, in order: 0 an action, 1 an undo or redo, 2 a command, 3 a
// document note. "301" is thus a note, an action and an undo or redo.
std::string Kinds(CMacroLog& log) {
  std::string kinds;
  for (const CMacroLogRecord& record : log.Records()) kinds += std::to_string(static_cast<int>(record.kind));
  return kinds;
}

using MacroLogTest = MacroTest;

// Execute notes every switch of document before the action, so actions name
// their document only when it has no view to note.
TEST_F(MacroLogTest, RecordsActionsMarkersAndDocumentSwitches) {
  RecordingMovieDocument* other = AddDocument("b.avi", "");
  ComPtr<RecordingViewSite> view(NewComObject<RecordingViewSite>(other, 0.3));
  // With a view the note can take its time, 0.3, from there; the empty path given above makes the
  // noted name "***b.avi".
  other->active_view = view.get();
  StartRecording();
  EXPECT_TRUE(macro_->Records().empty());  // the first note only remembers the document

  ChangeColor(app_.host, {255, 16, 0});
  app_.Activate(other);
  ChangeIntSetting(app_.host, "paintSampleTime", 35);
  road_.Undo();
  app_.Activate(nullptr);
  ChangeRealSetting(app_.host, "textSize", 30.0);

  // Colour change: note and action (30). Switch and sample time: note and action (30). Undo:
  // marker (1). No document and text size: note and action (30).
  EXPECT_EQ(Kinds(*macro_), "3030130");
  const auto& records = macro_->Records();
  EXPECT_EQ(records[0].note_name, "/m/a.avi");
  EXPECT_EQ(records[2].note_name, "***b.avi");
  EXPECT_DOUBLE_EQ(records[2].note_time, 0.3);
  EXPECT_EQ(records[4].undo_redo, 0);
  EXPECT_EQ(records[5].note_name, "");
  EXPECT_DOUBLE_EQ(records[5].note_time, 0.0);
  for (const CMacroLogRecord& record : records) {
    EXPECT_FALSE(record.has_document_name);
    EXPECT_EQ(record.mode, 0);
  }
}

TEST_F(MacroLogTest, RecordsTheRelativeChangeOfAColourAndNothingForFailures) {
  // Set before recording starts, so it leaves no record and the change below differs from it in
  // green only.
  app_.host->settings->SetValueAndRelease("color", CreateRGBValue({255, 0, 0}), nullptr);
  // An action whose handler fails must leave no record, so ChangeAlterSegment adds nothing to the
  // kinds.
  app_.Handle(9, [](IAction*, IUndoStep*, IInterfaceList*) { return kActionFailed; });
  StartRecording();
  ChangeColor(app_.host, {255, 16, 0});
  ChangeAlterSegment(app_.host, 9, 1);
  ASSERT_EQ(Kinds(*macro_), "30");
  ASSERT_TRUE(macro_->Records()[1].changes);
  EXPECT_EQ(macro_->Records()[1].changes->Lookup("color")->GetRGB(), RGBColor(0, 16, 0));
}

TEST_F(MacroLogTest, DocumentWithoutAViewIsNotedAtTimeZeroAndNamedByItsNextAction) {
  RecordingMovieDocument* other = AddDocument("b.avi", "/m/b.avi");
  StartRecording();
  app_.Activate(other);
  ChangeTime(other, 0.1, 6);
  // There is no note for a.avi: it was only remembered, and the switch replaced it before any
  // action ran. A remembered document reaches the log only along with an action.
  ASSERT_EQ(Kinds(*macro_), "30");
  EXPECT_EQ(macro_->Records()[0].note_name, "/m/b.avi");
  EXPECT_DOUBLE_EQ(macro_->Records()[0].note_time, 0.0);
  EXPECT_EQ(macro_->Records()[1].document_name, "/m/b.avi");
}

TEST_F(MacroLogTest, WithoutAMacroLogFileASavingCommandHaltsTheRecording) {
  StartRecording();
  ChangeColor(app_.host, {1, 2, 3});
  // No mirror path is set in this test. The command stops the recording and is itself left out of
  // the log, so the kinds stay "30".
  macro_->AppendValue(kCommandFileSave);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "The selected command halts macro recording.\nMacro recording complete.");
  EXPECT_FALSE(app_.recording);
  EXPECT_EQ(macro_host_.events, std::vector<std::string>{"stop recording"});
  EXPECT_EQ(Kinds(*macro_), "30");
}

TEST_F(MacroLogTest, TheMirrorFileHoldsTheWholeLogAfterEveryAppend) {
  const std::filesystem::path mirror = TempFile("mirror.omm");
  std::filesystem::remove(mirror);
  macro_host_.profile["Command Logging/MacroLogFile"] = mirror.string();
  RecordingMovieDocument* other = AddDocument("b.avi", "/m/b.avi");
  StartRecording();
  // Starting to record does not create the mirror; the first append does.
  EXPECT_FALSE(std::filesystem::exists(mirror));

  ChangeColor(app_.host, {1, 2, 3});
  EXPECT_EQ(FileBytes(mirror), StoreMacroFile(macro_->Records()));
  app_.Activate(other);
  ChangeIntSetting(app_.host, "paintSampleTime", 35);  // the note goes out with it
  road_.Undo();
  macro_->AppendValue(kCommandFileSave);
  // The save command is recorded as kind 2 here, and recording goes on, because a mirror file is
  // set.
  EXPECT_EQ(Kinds(*macro_), "303012");
  EXPECT_EQ(FileBytes(mirror), StoreMacroFile(macro_->Records()));
  EXPECT_TRUE(app_.recording);
  EXPECT_TRUE(ui_.shown.empty());
  std::filesystem::remove(mirror);
}

TEST_F(MacroLogTest, TheMirrorKeepsWhatItHoldsAndAppendsTheRest) {
  const std::filesystem::path mirror = TempFile("append.omm");
  macro_host_.profile["Command Logging/MacroLogFile"] = mirror.string();
  StartRecording();
  ChangeColor(app_.host, {1, 2, 3});
  road_.Undo();
  // Mark the undo word in the file: only a rewrite would put it back.
  std::vector<std::uint8_t> expected = FileBytes(mirror);
  // The last record is the undo, so this is the low byte of its word, changed from 0 to 1.
  expected[expected.size() - 2] = 1;
  // The stream is a temporary that closes at the end of this statement, so the patched bytes are
  // on disk before the next append.
  std::ofstream(mirror, std::ios::binary)
      .write(reinterpret_cast<const char*>(expected.data()), static_cast<std::streamsize>(expected.size()));
  macro_->AppendValue(kCommandFileSave);
  // The count rises from 3 (note, action, undo) to 4. Apart from this word the append may only add
  // bytes at the end.
  expected[0] = 4;
  for (std::uint8_t b : {2, 0, 0x03, 0xE1}) expected.push_back(b);  // kind 2, command 57603
  EXPECT_EQ(FileBytes(mirror), expected);
  std::filesystem::remove(mirror);
}

TEST_F(MacroLogTest, AMirrorThatCannotBeWrittenSaysSoOnceAndRecordingGoesOn) {
  macro_host_.profile["Command Logging/MacroLogFile"] = "/nonexistent-folder/mirror.omm";
  StartRecording();
  ChangeColor(app_.host, {1, 2, 3});
  ChangeColor(app_.host, {4, 5, 6});
  EXPECT_EQ(ui_.shown.size(), 1u);
  // The first failure clears the path, so the second change does not try the mirror again and
  // shows no second message.
  EXPECT_TRUE(macro_->MirrorPath().empty());
  EXPECT_EQ(Kinds(*macro_), "300");
}

TEST_F(MacroLogTest, UsesAtMost127CharactersOfTheMirrorPath) {
  // 5 + 140 = 145 characters, of which the log keeps the first 127.
  macro_host_.profile["Command Logging/MacroLogFile"] = "/tmp/" + std::string(140, 'm');
  StartRecording();
  EXPECT_EQ(macro_->MirrorPath().string().size(), 127u);
}

TEST_F(MacroLogTest, SavesAndLoadsTheSameRecords) {
  StartRecording();
  ChangeColor(app_.host, {255, 16, 0});
  ChangeTime(doc_, 0.4, 6);
  road_.Undo();
  StopRecording();
  const std::filesystem::path file = TempFile("saved.omm");
  macro_->WriteFile(file);

  // A second log, so the records can only have come from the file.
  ComPtr<CMacroLog> loaded(NewComObject<CMacroLog>(macro_host_));
  loaded->ReadFile(file);
  EXPECT_EQ(StoreMacroFile(loaded->Records()), FileBytes(file));
  EXPECT_EQ(Kinds(*loaded), "3001");
  std::filesystem::remove(file);
}

TEST_F(MacroLogTest, ASaveThatFailsLeavesWhatWasThere) {
  StartRecording();
  ChangeColor(app_.host, {255, 16, 0});
  const std::filesystem::path taken = TempFile("taken");
  // A folder with something in it cannot be replaced by a file, which makes the save fail at its
  // target.
  std::filesystem::create_directories(taken / "inside");
  EXPECT_THROW(macro_->WriteFile(taken), CFileException);
  EXPECT_TRUE(std::filesystem::exists(taken / "inside"));
  // The failed save must also remove its temporary. The folder belongs to this test alone, so a
  // temporary found here would be its own.
  for (const auto& entry : std::filesystem::directory_iterator(taken.parent_path())) {
    EXPECT_FALSE(mosaro::IsSaveTemporaryName(entry.path().filename().string())) << entry.path();
  }
  std::filesystem::remove_all(taken);
}

TEST_F(MacroLogTest, ADamagedFileLoadsNothing) {
  StartRecording();
  ChangeColor(app_.host, {255, 16, 0});
  ChangeColor(app_.host, {0, 0, 0});
  StopRecording();
  const std::filesystem::path file = TempFile("damaged.omm");
  macro_->WriteFile(file);
  // Cuts into the last record only. The ones before it are still readable, yet none of them may
  // reach the log.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);

  ComPtr<CMacroLog> loaded(NewComObject<CMacroLog>(macro_host_));
  EXPECT_THROW(loaded->ReadFile(file), CArchiveException);
  EXPECT_TRUE(loaded->Records().empty());
  // A file that cannot be opened is reported as a CFileException, distinct from the
  // CArchiveException for damaged contents.
  EXPECT_THROW(loaded->ReadFile(TempFile("missing.omm")), CFileException);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace mosaro::test
