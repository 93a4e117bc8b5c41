#pragma once
// The window of settings of our inks: the ink's intensity as a slider and a
// number. It is created under the parent the program gives and reads and
// changes the current ink's settings only through the site, so that every
// change is one logged, undoable change of the program's settings.

#include <QWidget>

#include "platform/plugins/abi/ink_abi.h"

class QSlider;
class QSpinBox;

namespace mosaro::inks {

struct InkKind;

class CInkPage : public QWidget {
 public:
  // site is not held: the ink component that made the page outlives it.
  CInkPage(QWidget* parent, const InkKind& kind, IPluginSite* site);

  // Shows the current ink's intensity (the kind's default when it has none).
  void Refresh();

 private:
  void Commit(int intensity);

  const InkKind& kind_;
  IPluginSite* site_;
  QSlider* slider_;
  QSpinBox* number_;
  bool refreshing_ = false;
};

}  // namespace mosaro::inks
