// The sample table: selection clamping, scrolling by keys, the view staying
// at the end while rows are added, Go To Time and the CSV export.
#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>

#include <QAbstractTableModel>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWheelEvent>
#include "common/services_guard.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/qtenv.h"
#include "ui/widgets/tablewidget.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

// A flat sample table; column 50 of role 50 answers the row at a time, as
// the sampling models do, and records the time it was asked for.
class SampleModel : public QAbstractTableModel {
 public:
  int rows = 0;
  QStringList headers{"Time", "Value"};
  // Texts for single cells, keyed by row and column. A cell not listed shows row * 10 + column, so
  // row 1, column 1 reads 11.
  QMap<QPair<int, int>, QString> cells;
  // -1 means that no time was looked up, which is how the tests recognise a refused or cancelled
  // entry.
  int askedTime = -1;
  U64 reference = 0;
  // Mutable because data() is const yet has to record what a paint asks for.
  mutable QSet<int> rowsAsked;  // rows whose text was asked for

  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : headers.size();
  }
  // No bounds check, unlike the base class, which returns an invalid index for a column that does
  // not exist. The time lookup asks for column 50 of a model with two columns and would never
  // reach data() otherwise.
  QModelIndex index(int row, int column, const QModelIndex& = QModelIndex()) const override {
    return createIndex(row, column);
  }
  // The blanks around the header are deliberate test input: the table shows them as they are,
  // while the CSV export has to strip them.
  QVariant headerData(int section, Qt::Orientation, int role) const override {
    if (role == Qt::DisplayRole && section < headers.size()) return " " + headers[section] + " ";
    return QVariant();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // The time asked for travels in the row number of the index, which limits it to the range of
    // an int. The answer is row 7 for any time, so a test can tell a jump from a selection that
    // stayed at 0.
    if (role == 50 && index.column() == 50) {
      const_cast<SampleModel*>(this)->askedTime = index.row();
      return QVariant::fromValue<qulonglong>(7);
    }
    if (role == 33) return QVariant::fromValue<qulonglong>(reference);
    if (role != Qt::DisplayRole) return QVariant();
    // Recorded only after the other roles have returned, so the set holds rows whose text was
    // wanted and not those touched for other reasons.
    rowsAsked.insert(index.row());
    auto it = cells.find(qMakePair(index.row(), index.column()));
    return it != cells.end() ? *it : QString::number(index.row() * 10 + index.column());
  }
  void Grow(int count) {
    // The last row given to beginInsertRows is inclusive: growing 100 rows by 30 announces 100 to
    // 129. The count may change only between the begin and end calls.
    beginInsertRows(QModelIndex(), rows, rows + count - 1);
    rows += count;
    endInsertRows();
  }
};

struct Table {
  // Declared before the widget and therefore destroyed after it, since the widget keeps a plain
  // pointer to the model.
  SampleModel model;
  CTableWidget widget;
  QList<U64> selected;
  // The widget member is constructed before this body runs, so the QApplication must exist by
  // then; the global test environment creates it. A row height of 0 stands for a widget that has
  // no font yet.
  Table(int rows, int rowHeight) {
    TEST_App();
    model.rows = rows;
    widget.model = &model;
    widget.ResetColumns();
    widget.rowHeight = rowHeight;
    widget.resize(400, 300);
    widget.show();
    // Delivers the pending show and resize events, so that the number of visible rows is right
    // when a test reads it.
    QCoreApplication::processEvents();
    // Connected last, so selections made while setting up do not appear in the list.
    QObject::connect(&widget, &CTableWidget::RowSelected, [this](U64 row) { selected << row; });
  }
  // The widget stores no absolute row: the selection is the first visible row plus the cursor's
  // offset from it. The type is signed because an empty table gives -1.
  I64 Selected() const { return widget.vScrollBar->value() + widget.cursorOffset; }
  void Key(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    widget.OnKeyPressed(&event);
  }
};

QString typedTime;
// Runs in place of the modal dialog, which would wait for a user. It fills in the text and presses
// the button, with an empty text standing for Cancel.
int AnswerTime(CInputDialog* dialog) {
  dialog->lineEdit->setText(typedTime);
  if (typedTime.isEmpty()) dialog->OnRejectButtonClicked();
  else dialog->OnAcceptButtonClicked();
  return dialog->GetResult();
}

