// tablewidget.cpp: the sample table; the inner QTableWidget gives only the
// header and an empty viewport, the rows are painted here from the model.

#include "ui/widgets/tablewidget.h"

#include <algorithm>
#include <limits>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/inputdialog.h"
#include "foundation/uitypes.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"

// The table's own item roles: a row's time reference and the row shown at a
// time (numbers the shared list leaves to single windows).
static const int _ROLE_TIME_REFERENCE = 33;
// The number serves twice in OnActionGotoTimeTriggered: as the role that asks the model for a row,
// and as the column argument of the fallback lookup index.
static const int _ROLE_ROW_AT_TIME = 50;

// The selected row is never stored as such: it is vScrollBar's value plus cursorOffset, so code
// that moves the view must decide whether the selection moves with it. The start value -1 with the
// view at row 0 means no row. rowHeight stays 0 until SetFont runs, and until then no rows are
// painted and clicks are ignored.
CTableWidget::CTableWidget(QWidget* parent)
    : QWidget(parent),
      model(nullptr),
      rowHeight(0),
      fallbackHeight(0),
      cursorOffset(-1),
      hScrollBar(nullptr),
      vScrollBar(nullptr) {
  setObjectName("tableWidget");
  setWindowTitle("Table Widget");
  resize(400, 300);
  setFocusPolicy(Qt::WheelFocus);

  actionGotoTime = new QAction(this);
  actionGotoTime->setObjectName("actionGotoTime");
  actionGotoTime->setText("&Go To Time...");
  actionGotoTime->setToolTip("Go To Time");
  actionGotoTime->setShortcut(QKeySequence("Ctrl+G"));
  actionGotoTime->setIcon(GUI_GetIcon("clock-frame.png"));
  actionExport = new QAction(this);
  actionExport->setObjectName("actionExport");
  actionExport->setText("&Export...");
  actionExport->setToolTip("Export");
  actionExport->setIcon(GUI_GetIcon("drive-download.png"));
  addAction(actionGotoTime);
  addAction(actionExport);

  horizontalLayout = new QHBoxLayout(this);
  horizontalLayout->setObjectName("horizontalLayout");
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  table = new QTableWidget(this);
  table->setObjectName("table");
  horizontalLayout->addWidget(table);
  frameScrollbar = new QFrame(this);
  frameScrollbar->setObjectName("frameScrollbar");
  frameScrollbar->setFrameShape(QFrame::NoFrame);
  frameScrollbar->setFocusPolicy(Qt::WheelFocus);
  verticalLayout = new QVBoxLayout(frameScrollbar);
  verticalLayout->setObjectName("verticalLayout");
  verticalScrollBar = new QScrollBar(Qt::Vertical, frameScrollbar);
  verticalScrollBar->setObjectName("verticalScrollBar");
  verticalLayout->addWidget(verticalScrollBar);
  horizontalLayout->addWidget(frameScrollbar);

  // The table header of the framework is not available to this library; a
  // plain header with the same section behaviour stands in for it.
  table->horizontalHeader()->setSectionsMovable(true);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setSortingEnabled(true);
  // Per-pixel scrolling makes the value of hScrollBar a pixel distance, which GetCellRect
  // subtracts directly from the header's section positions.
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setFrameShape(QFrame::NoFrame);
  table->setFrameShadow(QFrame::Sunken);
  table->setLineWidth(1);
  table->setAutoScroll(false);
  table->setAutoFillBackground(false);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->verticalHeader()->hide();

  // The horizontal bar belongs to the inner table and follows its columns. The inner table holds
  // no rows, so its own vertical bar has nothing to scroll, and a separate bar counts model rows
  // instead.
  hScrollBar = table->horizontalScrollBar();
  vScrollBar = verticalScrollBar;
  // A new QScrollBar has the range 0 to 99; the empty range keeps the view at row 0 until
  // UpdateScrollBar knows the row count.
  vScrollBar->setRange(0, 0);

  connect(actionGotoTime, &QAction::triggered, this, &CTableWidget::OnActionGotoTimeTriggered);
  connect(actionExport, &QAction::triggered, this, &CTableWidget::OnActionExportTriggered);
  connect(vScrollBar, &QScrollBar::valueChanged, this, &CTableWidget::OnScrollbarValueChanged);
  connect(hScrollBar, &QScrollBar::valueChanged, this, &CTableWidget::OnScrollbarValueChanged);
  QWidget* mainWindow = GUI_GetMainWindow();
  // The slot is looked up by its text signature first, because a string-based connect to a missing
  // slot would print a warning at run time. A main window without the slot simply gets no notice
  // of exports.
  if (mainWindow && mainWindow->metaObject()->indexOfSlot("OnFileExported(QString)") >= 0)
    connect(this, SIGNAL(FileExported(QString)), mainWindow, SLOT(OnFileExported(QString)));

  // Qt runs the filter installed last first, so eventFilter sees the viewport's events before the
  // inner table does and can keep them from it.
  table->viewport()->installEventFilter(this);
  installEventFilter(this);
}

