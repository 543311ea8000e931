// window_test.cpp: CWindow in the test host: names and aliases, flags and
// states, focus, docking values, actions through the Window. commands,
// device events with the update gate, and the empty-window overlay.
#include <QAbstractButton>
#include <QActionGroup>
#include <QLineEdit>
#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/data/ranges.h"
#include "device/device.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/numformat.h"
#include "common/dock_layout.h"
#include "testhost.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"

namespace {

// A device whose connection and program counter the tests set.
struct DEVICE_GUARD {
  CDevice device{false};
  DEVICE_GUARD() { device.SetConnectedForTest(true); }
  void Halt(U64 pc) { device.SetPcForTest(pc, true, true, true); }
  void Run() { device.SetPcForTest(0, false, false, false); }
};

struct HOST {
  CTestHost host;
  HOST() {
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
};

TEST(Window, NamesAndAliases) {
  HOST h;
  CWindow* bp = h.host.AddWindow("Break & Tracepoints", Qt::LeftDockWidgetArea);
  CWindow* mem = h.host.AddWindow("Memory 1", Qt::RightDockWidgetArea);
  EXPECT_TRUE(bp->IsMatched("Breakpoints"));
  EXPECT_EQ(bp->GetAliasNames(), (QStringList{"Data Breakpoints", "Breakpoints", "Breakpoints on Data", "Tracepoints",
                                              "Breakpoints/Tracepoints"}));
  struct Case {
    const char* name;
    bool matches;
  } cases[] = {{"Memory 1", true}, {"Memory1", true}, {"Memory Content1", true}, {"memory1", false}, {"Memory 2", false},
               {"Memory Content2", false}};
  for (const Case& c : cases) EXPECT_EQ(mem->IsMatched(c.name), c.matches) << c.name;
  EXPECT_EQ(mem->GetAliasNames(), (QStringList{"Memory Content1", "Memory1"}));
  EXPECT_EQ(h.host.windowType(), Qt::Window);
  EXPECT_EQ(mem->windowType(), Qt::SubWindow);
  // Without a parent: its own name, a stored title, 300 x 300.
  CWindow lone(nullptr, "Lone");
  EXPECT_EQ(lone.GetName(), "Lone");
  lone.SetWindowTitle("Title");
  EXPECT_EQ(lone.GetWindowTitle(), "Title");
  EXPECT_EQ(lone.sizeHint(), QSize(300, 300));
  mem->SetName("Memory 3");
  EXPECT_EQ(mem->parentWidget()->objectName(), "Memory 3");
  EXPECT_EQ(mem->GetName(), "Memory 3");
}

TEST(Window, FlagsStatesAndScrolling) {
  CWindow w(nullptr, "W");
  EXPECT_EQ(w.GetFlags(), 0x4Cu);
  QSignalSpy flagSpy(&w, &CWindow::FlagChanged);
  w.SetFlag(0x4, true);  // already set: still announced
  EXPECT_EQ(flagSpy.count(), 1);
  w.SetFlag(0x800, false);
  EXPECT_FALSE(w.actionWinShowToolbar->isChecked());
  w.SetFlag(0x800, true);
  EXPECT_TRUE(w.actionWinShowToolbar->isChecked());
  QSignalSpy active(&w, &CWindow::ActivationChanged);
  w.SetActive(true);
  w.deactivateTimer->start();
  w.SetActive(true);  // stops the timer, emits nothing more
  EXPECT_FALSE(w.deactivateTimer->isActive());
  EXPECT_EQ(active.count(), 1);
  // Scrolling acts only with one or two scroll bars.
  QTextEdit* edit = new QTextEdit(&w);
  w.setCentralWidget(edit);
  edit->setPlainText(QString("line\n").repeated(500));
  w.resize(200, 200);
  w.show();
  QScrollBar* bar = edit->verticalScrollBar();
  w.ScrollToBottom();
  EXPECT_EQ(bar->value(), bar->maximum());
  w.ScrollToTop();
  EXPECT_EQ(bar->value(), 0);
  new QScrollBar(Qt::Vertical, &w);
  w.ScrollToBottom();  // three bars: nothing
  EXPECT_EQ(bar->value(), 0);
}

TEST(Window, FocusBetweenWindowsAndOntoADock) {
  HOST h;
  CTestWindow* a = h.host.AddWindow("Call Stack", Qt::LeftDockWidgetArea);
  CTestWindow* b = h.host.AddWindow("Registers 1", Qt::RightDockWidgetArea);
  QLineEdit* ea = new QLineEdit(a);
  a->setCentralWidget(ea);
  QLineEdit* eb = new QLineEdit(b);
  b->setCentralWidget(eb);
  h.host.activateWindow();
  QSignalSpy focusA(a, &CWindow::FocusChanged), focusB(b, &CWindow::FocusChanged), status(b, &CWindow::StatusTextChanged);
  ea->setFocus();
  QTRY_VERIFY(a->HasFocus());
  eb->setFocus();
  QTRY_VERIFY(b->HasFocus());
  EXPECT_FALSE(a->HasFocus());
  ASSERT_GE(focusA.count(), 2);
  EXPECT_FALSE(focusA.last().at(0).toBool());
  EXPECT_TRUE(focusB.last().at(0).toBool());
  EXPECT_GE(status.count(), 1);
  EXPECT_TRUE(h.host.DockOf(b)->IsFocused());   // the dock highlights its title
  EXPECT_FALSE(h.host.DockOf(a)->IsFocused());
  // The focus on a's dock itself belongs to a.
  h.host.DockOf(a)->setFocus();
  QTRY_VERIFY(a->HasFocus());
  EXPECT_FALSE(b->HasFocus());
  // An empty window keeps the focus when its central widget hides.
  eb->setFocus();
  QTRY_VERIFY(b->HasFocus());
  b->empty = true;
  b->Clear();
  EXPECT_TRUE(eb->isHidden());
  QTRY_VERIFY(b->hasFocus());
}

TEST(Window, DockingValues) {
  HOST h;
  CTestWindow* left = h.host.AddWindow("Left", Qt::LeftDockWidgetArea);
  CTestWindow* right = h.host.AddWindow("Right", Qt::RightDockWidgetArea);
  CTestWindow* bottom = h.host.AddWindow("Bottom", Qt::BottomDockWidgetArea);
  CTestWindow* tab1 = h.host.AddWindow("Tab 1", Qt::RightDockWidgetArea);
  CTestWindow* tab2 = h.host.AddWindow("Tab 2", Qt::RightDockWidgetArea);
  CTestWindow* floating = h.host.AddWindow("Floating", Qt::NoDockWidgetArea);
  h.host.splitDockWidget(h.host.DockOf(right), h.host.DockOf(tab1), Qt::Vertical);
  h.host.tabifyDockWidget(h.host.DockOf(tab1), h.host.DockOf(tab2));
  h.host.DockOf(floating)->setGeometry(100, 120, 300, 200);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(&h.host));
  // Whichever page the group shows: the other one lies behind it.
  CTestWindow* shownPage = h.host.DockOf(tab1)->visibleRegion().isEmpty() ? tab2 : tab1;
  CTestWindow* hiddenPage = shownPage == tab1 ? tab2 : tab1;
  struct Case {
    CWindow* window;
    const char* area;
    bool tabbed;
  } cases[] = {{left, "LEFT", false},   {right, "RIGHT", false}, {bottom, "BOTTOM", false},
               {tab1, "RIGHT", true},   {tab2, "RIGHT", true},   {floating, "FLOATING", false}};
  for (const Case& c : cases) {
    QList<int> ids{WUS_OPEN_WINDOW, WUS_DOCK_AREA, WUS_X, WUS_Y, WUS_W, WUS_H};
    if (c.tabbed) ids << WUS_TAB_POS << WUS_TOP_OF_STACK;
    ids << WUS_FILTER_BAR_SHOWN << WUS_TOTAL_VALUE_BAR_SHOWN << WUS_TOOL_BAR_SHOWN;
    EXPECT_EQ(c.window->GetUserSettings(), ids) << c.window->GetName().toStdString();
    EXPECT_EQ(c.window->GetUserSettingValueStr(WUS_DOCK_AREA), c.area);
    EXPECT_EQ(c.window->GetUserSettingValueStr(WUS_OPEN_WINDOW), "\"" + c.window->GetName() + "\"");
  }
  QDockWidget* fd = h.host.DockOf(floating);
  EXPECT_EQ(floating->GetUserSettingValue(WUS_X, false), fd->frameGeometry().left());
  EXPECT_EQ(floating->GetUserSettingValue(WUS_Y, false), fd->frameGeometry().top());
  EXPECT_EQ(right->GetUserSettingValue(WUS_Y, false), 0);  // rows of the right area
  EXPECT_EQ(shownPage->GetUserSettingValue(WUS_Y, false), 1);
  EXPECT_EQ(shownPage->GetUserSettingValueStr(WUS_TOP_OF_STACK), "1");
  EXPECT_EQ(hiddenPage->GetUserSettingValueStr(WUS_TOP_OF_STACK), "0");
  EXPECT_NE(tab1->GetUserSettingValue(WUS_TAB_POS, false), tab2->GetUserSettingValue(WUS_TAB_POS, false));
  // The hidden page reports the shown page's size.
  ASSERT_LT(h.host.DockOf(hiddenPage)->x(), 0);
  EXPECT_EQ(hiddenPage->GetUserSettingValue(WUS_W, false), h.host.DockOf(shownPage)->width());
  EXPECT_EQ(hiddenPage->GetUserSettingValue(WUS_H, false), h.host.DockOf(shownPage)->height());
  EXPECT_FALSE(hiddenPage->IsVisible());
  EXPECT_TRUE(hiddenPage->IsObscured());
  EXPECT_TRUE(hiddenPage->IsOpen());
  EXPECT_TRUE(shownPage->IsVisible());
  // Float and re-dock reach OnFloatingStateChanged.
  QSignalSpy floatSpy(left, &CWindow::FloatingStateChanged);
  h.host.DockOf(left)->setFloating(true);
  EXPECT_TRUE(left->IsFloating());
  h.host.DockOf(left)->setFloating(false);
  ASSERT_EQ(floatSpy.count(), 2);
  EXPECT_TRUE(floatSpy[0].at(0).toBool());
  EXPECT_FALSE(floatSpy[1].at(0).toBool());
  // Hidden dock: neither visible nor open.
  h.host.DockOf(bottom)->hide();
  EXPECT_FALSE(bottom->IsOpen());
}

TEST(Window, SettingsParsing) {
  CWindow w(nullptr, "W");
  struct Case {
    const char* name;
    const char* value;
    bool taken;
    int id, stored;
  } cases[] = {
      {"DockArea", "Floating", true, WUS_DOCK_AREA, 22},     {"DockArea", "floating window", true, WUS_DOCK_AREA, 22},
      {"DockArea", "TOP", true, WUS_DOCK_AREA, 0},           {"DockArea", "bottom-left", true, WUS_DOCK_AREA, 8},
      {"TopOfStack", "yes", true, WUS_TOP_OF_STACK, 1},      {"x", "abc", true, WUS_X, 0},
      {"x", "-12", true, WUS_X, -12},                        {"x", "4294967296", true, WUS_X, 0},
      {"w", "-5", true, WUS_W, 0},                           {"w", "16777216", true, WUS_W, 0},
      {"w", "410", true, WUS_W, 410},                        {"h", "\"300\"", true, WUS_H, 300},
      {"DisplayFormat", "16", true, WUS_DISPLAY_FORMAT, 16}, {"dockarea", "LEFT", false, WUS_DOCK_AREA, 0},
      {"Unknown", "1", false, -1, 0},
  };
  for (const Case& c : cases) {
    w.ResetUserConfig();
    EXPECT_EQ(w.SetUserSetting(c.name, c.value), c.taken) << c.name << "=" << c.value;
    EXPECT_EQ(w.GetUserSettingValue(c.id, true), c.stored) << c.name << "=" << c.value;
  }
  EXPECT_EQ(w.GetUserSettingValue(120, true), 0);
  EXPECT_EQ(w.GetUserSettingValue(-1, true), 0);  // what an unknown name's id reads
  EXPECT_EQ(w.SetUserSettings("OpenWindow=\"W\", ToolBarShown=0, FilterBarShown=1, bogus=1, x=3=4"), 4);
  EXPECT_FALSE(w.TestFlag(0x800));
  EXPECT_FALSE(w.actionWinShowToolbar->isChecked());
  EXPECT_TRUE(w.TestFlag(0x200));
  EXPECT_EQ(w.GetUserSettingValue(WUS_X, true), 3);
  EXPECT_EQ(U32(w.GetUserSettingValue(WUS_OPEN_WINDOW, true)), UTIL_HashString("W"));
  EXPECT_EQ(CWindow::ParseDockArea("Bottom Left"), 8);
}

// --- actions ---------------------------------------------------------------------------

int _answer = QDialogButtonBox::No;
int _boxes = 0;
void _Answer(CMessageBox* box) {
  ++_boxes;
  box->buttonBox->button(QDialogButtonBox::StandardButton(_answer))->click();
}

TEST(Window, DisplayFormatActions) {
  HOST h;
  CTestWindow* w = h.host.AddWindow("Watched Data 1", Qt::RightDockWidgetArea);
  QStringList seen;
  // The command's action outlives the test: the connection ends with it.
  QObject scope;
  QObject::connect(CMD_GetAction(CMD_WINDOW_SET_DISPLAY_FORMAT), &QAction::triggered, &scope,
                   [&seen] { seen = CMD_GetArgs(CMD_WINDOW_SET_DISPLAY_FORMAT); });
  w->actionWinSetDisplayFormatHex->trigger();
  EXPECT_EQ(seen, (QStringList{"Watched Data 1", "DISPLAY_FORMAT_HEX"}));
  EXPECT_EQ(w->GetDisplayFormat(), 16);
  for (QAction* a : w->displayFormatGroup->actions())
    EXPECT_EQ(a->isChecked(), a == w->actionWinSetDisplayFormatHex) << a->objectName().toStdString();
  w->SetDisplayFormat(4);
  for (QAction* a : w->displayFormatGroup->actions()) EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
  CMD_Execute(CMD_WINDOW_SET_DISPLAY_FORMAT, {QString("Watched Data 1"), QString("7")});
  EXPECT_FALSE(CMD_GetError(CMD_WINDOW_SET_DISPLAY_FORMAT).isEmpty());  // "Invalid parameter"
  CMD_Execute(CMD_WINDOW_SET_DISPLAY_FORMAT, {QString("Nowhere"), QString("16")});
  EXPECT_FALSE(CMD_GetError(CMD_WINDOW_SET_DISPLAY_FORMAT).isEmpty());  // "Unknown window"
  QMenu menu;
  w->AddSeparatorIfNotEmpty(&menu, "x");
  EXPECT_TRUE(menu.isEmpty());
  w->AddDisplayAllAsMenu(nullptr);
  w->AddDisplayAllAsMenu(&menu);
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions()[0]->menu()->actions().size(), 5);
}

