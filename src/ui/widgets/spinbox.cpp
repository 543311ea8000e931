// spinbox.cpp: CSpinBox and CLongRangeScrollBar.
#include "ui/widgets/spinbox.h"

#include "foundation/text/units.h"

// The number is written and read with the program's digit-group character
// only, never the locale's: under a locale that groups with "." the text
// must still read back as the same number. A null group character ("None")
// means no grouping.

QString CSpinBox::textFromValue(int value) const {
  const QString digits = QString::number(qAbs(qint64(value)));
  const QChar sep = STR_DecBlockSeparator;
  QString text;
  for (int i = 0; i < digits.size(); i++) {
    if (i > 0 && !sep.isNull() && (digits.size() - i) % 3 == 0) text += sep;
    text += digits[i];
  }
  return value < 0 ? QLatin1Char('-') + text : text;
}

// Digits with an optional leading "-", the group characters removed; false
// when anything else is in the text.
static bool _PlainNumber(const QString& text, QString& plain) {
  plain = text.trimmed();
  if (!STR_DecBlockSeparator.isNull()) plain.remove(STR_DecBlockSeparator);
  for (int i = 0; i < plain.size(); i++) {
    const QChar c = plain[i];
    if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(i == 0 && c == QLatin1Char('-'))) return false;
  }
  return true;
}

int CSpinBox::valueFromText(const QString& text) const {
  QString plain;
  if (!_PlainNumber(text, plain)) return 0;
  bool ok = false;
  const int value = plain.toInt(&ok, 10);
  return ok ? value : 0;
}

QValidator::State CSpinBox::validate(QString& text, int& pos) const {
  Q_UNUSED(pos);
  QString plain;
  if (!_PlainNumber(text, plain)) return QValidator::Invalid;
  if (plain.isEmpty() || plain == QLatin1String("-")) return QValidator::Intermediate;
  if (plain.startsWith(QLatin1Char('-')) && minimum() >= 0) return QValidator::Invalid;
  bool ok = false;
  const qint64 value = plain.toLongLong(&ok, 10);
  if (!ok) return QValidator::Invalid;
  if (value >= minimum() && value <= maximum()) return QValidator::Acceptable;
  // More digits only move a number away from zero.
  if ((value > maximum() && value >= 0) || (value < minimum() && value < 0)) return QValidator::Invalid;
  return QValidator::Intermediate;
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
