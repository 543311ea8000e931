// fontsizewidget.cpp: CFontSizeWidget.
#include "ui/widgets/fontsizewidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include "foundation/app/cfg.h"
#include "foundation/text/str.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"

// Shows a small frameless panel with a slider between two step buttons, plus save and reset, for
// the font size of one slot. Slider, buttons and Ctrl+wheel all meet in the slider's value and go
// out as FontSizeChanged. The panel does not write a new size into the slot itself, apart from
// reset, so a receiver of the signal has to apply it. The event filter reads the slot's size when
// the panel is shown and closes it on Escape or when it loses activation.
static QToolButton* _Button(QWidget* parent, const char* name, const char* icon) {
  QToolButton* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(GUI_GetIcon(icon));
  b->setAutoRaise(true);
  return b;
}

CFontSizeWidget::CFontSizeWidget(QWidget* parent) : CDockablePopup(parent), fontSlot(FONT_SRC_CODE) {
  setObjectName("FontSizeWidget");
  resize(250, 50);
  setWindowTitle("Find Function");
  QHBoxLayout* horizontalLayout_3 = new QHBoxLayout(this);
  horizontalLayout_3->setSpacing(0);
  horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
  QFrame* frame = new QFrame(this);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Plain);
  QHBoxLayout* horizontalLayout = new QHBoxLayout(frame);
  horizontalLayout->setSpacing(3);
  const int m = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
  horizontalLayout->setContentsMargins(6, m, 6, m);
  buttonScaleDown = _Button(frame, "buttonScaleDown", "font-minus.png");
  horizontalLayout->addWidget(buttonScaleDown);
  slider = new QSlider(Qt::Horizontal, frame);
  slider->setObjectName("slider");
  slider->setPageStep(1);
  horizontalLayout->addWidget(slider);
  buttonScaleUp = _Button(frame, "buttonScaleUp", "font-plus.png");
  horizontalLayout->addWidget(buttonScaleUp);
  QFrame* line = new QFrame(frame);
  line->setObjectName("line");
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  horizontalLayout->addWidget(line);
  QWidget* frameButtons = new QWidget(frame);
  frameButtons->setObjectName("frameButtons");
  QHBoxLayout* horizontalLayout_2 = new QHBoxLayout(frameButtons);
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  buttonSave = _Button(frameButtons, "buttonSave", "disk-black.png");
  buttonSave->setToolTip("Save persistently");
  buttonSave->setStatusTip("Save persistently");
  horizontalLayout_2->addWidget(buttonSave);
  buttonReset = _Button(frameButtons, "buttonReset", "font-reset.png");
  buttonReset->setToolTip("Revert to default font size");
  buttonReset->setStatusTip("Revert to default font size");
  horizontalLayout_2->addWidget(buttonReset);
  horizontalLayout->addWidget(frameButtons);
  horizontalLayout_3->addWidget(frame);

  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowModality(Qt::NonModal);
  // Set before valueChanged is connected: the slider starts at 0, and the range moves it to 1
  // without a signal to the outside.
  slider->setRange(1, 48);
  connect(buttonSave, &QToolButton::pressed, this, &CFontSizeWidget::OnButtonSavePressed);
  connect(buttonReset, &QToolButton::pressed, this, &CFontSizeWidget::OnButtonResetPressed);
  connect(buttonScaleUp, &QToolButton::pressed, this, &CFontSizeWidget::OnButtonScaleUpPressed);
  connect(buttonScaleDown, &QToolButton::pressed, this, &CFontSizeWidget::OnButtonScaleDownPressed);
  connect(slider, &QSlider::valueChanged, this, &CFontSizeWidget::OnSliderValueChanged);
  // Comes last because it needs the object name as settings group and the panel's size for
  // centring.
  LoadSettingsFromRegistry();
}

// The base class part still exists while this body runs, so GetOwner can be used for the
// conversion.
CFontSizeWidget::~CFontSizeWidget() { SaveSettingsToRegistry(); }