QString chosenFile;
QString askedCaption;
// An empty return value acts as a cancelled file dialog.
QString AnswerSaveFile(const QString& caption, const QString&) {
  askedCaption = caption;
  return chosenFile;
}
QList<QPair<int, QVariantList>> commands;
void RecordCommand(int id, const QVariantList& args) { commands << qMakePair(id, args); }

}  // namespace

TEST(TableWidget, EmptyModelAndNoFont) {
  Table t(0, 12);
  t.widget.SelectRow(5, true);
  EXPECT_EQ(t.Selected(), -1);
  t.widget.UpdateScrollBar();
  EXPECT_FALSE(t.widget.frameScrollbar->isVisible());
  // Drops whatever the SelectRow call above may have recorded, so that only the key's effect is
  // seen.
  t.selected.clear();
  t.Key(Qt::Key_Down);
  EXPECT_TRUE(t.selected.isEmpty()) << "keys do nothing without rows";

  // A row height of 0 must give no visible rows and no selection, as neither a row count nor a
  // clicked row can be worked out by dividing by it.
  Table n(50, 0);
  EXPECT_EQ(n.widget.GetVisibleRowCount(), 0);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 40), QPointF(5, 40), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  n.widget.OnMouseButtonPressed(&press);
  EXPECT_TRUE(n.selected.isEmpty()) << "a click selects nothing before a font is set";
}

TEST(TableWidget, KeysScrollAndClamp) {
  Table t(100, 10);
  I64 vis = t.widget.GetVisibleRowCount();
  // The click on viewport row 3 further down needs at least four visible rows.
  ASSERT_GE(vis, 4);
  t.widget.UpdateScrollBar();
  // The last scroll position puts the final row at the bottom. With 26 rows visible the maximum is
  // 74, and offset 25 there is row 99.
  ASSERT_EQ(t.widget.vScrollBar->maximum(), 100 - vis);
  t.widget.vScrollBar->setValue(0);
  t.widget.SelectRow(0, false);

  struct Case { int key; I64 expected; const char* name; };
  // The keys build on each other: each case starts from the row the previous one left, so their
  // order cannot be changed freely.
  const Case cases[] = {
      {Qt::Key_Down, 1, "down moves the cursor"},
      {Qt::Key_End, 99, "end reaches the last row"},
      {Qt::Key_PageDown, 99, "page down at the end stays on the last row"},
      {Qt::Key_Up, 98, "up from the last row"},
      {Qt::Key_Home, 0, "home reaches the first row"},
      {Qt::Key_PageUp, 0, "page up at the start stays on the first row"},
  };
  for (const Case& c : cases) {
    t.Key(c.key);
    EXPECT_EQ(t.Selected(), c.expected) << c.name;
    EXPECT_GE(t.widget.cursorOffset, 0) << c.name;
    EXPECT_LT(t.widget.cursorOffset, vis) << c.name;
  }
  // Page down near the end: the view goes to the end, the cursor to the last visible row.
  t.widget.vScrollBar->setValue(t.widget.vScrollBar->maximum() - 1);
  t.widget.cursorOffset = 0;
  t.Key(Qt::Key_PageDown);
  EXPECT_EQ(t.widget.vScrollBar->value(), t.widget.vScrollBar->maximum());
  EXPECT_EQ(t.widget.cursorOffset, vis - 1);
  EXPECT_EQ(t.Selected(), 99);

  // A wheel turned down at the end of the view runs the cursor to the last visible row.
  t.widget.vScrollBar->setValue(t.widget.vScrollBar->maximum());
  t.widget.cursorOffset = 0;
  // An angle delta of -120 is one notch of the wheel towards the user. The bar is already at its
  // maximum, so only the cursor can move.
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  t.widget.OnMouseWheelScrolled(&wheel);
  EXPECT_EQ(t.widget.cursorOffset, vis - 1);
  EXPECT_EQ(t.Selected(), 99);

  // Selection clamps at both ends; a viewport click adds the first visible row.
  const I64 clamp[][2] = {{-5, 0}, {1000, 99}, {42, 42}};
  for (const auto& c : clamp) {
    t.widget.SelectRow(c[0], false);
    EXPECT_EQ(t.Selected(), c[1]) << "select " << c[0];
  }
  t.widget.vScrollBar->setValue(20);
  t.selected.clear();
  t.widget.OnViewportRowClicked(3);
  ASSERT_FALSE(t.selected.isEmpty());
  EXPECT_EQ(t.selected.last(), 23u);

  // Scrolling to a row centres it and keeps the selection without a signal.
  t.widget.SelectRow(50, false);
  t.selected.clear();
  t.widget.ScrollToRow(80);
  // Half the visible rows go above the target, limited by the end of the table: with 26 visible
  // rows, 80 - 13 = 67, below the maximum of 74.
  EXPECT_EQ(t.widget.vScrollBar->value(), std::min<I64>(80 - vis / 2, 100 - vis));
  // To keep row 50 selected while the view starts at 67, the offset becomes -17. After such a
  // scroll the cursor may therefore lie outside the view, which the keys above never allow.
  EXPECT_EQ(t.Selected(), 50);
  EXPECT_TRUE(t.selected.isEmpty());

  // The bar moved by the user selects the row under the cursor, also while
  // the window around the table has its updates off.
  for (bool updates : {true, false}) {
    t.widget.setUpdatesEnabled(updates);
    t.selected.clear();
    // The two positions differ because a scroll bar emits no change when it is set to the value it
    // already has.
    t.widget.vScrollBar->setValue(updates ? 10 : 30);
    ASSERT_FALSE(t.selected.isEmpty()) << "updates " << updates;
    EXPECT_EQ(t.selected.last(), U64(t.widget.vScrollBar->value() + t.widget.cursorOffset)) << "updates " << updates;
  }
  t.widget.setUpdatesEnabled(true);
}

