#include "app/app_frame.h"

#include <QMenuBar>

#include "platform/ui/command_items.h"
#include "platform/ui/document.h"
#include "platform/ui/menu_builder.h"
#include "resources/program_resources.h"

namespace mosaro {

namespace {
constexpr const char* kFrameMenu = "2";
}

CAppFrame::CAppFrame() : frame_(std::make_unique<ui::MdiFrame>()) {
  if (const ui::MenuTemplate* menu = ProgramResources().FindMenu(kFrameMenu)) {
    ui::BuildMenuBar(*menu, frame_->menuBar());
    ui::ConnectCommands(frame_->menuBar(), *frame_);
    has_menu_ = true;
  }
}

CAppFrame::~CAppFrame() = default;

bool CAppFrame::LoadFrame() {
  frame_->setWindowTitle("Mosaro Studio");
  frame_->resize(1024, 768);
  return true;
}

void CAppFrame::DragAcceptFiles() { frame_->setAcceptDrops(true); }

void CAppFrame::InitialShowWindow() { frame_->show(); }

void CAppFrame::InvalidateActiveView() {
  if (ui::View* view = frame_->ActiveView()) view->update();
}

}  // namespace mosaro
