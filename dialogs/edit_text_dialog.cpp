/*
 * Edits the "text" blob of a settings table as styled text and writes it back on OK. OnInitDialog
 * reads the blob through a TextEngine and pours its story into the QTextEdit; from then on the
 * document is the working copy, and CurrentStory rebuilds a Story from it when one is needed. The
 * tool bar's handlers merge a partial format into the selection and then call UpdateToolBar. That
 * method works out the bold, italic, face and size states, which the next click and OnOK read.
 */
#include "dialogs/edit_text_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "core/interfaces/settings.h"
#include "core/setting_value.h"
#include "core/ui_services.h"
#include "platform/fonts/font_faces.h"
#include "platform/profile/profile.h"
#include "platform/text/text_engine.h"
#include "platform/ui/dialog_builder.h"
#include "resources/pictures.h"
#include "resources/program_resources.h"
#include "sprite_text/text_setup.h"
#include "views/drawing_utilities.h"

namespace mosaro::dialogs {
namespace {

// The story's own values, kept on each character of the edit.
constexpr int kFaceProperty = QTextFormat::UserProperty + 1;
constexpr int kSizeProperty = QTextFormat::UserProperty + 2;
constexpr int kSpacingProperty = QTextFormat::UserProperty + 3;
constexpr double kSpacingStep = 0.1;
// The floor lies just under one step, so rounding errors do not turn a spacing of 0.1 into 0.
// Going down twice from 0.3 gives about 0.09999999999999998, which is still above it.
constexpr double kSpacingFloor = 0.0999999999;

QPoint& LastPosition() {
  // One position is shared by all dialogs of this kind while the program runs. The negative start
  // value means that none has been closed yet, and OnInitDialog then centres the dialog.
  static QPoint position(-1, -1);
  return position;
}


// Sets each value twice where Qt's own property would lose precision: once for drawing and once as
// the story's exact value. A size of 12.4 is drawn at 12 pixels, but kSizeProperty brings back
// 12.4.
QTextCharFormat FormatOf(const TextStyle& style) {
  QTextCharFormat f;
  std::string name;
  if (GetFaceName(style.face, &name)) f.setFontFamilies(QStringList{QString::fromStdString(name)});
  f.setProperty(QTextFormat::FontPixelSize, std::max(1, static_cast<int>(std::lround(style.size))));
  // Weights are reduced to two here and in StyleOf. A weight of 500 is drawn normal and comes back
  // as kWeightNormal.
  f.setFontWeight(style.weight >= 600 ? QFont::Bold : QFont::Normal);
  f.setFontItalic(style.italic);
  f.setFontLetterSpacingType(QFont::PercentageSpacing);
  // Spacing is a factor, so 1.0 is drawn at 100 percent. Values below 0.01 are drawn at 1 percent,
  // while kSpacingProperty keeps the true value, even 0.
  f.setFontLetterSpacing(std::max(1.0, style.spacing * 100.0));
  f.setProperty(kFaceProperty, style.face);
  f.setProperty(kSizeProperty, style.size);
  f.setProperty(kSpacingProperty, style.spacing);
  return f;
}

// The reverse of FormatOf. The story's own properties win over Qt's, and whatever the format
// leaves unset comes from the fallback.
TextStyle StyleOf(const QTextCharFormat& f, const TextStyle& fallback) {
  TextStyle s = fallback;
  if (f.hasProperty(kFaceProperty)) {
    s.face = f.intProperty(kFaceProperty);
  } else if (!f.fontFamilies().toStringList().isEmpty()) {
    // Text that carries only a font family is matched by name; a name that is not found leaves the
    // fallback's face.
    const int face = FindFaceByName(f.fontFamilies().toStringList().front().toStdString());
    if (face >= 0) s.face = face;
  }
  if (f.hasProperty(kSizeProperty))
    s.size = f.doubleProperty(kSizeProperty);
  else if (f.hasProperty(QTextFormat::FontPixelSize))
    s.size = f.intProperty(QTextFormat::FontPixelSize);
  if (f.hasProperty(kSpacingProperty)) s.spacing = f.doubleProperty(kSpacingProperty);
  if (f.hasProperty(QTextFormat::FontWeight)) s.weight = f.fontWeight() >= QFont::DemiBold ? kWeightBold : kWeightNormal;
  if (f.hasProperty(QTextFormat::FontItalic)) s.italic = f.fontItalic();
  return s;
}

// The story's byte offset of each position of the document.
std::vector<std::size_t> ByteOffsets(const QTextDocument& document) {
  // The raw text has one UTF-16 unit for each position, paragraph ends included, so its indexes
  // match cursor positions. The extra entry at the back serves the position after the last
  // character.
  const QString raw = document.toRawText();
  std::vector<std::size_t> offsets(static_cast<std::size_t>(raw.size()) + 1);
  std::size_t bytes = 0;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    offsets[static_cast<std::size_t>(i)] = bytes;
    const char16_t c = raw[i].unicode();
    // A surrogate pair takes four UTF-8 bytes, all counted on its first half. For the text "aé€"
    // the offsets are 0, 1, 3 and 6.
    if (QChar::isHighSurrogate(c)) bytes += 4;
    else if (QChar::isLowSurrogate(c)) bytes += 0;
    else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else bytes += 3;
  }
  offsets.back() = bytes;
  return offsets;
}

std::string Utf8Of(QString text) {
  // A line break within a paragraph becomes a newline, one byte, as ByteOffsets counts it. The two
  // must agree, or selections would address the wrong bytes of the story.
  text.replace(QChar::LineSeparator, QChar('\n'));
  return text.toStdString();
}

}  // namespace