// Ten million rows: a paint asks for the rows on screen only, wherever the
// view stands (a sample table opens at its newest rows).
TEST(TableWidget, TenMillionRowsAskOnlyForTheRowsShown) {
  Table t(10000000, 16);
  // Two rows more than fit whole, for those cut off at the edges: 300 / 16 + 2 = 20.
  const int shown = t.widget.height() / 16 + 2;
  struct Case {
    int key;       // 0: as opened
    int low, high;  // the rows asked lie within
  } cases[] = {{0, 0, 10000000}, {Qt::Key_Home, 0, shown}, {Qt::Key_End, 10000000 - shown, 10000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.key) t.Key(c.key);
    // Paints still pending are carried out before the set is cleared, so that the rows counted
    // come from the grab alone.
    QCoreApplication::processEvents();
    t.model.rowsAsked.clear();
    t.widget.grab();
    // Guards against a paint that asks for nothing and would pass the upper limits; it also
    // ensures that the iterators read below point to a row.
    ASSERT_GT(t.model.rowsAsked.size(), 5);
    EXPECT_LE(t.model.rowsAsked.size(), shown);
    const auto [lo, hi] = std::minmax_element(t.model.rowsAsked.begin(), t.model.rowsAsked.end());
    // A small count alone would allow rows scattered over the whole table; the span shows that
    // they lie together on one screen.
    EXPECT_LT(*hi - *lo, shown);
    EXPECT_GE(*lo, c.low);
    EXPECT_LT(*hi, c.high);
  }
}

TEST(TableWidget, GrowingModelKeepsViewAtEnd) {
  Table t(100, 10);
  t.widget.UpdateScrollBar();
  t.widget.vScrollBar->setValue(t.widget.vScrollBar->maximum());
  // The update has to notice that the bar stood at the old maximum, 100 minus the visible rows,
  // and move it to the new one, 130 minus the visible rows.
  t.model.Grow(30);
  t.widget.UpdateScrollBar();
  EXPECT_EQ(t.widget.vScrollBar->value(), t.widget.vScrollBar->maximum()) << "view at the end follows new rows";

  t.widget.vScrollBar->setValue(5);
  t.model.Grow(30);
  t.widget.UpdateScrollBar();
  EXPECT_EQ(t.widget.vScrollBar->value(), 5) << "view elsewhere stays in place";

  // Painting reads only the visible rows and survives a model that shrank.
  t.widget.SelectRow(7, false);
  EXPECT_FALSE(t.widget.grab().isNull());
  // The rows vanish without any signal, so the widget paints with a scroll position and a
  // selection from a model that no longer has them.
  t.model.rows = 0;
  EXPECT_FALSE(t.widget.grab().isNull());
}

