// spinbox.cpp: CSpinBox and CLongRangeScrollBar.
#include "ui/widgets/spinbox.h"

#include "foundation/text/units.h"

QString CSpinBox::textFromValue(int value) const {
  return locale().toString(value).replace(',', STR_DecBlockSeparator);
}

int CSpinBox::valueFromText(const QString& text) const {
  QString t = text;
  t.remove(STR_DecBlockSeparator);
  return t.toInt(nullptr, 10);
}

QValidator::State CSpinBox::validate(QString& text, int& pos) const {
  QString copy = text;
  copy.remove(STR_DecBlockSeparator);
  return QSpinBox::validate(copy, pos);
}

CLongRangeScrollBar::CLongRangeScrollBar(QWidget* parent)
    : QScrollBar(parent), maximum64(100), value64(0), scale(1.0), settingValue(false) {}

void CLongRangeScrollBar::ResetRange() {
  maximum64 = 0x7FFFFFFFFFFFFFFFll;
  setRange(0, 0x7FFFFFFF);
  scale = double(maximum()) / 9223372036854775808.0;
}

void CLongRangeScrollBar::SetValue64(U64 value) {
  const int p = int(scale * double(value));
  const int before = this->value();
  settingValue = true;
  const U64 previous = value64;
  value64 = value;
  setValue(p);
  settingValue = false;
  if (p == before && value64 != previous) emit valueChanged(p);
}

void CLongRangeScrollBar::sliderChange(SliderChange change) {
  if (change != SliderStepsChange && !settingValue) {
    if (value() < maximum()) value64 = U64(double(value()) / scale);
    else value64 = U64(maximum64);
  }
  QScrollBar::sliderChange(change);
}