TEST(Window, ClearAsksAndRunsTheCommand) {
  HOST h;
  CTestWindow* w = h.host.AddWindow("Watched Data 1", Qt::RightDockWidgetArea);
  CMessageBox::ExecHook = _Answer;
  _boxes = 0;
  _answer = QDialogButtonBox::No;
  w->actionWinClear->trigger();
  EXPECT_EQ(_boxes, 1);
  EXPECT_EQ(w->clears, 0);
  _answer = QDialogButtonBox::Yes;
  w->actionWinClear->trigger();
  EXPECT_EQ(w->clears, 0);  // asked, but the window's contents are not modifiable
  EXPECT_FALSE(CMD_GetError(CMD_WINDOW_CLEAR).isEmpty());
  w->SetFlag(WF_CONTENTS_MODIFIABLE, true);
  w->actionWinClear->trigger();
  EXPECT_EQ(w->clears, 1);
  w->SetFlag(WF_CONFIRM_CLEAR, false);
  _boxes = 0;
  w->actionWinClear->trigger();
  EXPECT_EQ(_boxes, 0);
  EXPECT_EQ(w->clears, 2);
  // Clear is hidden while the window is empty and back when contents arrive.
  w->empty = true;
  w->Clear();
  EXPECT_FALSE(w->actionWinClear->isVisible());
  w->empty = false;
  emit w->ContentChanged();
  EXPECT_TRUE(w->actionWinClear->isVisible());
  CMessageBox::ExecHook = nullptr;
  CFG_Clear();
}

