// The macro file form: golden files of every record kind, and damaged files.
#include "actions/macro_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/setting_value.h"

namespace mosaro {
namespace {

// Checks the macro file form from both sides: records built in code must store as the bytes of
// golden files, and those bytes must load into records that store the same way again. The damage
// tests start from a golden file, cut short or patched in one byte, or from a file put together
// word by word with Words and ActionFile. They also fix the cause a refusal carries: kEndOfFile
// when the bytes run out, kInvalidFormat when a value is not acceptable. A file is a 16-bit record
// count, then each record as a kind word and its fields.
std::vector<std::uint8_t> Golden(const std::string& name) {
  std::ifstream in(std::filesystem::path(MOSARO_TEST_DATA) / "macro" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The action gets no target and argument 0, which is also the state a loaded action comes back in,
// so built and loaded records can be compared.
CMacroLogRecord ActionRecord(std::uint16_t id, ISettingsTable* params) {
  CMacroLogRecord record;
  record.action.Reset(CreateAction(id, nullptr, 0, params));
  return record;
}

CSettingsTablePtr Table(std::string_view key, ISettingValue* value) {
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease(key, value, nullptr);
  return table;
}

// The word 0 plays as an undo and 1 as a redo; a file holding 2 here is refused.
CMacroLogRecord Marker(std::uint16_t undo_redo) {
  CMacroLogRecord record;
  record.kind = MacroRecordKind::kUndoRedo;
  record.undo_redo = undo_redo;
  return record;
}

CMacroLogRecord Note(std::string name, double time) {
  CMacroLogRecord record;
  record.kind = MacroRecordKind::kDocumentNote;
  record.note_name = std::move(name);
  record.note_time = time;
  return record;
}

struct GoldenCase {
  const char* file;
  // A plain function pointer, so the table holds no records itself and each call builds a fresh
  // set.
  std::vector<CMacroLogRecord> (*make)();
};

const GoldenCase kGoldenCases[] = {
    {"action.omm",
     [] {
       // The parameters hold the full new colour while changes holds only the difference: going
       // from (255, 0, 0) to (255, 16, 0) gives (0, 16, 0).
       CMacroLogRecord record = ActionRecord(1, Table("color", CreateRGBValue({255, 16, 0})));
       record.document_name = "/m/a.avi";
       record.has_document_name = true;
       record.changes = Table("color", CreateRGBValue({0, 16, 0}));
       std::vector<CMacroLogRecord> records;
       records.push_back(std::move(record));
       return records;
     }},
    {"change_time.omm",
     [] {
       CSettingsTablePtr params = Table("time", CreateDoubleValue(0.1));
       params->SetValueAndRelease("timeChangeType", CreateShortValue(5), nullptr);
       std::vector<CMacroLogRecord> records;
       records.push_back(ActionRecord(5, params));
       return records;
     }},
    {"undo_redo.omm",
     [] {
       std::vector<CMacroLogRecord> records;
       records.push_back(Marker(0));
       records.push_back(Marker(1));
       return records;
     }},
    {"command.omm",
     [] {
       CMacroLogRecord record;
       record.kind = MacroRecordKind::kCommand;
       record.command = kCommandFileSave;
       std::vector<CMacroLogRecord> records;
       records.push_back(std::move(record));
       return records;
     }},
    {"note.omm",
     [] {
       std::vector<CMacroLogRecord> records;
       // The asterisks mark the name of a document that has no path. The empty name in the next
       // record stands for no active document, with time 0.
       records.push_back(Note("***Untitled", 0.5));
       records.push_back(Note("", 0.0));
       return records;
     }},
};

TEST(MacroFileTest, RecordsOfEveryKindStoreAsTheGoldenBytesAndReadBackEqual) {
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> golden = Golden(c.file);
    // A golden file that cannot be opened reads as an empty vector, so this stops the test before
    // an empty file is loaded.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(StoreMacroFile(c.make()), golden);
    const std::vector<CMacroLogRecord> loaded = LoadMacroFile(golden);
    // Records hold their actions and tables by pointer, so the loaded ones are compared by storing
    // them again.
    EXPECT_EQ(StoreMacroFile(loaded), golden);
  }
}

TEST(MacroFileTest, LoadedActionsHaveNoTargetArgumentZeroAndModeZero) {
  std::vector<std::uint8_t> bytes = Golden("action.omm");
  // Words are stored low byte first and the mode is the last word, so this is its low byte. The
  // file now says mode 1, yet the loaded record must say 0.
  bytes[bytes.size() - 2] = 1;  // the mode word
  const std::vector<CMacroLogRecord> loaded = LoadMacroFile(bytes);
  ASSERT_EQ(loaded.size(), 1u);
  const CMacroLogRecord& record = loaded[0];
  EXPECT_EQ(record.kind, MacroRecordKind::kAction);
  EXPECT_EQ(record.action->GetId(), 1);
  EXPECT_EQ(record.action->GetTarget(), nullptr);
  EXPECT_EQ(record.action->GetArgument(), 0);
  EXPECT_TRUE(record.has_document_name);
  EXPECT_EQ(record.document_name, "/m/a.avi");
  EXPECT_EQ(record.mode, 0);
  ASSERT_TRUE(record.changes);
  EXPECT_EQ(record.changes->Lookup("color")->GetRGB(), RGBColor(0, 16, 0));

  // This record was stored without a document name or a change table, so both must come back
  // absent rather than empty.
  const std::vector<CMacroLogRecord> unnamed = LoadMacroFile(Golden("change_time.omm"));
  EXPECT_FALSE(unnamed[0].has_document_name);
  EXPECT_FALSE(unnamed[0].changes);
}

TEST(MacroFileTest, EveryTruncationOfAFileIsRefused) {
  for (const GoldenCase& c : kGoldenCases) {
    const std::vector<std::uint8_t> golden = Golden(c.file);
    // Starts at 0, so even a file without a complete count must end with kEndOfFile and not load
    // as an empty macro.
    for (std::size_t length = 0; length < golden.size(); ++length) {
      SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(length));
      try {
        LoadMacroFile(std::span(golden.data(), length));
        ADD_FAILURE() << "loaded";
      } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::kEndOfFile);
      }
    }
  }
}

