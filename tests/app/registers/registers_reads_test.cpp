// registers_reads_test.cpp: how the main window's first register window
// reads the simulated Cortex-M3's memory-mapped registers: after a step one
// block read per run of adjacent registers, with every value where it
// belongs; while the program runs, a ticked register refreshed at the
// chosen rate, and nothing read when the probe cannot read in the background.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <vector>

#include "device/device.h"
#include "expr/datamgr.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"
#include "ui/mainwindow/mainwindow.h"
#include "common/services_guard.h"

namespace {

// The memory reads and register-group reads the data manager posts to the
// device, passed on to it; one recorder at a time.
struct ReadRecorder {
  struct READ {
    U64 addr;
    U32 count;
    int width;
    bool halted;  // the device halted, no resume queued, when the read was posted
    U64 pc;       // the device's PC then
    U32 flags;
  };
  static inline ReadRecorder* current = nullptr;
  std::vector<READ> reads;
  int groupReads = 0;
  const DATAMGR_DEVICE_SERVICES* installed = DATAMGR_GetServices();
  TEST_ServicesGuard<DATAMGR_DEVICE_SERVICES> services{DATAMGR_SetServices, DATAMGR_GetServices};
  ReadRecorder() {
    current = this;
    services->scheduleReadMem = [](U64 addr, U32 count, U32 chunk, int width, U32 flags, const char* zone, int prio) {
      CDevice* d = GetDevice();
      current->reads.push_back({addr, count, width, d->IsHalted() && !d->IsResumePending(), d->GetCurrentPC(), flags});
      return current->installed->scheduleReadMem(addr, count, chunk, width, flags, zone, prio);
    };
    services->scheduleReadRegs = [](U32 count, const U32* indexes) {
      current->groupReads++;
      return current->installed->scheduleReadRegs(count, indexes);
    };
  }
  ~ReadRecorder() { current = nullptr; }
  ReadRecorder(const ReadRecorder&) = delete;
  ReadRecorder& operator=(const ReadRecorder&) = delete;
  // The reads that touch [addr, addr + size), by address.
  std::vector<READ> Within(U64 addr, U64 size) const {
    std::vector<READ> out;
    for (const READ& r : reads)
      if (r.addr < addr + size && addr < r.addr + r.count) out.push_back(r);
    std::stable_sort(out.begin(), out.end(), [](const READ& a, const READ& b) { return a.addr < b.addr; });
    return out;
  }
};

class RegisterReads : public handlers::SimSession {
 protected:
  // The register window shown with room for every row, the CPU group open,
  // and the user file `text` loaded.
  CRegisterWindow* ShowWithFile(const QString& name, const QByteArray& text) {
    const QString path = QDir(handlers::TempDir()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    EXPECT_EQ(handlers::Console(QStringLiteral("Project.AddSvdFile (\"%1\")").arg(path)).result, 0);
    QAction* show = handlers::Window()->findChild<QAction*>(QStringLiteral("actionWindowShowRegisters"));
    if (!show) return nullptr;
    show->trigger();
    CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
    if (!w || !handlers::WaitFor([w] { return w->HasCpuRegisterSet() && w->IsVisible(); })) return nullptr;
    CMainWindow* mw = handlers::Window();
    mw->resize(1600, 1400);
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      if (auto* dock = qobject_cast<QDockWidget*>(p)) {
        mw->resizeDocks({dock}, {1200}, Qt::Vertical);
        break;
      }
    }
    QApplication::processEvents();
    w->ExpandDefaultItems();
    return w;
  }
  // Opens a node and its parents in the window's view.
  static void Expand(CRegisterWindow* w, const char* name) {
    CRegistersDataModel* m = w->Model();
    QTreeView* view = w->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    std::vector<QAbstractProxyModel*> chain;
    for (auto* p = qobject_cast<QAbstractProxyModel*>(view->model()); p;
         p = qobject_cast<QAbstractProxyModel*>(p->sourceModel()))
      chain.insert(chain.begin(), p);
    CNode* node = m->FindNodeByName(QString::fromLatin1(name), Qt::CaseSensitive);
    ASSERT_NE(node, nullptr) << name;
    for (CNode* n = node; n; n = n->parent) {
      QModelIndex i = m->FindModelIndex(QModelIndex(), n, 0);
      for (QAbstractProxyModel* p : chain) i = p->mapFromSource(i);
      if (i.isValid()) view->expand(i);
    }
    QApplication::processEvents();
  }
};

// Free RAM below the stack holds the "registers": after an instruction step
// the window reads each run of adjacent registers of one size as one block,
// never the gap between runs nor a register whose read has side effects,
// and every row shows its own word.
TEST_F(RegisterReads, AStepReadsEachRunOfAdjacentRegistersOnce) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  U64 sp = 0;
  ASSERT_EQ(GetDevice()->ReadReg(13, &sp), 0);
  const U64 base = (sp - 0x400) & ~0xFFull;
  QByteArray regs;
  auto reg = [&regs](const char* name, int offset, int bits, const char* extra = "") {
    regs += QStringLiteral("<register><name>%1</name><addressOffset>0x%2</addressOffset><size>%3</size>%4</register>\n")
                .arg(QString::fromLatin1(name))
                .arg(offset, 0, 16)
                .arg(bits)
                .arg(QString::fromLatin1(extra))
                .toUtf8();
  };
  for (int i = 0; i < 8; ++i) reg(QByteArray("W" + QByteArray::number(i)).constData(), 4 * i, 32);
  reg("H0", 0x40, 16);
  reg("H1", 0x42, 16);
  reg("X", 0x44, 32);
  reg("RC", 0x48, 32, "<readAction>clear</readAction>");
  reg("Y", 0x4C, 32);
  reg("B", 0x50, 8);
  const QByteArray file = "<?xml version=\"1.0\"?>\n<device><name>RUNS</name><size>32</size><peripherals>"
                          "<peripheral><name>RAMP</name><baseAddress>0x" +
                          QByteArray::number(base, 16) + "</baseAddress><registers>\n" + regs +
                          "</registers></peripheral></peripherals></device>\n";
  CRegisterWindow* w = ShowWithFile(QStringLiteral("runs.svd"), file);
  ASSERT_NE(w, nullptr);
  Expand(w, "Peripherals.RAMP");
  ASSERT_FALSE(HasFatalFailure());
  CRegistersDataModel* m = w->Model();
  // Distinct bytes everywhere, written past the window's caches.
  std::vector<U8> bytes(0x60);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = U8(0x11 + 7 * i);
  ASSERT_EQ(GetDevice()->WriteMem(base, U32(bytes.size()), 0, 0, 0, nullptr, bytes.data()), int(bytes.size()));
  auto word = [&bytes](int offset, int size) {
    U64 v = 0;
    for (int k = 0; k < size; ++k) v |= U64(bytes[size_t(offset + k)]) << (8 * k);
    return v;
  };
  if (CSourceWindow* source = CSourceWindow::Existing()) source->SetActive(false);