CTableWidget::~CTableWidget() = default;

// The 3 pixels leave room for the grid line and some air: a font 15 pixels high gives rows of 18.
// OnPaint draws with FONT_ITEM_VALUE whatever is passed here, so the row height fits the text when
// the caller passes that font.
void CTableWidget::SetFont(const QFont& font) {
  rowHeight = QFontMetrics(font).height() + 3;
  table->viewport()->setFont(font);
  ResetColumnWidths();
  table->viewport()->update();
}

void CTableWidget::ApplyHeaderFont() {
  table->horizontalHeader()->setFont(GUI_GetFont(FONT_TABLE_HEADER));
  ResetColumnWidths();
  table->viewport()->update();
}

// The header is rebuilt from the model's titles, while the inner row count stays 0 because OnPaint
// draws the rows. Without a model the table is left with no columns. Widths the user has dragged
// are lost.
void CTableWidget::ResetColumns() {
  table->setColumnCount(0);
  table->setRowCount(0);
  table->clear();
  if (!model) return;
  int cols = model->columnCount();
  table->setColumnCount(cols);
  QStringList labels;
  for (int c = 0; c < cols; ++c) labels << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  table->setHorizontalHeaderLabels(labels);
  table->horizontalHeader()->setStretchLastSection(true);
  ResetColumnWidths();
}

void CTableWidget::ResetColumnWidths() {
  for (int c = 0; c < table->columnCount(); ++c) table->setColumnWidth(c, 100);
}

int CTableWidget::GetRowCount() const { return model ? model->rowCount() : 0; }

// Counts whole rows only and never more than the model has: a viewport 400 pixels high with rows
// of 18 gives 22, or 10 if the model has 10 rows. As the result cannot exceed the row count, the
// scroll range in UpdateScrollBar cannot turn negative.
I64 CTableWidget::GetVisibleRowCount() const {
  if (rowHeight <= 0) return 0;
  int h = table->viewport()->height();
  // A viewport without a height yet would give 0 rows, so fallbackHeight stands in for it.
  if (h == 0) h = fallbackHeight;
  I64 vis = h / rowHeight;
  I64 rows = GetRowCount();
  return rows < vis ? rows : vis;
}

// Stores the row as a distance from the first visible row and does not scroll: with row 100 on
// top, row 105 becomes offset 5. A row outside the view gets a negative or large offset and stays
// selected out of sight.
void CTableWidget::SelectRow(I64 row, bool emitSignal) {
  if (row < 1) row = 0;
  I64 last = (I64)GetRowCount() - 1;
  // This limit must come after the lower one: for an empty model it turns row 0 into -1, which
  // stands for no row.
  if (row > last) row = last;
  cursorOffset = row - vScrollBar->value();
  if (emitSignal) emit RowSelected((U64)row);
  table->viewport()->update();
}