TEST(TableWidget, GoToTime) {
  Table t(100, 10);
  CInputDialog::RunHook = AnswerTime;
  struct Case { const char* text; U64 reference; int expectedTime; };
  // A number without a unit is in seconds, and the lookup takes microseconds: 200.2ms becomes
  // 200200. A negative entry counts back from the reference, so 5 s - 3 s gives 2000000, while 1 s
  // - 3 s is below zero and no lookup follows.
  const Case cases[] = {
      {"2", 0, 2000000},
      {"200.2ms", 0, 200200},
      {"5000s", 0, 2147483647},  // a model without the 64-bit lookup gets the largest row argument
      {"-3s", 5000000000000ull, 2000000},  // row 0's reference comes in picoseconds
      {"-3s", 1000000000000ull, -1},       // stays negative: refused
      {"", 0, -1},               // cancelled
  };
  for (const Case& c : cases) {
    typedTime = c.text;
    t.model.reference = c.reference;
    t.model.askedTime = -1;
    t.widget.SelectRow(0, false);
    t.widget.OnActionGotoTimeTriggered();
    EXPECT_EQ(t.model.askedTime, c.expectedTime) << c.text;
    EXPECT_EQ(t.Selected(), c.expectedTime >= 0 ? 7 : 0) << c.text;
  }
  // The hook is static and outlives this test; left in place it would answer the dialogs of later
  // ones.
  CInputDialog::RunHook = nullptr;
}

TEST(TableWidget, ExportCsv) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case { int rows; QString expected; };
  // The header is written even without rows. A field with a comma or a quote is enclosed in
  // quotes, and quotes inside it are doubled; plain fields such as 10 and 11 stay bare.
  const Case cases[] = {
      {0, "Time,Value\n"},
      {2, "Time,Value\n\"a,b\",\"say \"\"hi\"\"\"\n10,11\n"},
  };
  for (const Case& c : cases) {
    Table t(c.rows, 10);
    t.model.cells[qMakePair(0, 0)] = "a,b";
    t.model.cells[qMakePair(0, 1)] = "say \"hi\"";
    int started = 0, ended = 0;
    t.widget.startProgress = [&](U32, U32, QString) { ++started; };
    t.widget.endProgress = [&]() { ++ended; };
    QString path = dir.filePath(QString("t%1.csv").arg(c.rows));
    QStringList exported;
    QObject::connect(&t.widget, &CTableWidget::FileExported, [&](QString name) { exported << name; });
    ASSERT_TRUE(t.widget.ExportCSV(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), c.expected) << c.rows << " rows";
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(exported, QStringList{path});
  }
  // A disk that fills up fails the export and announces no file.
  if (QFile::exists("/dev/full")) {
    // On Linux each write to this device fails as if the disk were full. The 20000 rows make far
    // more text than a small write buffer holds, so data really reaches the device.
    Table full(20000, 10);
    QStringList exported;
    QObject::connect(&full.widget, &CTableWidget::FileExported, [&](QString name) { exported << name; });
    EXPECT_FALSE(full.widget.ExportCSV("/dev/full"));
    EXPECT_TRUE(exported.isEmpty());
  }
  Table bad(2, 10);
  int ended = 0;
  bad.widget.endProgress = [&]() { ++ended; };
  EXPECT_FALSE(bad.widget.ExportCSV(dir.filePath("no/such/dir/x.csv")));
  // The end of progress is reported on failure as well, or a progress display would stay open. The
  // missing model below must report it too, which brings the count to 2.
  EXPECT_EQ(ended, 1);
  bad.widget.model = nullptr;
  EXPECT_FALSE(bad.widget.ExportCSV(dir.filePath("y.csv")));
  EXPECT_EQ(ended, 2);
}

