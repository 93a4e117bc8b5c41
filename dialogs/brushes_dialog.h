#pragma once
// The Brushes dialog (template 116) and the Airbrushes dialog (258): they
// edit the brush library's eight brushes or four airbrushes in place while
// they run. A brush button selects a brush (a double click also ends the
// dialog with OK; the arrow keys step between the buttons); the name field,
// the size, the profile curve and ten shared profile presets edit it, and in
// the Brushes dialog three category pages ("&Round", "&Line", "Re&ctangle")
// change its kind and hold the length and angle of a line and the width and
// height of a rectangle ("S&quare" ties the width to the height).
//
// A preset button's click puts its curve into the brush, Shift+click stores
// the brush's curve into the preset, Ctrl+click puts the built-in preset back
// into both. OK writes the stored presets and the whole set to the profile
// ("SquareBrush" too); the caller submits the change from the records'
// modified flags and the selected index. Cancel puts the records as they
// were at opening back and drops the brush tip, so it is rebuilt at the next
// stroke. Both dialogs open where the main frame remembers them (one place
// for both) and store their corner there when they go.

#include <QPushButton>
#include <array>
#include <functional>
#include <vector>

#include "core/interfaces/brush_library.h"
#include "dialogs/action_envelope_dialog.h"
#include "dialogs/tool_properties_dialog.h"
#include "palettes/parsed_edit.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro {
class Profile;
}

namespace mosaro::palettes {
class EnvelopeCtrl;
class NumberCombo;
class WheelCombo;
}  // namespace mosaro::palettes

namespace mosaro::dialogs {

inline constexpr int kBrushesTemplate = 116;
inline constexpr int kAirbrushesTemplate = 258;
inline constexpr int kRoundCategoryButton = 1232;
inline constexpr int kLineCategoryButton = 1233;
inline constexpr int kRectangleCategoryButton = 1234;

// A button of the library dialogs showing one record's picture; selected
// looks pressed in. Arrow keys click the next (Right, Down) or previous
// (Left, Up) button of its kind in the parent, wrapping; a double click
// emits doubleClicked.
class LibraryButton : public QPushButton {
  Q_OBJECT

 public:
  void SetSelected(bool selected);
  bool IsSelected() const { return selected_; }
  // The face as painted now.
  QImage Render() const;

 signals:
  void doubleClicked();

 protected:
  // inset: the picture's margin inside the button.
  LibraryButton(QWidget* parent, int inset);
  // The record's picture on the button face, of the size given.
  virtual QImage Picture(QSize size) const = 0;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int inset_;
  bool selected_ = false;
};

// Makes a double click on the button call choose, then click the dialog's
// OK once the double click has been handled.
void ChooseOnDoubleClick(QDialog& dialog, LibraryButton* button, std::function<void()> choose);

// The row of count library buttons of type T from first_id on in the
// dialog, a double click on button i choosing i (ChooseOnDoubleClick);
// empty when one is missing.
template <class T>
std::vector<T*> FindLibraryRow(QDialog& dialog, int first_id, int count, const std::function<void(int)>& choose) {
  std::vector<T*> row;
  for (int i = 0; i < count; ++i) {
    auto* button = qobject_cast<T*>(ui::FindControl(&dialog, first_id + i));
    if (!button) return {};
    ChooseOnDoubleClick(dialog, button, [choose, i] { choose(i); });
    row.push_back(button);
  }
  return row;
}

// The index of the row's first selected button, or -1.
template <class T>
int FirstSelected(const std::vector<T*>& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i]->IsSelected()) return static_cast<int>(i);
  }
  return -1;
}

// A library button holding a copy of its record, drawn by paint. Each kind
// of button is its own class on it (the arrow keys step between the
// buttons of one class; the dialog templates name the classes).
template <class Record>
class RecordButton : public LibraryButton {
 public:
  using Paint = QImage (*)(const Record& record, QSize size);

 protected:
  RecordButton(QWidget* parent, int inset, Paint paint) : LibraryButton(parent, inset), paint_(paint) {}
  void SetRecord(const Record& record) {
    record_ = record;
    update();
  }
  QImage Picture(QSize size) const final { return paint_(record_, size); }

 private:
  Paint paint_;
  Record record_{};
};

