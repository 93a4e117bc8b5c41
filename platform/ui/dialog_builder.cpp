#include "platform/ui/dialog_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVariant>
#include <cmath>
#include <map>
#include <mutex>

#include "core/exceptions.h"

namespace mosaro::ui {
namespace {

// A built control's template id, style and text, kept on it as one
// property: each property set looks its name up and sends an event.
struct ControlRecord {
  int id = -1;
  std::uint32_t style = 0;
  QString text;
};

constexpr char kRecordProperty[] = "mosaroControl";

// The record of a control built from a template, or null.
const ControlRecord* RecordOf(const QVariant& v) {
  return v.metaType() == QMetaType::fromType<ControlRecord>() ? static_cast<const ControlRecord*>(v.constData())
                                                               : nullptr;
}

int MulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

QWidget* MakeButton(const ControlTemplate& c, QWidget* parent) {
  switch (c.style & kBsTypeMask) {
    case kBsCheckBox:
    case kBsAutoCheckBox:
    case kBs3State:
    case kBsAuto3State: {
      auto* box = new QCheckBox(parent);
      const std::uint32_t type = c.style & kBsTypeMask;
      box->setTristate(type == kBs3State || type == kBsAuto3State);
      return box;
    }
    case kBsRadioButton:
    case kBsAutoRadioButton:
      return new QRadioButton(parent);
    case kBsGroupBox:
      return new QGroupBox(parent);
    default: {
      auto* button = new QPushButton(parent);
      button->setAutoDefault(false);
      button->setDefault((c.style & kBsTypeMask) == kBsDefPushButton);
      return button;
    }
  }
}

QWidget* MakeEdit(const ControlTemplate& c, QWidget* parent) {
  if (c.style & kEsMultiline) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly(c.style & kEsReadOnly);
    return edit;
  }
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(c.style & kEsReadOnly);
  if (c.style & kEsPassword) edit->setEchoMode(QLineEdit::Password);
  if (c.style & kEsRight) edit->setAlignment(Qt::AlignRight);
  if (c.style & kEsCenter) edit->setAlignment(Qt::AlignHCenter);
  return edit;
}

QWidget* MakeStatic(const ControlTemplate& c, QWidget* parent) {
  auto* label = new QLabel(parent);
  const std::uint32_t type = c.style & kSsTypeMask;
  // A left, centred or right text starts at the control's top and breaks
  // its lines between words to the control's width.
  if (type <= kSsRight) label->setWordWrap(true);
  if (type == kSsLeft) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (type == kSsCenter) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  if (type == kSsRight) label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  if (type >= 0x4 && type <= 0x9) label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setTextFormat(Qt::PlainText);  // program texts are never markup
  return label;
}

QWidget* MakeCombo(const ControlTemplate& c, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable((c.style & kCbsTypeMask) != kCbsDropDownList);
  return combo;
}

QWidget* MakeList(const ControlTemplate& c, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setSortingEnabled(c.style & kLbsSort);
  if (c.style & (kLbsMultipleSel | kLbsExtendedSel)) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

QWidget* MakeScrollBar(const ControlTemplate& c, QWidget* parent) {
  return new QScrollBar((c.style & kSbsVert) ? Qt::Vertical : Qt::Horizontal, parent);
}

std::map<std::string, ControlFactory>& Classes() {
  static std::map<std::string, ControlFactory> classes = {
      {"button", MakeButton},     {"edit", MakeEdit},       {"static", MakeStatic},
      {"combobox", MakeCombo},    {"listbox", MakeList},    {"scrollbar", MakeScrollBar},
  };
  return classes;
}

// The text a label shows for a template text: "&x" shows x, "&&" shows "&".
QString WithoutMnemonics(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && ++i == text.size()) break;
    shown += text[i];
  }
  return shown;
}

// A static text's "&x" makes Alt+x move to the control after it (the next
// control that is not a static text), which the label shows underlined. With
// no control after it the label shows the text without the ampersands.
void LinkMnemonicLabels(const std::vector<QWidget*>& made) {
  for (std::size_t i = 0; i < made.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(made[i]);
    // (The template's text: the label may be made without it.)
    if (!label || (ControlStyleOf(label) & kSsNoPrefix) || ControlTemplateText(label).find('&') == std::string::npos)
      continue;
    QWidget* buddy = nullptr;
    for (std::size_t j = i + 1; j < made.size() && !buddy; ++j) {
      if (!qobject_cast<QLabel*>(made[j])) buddy = made[j];
    }
    if (buddy) {
      label->setBuddy(buddy);
    } else {
      label->setText(WithoutMnemonics(label->text()));
    }
  }
}

}  // namespace

QFont DialogFont(const DialogTemplate* dialog) {
  if (dialog && dialog->font_size > 0 && !dialog->font_face.empty())
    return QFont(QString::fromStdString(dialog->font_face), dialog->font_size);
  return QFont("MS Sans Serif", 8);
}

