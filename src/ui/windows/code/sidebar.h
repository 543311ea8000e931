// sidebar.h: CSideBar, the margin strip of the source editor, the
// disassembly view and the instruction trace view: per row a breakpoint or
// tracepoint marker, an execution marker over it, and optionally a coverage
// bar and the row's execution count. Its owner pushes the rows' codes and
// address ranges in; the side bar reports presses per row. GUI thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QWidget>

#include "device/devlistener.h"
#include "foundation/types.h"

class CWindow;
class QTimer;

class CSideBar : public QWidget, public CDeviceEventListener {
  Q_OBJECT
 public:
  explicit CSideBar(QWidget* parent = nullptr);
  ~CSideBar() override;

  struct ROW_RANGE {
    U64 start;
    U64 size;
  };

  void LoadIcons();
  void SetIconSize(int n);
  void SetFont(const QFont& font);
  void SetCountersVisible(bool show);
  void SetIconsVisible(bool show);
  void Clear();
  void SetRowIcons(const QList<int>& rows, const QList<int>& markerCodes, const QList<int>& execCodes);
  void SetRowAddrRanges(const QList<int>& rows, const QList<U64>& starts, const QList<U64>& ends);
  int GetVisibleRowCount() const;
  int GetIconColumnWidth() const;
  int CalcWidth() const;
  void ShowProfileToolTip(const QPoint& point);
  QSize sizeHint() const override;

  // Read by owners and tests.
  bool AreCountersVisible() const { return countersVisible; }
  bool AreIconsVisible() const { return iconsVisible; }
  int GetDigitWidth() const { return digitWidth; }
  int GetMarkerCode(int row) const { return markerCodes.value(row, 0); }
  int GetExecCode(int row) const { return execCodes.value(row, 0); }
  QPixmap GetScaledIcon(int code) const { return scaledIcons.value(code); }
  const QHash<int, ROW_RANGE>& GetRowRanges() const { return rowRanges; }
  U64 GetCoveredStart() const { return coveredStart; }
  U64 GetCoveredExtent() const { return coveredExtent; }
  bool IsUpdateTimerRunning() const;
  int GetRepaintCount() const { return repaintCount; }

  // Written by the owner, which then reloads or rescales the icons.
  int rowHeight;
  bool active;

  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;

 signals:
  void MouseClicked(int row, int button);
  void StateChanged();

 public slots:
  void OnUpdateTimerTimeout();
  void OnToolTipDelayTimerTimeout();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool IsOwnerDisassembly() const;
  void PaintIcons(QPainter& painter);
  void PaintCounters(QPainter& painter);

  QTimer* updateTimer;        // 200 ms while instruction trace runs
  QTimer* toolTipDelayTimer;  // 250 ms after the mouse came to rest
  CWindow* owner;             // nearest enclosing debug window, not owned
  int digitWidth;             // width of "0" in the side bar's font
  int width_;                 // fixed width last computed
  bool countersVisible;
  bool iconsVisible;
  U64 coveredStart;           // bounding range of all row ranges
  U64 coveredExtent;
  QHash<int, ROW_RANGE> rowRanges;
  QMap<int, QPixmap> icons;        // as loaded
  QMap<int, QPixmap> scaledIcons;  // at the current icon size
  QMap<int, int> markerCodes;      // row -> 1..9
  QMap<int, int> execCodes;        // row -> 10..13
  U64 lastTotal;              // profile total this bar was last drawn with
  int repaintCount;           // repaints asked for by the update timer
};