class BrushButton : public RecordButton<BrushRecord> {
  Q_OBJECT

 public:
  explicit BrushButton(QWidget* parent = nullptr);
  void SetBrush(const BrushRecord& brush) { SetRecord(brush); }
};

// The brush name: no commas or tabs (they separate the profile entry's
// fields); Enter applies it (nameEntered), Tab moves on.
class BrushNameEdit : public palettes::ParsedEdit {
  Q_OBJECT

 public:
  explicit BrushNameEdit(QWidget* parent = nullptr);

 signals:
  void nameEntered();

 protected:
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers) override;
  bool AcceptsCharacter(char32_t c) const override;
};

// The glyph of a profile preset: the blank glyph with the profile drawn as
// a mirrored cross-section (the rim at both edges, the centre in the middle).
QImage DrawProfileGlyph(QImage blank, const CEnvelopePointList& points);

// The editing both dialogs share, over the controls of one dialog.
class BrushSetEditor {
 public:
  struct Ids {
    int first_button, name, size, size_slider, profile, first_preset;
    // Brushes only (0: absent).
    int length = 0, length_slider = 0, angle = 0, angle_wheel = 0, width = 0, width_slider = 0, height = 0,
        height_slider = 0, square = 0, width_label = 0;
  };

  BrushSetEditor(QDialog& dialog, IBrushLibrary& library, BrushSet set, Ids ids);

  // Finds and attaches the controls; false when one is missing.
  bool Attach();
  // Copies the records, loads the presets, clears the modified flags and
  // selects `current`.
  void Open(int current);
  void Select(int i, bool forced);
  int Selected() const;
  const BrushRecord& Brush() const { return library_.GetBrush(set_, selected_); }

  // Commands of the dialog; false for one that is not the editor's.
  bool OnCommand(int id);
  void ApplyName();
  void ApplyField(int id);
  void ApplyProfile();
  void ChangeKind(std::int16_t kind);
  void OnSquare();

  void WriteOnOk();
  void RestoreOnCancel();

  // The Brushes dialog shows the page of a kind.
  std::function<void(std::int16_t kind)> show_page;

  BrushButton* Button(int i) const { return buttons_[static_cast<std::size_t>(i)]; }
  ActionCenterButton* Preset(int k) const { return presets_[static_cast<std::size_t>(k)]; }
  palettes::EnvelopeCtrl* Profile() const { return profile_; }

 private:
  int Count() const { return IBrushLibrary::Count(set_); }
  void Store(BrushRecord record);
  void ShowValues();
  void OnPreset(int k);
  void DrawPreset(int k);
  palettes::NumberCombo* Combo(int id) const;
  bool SquareTicked() const;

  QDialog& dialog_;
  IBrushLibrary& library_;
  BrushSet set_;
  Ids ids_;
  int selected_ = 0;
  std::vector<BrushRecord> saved_;
  std::vector<BrushButton*> buttons_;
  std::array<ActionCenterButton*, IBrushLibrary::kPresetCount> presets_{};
  BrushNameEdit* name_ = nullptr;
  palettes::WheelCombo* angle_ = nullptr;
  palettes::EnvelopeCtrl* profile_ = nullptr;
};

class BrushesDialog : public PagedDialog {
  Q_OBJECT

 public:
  BrushesDialog(IBrushLibrary& library, Profile& profile, int current, QWidget* parent = nullptr);
  ~BrushesDialog() override;

  // The first selected brush, or -1.
  int GetSelectedBrush() const { return editor_.Selected(); }
  BrushSetEditor& Editor() { return editor_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnDialogCommand(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Profile& profile_;
  int current_;
  BrushSetEditor editor_;
};

class AirbrushesDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  AirbrushesDialog(IBrushLibrary& library, int current, QWidget* parent = nullptr);
  ~AirbrushesDialog() override;

  int GetSelectedAirbrush() const { return editor_.Selected(); }
  BrushSetEditor& Editor() { return editor_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int current_;
  BrushSetEditor editor_;
};

// Runs the Brushes (false) or Airbrushes (true) dialog from the current
// index; the selected index after OK, nullopt after Cancel.
std::optional<int> RunBrushesDialog(IBrushLibrary& library, Profile& profile, bool airbrush, int current);

}  // namespace mosaro::dialogs