void RegisterStoryEditControl() {
  ui::RegisterControlClass("ZQetEdit", [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* {
    auto* edit = new QTextEdit(parent);
    // Pasted text takes the style it lands in: foreign formatting stays out.
    edit->setAcceptRichText(false);
    return edit;
  });
}

Story StoryOfDocument(const QTextDocument& document, const TextStyle& fallback) {
  Story story;
  story.SetDefaultStyle(fallback);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    TextStyle last = StyleOf(block.charFormat(), fallback);
    // A newline goes before each block but the first, in the style of the block it opens. Two
    // blocks "a" and "b" give "a\nb", with no newline at the end, and an empty block adds only its
    // newline.
    if (block != document.begin()) story.Append("\n", last);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      last = StyleOf(fragment.charFormat(), fallback);
      story.Append(Utf8Of(fragment.text()), last);
    }
  }
  return story;
}

void SetDocumentStory(QTextDocument& document, const Story& story) {
  document.clear();
  QTextCursor cursor(&document);
  // Both formats are set so that an empty story still leaves the document in the default style.
  cursor.setBlockCharFormat(FormatOf(story.DefaultStyle()));
  cursor.setCharFormat(FormatOf(story.DefaultStyle()));
  std::size_t at = 0;
  for (const StoryRun& run : story.Runs()) {
    // Run lengths count UTF-8 bytes, not characters, so at walks through the byte buffer. A run
    // must end on a character boundary, because each one is decoded by itself.
    cursor.insertText(QString::fromUtf8(story.Text().data() + at, static_cast<qsizetype>(run.length)),
                      FormatOf(run.style));
    at += run.length;
  }
}

EditTextDialog::EditTextDialog(Profile& profile, ISettingsTable* settings, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog("146"), parent), profile_(profile), settings_(settings) {}

Story EditTextDialog::CurrentStory() const {
  return editor_ ? StoryOfDocument(*editor_->document(), default_style_) : Story();
}

