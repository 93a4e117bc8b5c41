#pragma once
// The road of an action over doubles: a recording application whose host
// executes through a CActionExecutor, documents with their own undo
// histories, and a shared log that undo items and calls write to.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/action.h"
#include "actions/action_executor.h"
#include "actions/undo_history.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_undo.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {

class RoadTest : public ::testing::Test {
 protected:
  RoadTest() {
    app_.host->execute = [this](IAction* a) { return road_.Execute(a); };
    doc_ = AddDocument("a.avi", "/m/a.avi");
    app_.Activate(doc_);
  }
  RecordingMovieDocument* AddDocument(const std::string& title, const std::string& path) {
    docs_.emplace_back(NewComObject<RecordingMovieDocument>(title, path));
    RecordingMovieDocument* doc = docs_.back().get();
    doc->host = app_.host.get();
    histories_.push_back(std::make_unique<CUndoHistory>(doc, app_));
    doc->history = histories_.back().get();
    app_.documents.push_back(doc);
    return doc;
  }
  CUndoHistory& History(RecordingMovieDocument* doc = nullptr) { return *(doc ? doc : doc_)->history; }

  ActionStatus Run(std::uint16_t id, IMovieDocument* target = nullptr) {
    CActionPtr action(CreateAction(id, target, 0, nullptr));
    return road_.Execute(action);
  }
  // A handler that records one item named after the action id (of the
  // given size) and answers status.
  void Records(std::uint16_t id, ActionStatus status = kActionDone, std::uint32_t memory = 1) {
    app_.Handle(id, [this, status, memory](IAction* a, IUndoStep* recorder, IInterfaceList*) {
      RecordItem(recorder, &log_, "item " + std::to_string(a->GetId()), memory);
      return status;
    });
  }
  void OpenLog() {
    log_path_ = files_.Path() / "history.log";
    road_.HistoryLog().Open(log_path_.string());
  }
  std::string LogText() const {
    std::ifstream in(log_path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The test's own folder for the files it writes: tests of this program
  // run at once in other processes.
  TempDir files_;
  ScriptedUi ui_;
  ScopedUi scope_{&ui_};
  RecordingApplication app_;
  CActionExecutor road_{app_};
  std::vector<ComPtr<RecordingMovieDocument>> docs_;
  // Destroyed before the documents and the application they refer to.
  std::vector<std::unique_ptr<CUndoHistory>> histories_;
  RecordingMovieDocument* doc_ = nullptr;
  std::vector<std::string> log_;
  std::filesystem::path log_path_;
};

}  // namespace mosaro::test
