/*
 * Builds undo items and calls that write to a shared log and hands them to the recorder or call
 * list under test, so a test can read from one log the order in which undo work ran.
 */
#include "tests/support/recording_undo.h"

#include "core/com_ptr.h"
#include "core/interfaces/interface_list.h"
#include "tests/support/recording_document.h"

namespace mosaro::test {

void RecordItem(IUndoStep* recorder, std::vector<std::string>* log, const std::string& name, std::uint32_t memory,
                std::uint32_t disk) {
  if (!recorder) return;
  ComPtr<RecordingUndoItem> item(NewComObject<RecordingUndoItem>(log, name, memory, disk));
  recorder->AddItem(item.get());
}

void RecordingUndoCall::Invoke(IKeyTrack* extent) {
  if (log) log->push_back("call " + name + " " + TrackLabel(extent));
}

void RecordCall(IInterfaceList* call_list, std::vector<std::string>* log, const std::string& name,
                bool frames_changed) {
  if (!call_list) return;
  ComPtr<RecordingUndoCall> call(NewComObject<RecordingUndoCall>(log, name));
  // The new call goes in at the head, so calls recorded later stand before earlier ones.
  call_list->AddHead(static_cast<IUndoCall*>(call.get()));
  if (frames_changed) call_list->SetFlag();
}

}  // namespace mosaro::test