void EditTextDialog::OnInitDialog() {
  editor_ = qobject_cast<QTextEdit*>(Control(kEditTextControl));
  if (!editor_) {
    QMetaObject::invokeMethod(this, [this] { done(-1); }, Qt::QueuedConnection);
    return;
  }
  // The bar comes before the connections below, because UpdateToolBar uses its boxes and lists
  // without testing them for null.
  BuildToolBar();

  TextEngine engine;
  ISettingValue* text = settings_ ? settings_->Lookup("text") : nullptr;
  // A missing setting, or one of another type, leaves the engine's initial story in place. A blob
  // that is refused is reported, and the dialog carries on with the story the engine holds.
  if (text && text->GetType() == SettingType::kBlob) {
    std::string error;
    if (!engine.SetStory(text->GetBlob(), &error)) Ui().MessageBox(error, "Edit Text", kMbOk | kMbIconExclamation);
  }
  SetTextDefaults(engine, settings_, ReadStoryDefaults(profile_));
  // Read after SetTextDefaults, so it includes what the settings and the profile contribute. It is
  // the fallback for any character whose format lacks a value.
  default_style_ = engine.GetStory().DefaultStyle();
  SetDocumentStory(*editor_->document(), engine.GetStory());
  // Filling the document counts as an edit; without this, the first Undo would take away the
  // loaded text.
  editor_->document()->clearUndoRedoStacks();
  // Typing starts in the style of the first run, or in the default style when the story is empty.
  editor_->setCurrentCharFormat(FormatOf(engine.GetStory().Runs().empty() ? default_style_
                                                                          : engine.GetStory().Runs().front().style));
  // Lines wrap where the object's do.
  const int width = engine.GetStoryAttributes().width > 20.0 ? static_cast<int>(engine.GetStoryAttributes().width - 20.0) : 0;
  // An object width of 320 wraps at 300 pixels. At 20 or less the result is 0 and the edit keeps
  // its own wrapping.
  if (width > 0) {
    editor_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    editor_->setLineWrapColumnOrWidth(width);
  }
  connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { UpdateToolBar(); });
  connect(editor_, &QTextEdit::selectionChanged, this, [this] { UpdateToolBar(); });
  connect(editor_, &QTextEdit::textChanged, this, [this] { UpdateToolBar(); });
  UpdateToolBar();
  editor_->setFocus();

  if (LastPosition().x() >= 0 && LastPosition().y() >= 0)
    move(LastPosition());
  else
    views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
}

