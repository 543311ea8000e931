// tooltip.h: the program's one tool tip window: title, description and rows
// of names and values, shown after a delay at a screen position.
#pragma once

#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include "foundation/types.h"

class CToolTip : public QWidget {
  Q_OBJECT
 public:
  static CToolTip* Instance();
  void Clear();
  void SetDescription(const QString& text);
  void SetItems(const QStringList& names, const QStringList& values);
  void ShowAt(const QPoint& globalPos, int delayMs);
  void HideText();
  bool TextFits(const QPoint& globalPos, const QString& text) const;
  bool IsHeaderTooLong() const;
  QString GetHeaderText() const;
  QString GetBodyText() const;
  void UpdateMetrics();
  int GetColumnGap() const;
  QRect GetTextRect(const QString& text) const;
  QRect GetBodyRect() const;
  QRect GetRowsRect() const;
  void ComputeSize();
  QSize sizeHint() const override { return size_; }
  // Wraps a text into lines of at most 46 characters.
  static QStringList WordWrap(const QString& text);

  struct REQUEST {
    bool pending;    // a request waits for the show timer
    bool show;       // false: hide
    QPoint position; // global
  };

  QTimer showTimer;       // single shot; shows or hides
  QTimer watchdogTimer;   // 500 ms while a tip may be visible
  REQUEST request;
  QSize size_;            // computed size; (-1, -1) when cleared
  I64 suppressUntil;      // ms since the epoch; show requests before it are ignored
  int maxNameWidth;       // widest name in pixels
  int maxValueWidth;      // widest value in pixels
  int lineSpacing;        // of the tip font
  QPoint shownPosition;   // of the last shown tip; (0, 0) when cleared
  QStringList names;      // row names
  QStringList values;     // row values
  QString title;          // first part of the header
  QString description;    // wrapped into lines

 public slots:
  void OnShowTimerTimeout();
  void OnWatchdogTimerTimeout();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CToolTip();
  QString FirstSentence() const;
};
