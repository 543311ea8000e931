// spinbox.h: an integer spin box with digit groups, and a scroll bar that
// carries a 64-bit position over a 31-bit slider.
#pragma once

#include <QScrollBar>
#include <QSpinBox>
#include "foundation/types.h"

class CSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  using QSpinBox::QSpinBox;
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;
};

class CLongRangeScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  explicit CLongRangeScrollBar(QWidget* parent = nullptr);
  void ResetRange();
  void SetValue64(U64 value);

  I64 maximum64;     // upper end of the 64-bit range
  U64 value64;       // the 64-bit position
  double scale;      // slider units per 64-bit unit
  bool settingValue; // true while SetValue64 moves the slider

 protected:
  void sliderChange(SliderChange change) override;
};
