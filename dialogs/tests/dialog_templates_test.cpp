#include <gtest/gtest.h>

#include <QLabel>

#include "platform/ui/dialog_builder.h"
#include "resources/program_resources.h"

namespace mosaro::dialogs {
namespace {

bool IsStatic(const ui::ControlTemplate& c) {
  return QString::fromStdString(c.class_name).compare("static", Qt::CaseInsensitive) == 0;
}

// The text a static shows: "&x" shows x, "&&" shows one ampersand.
QString Shown(const std::string& text) {
  QString t = QString::fromStdString(text);
  t.replace("&&", QString(QChar(0x1)));
  t.remove('&');
  t.replace(QChar(0x1), "&");
  return t;
}

int PlainWidth(const QLabel* like, const QString& text) {
  QLabel plain;
  plain.setFont(like->font());
  plain.setFrameStyle(like->frameStyle());
  plain.setTextFormat(Qt::PlainText);
  plain.setText(text);
  return plain.sizeHint().width();
}

// Every static text of the program's dialogs with a mnemonic shows it
// underlined (no ampersand on screen) and moves Alt+letter to its next control.
TEST(DialogTemplatesTest, EveryStaticMnemonicHasTheNextControlAsBuddy) {
  const ui::ResourceSet& resources = ProgramResources();
  int labels = 0;
  for (const std::string& id : resources.DialogIds()) {
    SCOPED_TRACE("dialog " + id);
    const ui::DialogTemplate& dialog = resources.Dialog(id);
    QWidget host;
    const std::vector<QWidget*> made = ui::BuildControls(dialog, &host, {}, {6, 13});
    ASSERT_EQ(made.size(), dialog.controls.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      const ui::ControlTemplate& c = dialog.controls[i];
      if (!IsStatic(c) || (c.style & ui::kSsNoPrefix) || c.text.find('&') == std::string::npos) continue;
      SCOPED_TRACE(c.text);
      auto* label = qobject_cast<QLabel*>(made[i]);
      ASSERT_TRUE(label);
      std::size_t next = i + 1;
      while (next < made.size() && IsStatic(dialog.controls[next])) ++next;
      if (next < made.size()) {
        EXPECT_EQ(label->buddy(), made[next]);
        EXPECT_EQ(label->sizeHint().width(), PlainWidth(label, Shown(c.text)));
      } else {
        EXPECT_EQ(label->text(), Shown(c.text));
      }
      ++labels;
    }
  }
  EXPECT_GT(labels, 0);
}

}  // namespace
}  // namespace mosaro::dialogs