// Brings the row to the middle of the view as far as the ends allow, without selecting it. The
// range is refreshed first, since QScrollBar would cut the new position to an outdated maximum.
void CTableWidget::ScrollToRow(I64 row) {
  UpdateScrollBar();
  I64 count = GetRowCount();
  I64 vis = GetVisibleRowCount();
  if (row > count - 1) row = count - 1;
  if (row < 0) row = count > 0 ? 0 : -1;
  I64 first = row - vis / 2;
  if (first > count - vis) first = count - vis;
  if (first < 0) first = 0;
  I64 oldFirst = vScrollBar->value();
  // Offsets the move of the view so that the same row stays selected. With 20 visible rows, first
  // row 100 and offset 5, scrolling to row 300 sets the first row to 290 and the offset to -185,
  // which is still row 105.
  cursorOffset += oldFirst - first;
  // While this flag is set, OnScrollbarValueChanged repaints but emits no RowSelected. The
  // rollback restores the former value on leaving the scope.
  const QScopedValueRollback<bool> own(scrolling, true);
  vScrollBar->setUpdatesEnabled(false);
  vScrollBar->setValue((int)first);
  vScrollBar->setUpdatesEnabled(true);
}

// Moves the selection by delta rows while trying to hold it mid-view. With 20 visible rows, first
// row 50 and offset 15, five steps up bring the offset to 10; further steps then scroll the view
// instead. Once the view has reached its end, the cursor goes on alone to the edge.
void CTableWidget::ScrollBy(I64 delta) {
  I64 c = cursorOffset;
  I64 v = vScrollBar->value();
  I64 vis = GetVisibleRowCount();
  bool moved = false;
  if (delta < 0) {
    if (c + delta >= vis / 2) {
      cursorOffset = c + delta;
      moved = true;
    } else if (v + delta >= 0) {
      // The offset stays and the view slides beneath it, so the selected row changes by delta. The
      // bar's valueChanged reports it through OnScrollbarValueChanged, which is why moved stays
      // false here.
      vScrollBar->setValue((int)(v + delta));
    } else {
      vScrollBar->setValue(vScrollBar->minimum());
      cursorOffset = std::max<I64>(c + delta, 0);
      moved = true;
    }
  } else if (delta > 0) {
    if (c + delta <= vis / 2) {
      cursorOffset = c + delta;
      moved = true;
    } else if (v + delta <= vScrollBar->maximum()) {
      vScrollBar->setValue((int)(v + delta));
    } else {
      vScrollBar->setValue(vScrollBar->maximum());
      // The limit vis - 1 is the last fully visible row, which at the bar's maximum is the last
      // row of the model.
      cursorOffset = std::min<I64>(c + delta, vis - 1);
      moved = true;
    }
  }
  if (moved) SelectRow(vScrollBar->value() + cursorOffset, true);
  table->viewport()->update();
}

// Fits the bar to the current row count and view height. OnPaint calls it on every paint, so a
// growing model needs no separate notice to the bar.
void CTableWidget::UpdateScrollBar() {
  I64 total = GetRowCount();
  I64 vis = GetVisibleRowCount();
  const QScopedValueRollback<bool> own(scrolling, true);
  vScrollBar->setUpdatesEnabled(false);
  int newMax = (int)(total - vis);
  if (newMax != vScrollBar->maximum()) {
    // A view at the end stays there as rows arrive: with 20 visible, growing from 1000 to 1010
    // rows moves the first row from 980 to 990. The offset is untouched, so the selection moves
    // along by 10. A bar with the range 0 to 0 also counts as being at the end.
    bool atEnd = vScrollBar->value() == vScrollBar->maximum();
    int value = vScrollBar->value();
    // Both setRange and setValue may change the value; blocking the signals keeps that from asking
    // for another repaint when called from OnPaint.
    QSignalBlocker block(vScrollBar);
    vScrollBar->setRange(0, newMax);
    vScrollBar->setValue(atEnd ? newMax : value);
  }
  // The bottom margin ends the vertical bar above the horizontal one when that is shown.
  int bottom = 1 + (hScrollBar->isVisible() ? hScrollBar->sizeHint().height() : 0);
  verticalLayout->setContentsMargins(0, 1, 0, bottom);
  frameScrollbar->setVisible(total != vis);
  vScrollBar->setUpdatesEnabled(true);
}

