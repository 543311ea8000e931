// tablewidget.h: the scrolling sample table of the sampling windows; paints
// only the visible rows of a model that can hold millions of samples.
#pragma once

#include <functional>
#include <QWidget>
#include "foundation/types.h"

class QAbstractItemModel;
class QAction;
class QContextMenuEvent;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QMouseEvent;
class QRect;
class QScrollBar;
class QTableWidget;
class QVBoxLayout;
class QWheelEvent;

class CTableWidget : public QWidget {
  Q_OBJECT
 public:
  explicit CTableWidget(QWidget* parent = nullptr);
  ~CTableWidget() override;

  void SetFont(const QFont& font);
  void ApplyHeaderFont();
  void ResetColumns();
  void ResetColumnWidths();
  int GetRowCount() const;
  I64 GetVisibleRowCount() const;
  void SelectRow(I64 row, bool emitSignal);
  void ScrollToRow(I64 row);
  void ScrollBy(I64 delta);
  void UpdateScrollBar();
  QRect GetCellRect(int visibleRow, int column) const;
  bool ExportCSV(const QString& fileName);

  // the form
  QAction* actionGotoTime;
  QAction* actionExport;
  QHBoxLayout* horizontalLayout;
  QTableWidget* table;
  QFrame* frameScrollbar;
  QVBoxLayout* verticalLayout;
  QScrollBar* verticalScrollBar;

  QAbstractItemModel* model;  // shown, not owned; set by the embedding window
  int rowHeight;              // 0 until a font is set
  int fallbackHeight;         // viewport height while the viewport reports 0
  I64 cursorOffset;           // selected row minus the first visible row
  QScrollBar* hScrollBar;     // the table's horizontal scroll bar
  QScrollBar* vScrollBar;     // verticalScrollBar
  bool scrolling = false;     // the table moves its own view: no row is selected by it
  QString progressText;       // handed to startProgress when exporting
  std::function<void(U32, U32, QString)> startProgress;
  std::function<void(U32)> setProgress;
  std::function<void()> endProgress;

 signals:
  void RowSelected(U64 row);
  void FileExported(QString fileName);

 public slots:
  bool eventFilter(QObject* object, QEvent* event) override;
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnMouseWheelScrolled(QWheelEvent* event);
  void OnKeyPressed(QKeyEvent* event);
  void OnRowSelected(U64 row);
  void OnScrollbarValueChanged();
  void OnContextMenuRequested(QContextMenuEvent* event);
  void OnViewportRowClicked(int row);
  void OnActionGotoTimeTriggered();
  void OnActionExportTriggered();
  void OnDataChanged();
  void OnPaint();
};
