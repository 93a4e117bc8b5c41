#pragma once
// The Action Envelope dialog (template 148): edits the "action envelope"
// curve, which maps the fraction of a time segment ("Time Segment") to the
// progress through the action ("Progress Through Action"), in a graph whose
// end points stay fixed, with six preset buttons (210 to 215) whose faces
// draw their curves. A click loads the button's preset into the graph,
// Shift+click stores the graph into the button, Ctrl+click puts the built-in
// preset back into both. OK writes the changed presets to the profile
// section "Action Envelopes" and hands the graph's curve back; Cancel keeps
// nothing.

#include <QImage>
#include <array>

#include "core/com_ptr.h"
#include "core/envelope_point_list.h"
#include "core/interfaces/settings.h"
#include "dialogs/modal_dialog_base.h"
#include "palettes/owner_drawn_buttons.h"

namespace mosaro {
class Profile;
}

namespace mosaro::palettes {
class EnvelopeGraph;
}

namespace mosaro::dialogs {

inline constexpr int kEnvelopeGraphId = 159;
inline constexpr int kFirstPresetButton = 210;

// A preset button: its curve, whether it was stored into since the dialog
// opened, and the modifier keys of the click that pressed it.
class ActionCenterButton : public palettes::CenterButton {
  Q_OBJECT

 public:
  using CenterButton::CenterButton;

  CEnvelopePointList preset;
  bool modified = false;
  Qt::KeyboardModifiers ClickModifiers() const { return modifiers_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  Qt::KeyboardModifiers modifiers_ = Qt::NoModifier;
};

// The face glyph of a curve: the blank glyph with the curve in black.
QImage DrawEnvelopeGlyph(QImage blank, const CEnvelopePointList& points);

class ActionEnvelopeDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  // envelope: the caller's "action envelope" value (a point list, or null
  // for the straight line); after OK it holds the new value and *changed is
  // true.
  ActionEnvelopeDialog(Profile& profile, ComPtr<ISettingValue>* envelope, bool* changed, QWidget* parent = nullptr);

  palettes::EnvelopeGraph* Graph() const { return graph_; }
  ActionCenterButton* PresetButton(int index) const { return buttons_[static_cast<std::size_t>(index)]; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  void DrawPresetButton(int index);

  Profile& profile_;
  ComPtr<ISettingValue>* envelope_;
  bool* changed_;
  palettes::EnvelopeGraph* graph_ = nullptr;
  std::array<ActionCenterButton*, 6> buttons_{};
};

}  // namespace mosaro::dialogs
