// testhost.cpp: CTestHost.
#include "testhost.h"

#include <QAction>
#include <QDir>
#include <QMap>
#include <algorithm>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#if __has_include("project/userfile.h")
#include "project/userfile.h"
#endif

// Hosts test windows in docks and runs commands against them. AddWindow fills the window list that
// lookup, the user-file loop and the layout all walk. A command reaches its handler through the
// binding made in the constructor; the handler reads the arguments back by command id, and the
// window handlers find their target by the first one and report failure through CMD_SetError, not
// a return value. RestoreLayout reads each window's user settings, so these must be filled before
// it runs.
static QString _Message(int id) {
  char text[256];
  return QString::fromUtf8(MSG_Format(id, text, int(sizeof text)));
}

CTestHost::CTestHost() : CWindow(nullptr, "MainWindow") {
  setCentralWidget(new QWidget(this));
  centralWidget()->setFixedSize(10, 10);
  setDockNestingEnabled(true);
  resize(1200, 900);
  // The commands are bound to actions of the host's form.
  QWidget* form = new QWidget(this);
  form->setObjectName("hostForm");
  for (const char* name :
       {"actionWindowClear", "actionWindowClose", "actionWindowExport", "actionWindowSetDisplayFormat", "actionEditDisplayFormat"}) {
    QAction* a = new QAction(form);
    a->setObjectName(name);
    form->addAction(a);
  }
  // Bindings are kept outside the host, so those of an earlier host are dropped before this form's
  // actions are bound.
  CMD_ResetBindings();
  CMD_BindActions(form);
  CMD_ConnectSlot(CMD_WINDOW_CLEAR, this, [this] { OnWindowClear(); });
  CMD_ConnectSlot(CMD_WINDOW_CLOSE, this, [this] { OnWindowClose(); });
  CMD_ConnectSlot(CMD_WINDOW_EXPORT, this, [this] { OnWindowExport(); });
  CMD_ConnectSlot(CMD_WINDOW_SET_DISPLAY_FORMAT, this, [this] { OnWindowSetDisplayFormat(); });
  CMD_ConnectSlot(CMD_EDIT_DISPLAY_FORMAT, this, [this] { OnEditDisplayFormat(); });
}

// The bound actions belong to the form and die with the host, so the bindings must go first.
CTestHost::~CTestHost() { CMD_ResetBindings(); }

// The host owns the dock and the dock owns the window; the list only borrows the pointer. DockOf
// relies on the window's parent being its dock.
CTestWindow* CTestHost::AddWindow(const QString& name, Qt::DockWidgetArea area) {
  CDockWindow* dock = new CDockWindow(this);
  dock->setObjectName(name);
  dock->setWindowTitle(name);
  CTestWindow* window = new CTestWindow(dock, name);
  dock->setWidget(window);
  // Connected before docking, so the window also hears the changes that docking and floating cause
  // below.
  connect(dock, &QDockWidget::visibilityChanged, window, &CWindow::VisibilityChanged);
  connect(dock, &QDockWidget::topLevelChanged, window, &CWindow::FloatingStateChanged);
  // Qt docks nothing at NoDockWidgetArea, so a floating dock is first placed on the left and then
  // detached.
  addDockWidget(area == Qt::NoDockWidgetArea ? Qt::LeftDockWidgetArea : area, dock);
  if (area == Qt::NoDockWidgetArea) dock->setFloating(true);
  windows.append(window);
  return window;
}

CWindow* CTestHost::Find(const QString& name) const {
  for (CWindow* w : windows)
    if (w->IsMatched(name)) return w;
  return nullptr;
}

#if __has_include("project/userfile.h")
QStringList CTestHost::CollectLines(const CUserFile& file) const {
  QStringList lines;
  for (CWindow* w : windows) {
    const QString text = w->GetUserConfigStr(file);
    // Splitting an empty text would add one empty line, hence the test.
    if (!text.isEmpty()) lines << text.split('\n');
  }
  return lines;
}

void CTestHost::ApplyUserFile(const CUserFile& file) {
  for (CWindow* w : windows) {
    // The reset has to precede ConfigureUser, or it would undo what was just taken from the file.
    w->ClearStateBackup();
    w->ResetUserConfig();
    w->ConfigureUser(file);
  }
}
#endif