void CFontSizeWidget::OnSliderValueChanged(int value) {
  // Does nothing when the slider itself made the call. Called from elsewhere it moves the slider,
  // and the nested call ends there because an equal value raises no valueChanged.
  slider->setValue(value);
  emit FontSizeChanged(value);
}

void CFontSizeWidget::OnButtonScaleUpPressed() {
  // The slider limits the value to its range, so at 48 it stays 48. That is why the signal sends
  // the slider's value and not the sum.
  slider->setValue(slider->value() + 1);
  emit FontSizeChanged(slider->value());
}

void CFontSizeWidget::OnButtonScaleDownPressed() {
  slider->setValue(slider->value() - 1);
  emit FontSizeChanged(slider->value());
}

void CFontSizeWidget::OnButtonSavePressed() {
  const bool valid = fontSlot >= 0 && fontSlot < FONT_COUNT;
  // The font text comes from the slot, not from the slider, so the size must have been applied
  // before Save is pressed.
  WIDGETS_ExecuteCommand(CMD_EDIT_FONT, {valid ? QString(FontTable[fontSlot].name) : QString(),
                                         STR_QuoteString(GUI_FontToString(fontSlot).simplified()), "1"});
  close();
}

void CFontSizeWidget::OnButtonResetPressed() {
  GUI_SetFont(fontSlot, GUI_GetFont(fontSlot, true), false);
  // Read back after the slot was set. A font sized in pixels reports a point size of -1, which the
  // slider raises to 1.
  slider->setValue(GUI_GetFont(fontSlot).pointSize());
  emit FontSizeChanged(slider->value());
}

static const QStringList _Groups(const QObject* o) { return {"AppData", o->objectName()}; }

QPoint CFontSizeWidget::CentredInOwner() const {
  const QRect r = GetOwner()->rect();
  // An owner of 800 x 600 has its centre at (399, 299), so a panel of 250 x 50 gets (274, 274), in
  // the owner's coordinates.
  return r.center() - QPoint(width() / 2, height() / 2);
}

void CFontSizeWidget::LoadSettingsFromRegistry() {
  rememberedPos = CFG_GetValue(_Groups(this), "Position", QPoint(0, 0)).toPoint();
  // (0, 0) stands for "nothing stored", so a stored position of exactly (0, 0) is replaced by the
  // centre too.
  if (rememberedPos == QPoint(0, 0) && GetOwner()) rememberedPos = CentredInOwner();
}

void CFontSizeWidget::SaveSettingsToRegistry() {
  if (GetOwner()) CFG_SetValue(_Groups(this), "Position", GetOwner()->mapFromGlobal(pos()));
}

bool CFontSizeWidget::eventFilter(QObject* watched, QEvent* event) {
  // While the panel is visible, wheel events from any watched object end here, with or without
  // Ctrl, so nothing scrolls beneath it.
  if (event->type() == QEvent::Wheel && isVisible()) {
    QWheelEvent* we = static_cast<QWheelEvent*>(event);
    if (we->angleDelta().y() != 0 && (we->modifiers() & Qt::ControlModifier)) {
      // One wheel notch is 120 units: size 10 with a delta of 240 gives 12. The division drops
      // fractions, so a delta of 60 changes nothing.
      const int size = qMax(1, slider->value() + we->angleDelta().y() / 120);
      slider->setValue(size);
      emit FontSizeChanged(slider->value());
    }
    event->accept();
    return true;
  }
  if (watched == this) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        isVisible()) {
      close();
    } else if (event->type() == QEvent::WindowDeactivate && isVisible()) {
      // Taken before close(), in the owner's coordinates, so that it still fits when the owner has
      // moved.
      if (GetOwner()) rememberedPos = GetOwner()->mapFromGlobal(pos());
      close();
    } else if (event->type() == QEvent::Show) {
      // The slot's font may have changed while the panel was hidden, so the slider is set anew at
      // each showing.
      slider->setValue(GUI_GetFont(fontSlot).pointSize());
      if (GetOwner()) {
        MoveTo(GetOwner()->mapToGlobal(CentredInOwner()));
        setFocus();
      }
    }
  }
  return CDockablePopup::eventFilter(watched, event);
}