TEST(Window, ConnectReportsAroundOtherHandlers) {
  CWindow w(nullptr, "W");
  QAction action(nullptr);
  QStringList order;
  QObject other;
  QObject::connect(&w, &CWindow::ActionTriggered, [&](QAction* a) { order << (a == &action ? "triggered" : "?"); });
  QObject::connect(&w, &CWindow::ActionPerformed, [&](QAction* a) { order << (a == &action ? "performed" : "?"); });
  QTimer handler;  // another object's slot: a timer's start()
  handler.setSingleShot(true);
  handler.setInterval(100000);
  QObject::connect(&handler, &QTimer::objectNameChanged, [&] { order << "handler"; });
  EXPECT_TRUE(w.Connect(&action, SIGNAL(triggered()), &handler, SLOT(start())));
  QObject::connect(&action, &QAction::triggered, [&] {
    if (handler.isActive()) order << "handler";
  });
  action.trigger();
  ASSERT_EQ(order.size(), 3);
  EXPECT_EQ(order[0], "triggered");
  EXPECT_EQ(order[2], "handler");  // the lambda after: handler ran before it
  EXPECT_EQ(order[1], "performed");
  // toggled(bool) makes one connection only.
  order.clear();
  action.setCheckable(true);
  int toggles = 0;
  QObject counter;
  EXPECT_TRUE(w.Connect(&action, SIGNAL(toggled(bool)), &handler, SLOT(stop())));
  QObject::connect(&action, &QAction::toggled, [&] { ++toggles; });
  action.toggle();
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(order.isEmpty() || !order.contains("performed"));
}

