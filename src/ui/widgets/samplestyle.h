// samplestyle.h: a style for widgets that look as a style sheet draws them
// without carrying it. Below a sheet, every widget inside passes through the
// style-sheet engine on each polish, size and paint; with this style only a
// hidden sample that carries the sheet does, and the widgets inside use the
// application's style directly. GUI thread only.
#pragma once

#include <QHash>
#include <QPair>
#include <QProxyStyle>

class QMainWindow;

class CSampleStyle : public QProxyStyle {
 public:
  CSampleStyle();

  // The sample that answers for a widget; null: the application's style
  // answers.
  virtual const QWidget* SampleFor(const QWidget* w) const = 0;

  // Makes a sample: a widget of the hidden window that holds the samples,
  // carrying the sheet; this style forgets its kept answers when the
  // sample's style, font or palette changes.
  void AdoptSample(QWidget* sample);
  // The hidden window that holds the samples; deleted when the application
  // ends, with them.
  static QMainWindow* SampleHost();

  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
  void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w) const override;
  QRect subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const override;
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                       const QWidget* w) const override;
  SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, const QPoint& pos,
                                   const QWidget* w) const override;
  QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size, const QWidget* w) const override;
  int pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const override;
  int styleHint(StyleHint sh, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override;
  QIcon standardIcon(StandardPixmap sp, const QStyleOption* opt, const QWidget* w) const override;
  QPixmap standardPixmap(StandardPixmap sp, const QStyleOption* opt, const QWidget* w) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Layouts ask for metrics without an option thousands of times, and title
  // buttons for their icons on every change of style: those answers are
  // kept.
  mutable QHash<QPair<const QWidget*, int>, int> metrics;
  mutable QHash<QPair<const QWidget*, int>, QIcon> icons;
};