void EditTextDialog::BuildToolBar() {
  const ui::StringTable& strings = ProgramResources().Strings();
  bar_ = new QToolBar(this);
  bar_->setObjectName("EditTextToolBar");
  bar_->move(0, 0);
  auto prompt = [&](int id) { return QString::fromStdString(strings.Find(id).value_or("")); };
  auto button = [&](int id, CommandId picture, const char* face, auto slot) {
    auto* b = new QToolButton(bar_);
    b->setObjectName(QString::number(id));
    // A button without a picture, either because its number is 0 or because none is found, shows
    // its caption instead.
    const QIcon icon = picture ? CommandPicture(picture) : QIcon();
    if (icon.isNull()) b->setText(face);
    else b->setIcon(icon);
    b->setToolTip(prompt(id));
    b->setStatusTip(prompt(id));
    connect(b, &QToolButton::clicked, this, slot);
    bar_->addWidget(b);
    return b;
  };
  QToolButton* cut = button(kCutId, 57635, "Cut", [this] { editor_->cut(); editor_->setFocus(); });
  QToolButton* copy = button(kCopyId, 57634, "Copy", [this] { editor_->copy(); editor_->setFocus(); });
  QToolButton* paste = button(kPasteId, 57637, "Paste", [this] { editor_->paste(); editor_->setFocus(); });
  bar_->addSeparator();
  QToolButton* undo = button(kUndoId, 30001, "Undo", [this] { editor_->undo(); editor_->setFocus(); });
  QToolButton* redo = button(kRedoId, 30002, "Redo", [this] { editor_->redo(); editor_->setFocus(); });
  bar_->addSeparator();
  // These four start disabled because the edit's signals report only changes; the connections
  // below take over from there.
  cut->setEnabled(false);
  copy->setEnabled(false);
  undo->setEnabled(false);
  redo->setEnabled(false);
  connect(editor_, &QTextEdit::copyAvailable, cut, &QWidget::setEnabled);
  connect(editor_, &QTextEdit::copyAvailable, copy, &QWidget::setEnabled);
  connect(editor_, &QTextEdit::undoAvailable, undo, &QWidget::setEnabled);
  connect(editor_, &QTextEdit::redoAvailable, redo, &QWidget::setEnabled);
  paste->setEnabled(editor_->canPaste());

  faces_ = new QComboBox(bar_);
  faces_->setObjectName(QString::number(kFaceListId));
  faces_->setToolTip(prompt(kFaceListId));
  for (const std::string& name : OutlineFaceNames()) faces_->addItem(QString::fromStdString(name));
  bar_->addWidget(faces_);
  // Qt emits activated only for the user's own choice, so UpdateToolBar can set the lists without
  // applying a format.
  connect(faces_, qOverload<int>(&QComboBox::activated), this, [this](int index) { ChooseFace(index); });
  sizes_ = new QComboBox(bar_);
  sizes_->setObjectName(QString::number(kSizeListId));
  sizes_->setToolTip(prompt(kSizeListId));
  sizes_->setEditable(true);
  // Typed sizes must not be added to the list: item i stands for kSmallestListSize + i, and
  // UpdateToolBar, ChooseSizeText and OnOK all count on that.
  sizes_->setInsertPolicy(QComboBox::NoInsert);
  for (int size = kSmallestListSize; size <= kLargestListSize; ++size) sizes_->addItem(QString::number(size));
  bar_->addWidget(sizes_);
  connect(sizes_, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { ChooseSizeText(sizes_->itemText(index).toStdString()); });
  connect(sizes_->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { ChooseSizeText(sizes_->lineEdit()->text().left(99).toStdString()); });
  bar_->addSeparator();

  auto check = [&](int id, const char* face, auto slot) {
    auto* b = new QCheckBox(face, bar_);
    b->setObjectName(QString::number(id));
    // The third state shows a mixed selection. A click can also cycle the box into it, so Bold and
    // Italic go by the stored state and UpdateToolBar then sets the box again.
    b->setTristate(true);
    b->setToolTip(prompt(id));
    connect(b, &QCheckBox::clicked, this, slot);
    bar_->addWidget(b);
    return b;
  };
  bold_ = check(kBoldId, "Bold", [this] { Bold(); });
  italic_ = check(kItalicId, "Italic", [this] { Italic(); });
  bar_->addSeparator();
  button(kSpacingDownId, 0, "-A", [this] { ChangeSpacing(false); });
  button(kSpacingUpId, 0, "+A", [this] { ChangeSpacing(true); });
  bar_->adjustSize();
  // The dialog is wide enough for the bar; the edit sits under it.
  if (bar_->width() > width()) resize(bar_->width(), height());
  bar_->resize(width(), bar_->sizeHint().height());
  const int top = bar_->height() + 2;
  // If the bar would cover the edit, the edit, the buttons below it and the dialog's height all
  // shift by the same amount. With a bar 30 high, top is 32, and an edit at 7 moves everything by
  // 25.
  if (editor_->y() < top) {
    const int grow = top - editor_->y();
    editor_->move(editor_->x(), top);
    editor_->resize(width() - 2 * editor_->x(), editor_->height());
    for (int id : {ui::kIdOkButton, ui::kIdCancelButton, kIdHelpButton})
      if (QWidget* w = Control(id)) w->move(w->x(), w->y() + grow);
    resize(width(), height() + grow);
  } else {
    editor_->resize(width() - 2 * editor_->x(), editor_->height());
  }
}

void EditTextDialog::SelectionRange(std::size_t* begin, std::size_t* end) const {
  const std::vector<std::size_t> offsets = ByteOffsets(*editor_->document());
  const QTextCursor cursor = editor_->textCursor();
  // Cursor positions count UTF-16 units while the story counts bytes, so both ends go through the
  // offset table, clamped to its last entry.
  auto at = [&](int p) { return offsets[std::clamp<std::size_t>(static_cast<std::size_t>(std::max(p, 0)), 0, offsets.size() - 1)]; };
  *begin = at(cursor.selectionStart());
  *end = at(cursor.selectionEnd());
}

