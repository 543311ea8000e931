// textviewer.h: a read-only, scrollable canvas for long line-oriented output
// (console, terminal, find results) and the store of its lines.
#pragma once

#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include "ui/widgets/formattedtext.h"

class QGridLayout;
class QScrollBar;

class CTextViewerStore {
 public:
  CTextViewerStore();
  virtual ~CTextViewerStore();
  virtual void GetLine(int n, QString* text, FORMAT_RANGES* ranges) const;
  QString GetText() const;
  void Clear();
  virtual int Count() const { return int(lines.size()); }

  QList<CFormattedTextLine*> lines;  // display order; owned
  int prefixMode;                    // 1: lines shown with attribute 0 and a blank in front
};

class CTextViewer : public QWidget {
  Q_OBJECT
 public:
  explicit CTextViewer(QWidget* parent = nullptr);
  ~CTextViewer() override;

  void SetupUi();
  void SetFont(const QFont& font);
  void SetCursorPos(QPoint position, bool keepAnchor, bool useRememberedColumn);
  QRect GetCursorRect() const;
  bool HasSelection() const { return anchor != cursor; }
  void SelectAll();
  QString GetSelectedText() const;
  void EnsureCursorVisible();
  void UpdateScrollBars();
  QPoint PosFromPoint(const QPoint& point) const;
  int GetVisibleLineCount() const;
  void Reset();
  void Repaint();
  int GetLineHeight() const { return lineHeight; }

  CTextViewerStore* store;  // not owned; null shows nothing
  QPoint anchor;            // selection anchor (column, line)
  QPoint cursor;            // text cursor (column, line)
  QGridLayout* layout;      // "pGridLayout"
  QScrollBar* scrollY;      // "pScrollBarY"
  QScrollBar* scrollX;      // "pScrollBarX"
  QWidget* canvas;          // "pCanvas": painted and takes the input

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int LineCount() const { return store ? store->Count() : 0; }
  QString LineText(int n) const;
  int FirstVisibleLine() const;
  void PaintCanvas();
  void PaintSelection(QPainter& painter, int first);
  void HandleKey(QKeyEvent* event);

  QFontMetrics metrics;   // of the current font
  int lineHeight;         // pixels per line; 0 until a font is set
  bool caretOn;           // the caret is drawn in the next paint
  int blinkTimer;         // id of the caret timer while focused, 0 otherwise
  int widest;             // widest painted line since the last reset
  int contentHeight;      // line count x line height at the last scroll-bar update
  int rememberedColumn;   // column for vertical moves
};
