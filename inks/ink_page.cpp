/*
 * Builds the window that edits one ink's intensity. A number typed in the box goes into the
 * slider, and the slider's changes go to Commit, which sends the site only values that differ from
 * its current one. Refresh runs the other way, from the site to both controls.
 */
#include "inks/ink_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include "inks/ink_kind.h"
#include "inks/ink_settings.h"

namespace mosaro::inks {

CInkPage::CInkPage(QWidget* parent, const InkKind& kind, IPluginSite* site)
    : QWidget(parent, Qt::Tool), kind_(kind), site_(site), slider_(new QSlider(Qt::Horizontal)),
      number_(new QSpinBox) {
  setWindowTitle(QString::fromUtf8(kind.name));
  slider_->setRange(0, 255);
  number_->setRange(0, 255);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(new QLabel(tr("Intensity:")));
  layout->addWidget(slider_, 1);
  layout->addWidget(number_);
  // The number follows the slider as it moves; a change is sent once the
  // value settles (a drag ends, a step, a typed number).
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    number_->setValue(value);
    if (!slider_->isSliderDown()) Commit(value);
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] { Commit(slider_->value()); });
  connect(number_, &QSpinBox::editingFinished, this, [this] { slider_->setValue(number_->value()); });
  Refresh();
}

void CInkPage::Refresh() {
  int intensity = CurrentIntensity(site_).value_or(kind_.default_intensity);
  refreshing_ = true;
  slider_->setValue(intensity);
  // Set here as well, since the slider emits nothing when its value stays the same.
  number_->setValue(intensity);
  refreshing_ = false;
}

void CInkPage::Commit(int intensity) {
  // With no stored intensity the comparison is false even for the default, so only refreshing_
  // stops Refresh from sending it as a change.
  if (refreshing_ || CurrentIntensity(site_) == intensity) return;
  const std::int16_t wanted = static_cast<std::int16_t>(intensity);
  const PluginEntry entry = {kIntensityKey, kPluginShort, &wanted};
  site_->SetInkSettingsV(1, &entry);
}

}  // namespace mosaro::inks
