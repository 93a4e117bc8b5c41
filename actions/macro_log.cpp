/*
 * Collects macro records in memory and, when the profile names a file, keeps a copy of them there.
 * The Append methods build a record and pass it to Append, which stores it and then has
 * WriteMirror bring the file up to date. mirrored_ counts the records already in the file, so each
 * update writes just the rest. NoteDocument must run once before the first record, because that
 * call reads the mirror's path. A mirror that fails is given up while recording goes on in memory.
 */
#include "actions/macro_log.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>

#include "actions/history_log.h"
#include "actions/macro_file.h"
#include "actions/relative_settings.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/message_table.h"
#include "core/ui_services.h"
#include "platform/save/save_file.h"

namespace mosaro {
namespace {

constexpr unsigned kMessageCommandHaltsRecording = 60043;
constexpr std::size_t kMaxPathLength = 127;

struct FileCloser {
  // Covers the ways out through an exception, where a close error could not be reported; Close
  // handles the normal end.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const std::filesystem::path& path, const char* mode) {
  File file(std::fopen(path.c_str(), mode));
  if (!file) throw CFileException(CFileException::CauseFromErrno(errno), path.string());
  return file;
}

void Write(std::FILE* file, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    throw CFileException(CFileException::CauseFromErrno(errno), path.string());
  }
}

void Close(File file, const std::filesystem::path& path) {
  // The pointer is released first so that the deleter cannot close the file again. The result
  // counts because buffered bytes may fail only here.
  if (std::fclose(file.release()) != 0) throw CFileException(CFileException::CauseFromErrno(errno), path.string());
}

}  // namespace

void CMacroLog::NoteDocument(IMovieDocument* document) {
  // The first call adds no record: it sets the starting document and reads the path. Later calls
  // add a note.
  if (!initialized_) {
    last_document_ = document;
    std::string name = host_.GetProfileString("Command Logging", "MacroLogFile");
    if (name.size() > kMaxPathLength) name.resize(kMaxPathLength);
    if (!name.empty()) mirror_path_ = name;
    initialized_ = true;
    return;
  }
  IMovieViewSite* view = document ? document->GetActiveViewSite() : nullptr;
  CMacroLogRecord record;
  record.kind = MacroRecordKind::kDocumentNote;
  record.note_name = document ? GetDocumentLogName(document) : std::string();
  record.note_time = view ? view->GetCurrentTime() : 0.0;
  // Added without going through Append, so the note reaches the mirror with the next appended
  // record.
  records_.push_back(std::move(record));
  // Without a view no document counts as current, so the next action with a target carries its
  // document name.
  last_document_ = view ? document : nullptr;
}

void CMacroLog::AppendAction(IAction* action, ISettingsTable* changes) {
  CMacroLogRecord record;
  record.action = CActionPtr::Share(action);
  record.changes = CSettingsTablePtr::Share(changes);
  IMovieDocument* target = action->GetTarget();
  // The name is stored when the target differs from the last noted document. last_document_ is not
  // moved here, so two actions in a row on another document both carry its name.
  if (target && target != last_document_) {
    record.document_name = GetDocumentLogName(target);
    record.has_document_name = true;
  }
  Append(std::move(record));
}

void CMacroLog::AppendUndoMarker() {
  CMacroLogRecord record;
  record.kind = MacroRecordKind::kUndoRedo;
  record.undo_redo = 0;
  Append(std::move(record));
}

void CMacroLog::AppendRedoMarker() {
  CMacroLogRecord record;
  record.kind = MacroRecordKind::kUndoRedo;
  record.undo_redo = 1;
  Append(std::move(record));
}

ISettingsTable* CMacroLog::BuildRelativeSettings(IAction* action) {
  // The namespace is needed because the member of the same name hides the free function.
  return mosaro::BuildRelativeSettings(action, host_.GetHost());
}

void CMacroLog::AppendValue(std::uint16_t command) {
  // Commands are recorded only while a mirror exists. Otherwise the user is told, recording stops
  // and the command leaves no record, which also happens after a mirror has failed.
  if (mirror_path_.empty()) {
    Ui().MessageBox(std::string(LoadMessageText(kMessageCommandHaltsRecording)), {}, kMbOk);
    host_.StopMacroRecording();
    return;
  }
  CMacroLogRecord record;
  record.kind = MacroRecordKind::kCommand;
  record.command = command;
  Append(std::move(record));
}

void CMacroLog::Append(CMacroLogRecord record) {
  records_.push_back(std::move(record));
  if (mirror_path_.empty()) return;
  try {
    WriteMirror();
  } catch (const std::exception& error) {
    // Clearing the path means the error is reported once; the record itself stays in memory.
    mirror_path_.clear();
    ReportException(error);
  }
}

void CMacroLog::WriteMirror() {
  // The first write creates the whole file, including notes or loaded records that came before it.
  if (mirrored_ == 0) {
    WriteFile(mirror_path_);
    mirrored_ = records_.size();
    return;
  }
  if (records_.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw CArchiveException(CArchiveException::kGeneric, "macro file: more than 65535 records");
  }
  CArchive tail;
  // With 3 records mirrored and 5 held, this stores records 3 and 4, and the count becomes 5. They
  // are built in memory first, so a record that cannot be stored raises before the file is opened.
  for (std::size_t i = mirrored_; i < records_.size(); ++i) StoreMacroRecord(tail, records_[i]);
  CArchive count;
  count.WriteWord(static_cast<std::uint16_t>(records_.size()));
  // The records go first: a crash before the count is rewritten leaves a
  // file that still loads its counted records.
  File file = Open(mirror_path_, "r+b");
  if (std::fseek(file.get(), 0, SEEK_END) != 0) throw CFileException(CFileException::kBadSeek, mirror_path_.string());
  Write(file.get(), tail.Data(), mirror_path_);
  // The flush hands the records to the system before the count is written; without it both could
  // sit in one buffer and lose their order. The seek returns to the two count bytes at the start.
  if (std::fflush(file.get()) != 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    throw CFileException(CFileException::CauseFromErrno(errno), mirror_path_.string());
  }
  Write(file.get(), count.Data(), mirror_path_);
  Close(std::move(file), mirror_path_);
  // Moved on only after a successful close.
  mirrored_ = records_.size();
}

void CMacroLog::WriteFile(const std::filesystem::path& path) const {
  SaveFile(path, StoreMacroFile(records_));
}

void CMacroLog::ReadFile(const std::filesystem::path& path) {
  File file = Open(path, "rb");
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get()))
    bytes.insert(bytes.end(), buffer, buffer + n);
  // fread returns 0 at the end of the file and on an error alike, so the two are told apart here.
  if (std::ferror(file.get())) throw CFileException(CFileException::kHardIO, path.string());
  std::vector<CMacroLogRecord> loaded = LoadMacroFile(bytes);
  // The file is fully decoded before this point, so a bad one leaves records_ as it was. Loaded
  // records are added after those already held.
  for (CMacroLogRecord& record : loaded) records_.push_back(std::move(record));
}

}  // namespace mosaro
