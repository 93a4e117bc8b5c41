#pragma once
// One record of a macro log: an action that succeeded, an Undo or Redo, a
// command that is not an action, or a switch to another document.

#include <cstdint>
#include <string>

#include "actions/action.h"
#include "core/settings_table.h"

namespace mosaro {

enum class MacroRecordKind : std::uint16_t {
  kAction = 0,
  kUndoRedo = 1,
  kCommand = 2,
  kDocumentNote = 3,
};

struct CMacroLogRecord {
  MacroRecordKind kind = MacroRecordKind::kAction;

  // kAction: the action (its parameter table is shared with the actions
  // played from it), its relative changes (may be null), the log name of its
  // document when it named one, and the recording mode (0: absolute; relative
  // changes are played only for another mode).
  CActionPtr action;
  CSettingsTablePtr changes;
  std::string document_name;
  bool has_document_name = false;
  std::int16_t mode = 0;

  // kUndoRedo: 0 Undo, 1 Redo.
  std::uint16_t undo_redo = 0;

  // kCommand: the command id.
  std::uint16_t command = 0;

  // kDocumentNote: the document's log name (empty: no document) and the
  // current time of its active view then.
  std::string note_name;
  double note_time = 0.0;
};

}  // namespace mosaro