BaseUnits BaseUnitsOf(const QFont& font) {
  // Every dialog and page asks for the units of the same font or two, and
  // measuring shapes a line of text: each font is measured once for the
  // screen resolution it was measured at, again after the fonts change.
  struct Measured {
    QFont font;
    int dpi;
    BaseUnits base;
  };
  static std::mutex mutex;
  static std::vector<Measured> measured;
  static bool watching = false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 0;
  std::lock_guard lock(mutex);
  if (!watching && qGuiApp) {
    watching = true;
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [] {
      std::lock_guard again(mutex);
      measured.clear();
    });
  }
  for (const Measured& m : measured) {
    if (m.dpi == dpi && m.font == font) return m.base;
  }
  const QFontMetrics m(font);
  const int width = m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const BaseUnits base{(width / 26 + 1) / 2, m.height()};
  if (measured.size() < 16) measured.push_back({font, dpi, base});
  return base;
}

BaseUnits DialogBaseUnits() { return BaseUnitsOf(DialogFont()); }

QRect DialogUnitsToPixels(const QRect& units, BaseUnits base) {
  const int left = MulDiv(units.x(), base.x, 4), top = MulDiv(units.y(), base.y, 8);
  const int right = MulDiv(units.x() + units.width(), base.x, 4);
  const int bottom = MulDiv(units.y() + units.height(), base.y, 8);
  return QRect(left, top, right - left, bottom - top);
}

void RegisterControlClass(const std::string& class_name, ControlFactory factory) {
  Classes()[Lower(class_name)] = std::move(factory);
}

std::vector<QWidget*> BuildControls(const DialogTemplate& dialog, QWidget* parent, QPoint origin, BaseUnits base,
                                    bool visible, bool texts) {
  std::vector<QWidget*> made;
  const QFont font = DialogFont(&dialog);
  QButtonGroup* radios = nullptr;
  for (const ControlTemplate& c : dialog.controls) {
    auto it = Classes().find(Lower(c.class_name));
    if (it == Classes().end()) throw CResourceException("unknown control class " + c.class_name);
    QWidget* w = it->second(c, parent);
    if (!w) throw CResourceException("cannot create control " + std::to_string(c.id));
    w->setProperty(kRecordProperty, QVariant::fromValue(ControlRecord{c.id, c.style, QString::fromStdString(c.text)}));
    // A control inherits its parent's font; setting the same font again
    // only resolves it once more for every control.
    if (parent->font() != font || parent->font().resolveMask() != font.resolveMask()) w->setFont(font);
    w->setGeometry(DialogUnitsToPixels(QRect(c.x, c.y, c.width, c.height), base).translated(origin));
    w->setEnabled(!(c.style & kWsDisabled));
    // A static text never takes the focus (a label that could would also be
    // laid out and painted through a text document).
    if (!qobject_cast<QLabel*>(w)) w->setFocusPolicy((c.style & kWsTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    if (texts) SetControlText(w, c.text);
    if (c.style & kWsGroup) radios = nullptr;
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      if (!radios) radios = new QButtonGroup(parent);
      radio->setAutoExclusive(false);
      radios->addButton(radio);
    }
    if (!made.empty()) QWidget::setTabOrder(made.back(), w);
    w->setVisible(visible);
    made.push_back(w);
  }
  LinkMnemonicLabels(made);
  return made;
}

int ControlIdOf(const QWidget* control) {
  const QVariant v = control->property(kRecordProperty);
  const ControlRecord* record = RecordOf(v);
  return record ? record->id : -1;
}

std::uint32_t ControlStyleOf(const QWidget* control) {
  const QVariant v = control->property(kRecordProperty);
  const ControlRecord* record = RecordOf(v);
  return record ? record->style : 0;
}

std::string ControlTemplateText(const QWidget* control) {
  const QVariant v = control->property(kRecordProperty);
  const ControlRecord* record = RecordOf(v);
  return record ? record->text.toStdString() : std::string();
}

QWidget* FindControl(const QWidget* dialog, int id) {
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (ControlIdOf(w) == id) return w;
  }
  return nullptr;
}

std::string ControlText(const QWidget* control) {
  if (auto* b = qobject_cast<const QAbstractButton*>(control)) return b->text().toStdString();
  if (auto* l = qobject_cast<const QLabel*>(control)) return l->text().toStdString();
  if (auto* e = qobject_cast<const QLineEdit*>(control)) return e->text().toStdString();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(control)) return e->toPlainText().toStdString();
  if (auto* c = qobject_cast<const QComboBox*>(control)) return c->currentText().toStdString();
  if (auto* g = qobject_cast<const QGroupBox*>(control)) return g->title().toStdString();
  return control->windowTitle().toStdString();
}

void SetControlText(QWidget* control, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (auto* b = qobject_cast<QAbstractButton*>(control)) {
    b->setText(t);
  } else if (auto* l = qobject_cast<QLabel*>(control)) {
    l->setText(t);
  } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
    e->setText(t);
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(control)) {
    e->setPlainText(t);
  } else if (auto* c = qobject_cast<QComboBox*>(control)) {
    if (c->isEditable()) c->setEditText(t);
  } else if (auto* g = qobject_cast<QGroupBox*>(control)) {
    g->setTitle(t);
  } else {
    control->setWindowTitle(t);
  }
}

}  // namespace mosaro::ui