// visibleRow counts from the top of the view, not from the model's first row. With rows of 18,
// visible row 3 covers y 54 to 71; the corners are inclusive, hence the -1. A negative column
// gives the rectangle of the whole row.
QRect CTableWidget::GetCellRect(int visibleRow, int column) const {
  QHeaderView* header = table->horizontalHeader();
  int shift = hScrollBar->isVisible() ? hScrollBar->value() : 0;
  int left, right;
  int last = table->columnCount() - 1;
  if (column < 0) {
    // For column -1 Qt returns -1 as the position, so the row starts just left of the viewport and
    // its highlight leaves no gap at the edge.
    left = header->sectionPosition(column) - shift;
    right = table->width() - 1;
  } else {
    left = header->sectionPosition(column) - shift;
    if (column >= last)
      right = table->width() - 1;
    else
      right = header->sectionPosition(column + 1) - shift - 1;
  }
  int top = visibleRow * rowHeight;
  return QRect(QPoint(left, top), QPoint(right, top + rowHeight - 1));
}

bool CTableWidget::ExportCSV(const QString& fileName) {
  if (!model) {
    if (endProgress) endProgress();
    QApplication::restoreOverrideCursor();
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The progress lets events through: a model that changes meanwhile (the
  // sample tables while sampling runs) is held still for the export, so the
  // file is the table at one moment.
  const QPointer<QAbstractItemModel> held = model;  // the events may take the model away
  // Becomes true only if the model has the method and the call went through, so that the matching
  // EndExportSnapshot is sent only for a snapshot that was begun.
  const bool snapshot = model->metaObject()->indexOfMethod("BeginExportSnapshot()") >= 0 &&
                        QMetaObject::invokeMethod(model, "BeginExportSnapshot", Qt::DirectConnection);
  int rows = model->rowCount();
  int cols = model->columnCount();
  if (startProgress) startProgress(0, (U32)(rows * cols), progressText);
  bool result = false;
  // An empty name writes into memory only, as the other exporters do.
  QFile file(fileName);
  QBuffer buffer;
  QIODevice* out = fileName.isEmpty() ? static_cast<QIODevice*>(&buffer) : static_cast<QIODevice*>(&file);
  // A failed open does not return early: the snapshot, the progress display and the wait cursor
  // still have to be undone at the end.
  if (!out->open(QIODevice::WriteOnly | QIODevice::Text)) {
    char text[256];
    LOG_GuiError(QString::fromUtf8(MSG_Format(MSG_INVALID_FILENAME, text, sizeof text)));
  } else {
    QTextStream stream(out);
    stream.setEncoding(QStringConverter::Utf8);
    stream.setGenerateByteOrderMark(false);
    for (int c = 0; c < cols; ++c) {
      QString title = model->headerData(c, Qt::Horizontal, ROLE_EXPORT_TEXT).toString().trimmed();
      if (title.isEmpty()) title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
      // A title with a separator, a quote or a line end is quoted, so readers keep the columns.
      const bool quote = title.contains(QLatin1Char(',')) || title.contains(QLatin1Char('"')) || title.contains(QLatin1Char('\n'));
      stream << (quote ? STR_QuoteCsvField(title) : title) << (c + 1 < cols ? "," : "\n");
    }
    for (int i = 0; i < rows && cols > 0; ++i) {
      for (int j = 0; j < cols; ++j) {
        QModelIndex index = model->index(i, j);
        QString text = model->data(index, ROLE_EXPORT_TEXT).toString();
        if (text.isEmpty()) text = model->data(index, Qt::DisplayRole).toString();
        stream << STR_QuoteCsvField(text) << (j + 1 < cols ? "," : "\n");
        if (setProgress) {
          // Reports the running cell number: with 3 columns, row 2 and column 1 give 7.
          setProgress((U32)(j + cols * i));
          // Keeps the progress display and timers alive for about a millisecond per cell at most.
          // User input is held back, so no click or key can act on the table in the middle of the
          // export.
          QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
        }
      }
    }
    // QTextStream buffers its output, so a write error shows in status() only after the flush.
    stream.flush();
    // A full disk or a vanished folder must not pass for a finished export.
    result = stream.status() == QTextStream::Ok;
    if (out == &file) {
      // The flush stands first in the expression so that it runs even after a stream error. Its
      // result is needed here because QFile::close ignores errors of its own flush.
      result = file.flush() && result;
      file.close();
      result = result && file.error() == QFileDevice::NoError;
      // Sent only for a real file that was written completely; an export into memory returns its
      // result without a signal.
      if (result) emit FileExported(file.fileName());
    }
  }
  if (snapshot && held) QMetaObject::invokeMethod(held, "EndExportSnapshot", Qt::DirectConnection);
  if (endProgress) endProgress();
  QApplication::restoreOverrideCursor();
  return result;
}

// Returning true keeps the press, paint and wheel events from the inner table, which would
// otherwise draw its empty grid and handle clicks itself. Key presses are acted on and then passed
// on. A context menu event is consumed, so customContextMenuRequested is not emitted for it.
bool CTableWidget::eventFilter(QObject* object, QEvent* event) {
  if (object == table->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        OnMouseButtonPressed(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::Paint:
        OnPaint();
        return true;
      case QEvent::Wheel:
        OnMouseWheelScrolled(static_cast<QWheelEvent*>(event));
        return true;
      default:
        return false;
    }
  }
  if (object == this) {
    if (event->type() == QEvent::KeyPress) {
      OnKeyPressed(static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::ContextMenu && contextMenuPolicy() == Qt::CustomContextMenu) {
      OnContextMenuRequested(static_cast<QContextMenuEvent*>(event));
      return true;
    }
  }
  return QWidget::eventFilter(object, event);
}

void CTableWidget::OnMouseButtonPressed(QMouseEvent* event) {
  if (rowHeight == 0 || !event) return;
  // With rows of 18 and first row 100, a click at y 40 selects row 102. A click below the last row
  // selects the last one, since SelectRow limits the value.
  SelectRow((I64)event->position().toPoint().y() / rowHeight + vScrollBar->value(), true);
}

void CTableWidget::OnMouseWheelScrolled(QWheelEvent* event) {
  if (!event) return;
  QPoint angle = event->angleDelta();
  if (angle.x() != 0 && angle.y() == 0) {
    // The bar gets a clone because the original is still being delivered to the viewport.
    std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(hScrollBar, copy.get());
    return;
  }
  // The raw delta is far above the visible rows, so at either end of the
  // view the cursor runs to the last or first visible row.
  const int delta = angle.y();
  int value = vScrollBar->value();
  // A usual wheel notch is 120: at the top, ScrollBy(-120) puts the offset at 0 when fewer than
  // 120 rows are visible. Away from the ends, the bar handles the wheel with its own step.
  if ((value == vScrollBar->maximum() && delta < 0) || (value == vScrollBar->minimum() && delta > 0)) {
    ScrollBy(-delta);
    return;
  }
  std::unique_ptr<QEvent> copy(event->clone());
  QCoreApplication::sendEvent(vScrollBar, copy.get());
}

// Home and End pass the whole row count, a distance that overshoots on purpose and relies on
// ScrollBy stopping at the first or last row.
void CTableWidget::OnKeyPressed(QKeyEvent* event) {
  I64 rows = GetRowCount();
  if (!event || rows < 1) return;
  I64 vis = GetVisibleRowCount();
  switch (event->key()) {
    case Qt::Key_Home: ScrollBy(-rows); break;
    case Qt::Key_End: ScrollBy(rows); break;
    case Qt::Key_Up: ScrollBy(-1); break;
    case Qt::Key_Down: ScrollBy(1); break;
    case Qt::Key_PageUp: ScrollBy(-vis); break;
    case Qt::Key_PageDown: ScrollBy(vis); break;
    default: break;
  }
}

void CTableWidget::OnRowSelected(U64 row) {
  table->viewport()->update();
  emit RowSelected(row);
}

// Both scroll bars are connected here, so a sideways move also repaints and reports the current
// row again.
void CTableWidget::OnScrollbarValueChanged() {
  table->viewport()->update();
  // A move of the view the table makes itself selects nothing; any other
  // (the bar dragged, keys, the wheel) selects the row under the cursor,
  // also while a window around the table has its updates off.
  if (!scrolling) emit RowSelected((U64)(vScrollBar->value() + cursorOffset));
}

void CTableWidget::OnContextMenuRequested(QContextMenuEvent* event) {
  if (actions().isEmpty()) return;
  QMenu* menu = new QMenu(this);
  menu->addActions(actions());
  // With no rows, or without an event, the menu opens at the mouse pointer.
  QPoint pos = (event && GetRowCount() > 0) ? event->globalPos() : QCursor::pos();
  CPopupMenu::Exec(menu, pos);
  // The menu only refers to the actions; they belong to the widget and outlive it.
  delete menu;
}

void CTableWidget::OnViewportRowClicked(int row) { SelectRow((I64)row + vScrollBar->value(), true); }

// Turns the text into microseconds, asks the model which row is shown at that time, then scrolls
// there and selects it.
void CTableWidget::OnActionGotoTimeTriggered() {
  CInputDialog dialog(this);
  CInputDialog::SetTitleFromActionText(&dialog, " Go To Time");
  dialog.groupBox->setTitle("Time:");
  dialog.label->setText("e.g:    100s,      200.2ms,     106us,...");
  dialog.setWindowIcon(actionGotoTime->icon());
  QString text = dialog.GetText().trimmed();
  if (dialog.GetResult() != 1) return;
  bool plain = false;
  double seconds = text.toDouble(&plain);
  // A bare number means seconds, so 2.5 becomes 2500000; a text with a unit is parsed to
  // nanoseconds and divided by 1000, so 200.2ms becomes 200200.
  double t = plain ? seconds * 1000000.0 : (double)STR_ParseTimeNs(text) / 1000.0;
  // A negative time counts back from row 0's time reference: -1 with a reference of 5 seconds
  // gives 4000000 microseconds. If the sum is still negative, the input is refused.
  if (t < 0) {
    // Row 0's time reference comes in picoseconds.
    if (model) t += (double)model->data(model->index(0, 1), _ROLE_TIME_REFERENCE).toULongLong() / 1000000.0;
    if (t < 0) {
      LOG_GuiError("Go To Time: input value out of bounds: " + text);
      return;
    }
  }
  if (!model) return;
  // The lookup index carries the whole 64-bit time in its internal id; a
  // model without that entry takes the time as its 32-bit row argument.
  const quint64 us = t >= 18446744073709551615.0 ? ~0ull : (quint64)t;
  QModelIndex at;
  if (model->metaObject()->indexOfMethod("TimeLookupIndex(quint64)") < 0 ||
      !QMetaObject::invokeMethod(model, "TimeLookupIndex", Qt::DirectConnection, Q_RETURN_ARG(QModelIndex, at),
                                 Q_ARG(quint64, us))) {
    // The row argument of index() is an int, so on this path times above 2147483647 microseconds,
    // about 35 minutes, are cut to that value.
    const double maxArg = (double)std::numeric_limits<I32>::max();
    at = model->index(t > maxArg ? std::numeric_limits<I32>::max() : (int)t, _ROLE_ROW_AT_TIME);
  }
  U64 row = model->data(at, _ROLE_ROW_AT_TIME).toULongLong();
  // The bar limits the value to its range, so a row near the end does not become the top one.
  // SelectRow must follow, as it works out the offset from the position actually reached.
  vScrollBar->setValue(row > (U64)std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int)row);
  hScrollBar->setValue(0);
  SelectRow((I64)row, true);
}

// The object name decides between power and data sampling. This method only asks for the path; the
// export itself runs through a command that receives it.
void CTableWidget::OnActionExportTriggered() {
  bool power = objectName().contains("Power Sampling");
  QString caption = power ? "Export Power Sampling Data" : "Export Data Sampling Data";
  QString name = WIDGETS_SampleExportName(power);
  QString path = APP_GetDefaultDir(QString()) + "/" + name;
  // If the default folder and name do not form a valid path, the dialog starts with the bare name.
  if (!VxFile::IsValidFilePath(path)) path = name;
  QString chosen = GUI_GetSaveFileName(GUI_GetMainWindow(), GUI_GetMainWindow(), caption, path,
                                       VxFile::GetCsvFileFilter() + ";;" + VxFile::GetAllFilesFilter(), false);
  if (chosen.isEmpty()) return;
  if (power)
    WIDGETS_ExecuteCommand(CMD_EXPORT_POWER_GRAPHS, QVariantList{chosen});
  else if (objectName().contains("Data Sampling"))
    WIDGETS_ExecuteCommand(CMD_EXPORT_DATA_GRAPHS, QVariantList{chosen});
}

void CTableWidget::OnDataChanged() {
  // Only the number of columns is compared, so changed titles with an equal count need a direct
  // call of ResetColumns. A changed row count needs nothing here, since OnPaint reads it anew.
  if (model && model->columnCount() != table->columnCount()) ResetColumns();
  table->viewport()->update();
}

void CTableWidget::OnPaint() {
  QWidget* viewport = table->viewport();
  QPainter painter(viewport);
  painter.fillRect(viewport->rect(), GUI_GetBaseColor());
  painter.setFont(GUI_GetFont(FONT_ITEM_VALUE));
  // Must run before the first row is read below, because it may move the view when the row count
  // or the height has changed.
  UpdateScrollBar();
  painter.setBrush(Qt::NoBrush);
  bool focused = hasFocus() || table->hasFocus() || viewport->hasFocus();
  I64 vis = GetVisibleRowCount();
  // One row more than fits is painted, to fill the strip left at the bottom by a partly visible
  // row.
  I64 paintRows = vis ? vis + 1 : 0;
  I64 first = vScrollBar->value();
  I64 selected = first + cursorOffset;
  I64 count = GetRowCount();
  int cols = table->columnCount();
  for (I64 j = 0; j < paintRows; ++j) {
    I64 r = first + j;
    QRect rowRect = GetCellRect((int)j, -1);
    bool isSelected = r == selected;
    if (isSelected)
      painter.fillRect(rowRect.adjusted(0, 0, 0, -1), focused ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT)
                                                               : palette().color(QPalette::Inactive, QPalette::Highlight));
    painter.setPen(GUI_GetColor(COLOR_TABLE_GRID_LINES));
    painter.drawLine(rowRect.bottomLeft(), rowRect.bottomRight());
    // The test comes after the line is drawn, so the first row position past the data still gets a
    // grid line before painting stops.
    if (!model || r >= count) break;
    for (int c = 0; c < cols; ++c) {
      QRect cell = GetCellRect((int)j, c);
      painter.setPen(isSelected ? palette().color(QPalette::Window) : GUI_GetColor(COLOR_TABLE_GRID_LINES));
      painter.drawLine(cell.topRight(), cell.bottomRight());
      // The text is indented by 4 pixels only after the column line is drawn; both use the same
      // rectangle.
      cell.setLeft(cell.left() + 4);
      painter.setPen(isSelected && focused ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : palette().color(QPalette::Text));
      int align = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
      painter.drawText(cell, align, model->data(model->index((int)r, c), Qt::DisplayRole).toString());
    }
  }
}