void EditTextDialog::UpdateToolBar() {
  // The flag stops the signals that the widgets send while being set below from starting another
  // update.
  if (!editor_ || updating_) return;
  CharAttributes a;
  if (editor_->textCursor().hasSelection()) {
    std::size_t begin = 0, end = 0;
    SelectionRange(&begin, &end);
    // The story reports which attributes are the same over the whole range; those that differ lack
    // their valid flag.
    a = CurrentStory().GetAttributes(begin, end, default_style_);
  } else {
    // Without a selection this is the format the next typed character will take, so a button
    // pressed just before typing shows at once.
    const TextStyle s = StyleOf(editor_->currentCharFormat(), default_style_);
    a.face = static_cast<std::int16_t>(s.face);
    a.weight = static_cast<std::int16_t>(s.weight);
    a.size = s.size;
    a.spacing = s.spacing;
    a.flags = kCharAllValid | (s.italic ? kCharItalic : 0);
  }
  // 0 means none, 1 means all and 2 means mixed, for bold and italic alike.
  bold_state_ = a.Has(kCharWeightValid) ? (a.weight == kWeightBold ? 1 : 0) : 2;
  italic_state_ = a.Has(kCharItalicValid) ? (a.Italic() ? 1 : 0) : 2;
  std::string name;
  face_index_ = a.Has(kCharFaceValid) && GetFaceName(a.face, &name)
                    ? faces_->findText(QString::fromStdString(name), Qt::MatchExactly)
                    : -1;
  size_index_ = -1;
  if (a.Has(kCharSizeValid)) {
    // The size is rounded to the nearest whole number, so 12.4 selects 12. A size outside the list
    // leaves the index at -1.
    const int index = static_cast<int>(a.size + 0.5) - kSmallestListSize;
    if (index >= 0 && index < sizes_->count()) size_index_ = index;
  }
  updating_ = true;
  auto state = [](int s) { return s == 2 ? Qt::PartiallyChecked : s == 1 ? Qt::Checked : Qt::Unchecked; };
  bold_->setCheckState(state(bold_state_));
  italic_->setCheckState(state(italic_state_));
  faces_->setCurrentIndex(face_index_);
  sizes_->setCurrentIndex(size_index_);
  // The list is editable, so its text is cleared separately; otherwise an old size could stay on
  // show for a mixed selection.
  if (size_index_ < 0) sizes_->setEditText("");
  updating_ = false;
}

void EditTextDialog::Bold() {
  // Only a wholly bold selection turns normal; a mixed one becomes bold throughout. The merge
  // changes nothing but the weight.
  const bool all_bold = bold_state_ == 1;
  QTextCharFormat f;
  f.setFontWeight(all_bold ? QFont::Normal : QFont::Bold);
  editor_->mergeCurrentCharFormat(f);
  UpdateToolBar();
  editor_->setFocus();
}

void EditTextDialog::Italic() {
  // Follows the same rule as Bold: a mixed selection becomes italic.
  const bool all_italic = italic_state_ == 1;
  QTextCharFormat f;
  f.setFontItalic(!all_italic);
  editor_->mergeCurrentCharFormat(f);
  UpdateToolBar();
  editor_->setFocus();
}

void EditTextDialog::ChooseFace(int index) {
  if (index < 0 || index >= faces_->count()) return;
  const int face = FindFaceByName(faces_->itemText(index).toStdString());
  if (face < 0) return;
  QTextCharFormat f;
  f.setFontFamilies(QStringList{faces_->itemText(index)});
  // The number has to change along with the name, because StyleOf prefers kFaceProperty and would
  // otherwise bring back the old face.
  f.setProperty(kFaceProperty, face);
  editor_->mergeCurrentCharFormat(f);
  UpdateToolBar();
  editor_->setFocus();
}

