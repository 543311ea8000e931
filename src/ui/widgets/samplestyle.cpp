// samplestyle.cpp: CSampleStyle.
#include "ui/widgets/samplestyle.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

// Answers Qt's style questions for a widget by putting them to the style of a hidden sample
// widget. SampleFor picks the sample, which takes the widget's place in the forwarded call, so a
// style sheet on it shapes the answer; when it returns null, the question goes to the proxy's base
// style. Metrics and icons are kept per sample, and eventFilter empties both tables when an
// adopted sample changes its style, font or palette. A sample therefore has to pass through
// AdoptSample before its kept answers can follow such changes.
static QPointer<QMainWindow>& _Host() {
  static QPointer<QMainWindow> host;
  return host;
}

static void _DeleteHost() { delete _Host().data(); }

// The base is a style of the application's kind of its own (a proxy owns
// its base).
CSampleStyle::CSampleStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QMainWindow* CSampleStyle::SampleHost() {
  QPointer<QMainWindow>& host = _Host();
  // The QPointer turns null if the window is destroyed elsewhere, so the next call makes a new one
  // and registers the cleanup again. A second run of the cleanup then finds null, and deleting
  // null does nothing.
  if (!host) {
    host = new QMainWindow;
    host->setObjectName(QStringLiteral("StyleSamples"));
    qAddPostRoutine(_DeleteHost);
  }
  return host;
}

void CSampleStyle::AdoptSample(QWidget* sample) {
  // Qt polishes a widget by itself when it is first shown, which a hidden sample does not reach,
  // so the polish is asked for here. The filter goes in first so that changes made by the
  // polishing are seen too.
  sample->installEventFilter(this);
  sample->ensurePolished();
  for (QWidget* child : sample->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->ensurePolished();
}

bool CSampleStyle::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
      metrics.clear();
      icons.clear();
      break;
    default: break;
  }
  return QProxyStyle::eventFilter(watched, event);
}

void CSampleStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  if (const QWidget* s = SampleFor(w)) return s->style()->drawPrimitive(pe, opt, p, s);
  QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void CSampleStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  if (const QWidget* s = SampleFor(w)) return s->style()->drawControl(ce, opt, p, s);
  QProxyStyle::drawControl(ce, opt, p, w);
}

void CSampleStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                      const QWidget* w) const {
  if (const QWidget* s = SampleFor(w)) return s->style()->drawComplexControl(cc, opt, p, s);
  QProxyStyle::drawComplexControl(cc, opt, p, w);
}

QRect CSampleStyle::subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const {
  if (const QWidget* s = SampleFor(w)) return s->style()->subElementRect(se, opt, s);
  return QProxyStyle::subElementRect(se, opt, w);
}

QRect CSampleStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                                   const QWidget* w) const {
  if (const QWidget* s = SampleFor(w)) return s->style()->subControlRect(cc, opt, sc, s);
  return QProxyStyle::subControlRect(cc, opt, sc, w);
}

QStyle::SubControl CSampleStyle::hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt,
                                                       const QPoint& pos, const QWidget* w) const {
  if (const QWidget* s = SampleFor(w)) return s->style()->hitTestComplexControl(cc, opt, pos, s);
  return QProxyStyle::hitTestComplexControl(cc, opt, pos, w);
}

QSize CSampleStyle::sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                                     const QWidget* w) const {
  if (const QWidget* s = SampleFor(w)) return s->style()->sizeFromContents(ct, opt, size, s);
  return QProxyStyle::sizeFromContents(ct, opt, size, w);
}

int CSampleStyle::pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const {
  const QWidget* s = SampleFor(w);
  if (!s) return QProxyStyle::pixelMetric(pm, opt, w);
  // An answer for an option may depend on its contents, which the key does not hold, so only
  // questions without one are kept.
  if (opt) return s->style()->pixelMetric(pm, opt, s);
  const QPair<const QWidget*, int> key(s, int(pm));
  auto it = metrics.constFind(key);
  if (it != metrics.constEnd()) return it.value();
  const int value = s->style()->pixelMetric(pm, opt, s);
  metrics.insert(key, value);
  return value;
}

int CSampleStyle::styleHint(StyleHint sh, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const {
  if (const QWidget* s = SampleFor(w)) return s->style()->styleHint(sh, opt, s, ret);
  return QProxyStyle::styleHint(sh, opt, w, ret);
}

QIcon CSampleStyle::standardIcon(StandardPixmap sp, const QStyleOption* opt, const QWidget* w) const {
  const QWidget* s = SampleFor(w);
  if (!s) return QProxyStyle::standardIcon(sp, opt, w);
  // The icon may differ by state, so the state sits above the low eight bits of the key: pixmap 9
  // with state 1 gives 9 | 256 = 265. A null option shares its key with an empty state.
  const QPair<const QWidget*, int> key(s, int(sp) | (opt ? int(opt->state) << 8 : 0));
  auto it = icons.constFind(key);
  if (it != icons.constEnd()) return it.value();
  const QIcon icon = s->style()->standardIcon(sp, opt, s);
  icons.insert(key, icon);
  return icon;
}

QPixmap CSampleStyle::standardPixmap(StandardPixmap sp, const QStyleOption* opt, const QWidget* w) const {
  if (const QWidget* s = SampleFor(w)) return s->style()->standardPixmap(sp, opt, s);
  return QProxyStyle::standardPixmap(sp, opt, w);
}