// Receivers for the connection look-up: a class that hides a slot of its
// base with one of the same signature, and keeps a slot only its base
// declares.
class CSlotBase : public QObject {
  Q_OBJECT
 public slots:
  void Hit() { hits << "base"; }
  void BaseOnly() { hits << "base only"; }

 public:
  QStringList hits;
};

class CSlotDerived : public CSlotBase {
  Q_OBJECT
 public slots:
  void Hit() { hits << "derived"; }
};

// A SLOT() text names the method of the receiver's own class before one
// of the same signature in a base, finds a slot only a base declares, and
// names nothing where the method is a signal or missing; a base class's
// look-up made first changes none of that for the class built on it.
TEST(Window, ConnectFindsTheReceiversMethodThroughItsBases) {
  CWindow w(nullptr, "W");
  CSlotBase base;
  CSlotDerived derived;
  struct Case {
    const char* what;
    CSlotBase* receiver;
    const char* slot;
    bool connects;
    const char* hit;
  };
  const Case cases[] = {
      {"the base class's own slot", &base, SLOT(Hit()), true, "base"},
      {"the derived class's slot hiding the base's", &derived, SLOT(Hit()), true, "derived"},
      {"a slot only the base class declares", &derived, SLOT(BaseOnly()), true, "base only"},
      {"a signal of the object class named as a slot", &derived, SLOT(destroyed()), false, nullptr},
      {"a slot no class declares", &derived, SLOT(Missing()), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QAction action(nullptr);
    c.receiver->hits.clear();
    EXPECT_EQ(w.Connect(&action, SIGNAL(changed()), c.receiver, c.slot), c.connects);
    action.setText(QStringLiteral("changed"));
    EXPECT_EQ(c.receiver->hits, c.hit ? QStringList{QString::fromLatin1(c.hit)} : QStringList());
  }
}

QString _chosenPath;
QString _AnswerSaveDialog(const QString&, const QString& directory) {
  _chosenPath = directory;
  return QDir::tempPath() + "/export_test.csv";
}

TEST(Window, ExportNameAndCommand) {
  HOST h;
  CTestWindow* w = h.host.AddWindow("Break & Tracepoints", Qt::RightDockWidgetArea);
  QProcess date;
  date.start("date", {"+%y%m%d"});
  ASSERT_TRUE(date.waitForFinished(-1));
  const QString today = QString::fromUtf8(date.readAllStandardOutput()).trimmed();
  const QString path = w->GetDefaultExportPath();
  EXPECT_TRUE(path.endsWith("Zelta_Break_&_Tracepoints_" + today + ".csv")) << path.toStdString();
  GUI_SaveFileNameHook = _AnswerSaveDialog;
  QStringList args;
  // The command's action outlives the test: the receiver ends the watch.
  QObject receiver;
  QObject::connect(CMD_GetAction(CMD_WINDOW_EXPORT), &QAction::triggered, &receiver,
                   [&args] { args = CMD_GetArgs(CMD_WINDOW_EXPORT); });
  w->ExportDialog();
  GUI_SaveFileNameHook = nullptr;
  EXPECT_EQ(_chosenPath, path);
  EXPECT_EQ(args, (QStringList{"Break & Tracepoints", QDir::tempPath() + "/export_test.csv"}));
  EXPECT_TRUE(CMD_GetError(CMD_WINDOW_EXPORT).contains("Export not supported for this window"))
      << CMD_GetError(CMD_WINDOW_EXPORT).toStdString();
  QString error;
  EXPECT_FALSE(w->Export("x.csv", error));
  EXPECT_TRUE(error.contains("Export not supported for this window")) << error.toStdString();
}

// --- device events ----------------------------------------------------------------------

TEST(Window, HaltUpdatesTable) {
  HOST h;
  DEVICE_GUARD dev;
  CTestWindow* w = h.host.AddWindow("Call Stack", Qt::LeftDockWidgetArea);
  CTestWindow* hidden = h.host.AddWindow("Hidden", Qt::LeftDockWidgetArea);
  h.host.tabifyDockWidget(h.host.DockOf(hidden), h.host.DockOf(w));
  h.host.DockOf(w)->raise();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->IsVisible() && !hidden->IsVisible(); }, 5000));
  struct Case {
    const char* what;
    U64 devicePc;   // ~0: no valid pc
    U64 eventPc;
    int policy;
    bool onHidden;
    bool updated;
  } cases[] = {
      {"current", 0x1000, 0x1000, 0, false, true},
      {"outdated", 0x2000, 0x1000, 0, false, false},
      {"thumb bit", 0x1000, 0x1001, 0, false, true},
      {"pc -1 against valid", 0x1000, ~U64(0), 0, false, false},
      {"pc -1 against none", ~U64(0), ~U64(0), 0, false, true},
      {"hidden, policy 0", 0x1000, 0x1000, 0, true, false},
      {"hidden, policy 1", 0x1000, 0x1000, 1, true, true},
      {"hidden, policy 2", 0x1000, 0x1000, 2, true, true},
  };
  for (const Case& c : cases) {
    CTestWindow* target = c.onHidden ? hidden : w;
    target->updatePolicy = c.policy;
    target->updates.clear();
    if (c.devicePc == ~U64(0)) dev.device.SetPcForTest(0, false, true, true);
    else dev.Halt(c.devicePc);
    target->OnDeviceHaltDone(c.eventPc, HALT_REASONS(0));
    EXPECT_EQ(target->updates.size(), c.updated ? 1 : 0) << c.what;
    if (c.updated && !target->updates.isEmpty()) {
      EXPECT_EQ(target->updates[0].first, c.eventPc) << c.what;
    }
  }
  // A hidden window with policy 0 is updated with the device's pc when shown.
  hidden->updatePolicy = 0;
  hidden->updates.clear();
  dev.Halt(0x3000);
  h.host.DockOf(hidden)->raise();
  QTRY_VERIFY(!hidden->updates.isEmpty());
  EXPECT_EQ(hidden->updates.last().first, 0x3000u);
  // The execution-state event passes its pc status on; a step writes no debug line.
  w->updatePolicy = 2;
  w->updates.clear();
  dev.Halt(0x4000);
  w->OnDeviceSetExecStateDone(0x4000, 0, 0x20000000, 0);
  w->OnDeviceStepped(0x4000);
  w->OnDeviceResetDone(0x4000, RESET_MODES(0));
  EXPECT_EQ(w->updates.size(), 3);
}

