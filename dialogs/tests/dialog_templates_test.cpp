/*
 * Builds the controls of every dialog template in the program's resources and checks that their
 * texts show whole, that they lie inside their dialog and that mnemonics lead to the right
 * control. Build makes the widgets for a template, and Misfit measures one widget's text against
 * the room the widget gives it, answering with an empty string or a description. A table of
 * made-up controls tests that measure itself, with texts that fit and texts that are cut. The
 * checks depend on widgets coming back in the order of the template's controls.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <memory>

#include "platform/ui/dialog_builder.h"
#include "resources/program_resources.h"

namespace mosaro::dialogs {
namespace {

// The case is ignored because templates may spell the class name either way; the cases below write
// "Static".
bool IsStatic(const ui::ControlTemplate& c) {
  return QString::fromStdString(c.class_name).compare("static", Qt::CaseInsensitive) == 0;
}

// The text a static shows: "&x" shows x, "&&" shows one ampersand.
QString Shown(const std::string& text) {
  QString t = QString::fromStdString(text);
  // Double ampersands are parked as a control character before single ones are removed, otherwise
  // both halves of "&&" would go. "R&&D &x" becomes "R&D x".
  t.replace("&&", QString(QChar(0x1)));
  t.remove('&');
  t.replace(QChar(0x1), "&");
  return t;
}

// Gives the width a label like this one would want if its text were plain. All that affects the
// size hint is copied, but no buddy is set, so an ampersand in the text would count as a visible
// character.
int PlainWidth(const QLabel* like, const QString& text) {
  QLabel plain;
  plain.setFont(like->font());
  plain.setFrameStyle(like->frameStyle());
  plain.setWordWrap(like->wordWrap());
  plain.setAlignment(like->alignment());
  plain.setTextFormat(Qt::PlainText);
  plain.setText(text);
  return plain.sizeHint().width();
}

// A control's text measured as the control lays it out, against the room
// the control gives it. Empty when it fits, else what does not fit.
std::string Misfit(const ui::ControlTemplate& c, QWidget* w) {
  // Other classes draw their own faces (a picture button's text names its
  // picture).
  const QString kind = QString::fromStdString(c.class_name);
  // An empty answer means "fits", so controls of other classes pass without being measured.
  if (kind.compare("static", Qt::CaseInsensitive) != 0 && kind.compare("button", Qt::CaseInsensitive) != 0) return {};
  QString text;
  QRect room;
  QSize need;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    text = label->text();
    if (text.isEmpty()) return {};
    int flags = static_cast<int>(label->alignment() & Qt::AlignHorizontal_Mask);
    if (label->wordWrap()) flags |= Qt::TextWordWrap;
    // With a buddy the label hides the ampersand and underlines the next letter. Without this flag
    // the ampersand would be measured as a character and the text would seem too wide.
    if (label->buddy()) flags |= Qt::TextShowMnemonic;
    room = label->contentsRect();
    // The height offered is practically unlimited, so wrapped text can grow downwards and its real
    // height comes back. A single word wider than the room still gives a wider rectangle, so both
    // kinds of cut are found.
    need = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, text).size();
  } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
    text = box->title();
    if (text.isEmpty()) return {};
    // The option is filled in by hand because the group box's own initStyleOption is protected.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = text;
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = box->alignment();
    // The frame gives the right limit and the label the caption's start and size. QRect::right()
    // is the last column inside, hence the + 1 below: a label at 8 and a frame ending at 99 leave
    // 92 columns.
    const QRect frame = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box);
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The caption runs from its place on the frame's top line to the
    // frame's right edge.
    room = QRect(label.left(), label.top(), frame.right() + 1 - label.left(), std::min(label.height(), box->height()));
    need = label.size();
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    text = button->text();
    if (text.isEmpty()) return {};
    // Check boxes and radio buttons lose part of their width to the indicator, so each kind asks
    // the style for its own contents rectangle. Push buttons keep this default.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(w)) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(w)) contents = QStyle::SE_RadioButtonContents;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    room = button->style()->subElementRect(contents, &option, button);
    need = button->fontMetrics().size(Qt::TextShowMnemonic, text);
  } else {
    return {};
  }
  // Both directions must fit, and a text that fills its room exactly still counts as fitting.
  if (need.width() <= room.width() && need.height() <= room.height()) return {};
  return "control " + std::to_string(c.id) + " \"" + c.text + "\": needs " + std::to_string(need.width()) + "x" +
         std::to_string(need.height()) + " px, has " + std::to_string(room.width()) + "x" +
         std::to_string(room.height());
}

// Keeps the host widget together with the controls made for it; controls[i] belongs to the
// template's control i. It is handed around by unique_ptr because a QWidget can be neither copied
// nor moved.
struct Built {
  QWidget host;
  std::vector<QWidget*> controls;
};

// The template's controls as a dialog of the program makes them: in the
// template's font, at its base units.
std::unique_ptr<Built> Build(const ui::DialogTemplate& dialog) {
  auto built = std::make_unique<Built>();
  const QFont font = ui::DialogFont(&dialog);
  // The controls inherit the host's font. The base units below come from the same font, so text
  // and control sizes scale together.
  built->host.setFont(font);
  built->controls = ui::BuildControls(dialog, &built->host, {}, ui::BaseUnitsOf(font));
  return built;
}

// Every text of every dialog template shows whole in its control (wrapped
// where the control wraps), and every control lies inside its dialog.
TEST(DialogTemplatesTest, EveryTextFitsItsControlAndEveryControlItsDialog) {
  const ui::ResourceSet& resources = ProgramResources();
  // Misfits are collected over all dialogs and compared once at the end, so that one run lists
  // every one instead of stopping at the first.
  std::string misfits;
  int texts = 0;
  for (const std::string& id : resources.DialogIds()) {
    const ui::DialogTemplate& dialog = resources.Dialog(id);
    const std::unique_ptr<Built> built = Build(dialog);
    // The loop below uses one index for both lists, so a difference in length has to end the test
    // here.
    ASSERT_EQ(built->controls.size(), dialog.controls.size()) << id;
    // Converted with the same base units as the controls, so that their pixel geometry can be
    // compared with it.
    const QRect inside = ui::DialogUnitsToPixels(QRect(0, 0, dialog.width, dialog.height), ui::BaseUnitsOf(ui::DialogFont(&dialog)));
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
      const ui::ControlTemplate& c = dialog.controls[i];
      if (!c.text.empty()) ++texts;
      std::string misfit = Misfit(c, built->controls[i]);
      // The position is tested only when the text fits, so a control is reported once at most,
      // with the text problem first.
      if (misfit.empty() && !inside.contains(built->controls[i]->geometry()))
        misfit = "control " + std::to_string(c.id) + " \"" + c.text + "\" lies outside the dialog";
      if (!misfit.empty()) misfits += "dialog " + id + ": " + misfit + "\n";
    }
  }
  // Without this, a resource set with no dialogs would pass with nothing checked.
  EXPECT_GT(texts, 0);
  EXPECT_EQ(misfits, "");
}

// The measure itself: what is cut is found, what shows whole is not.
TEST(DialogTemplatesTest, TheFitMeasureFindsCutTexts) {
  const std::string sentence = "A sentence of several words that wraps onto three lines of its static text.";
  struct Case {
    const char* name;
    ui::ControlTemplate control;
    bool fits;
  };
  // Position and size are in dialog units. Most texts come once with enough room and once with too
  // little: the sentence fits at 120 by 40 but not at 120 by 10. "Progress" has height to spare
  // and fails on width alone, because wrapping does not break a word.
  const Case cases[] = {
      {"one short line", {-1, "Static", 4, 4, 40, 8, "&Red:", 0}, true},
      {"a line cut at its right", {-1, "Static", 4, 4, 20, 8, "&Tolerance (%):", 0}, false},
      {"a sentence wrapped in its room", {-1, "Static", 4, 4, 120, 40, sentence, ui::kSsNoPrefix}, true},
      {"a sentence cut at its foot", {-1, "Static", 4, 4, 120, 10, sentence, ui::kSsNoPrefix}, false},
      {"a word wider than its static", {-1, "Static", 4, 4, 12, 40, "Progress", ui::kSsNoPrefix}, false},
      {"a check box", {7, "Button", 4, 4, 120, 10, "Sho&w Key Color Result", ui::kBsAutoCheckBox}, true},
      {"a check box cut", {7, "Button", 4, 4, 40, 10, "Sho&w Key Color Result", ui::kBsAutoCheckBox}, false},
      {"a radio button cut", {7, "Button", 4, 4, 30, 10, "RGB &Value:", ui::kBsAutoRadioButton}, false},
      {"a group box caption", {-1, "Button", 4, 4, 120, 40, "&Preset Envelopes", ui::kBsGroupBox}, true},
      {"a group box caption cut", {-1, "Button", 4, 4, 30, 40, "&Preset Envelopes", ui::kBsGroupBox}, false},
      {"a push button", {8, "Button", 4, 4, 60, 14, "Choo&se File...", ui::kBsPushButton}, true},
      {"a push button cut", {8, "Button", 4, 4, 20, 14, "Choo&se File...", ui::kBsPushButton}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ui::DialogTemplate dialog;
    dialog.name = "1";
    dialog.width = 200;
    dialog.height = 60;
    dialog.controls = {test.control};
    const std::unique_ptr<Built> built = Build(dialog);
    // The second call to Misfit only supplies the message and runs only when the expectation
    // fails.
    EXPECT_EQ(Misfit(test.control, built->controls[0]).empty(), test.fits) << Misfit(test.control, built->controls[0]);
  }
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
    // Fixed base units are enough here, since this test looks at buddies, texts and size hints and
    // not at the controls' positions.
    const std::vector<QWidget*> made = ui::BuildControls(dialog, &host, {}, {6, 13});
    ASSERT_EQ(made.size(), dialog.controls.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      const ui::ControlTemplate& c = dialog.controls[i];
      // Statics with the no-prefix style show an ampersand as it is, so they have no mnemonic to
      // check.
      if (!IsStatic(c) || (c.style & ui::kSsNoPrefix) || c.text.find('&') == std::string::npos) continue;
      SCOPED_TRACE(c.text);
      auto* label = qobject_cast<QLabel*>(made[i]);
      ASSERT_TRUE(label);
      // Statics in between are passed over: for a label at 0, a static at 1 and an edit at 2, the
      // label's buddy must be the edit.
      std::size_t next = i + 1;
      while (next < made.size() && IsStatic(dialog.controls[next])) ++next;
      if (next < made.size()) {
        EXPECT_EQ(label->buddy(), made[next]);
        // Equal widths show that the ampersand takes no room on screen.
        EXPECT_EQ(label->sizeHint().width(), PlainWidth(label, Shown(c.text)));
      } else {
        // With no control after it the label has no buddy, and a QLabel without one would show the
        // ampersand. The text must therefore already be stored without it.
        EXPECT_EQ(label->text(), Shown(c.text));
      }
      ++labels;
    }
  }
  // Guards against passing when no label with a mnemonic was found at all.
  EXPECT_GT(labels, 0);
}

}  // namespace
}  // namespace mosaro::dialogs
