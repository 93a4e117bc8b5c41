#pragma once
// CMacroLog: the macro being recorded, or loaded from a macro file, as an
// ordered list of records (actions that succeeded, Undo and Redo, commands
// that are not actions, switches to another document), replayed from the head
// by RunMacro.
//
// The first NoteDocument (made when recording starts) appends nothing: it
// notes the document and reads the profile's "Command Logging" /
// "MacroLogFile" (at most 127 characters of it). When that names a file, the
// log mirrors itself there so that a recording survives a crash: the first
// append writes the whole log, every later one appends the records not yet in
// the file and rewrites the record count in place. A mirror that cannot be
// written reports the error once and stops mirroring; it never fails the
// action being recorded.

#include <filesystem>
#include <string>
#include <vector>

#include "actions/macro_log_record.h"
#include "core/com_object.h"
#include "core/interfaces/macro_log.h"

namespace mosaro {

class CMacroLog : public CComObject<IMacroLog> {
 public:
  explicit CMacroLog(IMacroHost& host) : host_(host) {}

  // Appends a document note {log name, or empty for none; the current time of
  // the document's active view, or 0.0} and remembers the document, or none
  // when it has no view.
  void NoteDocument(IMovieDocument* document) override;
  // The record names the action's target when it has one other than the last
  // noted document.
  void AppendAction(IAction* action, ISettingsTable* changes) override;
  void AppendUndoMarker() override;
  void AppendRedoMarker() override;
  ISettingsTable* BuildRelativeSettings(IAction* action) override;
  // Without a mirror file, shows 60043 and stops the recording instead.
  void AppendValue(std::uint16_t command) override;

  // Creates or replaces the file with the whole log; raises CFileException
  // when it cannot be written (the old file then stays as it was) and
  // CArchiveException for a log that has no file form (more than 65535
  // records, an over-long text).
  void WriteFile(const std::filesystem::path& path) const;
  // Appends the records of a macro file; raises CFileException when it cannot
  // be read and CArchiveException for a damaged file (see macro_file.h), and
  // then appends nothing.
  void ReadFile(const std::filesystem::path& path);

  std::vector<CMacroLogRecord>& Records() { return records_; }
  // The mirror file, empty when there is none.
  const std::filesystem::path& MirrorPath() const { return mirror_path_; }

 private:
  void Append(CMacroLogRecord record);
  void WriteMirror();

  IMacroHost& host_;
  std::vector<CMacroLogRecord> records_;
  IMovieDocument* last_document_ = nullptr;
  bool initialized_ = false;
  std::filesystem::path mirror_path_;
  // Records already in the mirror file.
  std::size_t mirrored_ = 0;
};

}  // namespace mosaro