// Docks of one area ordered by column (x) then row (y); a TabPos groups
// docks of the same place into one tab group, TopOfStack raises the page.
void CTestHost::RestoreLayout() {
  struct PLACE {
    CWindow* window;
    int area, x, y, w, h, tab, top;
  };
  QList<PLACE> places;
  for (CWindow* w : windows) {
    PLACE p{w,
            w->GetUserSettingValue(WUS_DOCK_AREA, true),
            w->GetUserSettingValue(WUS_X, true),
            w->GetUserSettingValue(WUS_Y, true),
            w->GetUserSettingValue(WUS_W, true),
            w->GetUserSettingValue(WUS_H, true),
            w->GetUserSettingValue(WUS_TAB_POS, true),
            w->GetUserSettingValue(WUS_TOP_OF_STACK, true)};
    // Area 0 means not shown: the dock is hidden and takes no part in the later passes.
    if (p.area == 0) {
      DockOf(w)->hide();
      continue;
    }
    places.append(p);
  }
  // For one area, x/y/tab of 0/1/0, 0/0/1 and 0/0/0 come out as 0/0/0, 0/0/1, 0/1/0. The lowest
  // tab thus founds its group before other pages join, and a column's first row exists before
  // another is split from it. Equal places keep creation order.
  std::stable_sort(places.begin(), places.end(), [](const PLACE& a, const PLACE& b) {
    if (a.area != b.area) return a.area < b.area;
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.tab < b.tab;
  });
  // All docks leave the layout before any is placed, so the old arrangement cannot affect the new
  // one. Removal also hides them, which is why each is shown again below.
  for (const PLACE& p : places) removeDockWidget(DockOf(p.window));
  QMap<QString, CDockWindow*> groupFirst;  // area/x/y -> first page of a tab group
  QMap<QPair<int, int>, CDockWindow*> columnFirst;  // area/x -> first dock of a column
  for (const PLACE& p : places) {
    CDockWindow* dock = DockOf(p.window);
    // For a floating dock x, y, w and h are a plain position and size, not column and row.
    if (p.area == DOCK_AREA_FLOATING) {
      addDockWidget(Qt::LeftDockWidgetArea, dock);
      dock->setFloating(true);
      dock->resize(p.w, p.h);
      dock->move(p.x, p.y);
      dock->show();
      continue;
    }
    const Qt::DockWidgetArea area = Qt::DockWidgetArea(p.area);
    const QString key = QString("%1/%2/%3").arg(p.area).arg(p.x).arg(p.y);
    if (groupFirst.contains(key)) {
      tabifyDockWidget(groupFirst[key], dock);
    } else {
      // A place seen for the first time is either a further row of a known column, split from that
      // column's first dock, or a new column, whose dock becomes the one to split.
      const QPair<int, int> column(p.area, p.x);
      if (columnFirst.contains(column)) {
        addDockWidget(area, dock);
        splitDockWidget(columnFirst[column], dock, area == Qt::BottomDockWidgetArea ? Qt::Horizontal : Qt::Vertical);
      } else {
        addDockWidget(area, dock, area == Qt::BottomDockWidgetArea ? Qt::Vertical : Qt::Horizontal);
        columnFirst.insert(column, dock);
      }
      groupFirst.insert(key, dock);
      // Only the first page of a group sets the size, and only along one axis: height at the
      // bottom, width elsewhere. A stored size of zero or less leaves Qt's own choice.
      if (p.w > 0 && p.h > 0)
        resizeDocks({dock}, {area == Qt::BottomDockWidgetArea ? p.h : p.w},
                    area == Qt::BottomDockWidgetArea ? Qt::Vertical : Qt::Horizontal);
    }
    dock->show();
  }
  // Raising waits until every page is in place, since adding and showing later pages could change
  // which one is in front.
  for (const PLACE& p : places)
    if (p.tab >= 0 && p.top) DockOf(p.window)->raise();
}

// --- command handlers ----------------------------------------------------------------

CWindow* CTestHost::FindByArgument(int command) {
  // value(0) turns a missing argument into an empty name. On a null result the error is already
  // set, so callers just return.
  CWindow* w = Find(CMD_GetArgs(command).value(0));
  if (!w) CMD_SetError(command, _Message(53));
  return w;
}

void CTestHost::OnWindowClear() {
  CWindow* w = FindByArgument(CMD_WINDOW_CLEAR);
  if (!w) return;
  if (!w->IsContentsModifiable()) {
    CMD_SetError(CMD_WINDOW_CLEAR, _Message(35));
    return;
  }
  w->Clear();
}

void CTestHost::OnWindowClose() {
  CWindow* w = FindByArgument(CMD_WINDOW_CLOSE);
  if (!w) return;
  // The dock is only hidden; the window stays in the list and can still be found. It is recorded
  // as closed even if it was hidden before.
  if (QWidget* d = w->parentWidget(); d && d->isVisible()) d->hide();
  closed.append(w);
}

void CTestHost::OnWindowExport() {
  CWindow* w = FindByArgument(CMD_WINDOW_EXPORT);
  if (!w) return;
  QString path = CMD_GetArgs(CMD_WINDOW_EXPORT).value(1);
  // An empty path skips both the cleaning and the validity check and goes to Export as it is.
  if (!path.isEmpty()) path = QDir::cleanPath(path);
  if (!path.isEmpty() && !VxFile::IsValidFilePath(path)) {
    CMD_SetError(CMD_WINDOW_EXPORT, _Message(38));
    return;
  }
  QString error;
  if (!w->Export(path, error)) CMD_SetError(CMD_WINDOW_EXPORT, error.isEmpty() ? _Message(20) : error);
}

void CTestHost::OnWindowSetDisplayFormat() {
  CWindow* w = FindByArgument(CMD_WINDOW_SET_DISPLAY_FORMAT);
  if (!w) return;
  static const QMap<QString, int> names{{"DISPLAY_FORMAT_DEFAULT", 0}, {"DISPLAY_FORMAT_AUTO", 0},
                                        {"DISPLAY_FORMAT_BINARY", 2},  {"DISPLAY_FORMAT_CHAR", 8},
                                        {"DISPLAY_FORMAT_DEC", 10},    {"DISPLAY_FORMAT_HEX", 16}};
  const QString base = CMD_GetArgs(CMD_WINDOW_SET_DISPLAY_FORMAT).value(1);
  bool ok = names.contains(base);
  // Base 0 accepts prefixed numbers, so "0x10" gives 16. Text that is no number gives 0, a
  // permitted value, so ok must be tested as well; "7" converts but is not in the list.
  int value = ok ? names[base] : base.toInt(&ok, 0);
  if (!ok || !QList<int>{0, 2, 8, 10, 16}.contains(value)) {
    CMD_SetError(CMD_WINDOW_SET_DISPLAY_FORMAT, _Message(35));
    return;
  }
  w->SetDisplayFormat(value);
}

void CTestHost::OnEditDisplayFormat() { displayFormatEdits << CMD_GetArgs(CMD_EDIT_DISPLAY_FORMAT).join(","); }