TEST(TableWidget, ExportActionRunsTheWindowsCommand) {
  Table t(3, 10);
  GUI_SaveFileNameHook = AnswerSaveFile;
  WIDGETS_SetCommandObserver(RecordCommand);
  struct Case { const char* objectName; const char* file; int command; const char* caption; };
  // The object name selects the command: 255 for power, 256 for data. Any other name is asked with
  // the data caption but runs no command, and neither does an empty file name.
  const Case cases[] = {
      {"Power Sampling", "/tmp/p.csv", 255, "Export Power Sampling Data"},
      {"Data Sampling", "/tmp/d.csv", 256, "Export Data Sampling Data"},
      {"Other", "/tmp/o.csv", -1, "Export Data Sampling Data"},
      {"Power Sampling", "", -1, "Export Power Sampling Data"},  // cancelled
  };
  for (const Case& c : cases) {
    commands.clear();
    chosenFile = c.file;
    t.widget.setObjectName(c.objectName);
    t.widget.OnActionExportTriggered();
    EXPECT_EQ(askedCaption, c.caption) << c.objectName;
    if (c.command < 0) {
      EXPECT_TRUE(commands.isEmpty()) << c.objectName << " " << c.file;
    } else {
      ASSERT_EQ(commands.size(), 1) << c.objectName;
      EXPECT_EQ(commands[0].first, c.command);
      EXPECT_EQ(commands[0].second, QVariantList{QString(c.file)});
    }
  }
  WIDGETS_SetCommandObserver(nullptr);
  GUI_SaveFileNameHook = nullptr;
}

QString ProposedName(bool power) { return power ? "power-proposed.csv" : "data-proposed.csv"; }
QString startPath;
// Keeps the proposed path and returns an empty name, so the export ends right after the dialog.
QString RecordStartPath(const QString&, const QString& path) {
  startPath = path;
  return QString();
}

TEST(TableWidget, ExportProposesTheWindowsFileName) {
  Table t(3, 10);
  GUI_SaveFileNameHook = RecordStartPath;
  TEST_ServicesGuard<WIDGETS_SERVICES> services(WIDGETS_SetServices, WIDGETS_GetServices);
  struct Case { bool slot; const char* objectName; const char* name; };
  const Case cases[] = {{false, "Power Sampling", "PowerSampling.csv"}, {false, "Data Sampling", "DataSampling.csv"},
                        {true, "Power Sampling", "power-proposed.csv"}, {true, "Data Sampling", "data-proposed.csv"}};
  for (const Case& c : cases) {
    // Without the service the name is built in, and with it the service decides; the flag it
    // receives tells power from data sampling.
    services->sampleExportName = c.slot ? ProposedName : nullptr;
    t.widget.setObjectName(c.objectName);
    t.widget.OnActionExportTriggered();
    // Only the end is compared, as the folder in front of the name is not part of what is tested.
    EXPECT_TRUE(startPath.endsWith(QString(c.name))) << startPath.toStdString();
  }
  GUI_SaveFileNameHook = nullptr;
}

TEST(TableWidget, FontAndColumns) {
  Table t(5, 0);
  QFont font("Monospace", 10);
  t.widget.SetFont(font);
  // Setting the font is what gives the rows their height: that of the font plus 3 pixels.
  EXPECT_EQ(t.widget.rowHeight, QFontMetrics(font).height() + 3);
  ASSERT_EQ(t.widget.table->columnCount(), 2);
  EXPECT_EQ(t.widget.table->horizontalHeaderItem(1)->text(), " Value ");
  EXPECT_EQ(t.widget.table->columnWidth(0), 100);
  // The model has five rows, yet the inner table supplies only the headers and columns; the row
  // contents are read from the model while painting.
  EXPECT_EQ(t.widget.table->rowCount(), 0) << "the table never holds rows of its own";

  // The header list grows without a model signal, so OnDataChanged itself has to notice the new
  // column count.
  t.model.headers << "Extra";
  t.widget.OnDataChanged();
  EXPECT_EQ(t.widget.table->columnCount(), 3);
  t.widget.model = nullptr;
  t.widget.ResetColumns();
  EXPECT_EQ(t.widget.table->columnCount(), 0);
  EXPECT_EQ(t.widget.GetRowCount(), 0);
}
