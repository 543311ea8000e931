// colorbox.h: the group box with which the preferences edit ColorTable.
#pragma once

#include <QGroupBox>
#include <QList>

// Declares a group box that is given its color ids through SetColors, reports the current one and
// takes a new QColor for one id; the form's child widgets are public pointers, not initialised
// here.
class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

class CColorBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit CColorBox(QWidget* parent = nullptr);
  void SetColors(const QList<int>& ids);
  int GetCurrentColorId() const;
  void ApplyColor(int id, const QColor& color);

  // the form
  QFrame* frameOuter;
  QComboBox* comboBoxColor;
  QFrame* frameColorChooser;
  QLineEdit* editBoxColor;
  QToolButton* buttonSelectColor;
  QToolButton* buttonResetColor;

 public slots:
  void OnButtonSelectColorClicked();
  void OnButtonResetColorClicked();
  void OnCurrentColorChanged();
};
