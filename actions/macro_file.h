#pragma once
// The macro file (".omm") form of a macro log's records. Little-endian, in
// the archive form of CArchive (texts) and of SerializeSettingsTable (tables):
//
//   WORD count                         number of records (at most 65535)
//   per record: WORD kind, then by kind
//     0 action    WORD action id, text document log name (empty: none),
//                 WORD 0 (reserved), table block parameters, WORD hasChanges
//                 (0 or 1), table block changes (only when hasChanges is 1),
//                 WORD mode
//     1 undo/redo WORD 0 Undo, 1 Redo
//     2 command   WORD command id
//     3 document  text document log name (empty: none), DOUBLE time (seconds)
//
// Macro files come from outside, so the reader checks everything before it
// hands out a record: a kind other than 0 to 3, an action id that no action
// has, a command id that does not record itself, an undo/redo or hasChanges
// word other than 0 or 1, a change-time record whose "timeChangeType" is not a
// short or lacks a double "time", or a damaged table raise CArchiveException
// (kInvalidFormat), and data that ends early raises it with kEndOfFile. Bytes
// after the last counted record are ignored: a mirror interrupted between
// appending a record and counting it still loads, without that record.
// Loaded action records get mode 0, whatever the file holds.

#include <cstdint>
#include <span>
#include <vector>

#include "actions/macro_log_record.h"
#include "core/archive.h"

namespace mosaro {

// The commands that record themselves as macro values.
inline constexpr std::uint16_t kCommandFileNew = 57600;
inline constexpr std::uint16_t kCommandFileOpen = 57601;
inline constexpr std::uint16_t kCommandFileClose = 57602;
inline constexpr std::uint16_t kCommandFileSave = 57603;
inline constexpr std::uint16_t kCommandFileSaveAs = 57604;
inline constexpr std::uint16_t kCommandFileSaveAll = 33074;
inline constexpr std::uint16_t kCommandColorOutput = 33070;
inline constexpr std::uint16_t kCommandCreateCropped = 30105;
inline constexpr std::uint16_t kCommandCreateResized = 33063;

bool IsRecordableCommand(std::uint16_t command);

// Writes one record; raises CArchiveException (kGeneric) for a text or table
// that has no archive form, having written part of the record.
void StoreMacroRecord(CArchive& archive, const CMacroLogRecord& record);
// The whole file: the count and every record. More than 65535 records raise
// CArchiveException (kGeneric).
std::vector<std::uint8_t> StoreMacroFile(std::span<const CMacroLogRecord> records);
// Every record of a file, or the exception above and no record at all.
std::vector<CMacroLogRecord> LoadMacroFile(std::span<const std::uint8_t> bytes);

}  // namespace mosaro
