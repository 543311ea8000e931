// mainwindow_perspective.cpp: the main window's per-user settings: the
// application values (open folder, recent lists, version) and the Debug
// perspective (window mode, a layout per mode, the normal geometry, the
// shown toolbars, the column-header states), read once while the window is
// built and written once when it closes. GUI thread only.
#include <QApplication>
#include <QDir>
#include <QHeaderView>

#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "ui/framework/modelview.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/toolbar.h"

namespace {

const CFG_GROUP_PATH& _AppGroups() {
  static const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("MainWindow")};
  return g;
}
const CFG_GROUP_PATH& _PerspectiveGroups() {
  static const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("Perspectives/Debug")};
  return g;
}
const CFG_GROUP_PATH& _HeaderGroups() {
  static const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("Perspectives/Debug"),
                                QStringLiteral("TableHeaderState")};
  return g;
}

// The settings file is outside input: a value of the wrong type reads as the
// default, never as whatever Qt's conversion makes of it.
bool _ReadBool(const CFG_GROUP_PATH& groups, const char* key, bool def) {
  const QVariant v = CFG_GetValue(groups, QString::fromLatin1(key), def);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() == QMetaType::QString) {
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1")) return true;
    if (t == QLatin1String("false") || t == QLatin1String("0")) return false;
  }
  if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) return v.toLongLong() != 0;
  return def;
}

QByteArray _ReadBytes(const CFG_GROUP_PATH& groups, const QString& key) {
  const QVariant v = CFG_GetValue(groups, key, QByteArray());
  return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QStringList _ReadList(const CFG_GROUP_PATH& groups, const char* key) {
  const QVariant v = CFG_GetValue(groups, QString::fromLatin1(key), QStringList());
  if (v.typeId() == QMetaType::QStringList) return v.toStringList();
  // A one-entry list comes back from the file as a plain string.
  if (v.typeId() == QMetaType::QString) return QStringList{v.toString()};
  if (v.typeId() == QMetaType::QVariantList) {
    QStringList out;
    for (const QVariant& e : v.toList())
      if (e.typeId() == QMetaType::QString) out << e.toString();
    return out;
  }
  return QStringList();
}

struct _TOOLBAR_KEY {
  const char* key;
  CToolBar* Ui_MainWindow::*toolBar;
  QAction* Ui_MainWindow::*action;
  bool def;
};

const _TOOLBAR_KEY _toolBarKeys[] = {
    {"ToolbarFileState", &Ui_MainWindow::toolBarFile, &Ui_MainWindow::actionToolbarShowFile, false},
    {"ToolbarWindowState", &Ui_MainWindow::toolBarView, &Ui_MainWindow::actionToolbarShowViews, false},
    {"ToolbarDebugState", &Ui_MainWindow::toolBarDebug, &Ui_MainWindow::actionToolbarShowDebug, true},
    {"ToolbarBreakpointState", &Ui_MainWindow::toolBarBreakpoints, &Ui_MainWindow::actionToolbarShowBreakpoints,
     false},
    {"ToolbarCustomState", &Ui_MainWindow::toolBarCustom, &Ui_MainWindow::actionToolbarShowCustom, false},
};

}  // namespace

void CMainWindow::LoadAppSettings() {
  const QVariant dir = CFG_GetValue(_AppGroups(), QStringLiteral("DefaultDirOpen"), QDir::homePath());
  STATE_Session()->defaultOpenDir = dir.typeId() == QMetaType::QString ? dir.toString() : QDir::homePath();
  SetRecentProjects(_ReadList(_AppGroups(), "RecentProjects"));
  SetRecentPrograms(_ReadList(_AppGroups(), "RecentPrograms"));
}

void CMainWindow::SaveAppSettings() {
  const CSessionState* session = STATE_Session();
  CFG_SetValue(_AppGroups(), QStringLiteral("DefaultDirOpen"), session->defaultOpenDir);
  CFG_SetValue(_AppGroups(), QStringLiteral("RecentProjects"), session->recentProjects);
  CFG_SetValue(_AppGroups(), QStringLiteral("RecentPrograms"), session->recentPrograms);
  CFG_SetValue(_AppGroups(), QStringLiteral("Version"), APP_GetVersionString());
}

// Every toolbar and dock hidden, then the Debug toolbar and the first memory
// and register windows, the console and the functions window shown.
void CMainWindow::ResetToDefaultLayout() {
  for (CToolBar* t : {ui.toolBarFile, ui.toolBarView, ui.toolBarDebug, ui.toolBarBreakpoints, ui.toolBarCustom})
    if (t) t->setVisible(false);
  for (CDockWindow* d : docks) d->setVisible(false);
  ui.toolBarDebug->setVisible(true);
  for (int kind : {MWK_MEMORY, MWK_REGISTERS})
    if (CDockWindow* d = GetKindDock(kind)) d->setVisible(true);
  ui.dockWidgetConsole->setVisible(true);
  ui.dockWidgetFunctions->setVisible(true);
  ui.toolBarDebug->setVisible(true);
}