  ReadRecorder rec;
  const U64 before = GetDevice()->GetCurrentPC();
  handlers::Console("Debug.StepInto ()");
  ASSERT_TRUE(handlers::WaitFor([before] { return GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() != before; }));
  struct Row {
    const char* name;
    int offset;
    int size;
  };
  const Row rows[] = {{"W0", 0, 4}, {"W3", 0xC, 4}, {"W7", 0x1C, 4}, {"H0", 0x40, 2}, {"H1", 0x42, 2},
                      {"X", 0x44, 4},  {"Y", 0x4C, 4},   {"B", 0x50, 1}};
  auto state = [m](const char* name) {
    CNode* n = m->FindNodeByName(QStringLiteral("Peripherals.RAMP.") + QString::fromLatin1(name), Qt::CaseSensitive);
    return m->FindModelIndex(QModelIndex(), n, 0).data(ROLE_UPDATE_STATE).toInt();
  };
  struct Expected {
    U64 offset;
    U32 count;
    int width;
  };
  // Eight words in one read at their width; the two half-words likewise; X,
  // Y and B each alone at the probe's width; RC's word is never touched.
  const Expected expected[] = {{0, 32, 4}, {0x40, 4, 2}, {0x44, 4, 0}, {0x4C, 4, 0}, {0x50, 1, 0}};
  // The rows still show the values read before the step until the window
  // has seen the halt, so wait for the step's reads as well as for the rows.
  ASSERT_TRUE(handlers::WaitFor([&] {
    if (rec.Within(base, 0x60).size() < std::size(expected)) return false;
    for (const Row& r : rows)
      if (state(r.name) != ITEM_DATA_READY) return false;
    return !m->RowChangesHeld();
  })) << "every row read after the step";
  // On a loaded machine a second update request can come more than the
  // window's merge delay after the step's and read rows once more, all of
  // them or those not yet read: every read is one of the expected blocks,
  // each block is read, and none more often than there were passes.
  std::vector<ReadRecorder::READ> got = rec.Within(base, 0x60);
  ASSERT_FALSE(got.empty());
  std::vector<size_t> times(std::size(expected), 0);
  for (size_t i = 0; i < got.size(); ++i) {
    size_t k = 0;
    while (k < std::size(expected) && !(got[i].addr == base + expected[k].offset && got[i].count == expected[k].count &&
                                        got[i].width == expected[k].width))
      ++k;
    ASSERT_LT(k, std::size(expected)) << "read " << i << " at +0x" << std::hex << (got[i].addr - base) << std::dec
                                      << ", " << got[i].count << " bytes, width " << got[i].width;
    ++times[k];
  }
  size_t passes = 0;
  for (size_t k = 0; k < std::size(expected); ++k) {
    EXPECT_GE(times[k], 1u) << "block " << k;
    passes = std::max(passes, times[k]);
  }
  // The open CPU group: one register read a pass at most (none when another
  // window's read after the step filled the cache first).
  EXPECT_LE(size_t(rec.groupReads), passes);
  for (const Row& r : rows) {
    CRegister* x = m->FindRegister(QStringLiteral("Peripherals.RAMP.") + QString::fromLatin1(r.name), Qt::CaseSensitive);
    ASSERT_NE(x, nullptr) << r.name;
    bool valid = false;
    EXPECT_EQ(m->GetRegisterValue(x, &valid), word(r.offset, r.size)) << r.name;
    EXPECT_TRUE(valid) << r.name;
  }
}

