// memusage.h: CMemoryUsageWindow, the one window that draws where the memory
// map's segments, the program's sections and its symbols lie in the address
// space: one lane per kind, addresses growing upwards, stretches that no
// top-level region covers collapsed to short gaps. It zooms, pans, selects
// regions and hands the selection to the other windows and the Show commands.
// Layout positions, gaps and the vertical scroll position are 64-bit; the
// vertical bar is scaled to at most 2^31 steps.
// GUI thread only; the memory map model is read without locks.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QTextOption>
#include <QVector>
#include <memory>
#include <vector>

#include "device/memmap.h"
#include "foundation/types.h"
#include "proginfo/proginfo.h"
#include "ui/framework/window.h"

class QAction;
class QFrame;
class QGridLayout;
class QKeyEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QPainter;
class QScrollBar;
class QSlider;
class QTimer;
class QToolBar;
class QWheelEvent;

// The commands the window offers, runs and prepares (command table ids).
enum MEMUSAGE_COMMANDS {
};

// One entry of a lane's draw list: a region, or a run of tiny regions drawn
// as one box.
struct LANE_ITEM {
  const MEMMAP_REGION* first = nullptr;
  const MEMMAP_REGION* last = nullptr;
  int displayClass = 0;  // 0 normal, 1 small, 2 tiny
};

class CMemoryUsageWindow : public CWindow {
  Q_OBJECT
 public:
  explicit CMemoryUsageWindow(QWidget* parent);
  ~CMemoryUsageWindow() override;

  // The window that exists, or null.
  static CMemoryUsageWindow* Existing();

  QWidget* GetCanvas() const { return canvasWidget; }
  bool IsEmpty() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QPoint GetContextMenuPos(QContextMenuEvent* event) const override;
  bool IsEscapeKeyOpActive() const override;
  void CancelOperation() override;
  void SetFont(int slot, QFont& font) override;
  void UnselectAll() override;
  void Repaint() override;
  void Clear() override;
  void Init() override;
  void ShowContextMenu(QPoint point) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The cached lowest and highest region start (false while there is none).
  bool GetLaidOutRange(U64* low, U64* high) const;
  int SelectRegion(REGION_TYPES kind, U64 address);
  int ShowRegion(U64 address, U64 size);
  void ScaleToFit(U64 address, U64 size);
  void ScaleToFitFile(U64 pos, U64 length);
  void SetSelectedRegion(const MEMMAP_REGION* region);
  void ScrollTo(double x, double y);
  void SetZoom(double z);
  void UpdateWindowTitle();

  // ---- layout, read by the tests
  int lanes = 0;
  double contentWidth[3] = {};
  double laneWidth[3] = {};
  int F = 0;  // font height
  int S = 0;  // spacing: the width of "0"
  double addrTextWidth = 0;
  int x1 = 0, y1 = 14, x2 = 0, y2 = 0;
  double UX = 1, UY = 1;
  double vx = 0, vy = 0, vw = 0, vh = 0;
  double CW = 0, CH = 0;
  double vScale = 1;  // logical units per vertical scroll bar step
  std::vector<U64> gaps;
  MEMMAP_EXTENT cached = {};
  QVector<LANE_ITEM> laneItems[3];
  const MEMMAP_REGION* selFirst = nullptr;
  const MEMMAP_REGION* selLast = nullptr;
  int selClass = 0;
  QPointF zoomAnchor, pixelAnchor;
  QPoint mousePos;
  QPointF mouseLogical;
  U64 mouseLayout = 0;
  int mouseOffset = 0;
  QHash<I32, ELF_SYM_HANDLE> labelCache;
  QPoint pressPos;
  double pressH = 0, pressV = 0;
  int dragState = 0;  // 0 undecided, 1 panning, 2 rubber band
  QPointF bandStart, bandEnd;
  QPointF zoomCentre;
  int pinchStart = 0;
  I64 lastClickTime = 0;
  bool hasFocusFlag = false;
  bool contextMenuOpen = false;
  // ms since the epoch before which this window shows no tip of its own (a
  // drag, a zoom or a resize just moved the map under the mouse); the tips
  // of other windows are not held back by it.
  I64 tipSuppressUntil = 0;
  bool wholeMapShown = true;  // the last plot of a height showed the whole map (a new window fits it)
  QString lastGotoText;

  // ---- the form
  QWidget* centralwidget = nullptr;
  QGridLayout* gridLayout = nullptr;
  QWidget* canvasWidget = nullptr;
  QScrollBar* verticalScrollBar = nullptr;
  QScrollBar* horizontalScrollBar = nullptr;
  QFrame* spacerFrame = nullptr;
  QToolBar* pToolBar = nullptr;
  QSlider* zoomSlider = nullptr;
  QTimer* tooltipTimer = nullptr;
  QAction* actionMemUsageZoomOut = nullptr;
  QAction* actionMemUsageZoomIn = nullptr;
  QAction* actionMemUsageShowAll = nullptr;
  QAction* actionMemUsageGotoDialog = nullptr;
  QAction* actionMemUsageEditSegments = nullptr;