void EditTextDialog::ChooseSizeText(const std::string& text) {
  const int index = sizes_->findText(QString::fromStdString(text), Qt::MatchExactly);
  // Only sizes in the list are accepted. Any other text changes nothing, and UpdateToolBar puts
  // the current size back on show.
  if (index < 0) {
    UpdateToolBar();
    return;
  }
  const int size = kSmallestListSize + index;
  QTextCharFormat f;
  f.setProperty(QTextFormat::FontPixelSize, size);
  f.setProperty(kSizeProperty, double(size));
  editor_->mergeCurrentCharFormat(f);
  UpdateToolBar();
  editor_->setFocus();
}

void EditTextDialog::ChangeSpacing(bool increase) {
  QTextCursor cursor = editor_->textCursor();
  // This cursor is a copy, so picking the word under it leaves the visible selection alone. If
  // there is no word there either, nothing happens.
  if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
  if (!cursor.hasSelection()) return;
  const std::vector<std::size_t> offsets = ByteOffsets(*editor_->document());
  auto at = [&](int p) { return offsets[std::min(static_cast<std::size_t>(std::max(p, 0)), offsets.size() - 1)]; };
  // The whole range gets one new spacing, counted from its smallest. A range holding 1.0 and 1.2
  // becomes 1.1 throughout when increased.
  const double smallest = CurrentStory().MinimumSpacing(at(cursor.selectionStart()), at(cursor.selectionEnd()));
  if (smallest < 0.0) return;
  double spacing = increase ? smallest + kSpacingStep : smallest - kSpacingStep;
  // Going down stops at 0: from 0.15 the step would give 0.05, which is below the floor, so 0 is
  // stored.
  if (!increase && spacing < kSpacingFloor) spacing = 0.0;
  QTextCharFormat f;
  f.setProperty(kSpacingProperty, spacing);
  f.setFontLetterSpacingType(QFont::PercentageSpacing);
  f.setFontLetterSpacing(std::max(1.0, spacing * 100.0));
  cursor.mergeCharFormat(f);
  UpdateToolBar();
  editor_->setFocus();
}

void EditTextDialog::OnOK() {
  if (!editor_ || !settings_) return;
  Story story = CurrentStory();
  story.SetDefaultStyle(default_style_);
  const std::vector<std::uint8_t> bytes = story.Serialize();
  // The size is checked before anything is stored. The dialog stays open with its text intact so
  // that the user can shorten it.
  if (bytes.size() > kMaxStoryBytes) {
    Ui().MessageBox("The text is too long: a text object holds at most 65,535 bytes of text and styles.",
                    "Edit Text", kMbOk | kMbIconExclamation);
    return;
  }
  settings_->SetValueAndRelease("text", CreateBlobValue(bytes), nullptr);
  // The face and size at the cursor or over the selection are stored as well, but only when each
  // is uniform and in its list; otherwise the table keeps its old values.
  const int face = face_index_ >= 0 ? FindFaceByName(faces_->itemText(face_index_).toStdString()) : -1;
  if (face >= 0) settings_->SetValueAndRelease("textFace", CreateShortValue(static_cast<std::int16_t>(face)), nullptr);
  const int size = size_index_ >= 0 ? kSmallestListSize + size_index_ : 0;
  if (size > 0) settings_->SetValueAndRelease("textSize", CreateDoubleValue(size), nullptr);
  // What is not known goes in as face -1 or size 0, and a mixed bold or italic state counts as
  // off.
  WriteStoryDefaults(profile_, italic_state_ == 1, bold_state_ == 1, size, face);
  ModalDialogBase::OnOK();
}

void EditTextDialog::done(int result) {
  // OK and Cancel both end in done, so the place is noted however the dialog closes.
  LastPosition() = pos();
  ModalDialogBase::done(result);
}

bool RunEditTextDialog(Profile& profile, ISettingsTable* settings) {
  EditTextDialog dialog(profile, settings);
  // On true the new text is already in the settings table, as OnOK stores it before the dialog
  // ends.
  return dialog.DoModal() == ui::kIdOkButton;
}

}  // namespace mosaro::dialogs
