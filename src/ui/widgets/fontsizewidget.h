// fontsizewidget.h: the floating panel that zooms the source text.
#pragma once

#include "ui/widgets/dockablepopup.h"

class QSlider;
class QToolButton;

class CFontSizeWidget : public CDockablePopup {
  Q_OBJECT
 public:
  explicit CFontSizeWidget(QWidget* parent = nullptr);
  ~CFontSizeWidget() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  int fontSlot;           // the font slot the panel controls
  QPoint rememberedPos;   // relative to the owner
  QToolButton* buttonScaleDown;
  QSlider* slider;
  QToolButton* buttonScaleUp;
  QToolButton* buttonSave;
  QToolButton* buttonReset;

 signals:
  void FontSizeChanged(int size);

 public slots:
  void OnButtonSavePressed();
  void OnButtonResetPressed();
  void OnButtonScaleUpPressed();
  void OnButtonScaleDownPressed();
  void OnSliderValueChanged(int value);
  void LoadSettingsFromRegistry();
  void SaveSettingsToRegistry();

 private:
  QPoint CentredInOwner() const;
};