  // ---- geometry
  double GapHeight() const;
  double _LayoutToDisplay(U64 p) const;
  U64 _DisplayToLayout(double y) const;
  void _BuildGapList();
  void _CalcLaneContentWidths();
  void _CalcLaneWidths();
  double _GetLaneX(int lane) const;
  int _GetLaneTypeAt(double x) const;
  int LaneOfKind(int kind) const { return kind + lanes - 3; }
  int MaxLevel(int kind) const;
  void UpdateGeometry();
  void UpdateScrollBars();
  QPointF ToPixel(const QPointF& p) const;
  QPointF ToLogical(const QPointF& p) const;
  QRectF ToPixel(const QRectF& r) const;
  QRectF ToLogical(const QRectF& r) const;
  void CenterOn(double x, double y);
  void CenterOnZoomAnchor();
  void KeepMousePosition();
  void _TrackMousePos(const QPoint& pos);
  QRectF _GetRegionRect(const MEMMAP_REGION* r) const;
  QRectF _GetRegionPixelRect(const MEMMAP_REGION* r, bool clip) const;
  QRectF _GetItemPixelRect(const LANE_ITEM& item, bool clip) const;
  void _GetRegionBand(const MEMMAP_REGION* r, QRectF& rect, double f) const;
  int _GetDisplayClass(const MEMMAP_REGION* r) const;
  void _BuildLaneItems(int kind);
  int _GetRegionAt(const QPointF& p, bool previous, const MEMMAP_REGION** region) const;
  int _GetTopLevelRegionAt(const QPointF& p, int kind, const MEMMAP_REGION** region) const;
  int _FindLaneItem(int kind, U64 p, U64 n, LANE_ITEM* item) const;
  const MEMMAP_REGION* _GetNextTopLevelRegion(const MEMMAP_REGION* r) const;
  const MEMMAP_REGION* _GetPrevTopLevelRegion(const MEMMAP_REGION* r) const;
  const MEMMAP_REGION* _GetFirstTopLevelRegion(int kind) const;
  const MEMMAP_REGION* _GetLastTopLevelRegion(int kind) const;
  QString _GetRegionLabel(const MEMMAP_REGION* r);
  double ZoomFromSlider() const;
  // The pixel range of the display coordinate (bottom edge) of the region.
  bool _GetVisibleAddrRange(const MEMMAP_REGION* r, U64* lo, U64* hi) const;
  void UpdateActions() override;

  // ---- painting
  QColor _GetRegionFillColor(int kind) const;
  void _DrawLaneItem(QPainter& p, const LANE_ITEM& item);
  void _DrawRegionTree(QPainter& p, const MEMMAP_REGION* r, bool small);
  void _DrawRegion(QPainter& p, const MEMMAP_REGION* r);
  void _DrawRegionSmall(QPainter& p, const MEMMAP_REGION* r);
  void _DrawRegionLabel(QPainter& p, const MEMMAP_REGION* r);
  void _DrawAddrLabels(QPainter& p, const MEMMAP_REGION* r);
  void _DrawClipMarker(QPainter& p, double x, double y, bool top);
  void _DrawGroupLabel(QPainter& p, const LANE_ITEM& item, const QRectF& rect);
  void _DrawSelection(QPainter& p);
  QRectF _GetLabelRect(const MEMMAP_REGION* r, bool topCut, bool bottomCut) const;
  void _Cuts(const MEMMAP_REGION* r, bool* topCut, bool* bottomCut) const;
  void _SetPainterFontSize(QPainter& p, int size);
  bool IsToolTipAllowed(const QPoint& p);
  void _ShowRegionToolTip(const MEMMAP_REGION* r);
  void _ShowGroupToolTip(const LANE_ITEM& item);
  QString FormatAddress(U64 a, bool grouped) const;

  // ---- navigation
  int _ZoomToSelection();
  int KeyKind() const;
  QString RunGotoDialog();
  void SetCanvasCursor(Qt::CursorShape shape);
  void OnNativeGesture(QNativeGestureEvent* event);

 signals:
  void RegionsEdited();

 public slots:
  void Update();
  void OnScrollBarValueChanged();
  void OnZoomSliderValueChanged(int value);
  void OnSizeChanged(int width, int height) override;
  bool OnPaint(QWidget* widget) override;
  void OnTooltipDelayTimeout();
  void ScaleToFitAllRegions();
  void OnWindowClicked(QMouseEvent* event);
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnMouseMoved(QMouseEvent* event);
  void OnMouseButtonReleased(QMouseEvent* event);
  void OnWindowDoubleClicked(QMouseEvent* event);
  void OnMouseButtonDoubleClicked(QMouseEvent* event);
  void OnMouseWheelScrolled(QWheelEvent* event);
  void OnPinchGestureEvent(QPinchGesture* gesture) override;
  void OnKeyPressed(QKeyEvent* event);
  void OnArrowKeyPressed(QKeyEvent* event);
  void OnPageKeyPressed(bool up);
  void OnHomeEndKeyPressed(bool home);
  void OnKeyUpOrDownPressed(bool up);
  void OnKeyLeftOrRightPressed(bool left);
  void OnScrollBarActionTriggered(int action);
  void OnScrollBarActionTriggered(int action, QScrollBar* bar);
  void OnActionZoomInTriggered();
  void OnActionZoomOutTriggered();
  void OnActionShowAllTriggered();
  void OnActionGotoDialogTriggered();
  void OnActionEditSegmentsTriggered();
  void OnContextMenuRequested(QPoint point) override;
  void OnVisibilityChanged(bool visible) override;
  void OnProgramFileOpened(QString path) override;
  void OnFocusChanged(bool focused) override;

 private:
  void BuildForm();
  void CreateZoomSlider();
  void LoadSettings();
  void SaveSettings();
  void ResetModel();
  // The window's own view of the map emptied: labels, selection, title.
  void ResetView();

  std::unique_ptr<QFontMetrics> metrics;
  QFont canvasFont;
  QTextOption textOption;
};