QStringList _debugLines;
void _CatchDebug(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg) _debugLines << text;
}

TEST(Window, OutdatedHaltsWriteOneDebugLineEach) {
  HOST h;
  DEVICE_GUARD dev;
  CTestWindow* w = h.host.AddWindow("Registers 1", Qt::LeftDockWidgetArea);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->IsVisible(); }));
  dev.Halt(0x2000);
  w->updates.clear();
  _debugLines.clear();
  QtMessageHandler old = qInstallMessageHandler(_CatchDebug);
  w->OnDeviceHaltDone(0x1000, HALT_REASONS(0));
  w->OnDeviceHaltDone(0x1800, HALT_REASONS(0));
  w->OnDeviceStepped(0x1000);  // steps are quiet
  w->OnDeviceHaltDone(0x2000, HALT_REASONS(0));
  qInstallMessageHandler(old);
  ASSERT_EQ(_debugLines.size(), 2);
  EXPECT_TRUE(_debugLines[0].contains("Not updating window")) << _debugLines[0].toStdString();
  EXPECT_TRUE(_debugLines[0].contains("Registers 1"));
  EXPECT_TRUE(_debugLines[0].contains("as PC is superseeded"));
  ASSERT_EQ(w->updates.size(), 1);
  EXPECT_EQ(w->updates[0].first, 0x2000u);
}

