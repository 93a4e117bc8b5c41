/*
 * Exercises message boxes, the wait cursor and file dialogs on real Qt widgets. A dialog call
 * blocks in its own event loop, so the test first queues a zero-delay timer whose callback finds
 * the open dialog, works its controls and closes it. Only then does the call return an answer to
 * compare. The file dialog requests also carry callbacks that rewrite the name, and the tests
 * record what those receive.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/ui/qt_ui_services.h"

namespace mosaro::ui {
namespace {

// Clicks the button with `text` on the box that is about to open, or closes
// it (Escape) when `text` is empty.
void AnswerNextBox(const QString& text, QString* seen_default = nullptr) {
  // Captured by value because this function has returned by the time the timer fires. What
  // seen_default points to must still exist then.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    // Button texts can carry & marks for their shortcut keys, which must go before comparing.
    if (seen_default) *seen_default = box->defaultButton()->text().remove('&');
    if (text.isEmpty()) {
      box->reject();
      return;
    }
    for (QAbstractButton* b : box->buttons()) {
      if (b->text().remove('&') == text) b->click();
    }
  });
}

TEST(QtUiServicesTest, MessageBoxAnswersWithTheButtonClicked) {
  QtUiServices ui;
  QString def;
  AnswerNextBox("No", &def);
  EXPECT_EQ(ui.MessageBox("Save changes?", "Mosaro", kMbYesNoCancel | kMbIconQuestion | kMbDefButton2), kIdNo);
  EXPECT_EQ(def, "No");
  AnswerNextBox("Retry");
  EXPECT_EQ(ui.MessageBox("Disk full", "Mosaro", kMbRetryCancel), kIdRetry);
  AnswerNextBox("");
  EXPECT_EQ(ui.MessageBox("Closing answers Cancel", "Mosaro", kMbOkCancel), kIdCancel);
  AnswerNextBox("");
  // With no Cancel button, closing the box counts as pressing its single button.
  EXPECT_EQ(ui.MessageBox("Closing answers the first button", "Mosaro", kMbOk), kIdOk);
}

TEST(QtUiServicesTest, WaitCursorNests) {
  QtUiServices ui;
  ui.BeginWaitCursor();
  ui.BeginWaitCursor();
  ASSERT_TRUE(QApplication::overrideCursor());
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // The first end undoes just the inner begin. The second restores the cursor, and a third, with
  // nothing left to undo, changes nothing.
  ui.EndWaitCursor();
  EXPECT_TRUE(QApplication::overrideCursor());
  ui.EndWaitCursor();
  EXPECT_FALSE(QApplication::overrideCursor());
  ui.EndWaitCursor();
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST(QtUiServicesTest, AChangeOfTypeRewritesTheTypedName) {
  QtUiServices ui;
  FileDialogRequest request;
  request.save = true;
  request.filters = {{"Windows AVI (.avi)", "*.avi"}, {"MosaroPro FLIC (.flc)", "*.flc"}};
  request.initial_path = "Untitled.avi";
  std::vector<std::pair<std::string, int>> asked;
  request.on_type_change = [&](const std::string& name, int index) {
    asked.emplace_back(name, index);
    return "typed-" + name.substr(0, name.find('.')) + ".flc";
  };
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(types && name);
    name->setText("clip.avi");
    // setCurrentIndex emits neither activated nor textActivated, so a user's click has to be
    // imitated with explicit emits.
    types->setCurrentIndex(1);
    // A user's choice of type sends both.
    emit types->activated(1);
    emit types->textActivated(types->itemText(1));
    shown = name->text();
    dialog->reject();
  });
  EXPECT_FALSE(ui.FileDialog(request));
  EXPECT_EQ(shown, "typed-clip.flc");
  // Two signals, one rewrite: a second pass would have turned typed-clip.flc into
  // typed-typed-clip.flc.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].second, 1);
}

TEST(QtUiServicesTest, TheAcceptedNameIsRewrittenBeforeAnExistingFileIsAskedAbout) {
  const QTemporaryDir dir;
  // Of the typed and the rewritten name, just the rewritten one exists on disk, so a question
  // about it shows that on_accept ran before the check.
  QFile existing(dir.filePath("frame30.bmp"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  QtUiServices ui;
  FileDialogRequest request;
  request.save = true;
  request.filters = {{"Windows AVI (.avi)", "*.avi"}, {"Windows BMP (.bmp)", "*.bmp"}};
  request.default_extension = ".avi";
  request.initial_path = dir.filePath("Untitled.avi").toStdString();
  std::vector<std::pair<std::string, int>> asked;
  request.on_accept = [&](const std::string& name, int index) {
    asked.emplace_back(name, index);
    return name + ".bmp";
  };
  QString question;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(types && name);
    types->setCurrentIndex(1);
    emit types->textActivated(types->itemText(1));
    name->setText("frame30");
    // The question about replacing frame30.bmp: answered Yes.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_TRUE(box);
      question = box->text();
      box->button(QMessageBox::Yes)->click();
    });
    // accept is protected in QFileDialog, hence the call by name. It waits on the replace
    // question, so the timer that answers it had to be queued first.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const std::optional<FileDialogAnswer> answer = ui.FileDialog(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->path, dir.filePath("frame30.bmp").toStdString());
  EXPECT_EQ(answer->filter_index, 1);
  ASSERT_EQ(asked.size(), 1u);
  // The callback sees frame30 without an extension: the default .avi has not been added to it.
  EXPECT_EQ(asked[0], std::make_pair(dir.filePath("frame30").toStdString(), 1));
  EXPECT_TRUE(question.contains("frame30.bmp")) << question.toStdString();
}

TEST(QtUiServicesTest, FilterTextListsThePatterns) {
  // Semicolons become spaces, and the patterns are appended even though the name already shows
  // them.
  EXPECT_EQ(QtFilterText({"Moving Media (*.avi,*.fli)", "*.avi;*.fli"}), "Moving Media (*.avi,*.fli) (*.avi *.fli)");
}

}  // namespace
}  // namespace mosaro::ui
