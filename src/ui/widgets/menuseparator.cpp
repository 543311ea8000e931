// menuseparator.cpp: the titled menu separator.
#include "ui/widgets/menuseparator.h"

#include <QBoxLayout>
#include <QPainter>
#include <QWidgetAction>
#include "ui/widgets/style.h"

CMenuSeparator::CMenuSeparator(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  new QBoxLayout(QBoxLayout::LeftToRight, this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(GUI_GetLineHeight(FONT_APP) + 4);
}

QWidgetAction* CMenuSeparator::CreateAction(CMenuSeparator* separator, QObject* parent) {
  QWidgetAction* action = new QWidgetAction(parent);
  action->setDefaultWidget(separator);
  return action;
}

void CMenuSeparator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect bar = rect().adjusted(1, 1, -1, -1);
  QFont f = p.font();
  f.setBold(true);
  p.setFont(f);
  const QColor mid = palette().color(QPalette::Mid);
  p.setBrush(mid);
  p.setPen(mid);
  p.drawRoundedRect(bar, 4.0, 4.0, Qt::AbsoluteSize);
  // The bar's caption in the window's text colour, made to read on the bar
  // (the style's light colour on its mid colour reads at 2:1 or less).
  p.setPen(GUI_ReadableOn(palette().color(QPalette::WindowText), mid));
  p.drawText(bar.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