TEST(Window, ActivationFollowsTheRunState) {
  HOST h;
  DEVICE_GUARD dev;
  CTestWindow* w = h.host.AddWindow("Data Sampling", Qt::LeftDockWidgetArea);
  w->SetFlag(WF_FOLLOW_RUN_STATE, true);
  dev.Halt(0x100);
  w->OnDeviceHaltDone(0x100, HALT_REASONS(0));
  ASSERT_TRUE(w->IsActive());
  QSignalSpy spy(w, &CWindow::ActivationChanged);
  // A halt before the half second after the resume has passed: stays
  // active, nothing emitted, and nothing is left to deactivate it later.
  dev.Run();
  w->OnDeviceResumeDone(0);
  ASSERT_TRUE(w->deactivateTimer->isActive());
  EXPECT_EQ(w->deactivateTimer->interval(), 500);
  dev.Halt(0x104);
  w->OnDeviceHaltDone(0x104, HALT_REASONS(0));
  EXPECT_FALSE(w->deactivateTimer->isActive());
  QCoreApplication::processEvents();
  EXPECT_TRUE(w->IsActive());
  EXPECT_EQ(spy.count(), 0);
  // A run longer than that: inactive, then active again at the halt.
  dev.Run();
  w->OnDeviceResumeDone(0);
  QTRY_VERIFY_WITH_TIMEOUT(!w->IsActive(), 5000);
  dev.Halt(0x108);
  w->OnDeviceHaltDone(0x108, HALT_REASONS(0));
  EXPECT_TRUE(w->IsActive());
  ASSERT_EQ(spy.count(), 2);
  EXPECT_FALSE(spy[0].at(0).toBool());
  EXPECT_TRUE(spy[1].at(0).toBool());
}