void CMainWindow::RestorePerspective() {
  QPointer<QWidget> focus = QApplication::focusWidget();
  ResetToDefaultLayout();
  const CFG_GROUP_PATH& g = _PerspectiveGroups();
  savedFullScreen = _ReadBool(g, "WindowModeFullScreen", false);
  savedMaximized = _ReadBool(g, "WindowModeMaximized", false);
  fullScreenLayout = _ReadBytes(g, QStringLiteral("WindowStateFullScreenMode"));
  normalLayout = _ReadBytes(g, QStringLiteral("WindowState"));
  maximizedLayout = _ReadBytes(g, QStringLiteral("WindowStateMaximized"));
  normalGeometry = _ReadBytes(g, QStringLiteral("WindowGeometry"));
  // The normal window first, so that leaving a larger mode later returns to
  // the saved normal frame; a window saved in the normal mode has its frame
  // and layout then (restoring the same bytes again changes nothing).
  RestoreWindowState(false, false, true);
  if (savedFullScreen || savedMaximized) RestoreWindowState(savedFullScreen, savedMaximized, true);
  for (const _TOOLBAR_KEY& k : _toolBarKeys) {
    CToolBar* t = ui.*k.toolBar;
    QAction* a = ui.*k.action;
    bool shown = _ReadBool(g, k.key, k.def);
    // The custom toolbar holds only the project's buttons; empty, it stays off.
    if (k.toolBar == &Ui_MainWindow::toolBarCustom && (!t || t->actions().isEmpty())) shown = false;
    if (t) t->setVisible(shown);
    if (a) a->setChecked(shown);
  }
  if (ui.actionToolbarShowFile && ui.toolBarFile) ui.actionToolbarShowFile->setChecked(!ui.toolBarFile->isHidden());
  perspective = 1;
  if (focus && focus->isVisible()) focus->setFocus();
}

void CMainWindow::SavePerspective() {
  const Qt::WindowStates s = QMainWindow::windowState();
  // A window the window manager reported normal while it kept the maximized
  // frame (the user asked for no change) is saved maximized, and its
  // screen-filling frame is not kept as the normal one.
  const bool keptMaximized = !(s & (Qt::WindowFullScreen | Qt::WindowMaximized)) && windowState() == 32;
  if (s & Qt::WindowFullScreen) {
    fullScreenLayout = saveState(0);
  } else if ((s & Qt::WindowMaximized) || keptMaximized) {
    maximizedLayout = saveState(0);
  } else {
    normalLayout = saveState(0);
    normalGeometry = saveGeometry();
  }
  const CFG_GROUP_PATH& g = _PerspectiveGroups();
  CFG_SetValue(g, QStringLiteral("WindowModeFullScreen"), bool(s & Qt::WindowFullScreen));
  CFG_SetValue(g, QStringLiteral("WindowModeMaximized"), bool(s & Qt::WindowMaximized) || keptMaximized);
  CFG_SetValue(g, QStringLiteral("WindowState"), normalLayout);
  CFG_SetValue(g, QStringLiteral("WindowStateMaximized"), maximizedLayout);
  CFG_SetValue(g, QStringLiteral("WindowStateFullScreenMode"), fullScreenLayout);
  CFG_SetValue(g, QStringLiteral("WindowGeometry"), normalGeometry);
  for (const _TOOLBAR_KEY& k : _toolBarKeys) {
    CToolBar* t = ui.*k.toolBar;
    CFG_SetValue(g, QString::fromLatin1(k.key), t && t->isVisible());
  }
  SaveTableHeaderStates();
}

void CMainWindow::SaveTableHeaderStates() {
  for (CWindow* w : windows) {
    CModelViewWindow* mv = qobject_cast<CModelViewWindow*>(w);
    if (!mv) continue;
    const QByteArray state = mv->columnHeader ? mv->columnHeader->saveState() : QByteArray();
    CFG_SetValue(_HeaderGroups(), mv->GetName(), state);
  }
}

void CMainWindow::RestoreTableHeaderStates() {
  for (CWindow* w : windows) RestoreTableHeaderState(w);
}

void CMainWindow::RestoreTableHeaderState(CWindow* w) {
  if (CModelViewWindow* mv = qobject_cast<CModelViewWindow*>(w))
    mv->RestoreHeaderState(_ReadBytes(_HeaderGroups(), mv->GetName()));
}