// After a step the window sends a change notice (and so a repaint) only for
// rows that would look different from what the view last painted of them:
// a word changed behind the window's back is notified, unchanged words are
// not, and a row the view painted only in part is notified again.
TEST_F(RegisterReads, AStepRepaintsOnlyRowsThatLookDifferent) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  U64 sp = 0;
  ASSERT_EQ(GetDevice()->ReadReg(13, &sp), 0);
  const U64 base = (sp - 0x400) & ~0xFFull;
  const QByteArray file = "<?xml version=\"1.0\"?>\n<device><name>ROWS</name><size>32</size><peripherals>"
                          "<peripheral><name>RAMQ</name><baseAddress>0x" + QByteArray::number(base, 16) +
                          "</baseAddress><registers>"
                          "<register><name>A</name><addressOffset>0</addressOffset></register>"
                          "<register><name>B</name><addressOffset>4</addressOffset></register>"
                          "<register><name>C</name><addressOffset>8</addressOffset></register>"
                          "</registers></peripheral></peripherals></device>\n";
  CRegisterWindow* w = ShowWithFile(QStringLiteral("rows.svd"), file);
  ASSERT_NE(w, nullptr);
  Expand(w, "Peripherals.RAMQ");
  ASSERT_FALSE(HasFatalFailure());
  if (CSourceWindow* source = CSourceWindow::Existing()) source->SetActive(false);
  CRegistersDataModel* m = w->Model();
  QTreeView* view = w->findChild<QTreeView*>();
  ASSERT_NE(view, nullptr);
  auto index = [m](const char* name) {
    CNode* n = m->FindNodeByName(QStringLiteral("Peripherals.RAMQ.") + QString::fromLatin1(name), Qt::CaseSensitive);
    return m->FindModelIndex(QModelIndex(), n, 0);
  };
  U8 bytes[12];
  for (int i = 0; i < 12; ++i) bytes[i] = U8(0x21 + i);
  ASSERT_EQ(GetDevice()->WriteMem(base, 12, 0, 0, 0, nullptr, bytes), 12);
  auto allRead = [&] {
    for (const char* r : {"A", "B", "C"})
      if (index(r).data(ROLE_UPDATE_STATE).toInt() != ITEM_DATA_READY) return false;
    return !m->RowChangesHeld();
  };
  // Rows notified by a step (dataChanged from the model), once the window's
  // update after the halt is read and its held changes shown; *active: the
  // step measured what it should. It does not when the window went inactive
  // during the step (a step slower than the window's deactivation time, as
  // on a loaded machine, greys every row and so rightly notifies them all),
  // when the hold ended before its reads were answered (rows still updating
  // then rightly look different once read), or when the view painted a row
  // while its read was out.
  // With settle, the whole view is painted just before the step, so that
  // every row was last painted as it then looks (whatever the window went
  // through since the step before).
  auto step = [&](std::vector<int>* notified, bool* active, bool settle = true) {
    // An update left over from the step before (late on a loaded machine)
    // ends first, so that its hold is not taken for this step's.
    if (!handlers::WaitFor(allRead)) return false;
    std::vector<int> rows;
    QMetaObject::Connection c = QObject::connect(
        m, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex&) {
          if (a.parent() == index("A").parent()) rows.push_back(a.row());
        });
    *active = true;
    // A deactivation and reactivation between two polls would go unseen.
    QMetaObject::Connection off = QObject::connect(w, &CWindow::ActivationChanged, [active](bool on) {
      if (!on) *active = false;
    });
    struct PaintSeen : QObject {
      std::function<bool(const QRegion&)> overUpdatingRow;
      bool seen = false;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && overUpdatingRow(static_cast<QPaintEvent*>(e)->region())) seen = true;
        return false;
      }
    } during;
    during.overUpdatingRow = [&](const QRegion& painted) {
      QAbstractProxyModel* shown = qobject_cast<QAbstractProxyModel*>(view->model());
      for (const char* r : {"A", "B", "C"}) {
        if (index(r).data(ROLE_UPDATE_STATE).toInt() == ITEM_DATA_READY) continue;
        QModelIndex at = shown ? shown->mapFromSource(index(r)) : index(r);
        QRect row = view->visualRect(at);
        row.setLeft(0);
        row.setRight(view->viewport()->width());
        if (painted.intersects(row)) return true;
      }
      return false;
    };
    view->viewport()->installEventFilter(&during);
    if (settle) view->viewport()->repaint();
    if (!w->IsActive()) *active = false;
    const U64 before = GetDevice()->GetCurrentPC();
    // The window's update after the step: its read of the rows' words,
    // posted once the device is halted at the new place, and the release of
    // the row changes held since then.
    ReadRecorder rec;
    auto updatePosted = [&] {
      for (const ReadRecorder::READ& r : rec.Within(base, 12))
        if (r.halted && r.pc != before) return true;
      return false;
    };
    bool released = false;
    QMetaObject::Connection rel = QObject::connect(m, &CRegistersDataModel::RowChangesReleased, [&](bool answered) {
      if (!updatePosted()) return;
      released = true;
      if (!answered) *active = false;
    });
    handlers::Console("Debug.StepInto ()");
    const bool done = handlers::WaitFor([&] {
      if (!w->IsActive()) *active = false;
      return released && allRead();
    });
    view->viewport()->removeEventFilter(&during);
    if (during.seen) *active = false;
    QObject::disconnect(c);
    QObject::disconnect(off);
    QObject::disconnect(rel);
    *notified = rows;
    return done;
  };
  std::vector<int> got;
  bool active = false;
  ASSERT_TRUE(step(&got, &active));
  const int a = index("A").row(), b = index("B").row(), c = index("C").row();
  // B changes; A and C stay as painted. Measured on a step after one that
  // measured, so that every row was last painted active. A word read changed shows in the change colour, which fades over the
  // stops after it, so its row rightly looks different at each of them: A
  // and C count as settled once a step that measured left them as painted.
  auto notified = [&got](int row) { return std::find(got.begin(), got.end(), row) != got.end(); };
  auto settled = [&] { return active && !notified(a) && !notified(c); };
  bool measured = false;
  for (int attempt = 0; attempt < 10 && !measured; ++attempt) {
    for (int k = 0; k < 8 && (k == 0 || !settled()); ++k) ASSERT_TRUE(step(&got, &active));
    if (!settled()) continue;
    bytes[4] = U8(0x99 + attempt);
    ASSERT_EQ(GetDevice()->WriteMem(base + 4, 1, 0, 0, 0, nullptr, bytes + 4), 1);
    ASSERT_TRUE(step(&got, &active));
    measured = active;
  }
  ASSERT_TRUE(measured) << "no step stayed within the window's deactivation time and the hold on row changes";
  EXPECT_TRUE(notified(b)) << "the changed word";
  EXPECT_FALSE(notified(a));
  EXPECT_FALSE(notified(c));
  EXPECT_EQ(index("B").siblingAtColumn(2).data().toString().right(2).toUpper(),
            QString::number(bytes[4], 16).toUpper().rightJustified(2, QLatin1Char('0')));
  // Part of A's row painted over (half its first cell): the step paints the
  // whole row again although its word is the same.
  QAbstractProxyModel* proxy = qobject_cast<QAbstractProxyModel*>(view->model());
  ASSERT_NE(proxy, nullptr);
  const QModelIndex shownA = proxy->mapFromSource(index("A"));
  QRect rowA;
  for (int col = 0; col < m->columnCount(); ++col) rowA |= view->visualRect(shownA.siblingAtColumn(col));
  rowA &= view->viewport()->rect();
  const QRect first = view->visualRect(shownA);
  view->viewport()->repaint(first.adjusted(0, 0, -first.width() / 2, 0));
  struct PaintRegions : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted |= static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } paints;
  view->viewport()->installEventFilter(&paints);
  ASSERT_TRUE(step(&got, &active, false));
  EXPECT_TRUE(handlers::WaitFor([&] { return QRegion(rowA).subtracted(paints.painted).isEmpty(); }))
      << "a row painted in part is painted whole";
  view->viewport()->removeEventFilter(&paints);
  if (active) {
    EXPECT_FALSE(notified(c));
  }
}