TEST(Window, ClearingFlags) {
  HOST h;
  DEVICE_GUARD dev;
  CTestWindow* w = h.host.AddWindow("Watch", Qt::LeftDockWidgetArea);
  w->SetFlag(0xFF, false);
  w->OnDeviceDisconnectDone();
  h.host.DockOf(w)->hide();
  EXPECT_EQ(w->clears, 0);
  h.host.DockOf(w)->show();
  w->SetFlag(WF_CLEAR_ON_DISCONNECT | WF_CLEAR_ON_HIDE | WF_CLEAR_ON_PROJECT_CLOSE, true);
  w->OnDeviceDisconnectDone();
  EXPECT_EQ(w->clears, 1);
  h.host.DockOf(w)->hide();
  EXPECT_EQ(w->clears, 2);
  w->OnProjectFileClosed("p.prj");
  EXPECT_EQ(w->clears, 3);
}

TEST(Window, OverlayTextsAndCover) {
  HOST h;
  DEVICE_GUARD dev;
  CTestWindow* w = h.host.AddWindow("Watched Data 1", Qt::LeftDockWidgetArea);
  QTextEdit* edit = new QTextEdit(w);
  w->setCentralWidget(edit);
  w->empty = true;
  w->Clear();
  struct Case {
    const char* what;
    int state;  // 3 no connection, 1 running, 2 halted
    const char* text;
  } cases[] = {{"no connection", 3, "No target connection"}, {"running", 1, "Program running"}, {"halted", 2, "No data"}};
  for (const Case& c : cases) {
    dev.device.SetConnectedForTest(c.state != 3);
    if (c.state == 2) dev.Halt(0x100);
    else dev.Run();
    w->grab();  // paints
    EXPECT_EQ(w->labelEmptyWindow->text(), c.text) << c.what;
    EXPECT_FALSE(w->buttonFrame->isHidden()) << c.what;
    EXPECT_TRUE(w->buttonFrameInner->isHidden()) << c.what;  // the base has no button
    EXPECT_EQ(w->buttonFrame->geometry(), w->rect()) << c.what;
  }
  // The overlay covers the window: no pixel of the editor shows, the corners
  // have the window colour and the middle the text box. Once the window has
  // contents the editor shows again.
  QPalette red = edit->palette();
  red.setColor(QPalette::Base, QColor(255, 0, 0));
  edit->setPalette(red);
  const auto redPixels = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == QColor(255, 0, 0);
    return n;
  };
  const QImage covered = w->grab().toImage();
  ASSERT_FALSE(covered.isNull());
  EXPECT_EQ(redPixels(covered), 0);
  const QColor window = w->palette().color(QPalette::Window);
  EXPECT_EQ(covered.pixelColor(2, 2), window);
  EXPECT_EQ(covered.pixelColor(covered.width() - 3, covered.height() - 3), window);
  const QRect box = w->frameLabel->geometry().translated(w->frameLabel->parentWidget()->mapTo(w, QPoint(0, 0)));
  EXPECT_TRUE(box.contains(w->rect().center())) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
  w->empty = false;
  emit w->ContentChanged();
  EXPECT_TRUE(w->buttonFrame->isHidden());
  EXPECT_FALSE(edit->isHidden());
  EXPECT_GT(redPixels(w->grab().toImage()), w->width() * w->height() / 4);
}

}  // namespace

#include "window_test.moc"
