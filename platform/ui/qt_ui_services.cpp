/*
 * Answers the program's requests for message boxes, mouse capture, a wait cursor and file dialogs
 * with Qt widgets. MessageBox takes a style word apart with bit masks, runs a modal box and maps
 * the clicked Qt button back to the answer paired with it. FileDialog turns a request into a modal
 * Qt dialog whose callbacks may rewrite the name while the dialog is still open. Both block their
 * caller until the user has finished. The two wait cursor calls share wait_depth_, so a Begin has
 * to be matched by an End.
 */
#include "platform/ui/qt_ui_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "platform/ui/dialog.h"

namespace mosaro::ui {
namespace {

struct Button {
  QMessageBox::StandardButton qt;
  int answer;
};

// The low four bits of the style pick the list. Its order matters to MessageBox, which finds the
// default button by position and falls back on the first entry's answer. The list is never empty,
// because an unknown style gives a lone OK.
std::vector<Button> ButtonsOf(std::uint32_t style) {
  switch (style & 0x0F) {
    case kMbOkCancel: return {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
    case kMbAbortRetryIgnore:
      return {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, kIdRetry}, {QMessageBox::Ignore, kIdIgnore}};
    case kMbYesNoCancel:
      return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
    case kMbYesNo: return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
    case kMbRetryCancel: return {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}};
    default: return {{QMessageBox::Ok, kIdOk}};
  }
}

QMessageBox::Icon IconOf(std::uint32_t style) {
  switch (style & 0xF0) {
    case kMbIconHand: return QMessageBox::Critical;
    case kMbIconQuestion: return QMessageBox::Question;
    case kMbIconExclamation: return QMessageBox::Warning;
    case kMbIconAsterisk: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int QtUiServices::MessageBox(const std::string& text, const std::string& caption, std::uint32_t style) {
  QMessageBox box(IconOf(style), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  const std::vector<Button> buttons = ButtonsOf(style);
  for (const Button& b : buttons) box.addButton(b.qt);
  // Zero-based position of the default button, cut down to the last one that exists: a Yes/No box
  // asked for its third button gets min(2, 1) = 1, which is No.
  const std::size_t def = (style & kMbDefButton3) ? 2 : (style & kMbDefButton2) ? 1 : 0;
  box.setDefaultButton(buttons[std::min(def, buttons.size() - 1)].qt);
  // The answer when none of the listed buttons turns out to be the clicked one.
  int close_answer = buttons.front().answer;
  for (const Button& b : buttons) {
    if (b.answer == kIdCancel) close_answer = kIdCancel;
  }
  // Has to come before exec(): a widget that still grabs the mouse would receive the clicks meant
  // for the box.
  ReleaseMouseForModal();
  box.exec();
  for (const Button& b : buttons) {
    if (box.clickedButton() == box.button(b.qt)) return b.answer;
  }
  return close_answer;
}

void QtUiServices::ReleaseCapture() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

void QtUiServices::CaptureMainWindow() {
  if (QWidget* window = QApplication::activeWindow()) window->grabMouse();
}

void QtUiServices::BeginWaitCursor() {
  // Qt keeps override cursors on a stack, so just the outermost Begin pushes one. After Begin,
  // Begin, End the depth is 1 and the wait cursor stays; the second End takes it away.
  if (wait_depth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtUiServices::EndWaitCursor() {
  // An End without a Begin must not pop an override cursor that other code has set, nor make the
  // depth negative.
  if (wait_depth_ == 0) return;
  if (--wait_depth_ == 0) QApplication::restoreOverrideCursor();
}

// Qt expects the patterns in brackets with blanks between them: ("Films", "*.avi;*.mpg") becomes
// "Films (*.avi *.mpg)".
std::string QtFilterText(const std::pair<std::string, std::string>& filter) {
  std::string patterns = filter.second;
  for (char& c : patterns) {
    if (c == ';') c = ' ';
  }
  return filter.first + " (" + patterns + ")";
}

namespace {

// A file dialog whose accepted name may be rewritten first (the request's
// on_accept), so that the question about replacing a file is about the
// name that will be written.
class RewritingFileDialog final : public QFileDialog {
 public:
  RewritingFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                      const FileDialogRequest& request)
      : QFileDialog(parent, caption, directory), request_(request) {}

  // The base accept() asks about replacing a file, so the new name must be selected before it
  // runs. If the user declines, the dialog stays open and the next accept passes the name through
  // on_accept again. A folder is left out because accepting one opens it instead of ending the
  // dialog.
  void accept() override {
    const QStringList files = selectedFiles();
    if (request_.on_accept && !files.isEmpty() && !files.front().isEmpty() && !QFileInfo(files.front()).isDir()) {
      const std::string typed = files.front().toStdString();
      const std::string answer = request_.on_accept(typed, static_cast<int>(nameFilters().indexOf(selectedNameFilter())));
      if (answer != typed) selectFile(QString::fromStdString(answer));
    }
    QFileDialog::accept();
  }

 private:
  // Held by reference, so the request must outlive the dialog; FileDialog keeps both within one
  // call.
  const FileDialogRequest& request_;
};

}  // namespace

std::optional<FileDialogAnswer> QtUiServices::FileDialog(const FileDialogRequest& request) {
  RewritingFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title),
                             QString::fromStdString(request.initial_path), request);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  QStringList filters;
  for (const auto& f : request.filters) filters << QString::fromStdString(QtFilterText(f));
  dialog.setNameFilters(filters);
  if (request.filter_index >= 0 && request.filter_index < filters.size())
    dialog.selectNameFilter(filters[request.filter_index]);
  QString suffix = QString::fromStdString(request.default_extension);
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  // With a default suffix set, selectedFiles() would already carry it, and on_accept would not see
  // the name as it was typed.
  if (!request.on_accept) dialog.setDefaultSuffix(suffix);
  // The name field and the accepting are the dialog's own (Qt's dialog, not
  // the desktop's, so that they can be reached).
  if (request.on_type_change || request.on_accept) dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (request.on_type_change) {
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
      // This is the object name inside Qt's own dialog, not part of its public interface. If the
      // field is not found, the name is left as it is.
      auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
      if (!name) return;
      const std::string shown = request.on_type_change(name->text().toStdString(),
                                                       static_cast<int>(filters.indexOf(filter)));
      name->setText(QString::fromStdString(shown));
    });
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // The filter index counts from zero, and is -1 when the selected filter is not in the request's
  // list, as when the request has no filters.
  return FileDialogAnswer{dialog.selectedFiles().front().toStdString(),
                          static_cast<int>(filters.indexOf(dialog.selectedNameFilter()))};
}

}  // namespace mosaro::ui