// A register laid over g_loop_counter, ticked, at " 5 Hz": while the demo
// runs the window reads it in the background about five times a second and
// shows it counting. With the probe's background access switched off
// ("EnableBMA=0") the tick column is hidden and nothing reads the word while
// the program runs.
TEST_F(RegisterReads, ATickedRegisterCountsWhileRunningOnlyWithBackgroundAccess) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 counter = Nm("g_loop_counter");
  ASSERT_NE(counter, 0u);
  const QByteArray file = "<?xml version=\"1.0\"?>\n<device><name>LOOP</name><size>32</size><peripherals>"
                          "<peripheral><name>LOOP</name><baseAddress>0x" +
                          QByteArray::number(counter, 16) +
                          "</baseAddress><registers><register><name>COUNT</name><addressOffset>0</addressOffset>"
                          "</register></registers></peripheral></peripherals></device>\n";
  CRegisterWindow* w = ShowWithFile(QStringLiteral("loop.svd"), file);
  ASSERT_NE(w, nullptr);
  Expand(w, "Peripherals.LOOP");
  ASSERT_FALSE(HasFatalFailure());
  CRegistersDataModel* m = w->Model();
  QTreeView* view = w->findChild<QTreeView*>();
  ASSERT_NE(view, nullptr);
  CNode* node = m->FindNodeByName(QStringLiteral("Peripherals.LOOP.COUNT"), Qt::CaseSensitive);
  ASSERT_NE(node, nullptr);
  const QModelIndex row = m->FindModelIndex(QModelIndex(), node, 0);
  w->SetColumnVisible(1, true, false);
  EXPECT_FALSE(view->isColumnHidden(1));
  ASSERT_TRUE(m->setData(row.siblingAtColumn(1), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(static_cast<CRegister*>(node)->updateWhileRunning, 1);
  w->SetRefreshRate(5);
  ASSERT_EQ(w->RateBox()->currentText(), QStringLiteral(" 5 Hz"));

  // Running for three seconds: the shown value and the reads of its word.
  auto run = [&](int ms, std::vector<U64>* shown) {
    ReadRecorder rec;
    handlers::Console("Debug.Continue ()");
    EXPECT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHalted(); }));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      bool valid = false;
      const U64 v = m->GetRegisterValue(static_cast<CRegister*>(node), &valid);
      if (shown && valid && (shown->empty() || shown->back() != v)) shown->push_back(v);
    }
    std::vector<ReadRecorder::READ> reads = rec.Within(counter, 4);
    handlers::Console("Debug.Halt ()");
    EXPECT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHalted(); }));
    return reads;
  };
  std::vector<U64> shown;
  int refreshes = 0;
  QObject ticks;
  QObject::connect(w->RefreshTimer(), &QTimer::timeout, &ticks, [&refreshes] { refreshes++; });
  const std::vector<ReadRecorder::READ> reads = run(3000, &shown);
  // Sixteen refreshes at 5 Hz, the first at once (four at 1 Hz); a loaded
  // machine's timers come late. Each reads the word.
  EXPECT_EQ(w->RefreshTimer()->interval(), 200);
  EXPECT_GE(refreshes, 9);
  EXPECT_LE(refreshes, 18);
  EXPECT_GE(int(reads.size()), refreshes);
  EXPECT_GE(shown.size(), 8u) << "values shown while running";
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(U32(shown[i] - shown[0]), 0u) << "counts up at " << i;
  QObject::disconnect(w->RefreshTimer(), nullptr, &ticks, nullptr);

  // The probe without background access: reconnected, it no longer reads.
  ASSERT_GE(GetDevice()->ScheduleExecVexoCmd("EnableBMA=0", 1), 0);
  GetDevice()->WaitForJobCompletionOrTO(JT_EXEC_VEXO_CMD, true, 20000);
  Stop();
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(GetDevice()->GetHWCapability(HW_CAP_BMA), 1);
  EXPECT_TRUE(view->isColumnHidden(1)) << "the tick column without background access";
  const std::vector<ReadRecorder::READ> none = run(1500, nullptr);
  EXPECT_TRUE(none.empty()) << none.size() << " reads of the word while running"
                            << (none.empty() ? "" : none[0].halted ? ", the first posted while halted" : ", the first posted while running")
                            << (none.empty() ? 0u : none[0].flags) << " " << (none.empty() ? 0u : none[0].count);
  ASSERT_GE(GetDevice()->ScheduleExecVexoCmd("EnableBMA=1", 1), 0);
  GetDevice()->WaitForJobCompletionOrTO(JT_EXEC_VEXO_CMD, true, 20000);
}

}  // namespace