TEST(MacroFileTest, BytesAfterTheCountedRecordsAreIgnored) {
  std::vector<std::uint8_t> bytes = Golden("undo_redo.omm");
  // The low byte of the count goes from 2 to 1; the high byte is already 0.
  bytes[0] = 1;  // one record counted, the second one left over
  EXPECT_EQ(LoadMacroFile(bytes).size(), 1u);
}

// Writes each word low byte first, as the file form does: 57605 is 0xE105 and becomes 05 E1.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

// An action record with an empty document name and the given parameter block.
std::vector<std::uint8_t> ActionFile(std::uint16_t id, std::vector<std::uint8_t> params,
                                     std::uint16_t has_changes = 0) {
  // One record, kind 0 (an action), then the action's id.
  std::vector<std::uint8_t> bytes = Words({1, 0, id});
  bytes.push_back(0);  // empty text
  // The flag that says whether the record has a document name; 0 means it has none, which is not
  // the same as having an empty one.
  for (std::uint8_t b : Words({0})) bytes.push_back(b);
  bytes.insert(bytes.end(), params.begin(), params.end());
  // No change table is written between these two words, so has_changes must be 0 for a well-formed
  // file; the last word is the mode.
  for (std::uint8_t b : Words({has_changes, 0})) bytes.push_back(b);
  return bytes;
}

TEST(MacroFileTest, DamagedFilesAreRefusedAsInvalid) {
  // The second word of a table counts its entries, so this one has none and the two below have one
  // each.
  const std::vector<std::uint8_t> empty_table = Words({1, 0});
  // "timeChangeType" as a double: key text, tag 1, 8 bytes.
  std::vector<std::uint8_t> double_type = Words({1, 1});
  // A key is a length byte and its characters; "timeChangeType" has 14.
  double_type.push_back(14);
  for (char ch : std::string("timeChangeType")) double_type.push_back(static_cast<std::uint8_t>(ch));
  for (std::uint8_t b : Words({1, 0, 0, 0, 0})) double_type.push_back(b);
  std::vector<std::uint8_t> bad_tag = Words({1, 1});
  bad_tag.push_back(1);
  bad_tag.push_back('k');
  for (std::uint8_t b : Words({9})) bad_tag.push_back(b);

  // Each entry is meant to have a single fault and otherwise enough bytes, because running out of
  // them would give kEndOfFile instead. {1, 4} may stop after the kind since the kind alone must
  // be refused.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"record kind 4", Words({1, 4})},
      {"action id 0", ActionFile(0, empty_table)},
      {"unused action id 41", ActionFile(41, empty_table)},
      {"action id 61", ActionFile(61, empty_table)},
      {"hasChanges 2", ActionFile(1, empty_table, 2)},
      {"change type as a double", ActionFile(5, double_type)},
      {"change type without a time", ActionFile(5,
                                                [] {
                                                  std::vector<std::uint8_t> b = Words({1, 1});
                                                  b.push_back(14);
                                                  for (char ch : std::string("timeChangeType"))
                                                    b.push_back(static_cast<std::uint8_t>(ch));
                                                  // Tag 0 and the value 5 in two words. The type is
                                                  // well formed here; what makes the file invalid is
                                                  // that action 5 has no "time" beside it.
                                                  for (std::uint8_t x : Words({0, 5, 0})) b.push_back(x);
                                                  return b;
                                                }())},
      {"unknown value tag", ActionFile(1, bad_tag)},
      {"undo/redo word 2", Words({1, 1, 2})},
      {"command that does not record itself", Words({1, 2, 57605})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      LoadMacroFile(c.bytes);
      ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.GetCause(), CArchiveException::kInvalidFormat);
    }
  }
}

TEST(MacroFileTest, EveryRecordingCommandIsAccepted) {
  for (std::uint16_t command :
       {kCommandFileNew, kCommandFileOpen, kCommandFileClose, kCommandFileSave, kCommandFileSaveAs, kCommandFileSaveAll,
        kCommandColorOutput, kCommandCreateCropped, kCommandCreateResized}) {
    // A command record is just kind 2 and the command word, so three words make a whole file.
    EXPECT_EQ(LoadMacroFile(Words({1, 2, command}))[0].command, command);
  }
}

TEST(MacroFileTest, MoreRecordsThanTheCountHoldsCannotBeStored) {
  // One more than a 16-bit count can hold, since its largest value is 65535.
  std::vector<CMacroLogRecord> records(65536);
  for (CMacroLogRecord& record : records) record = Marker(0);
  EXPECT_THROW(StoreMacroFile(records), CArchiveException);
  records.pop_back();
  // Two bytes of count plus four for each marker, its kind word and its undo/redo word: 262142
  // bytes.
  EXPECT_EQ(StoreMacroFile(records).size(), 2u + 65535u * 4u);
}

}  // namespace
}  // namespace mosaro
