/*
 * Converts macro log records to bytes and back. StoreMacroRecord and the pair ReadRecord and
 * ReadActionRecord mirror each other field by field, so a change to the order or size of a field
 * has to be made on both sides. The macro log also uses StoreMacroRecord alone, to append records
 * to an existing file. Reading checks each field as it arrives and leaves through Refuse at the
 * first one that breaks the format.
 */
#include "actions/macro_file.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "actions/action_ids.h"
#include "actions/history_log.h"
#include "core/exceptions.h"
#include "core/settings_archive.h"

namespace mosaro {
namespace {

// The reader refuses a command id that is not in this list, so removing one makes older macro
// files that hold it unloadable.
constexpr std::array kRecordableCommands = {
    kCommandFileNew,     kCommandFileOpen,    kCommandFileClose,     kCommandFileSave,      kCommandFileSaveAs,
    kCommandFileSaveAll, kCommandColorOutput, kCommandCreateCropped, kCommandCreateResized,
};

// Being noreturn lets ReadRecord end in its default case without a return value.
[[noreturn]] void Refuse(const std::string& why) {
  throw CArchiveException(CArchiveException::kInvalidFormat, "macro file: " + why);
}

// A 0-or-1 word.
bool ReadFlag(CArchive& in, const char* what) {
  const std::uint16_t word = in.ReadWord();
  if (word > 1) Refuse(std::string(what) + " word " + std::to_string(word));
  return word == 1;
}

CSettingsTablePtr ReadTable(CArchive& in) {
  CSettingsTablePtr table;
  // The same call reads or writes depending on the archive; here it fills the empty pointer it is
  // given.
  SerializeSettingsTable(table, in);
  return table;
}

void WriteTable(CArchive& out, ISettingsTable* table) {
  CSettingsTablePtr held = CSettingsTablePtr::Share(table);
  SerializeSettingsTable(held, out);
}

// Playback recomputes "time" from "timeChangeType"; both must be readable.
void CheckChangeTime(ISettingsTable* params) {
  ISettingValue* type = params->Lookup("timeChangeType");
  // A record without "timeChangeType" passes, and its "time" is then not looked at.
  if (!type) return;
  ISettingValue* time = params->Lookup("time");
  if (type->GetType() != SettingType::kShort || !time || time->GetType() != SettingType::kDouble) {
    Refuse("change-time record without a short \"timeChangeType\" and a double \"time\"");
  }
}

CMacroLogRecord ReadActionRecord(CArchive& in) {
  // The kind is not set here, because a new record already starts as an action.
  CMacroLogRecord record;
  const std::uint16_t id = in.ReadWord();
  // Checked before the action is created, so CreateAction is never asked for an id outside the
  // known ones.
  if (!IsKnownActionId(id)) Refuse("action id " + std::to_string(id));
  record.document_name = in.ReadString();
  record.has_document_name = !record.document_name.empty();
  // The word must be read although its value is ignored, or the table after it would start two
  // bytes early.
  in.ReadWord();  // reserved
  CSettingsTablePtr params = ReadTable(in);
  if (ReadFlag(in, "hasChanges")) record.changes = ReadTable(in);
  in.ReadWord();  // the mode word; records play absolutely
  // The action is made with no document and object number 0; the file holds just the document's
  // log name.
  record.action.Reset(CreateAction(id, nullptr, 0, params));
  if (id == kActionChangeTime) CheckChangeTime(record.action->GetParameters());
  return record;
}

CMacroLogRecord ReadRecord(CArchive& in) {
  CMacroLogRecord record;
  const std::uint16_t kind = in.ReadWord();
  switch (kind) {
    case static_cast<std::uint16_t>(MacroRecordKind::kAction):
      return ReadActionRecord(in);
    case static_cast<std::uint16_t>(MacroRecordKind::kUndoRedo):
      record.kind = MacroRecordKind::kUndoRedo;
      record.undo_redo = ReadFlag(in, "undo/redo") ? 1 : 0;
      return record;
    case static_cast<std::uint16_t>(MacroRecordKind::kCommand):
      record.kind = MacroRecordKind::kCommand;
      record.command = in.ReadWord();
      if (!IsRecordableCommand(record.command)) Refuse("command id " + std::to_string(record.command));
      return record;
    case static_cast<std::uint16_t>(MacroRecordKind::kDocumentNote):
      record.kind = MacroRecordKind::kDocumentNote;
      record.note_name = in.ReadString();
      record.note_time = in.ReadDouble();
      return record;
    default:
      Refuse("record kind " + std::to_string(kind));
  }
}

}  // namespace

bool IsRecordableCommand(std::uint16_t command) {
  return std::find(kRecordableCommands.begin(), kRecordableCommands.end(), command) != kRecordableCommands.end();
}

void StoreMacroRecord(CArchive& out, const CMacroLogRecord& record) {
  out.WriteWord(static_cast<std::uint16_t>(record.kind));
  switch (record.kind) {
    case MacroRecordKind::kAction:
      // A record of this kind must hold an action, since the pointer is used without a test.
      out.WriteWord(record.action->GetId());
      out.WriteString(record.has_document_name ? record.document_name : std::string());
      out.WriteWord(0);
      WriteTable(out, record.action->GetParameters());
      // The word and the table must agree, as the reader decides from the word alone whether a
      // second table follows.
      out.WriteWord(record.changes ? 1 : 0);
      if (record.changes) WriteTable(out, record.changes);
      out.WriteWord(static_cast<std::uint16_t>(record.mode));
      break;
    case MacroRecordKind::kUndoRedo:
      out.WriteWord(record.undo_redo);
      break;
    case MacroRecordKind::kCommand:
      out.WriteWord(record.command);
      break;
    case MacroRecordKind::kDocumentNote:
      out.WriteString(record.note_name);
      out.WriteDouble(record.note_time);
      break;
  }
}

std::vector<std::uint8_t> StoreMacroFile(std::span<const CMacroLogRecord> records) {
  // Tested before the count is narrowed to a word, where 65536 would turn into 0.
  if (records.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw CArchiveException(CArchiveException::kGeneric,
                            "macro file: " + std::to_string(records.size()) + " records do not fit its count");
  }
  CArchive out;
  out.WriteWord(static_cast<std::uint16_t>(records.size()));
  for (const CMacroLogRecord& record : records) StoreMacroRecord(out, record);
  return out.Data();
}

std::vector<CMacroLogRecord> LoadMacroFile(std::span<const std::uint8_t> bytes) {
  CArchive in(bytes);
  const std::uint16_t count = in.ReadWord();
  std::vector<CMacroLogRecord> records;
  // The count is not yet proven, so it does not decide the allocation alone. Each record takes at
  // least the two bytes of its kind: a count of 65535 with 10 bytes left reserves 5 places.
  records.reserve(std::min<std::size_t>(count, in.Remaining() / 2));
  // Records gather in a local vector, so an exception part way hands none of them to the caller.
  for (std::uint16_t i = 0; i < count; ++i) records.push_back(ReadRecord(in));
  return records;
}

}  // namespace mosaro
