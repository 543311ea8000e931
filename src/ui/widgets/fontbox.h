// fontbox.h: the group box with which the preferences edit the font slots.
#pragma once

#include <QGroupBox>
#include <QList>

class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

class CFontBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit CFontBox(QWidget* parent = nullptr);
  void SetFonts(const QList<int>& slots);
  int GetCurrentFontId() const;
  void ApplyFont(int slot, const QFont& font);

  // the form
  QFrame* frameOuter;
  QComboBox* comboBoxFont;
  QFrame* frameFontChooser;
  QLineEdit* editBoxFont;
  QToolButton* buttonSelectFont;
  QToolButton* buttonResetFont;

 public slots:
  void OnButtonSelectFontClicked();
  void OnButtonResetFontClicked();
  void OnCurrentFontChanged();
};
