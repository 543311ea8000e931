// mainwindow_userfile.cpp: the project's window arrangement in its user
// file: writing the window, toolbar and column-header lines, and applying
// them after a project has been opened: the extra multi-instance windows,
// the dock layout (areas, splits, tab groups, floating docks, sizes), the
// toolbar rows and the column headers. GUI thread only.
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <algorithm>

#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "project/project.h"
#include "project/userfile.h"
#include "script/scrhost.h"
#include "state/bpuserfile.h"
#include "state/watchlists.h"
#include "ui/framework/modelview.h"
#include "ui/framework/tableheader.h"
#include "ui/dialogs/snapshotdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/toolbar.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "ui/windows/timeline/dsampler.h"

namespace {

enum {
  _AREA_LEFT = Qt::LeftDockWidgetArea,
  _AREA_RIGHT = Qt::RightDockWidgetArea,
  _AREA_BOTTOM = Qt::BottomDockWidgetArea,
  _AREA_TOP_TOOLBARS = 4,
  _AREA_FLOATING = DOCK_AREA_FLOATING,
  _TOOLBAR_ROWS = 10,
  // More windows of one kind than a user arranges; a file asking for more
  // is damaged or hostile.
  _MAX_ADDED_WINDOWS = 32,
  _QT_MAX_SIZE = 16777215
};

CWindow* _WindowOf(const QDockWidget* dock) { return dock ? qobject_cast<CWindow*>(dock->widget()) : nullptr; }

// Where the keys go before a user file's windows are placed: the widget,
// and the name of the dock whose window holds it.
struct _FOCUS {
  QPointer<QWidget> widget;
  QString dock;
};

_FOCUS _KeyFocus() {
  _FOCUS f;
  f.widget = QApplication::focusWidget();
  CWindow* w = f.widget ? CWindow::FindParentWindow(f.widget) : nullptr;
  if (const CDockWindow* d = w ? CWindow::FindDockWindow(w) : nullptr) f.dock = d->objectName();
  return f;
}

// The keys go where they went before the windows were closed and made
// again: to the same widget where it is still shown, else to the window in
// the dock of the same name.
void _RestoreKeyFocus(QMainWindow* main, const _FOCUS& f) {
  if (f.widget && f.widget->isVisible()) {
    f.widget->setFocus();
    return;
  }
  if (f.dock.isEmpty()) return;
  for (CDockWindow* d : main->findChildren<CDockWindow*>(f.dock))
    if (d->isVisible() && _WindowOf(d)) {
      d->setFocus();
      return;
    }
}

int _Stored(const QDockWidget* dock, int id) {
  const CWindow* w = _WindowOf(dock);
  return w ? w->GetUserSettingValue(id, true) : 0;
}

// A rectangle of the given size at the point, moved onto the nearest screen
// when no screen shows enough of it to grab.
QPoint _OnScreen(QPoint at, QSize size) {
  const QRect r(at, size);
  QRect best;
  qint64 bestDistance = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->availableGeometry();
    const QRect seen = r & g;
    if (seen.width() >= 30 && seen.height() >= 30) return at;
    const qint64 dx = qMax(qMax(g.left() - r.left(), r.left() - g.right()), 0);
    const qint64 dy = qMax(qMax(g.top() - r.top(), r.top() - g.bottom()), 0);
    const qint64 distance = dx * dx + dy * dy;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = g;
    }
  }
  if (best.isNull()) return at;
  const int x = qBound(best.left(), at.x(), qMax(best.left(), best.right() - size.width() + 1));
  const int y = qBound(best.top(), at.y(), qMax(best.top(), best.bottom() - size.height() + 1));
  return QPoint(x, y);
}

// The multi-instance kinds whose extra windows a user file creates, in the
// order they are created.
struct _KIND {
  int kind;
  void (CMainWindow::*add)();
};
const _KIND _userFileKinds[] = {{MWK_MEMORY, &CMainWindow::AddMemoryWindow},
                                {MWK_REGISTERS, &CMainWindow::AddRegisterWindow},
                                {MWK_WATCH, &CMainWindow::AddWatchWindow},
                                {MWK_SMARTVIEW, &CMainWindow::AddSmartViewWindow}};

// The area a kind's docks start in, for a dock by its name: the kind's own
// name, or "<kind> <n>" for a window of a multi-instance kind.
Qt::DockWidgetArea _HomeArea(const QDockWidget* dock) {
  const QString name = dock->objectName();
  for (int kind = 0; kind < MWK_COUNT; kind++) {
    const MW_WINDOW_KIND& k = MW_GetWindowKind(kind);
    const QString base = QString::fromUtf8(k.name);
    bool ok = name == base;
    if (!ok && !k.dock && name.startsWith(base + QLatin1Char(' ')))
      ok = QStringView(name).mid(base.size() + 1).toInt(&ok) > 0 && ok;
    if (ok && (k.area == _AREA_LEFT || k.area == _AREA_RIGHT || k.area == _AREA_BOTTOM)) return Qt::DockWidgetArea(k.area);
  }
  return Qt::LeftDockWidgetArea;
}

CModelViewWindow* _HeaderOwner(const QWidget* header) {
  for (QWidget* w = header->parentWidget(); w; w = w->parentWidget())
    if (CModelViewWindow* mv = qobject_cast<CModelViewWindow*>(w)) return mv;
  return nullptr;
}

// What a line stands for: a window, toolbar or column header by its kind
// and name (its other items change as the user works), any other line
// (a breakpoint, a watched expression) by its whole text.
bool _IsNamedKind(QStringView kind) {
  return kind == QLatin1String("OpenWindow") || kind == QLatin1String("TableHeader") ||
         kind == QLatin1String("OpenToolbar");
}

QString _Identity(const QString& line) {
  const QString text = line.trimmed();
  const qsizetype eq = text.indexOf(QLatin1Char('='));
  if (eq < 0) return text;
  const QStringView kind = QStringView(text).left(eq);
  if (!_IsNamedKind(kind)) return text;
  const qsizetype comma = text.indexOf(QLatin1Char(','), eq);
  const QString name = STR_UnquoteString(text.mid(eq + 1, comma < 0 ? -1 : comma - eq - 1).trimmed());
  return kind.toString() + QLatin1Char('=') + CWindow::CurrentName(name);
}

// The text before the first "=": the line's kind.
QString _Kind(const QString& line) {
  const QString text = line.trimmed();
  const qsizetype eq = text.indexOf(QLatin1Char('='));
  return eq < 0 ? text : text.left(eq);
}

}  // namespace

// ---- saving -----------------------------------------------------------------------------

// The lines that the windows, toolbars, headers and the snapshot dialog
// write now, unsorted.
QStringList CMainWindow::CollectUserFileLines(const CUserFile& old) const {
  QStringList lines;
  GetWindowsUserConfig(lines, old);
  // The snapshot selections; without the dialog the file's lines stay.
  if (CSnapshotDialog* snapshot = CSnapshotDialog::Existing()) {
    const QString text = snapshot->GetUserConfigStr();
    if (!text.isEmpty()) lines << text.split(QLatin1Char('\n'));
  } else {
    lines << old.GetLines(QStringLiteral("SnapshotMemoryRegion")) << old.GetLines(QStringLiteral("SnapshotRegister"));
  }
  GetToolBarsUserConfig(lines, old);
  GetTableHeadersUserConfig(lines, old);
  return lines;
}

int CMainWindow::SaveUserFile(const QString& path) {
  const CUserFile old(path);
  QStringList lines = CollectUserFileLines(old);
  if (path == userFileRead && !path.isEmpty()) {
    // What the load did not take stays, until a window writes a line of
    // its own for the same thing.
    QSet<QString> written;
    for (const QString& line : lines) written.insert(_Identity(line));
    userFileKept.erase(std::remove_if(userFileKept.begin(), userFileKept.end(),
                                      [&written](const QString& line) { return written.contains(_Identity(line)); }),
                       userFileKept.end());
    lines << userFileKept;
  } else if (path == userFileUnread && !path.isEmpty()) {
    // Never read: the file's lines stand as they are; what this session
    // added comes beside them.
    QSet<QString> kept;
    QStringList merged;
    for (const QString& line : old.GetLines())
      if (!line.trimmed().isEmpty()) {
        kept.insert(_Identity(line));
        merged << line;
      }
    for (const QString& line : lines)
      if (!kept.contains(_Identity(line))) merged << line;
    lines = merged;
  }
  CUserFile::SortLines(lines);
  const QString text = lines.join(QLatin1Char('\n'));
  const QString saved = path + QLatin1Char('\n') + text;
  // A write that would change nothing (most that a change timer asks for)
  // is left out.
  if (saved == userFileSaved && VxFile::FileExists(path)) return 0;
  // Written to a new file that then takes the old one's place: a crash in
  // the middle leaves the old file whole.
  const int result = VxFile::WriteText(path, text, "UTF-8", true);
  if (result < 0) LOG_GuiWarning(QStringLiteral("The user file %1 could not be written; it is left as it was").arg(path));
  else userFileSaved = saved;
  return result;
}

void CMainWindow::ScheduleUserFileSave() {
  if (!userFileSaveTimer || GUI_ShuttingDown || layoutRestoring || !continuationDone) return;
  if (SCR_GetProjectFilePath().isEmpty() || !CProject::Instance()->HasProject()) return;
  userFileSaveTimer->start();
}

// A project still opening (its script runs, its windows are placed) has
// not yet got the state its user file describes: the write waits for it.
void CMainWindow::OnUserFileSaveTimeout() {
  if (GUI_ShuttingDown) return;
  const QString project = SCR_GetProjectFilePath();
  if (project.isEmpty() || !CProject::Instance()->HasProject()) return;
  if (layoutRestoring || m_RestoringWindowState || SCR_GetCallingEventId() != -1 || SCR_GetCallLevel() != 0) {
    userFileSaveTimer->start();
    return;
  }
  SaveUserFile(CProject::GetUserFilePath(project));
}

void CMainWindow::GetWindowsUserConfig(QStringList& lines, const CUserFile& file) const {
  for (CWindow* w : windows) {
    if (!w || w == this) continue;
    const QString text = w->GetUserConfigStr(file);
    if (!text.isEmpty()) lines << text.split(QLatin1Char('\n'));
  }
  // The breakpoint window writes the session's breakpoint lines with its
  // own; without it they are written all the same.
  if (!CBreakpointWindow::Existing()) lines << BP_GetUserFileLines(file);
  // The sampled expressions are the session's, with or without their window.
  lines << DSAMP_GetUserFileLines(file);
  // The watched expressions of the lists whose watch window is not made.
  lines << CWatchListState::Instance()->UserFileLines(file);
}

void CMainWindow::GetToolBarsUserConfig(QStringList& lines, const CUserFile& file) const {
  if (GUI_IsSessionSaveDisabled(DISABLE_SAVE_WINDOW_LAYOUT)) {
    lines << file.GetLines(QStringLiteral("OpenToolbar"));
    return;
  }
  for (CToolBar* t : toolBars) {
    if (!t || t->isHidden() || t->actions().isEmpty()) continue;
    lines << QStringLiteral("OpenToolbar=%1, Floating=%2, x=%3, y=%4")
                 .arg(STR_QuoteString(t->windowTitle()))
                 .arg(CToolBar::GetSetting(t, 1) == _AREA_FLOATING ? 1 : 0)
                 .arg(CToolBar::GetSetting(t, 2))
                 .arg(CToolBar::GetSetting(t, 3));
  }
}

void CMainWindow::GetTableHeadersUserConfig(QStringList& lines, const CUserFile& file) const {
  if (GUI_IsSessionSaveDisabled(DISABLE_SAVE_TABLE_LAYOUT)) {
    lines << file.GetLines(QStringLiteral("TableHeader"));
    return;
  }
  for (CTableHeader* h : findChildren<CTableHeader*>()) {
    const CModelViewWindow* owner = _HeaderOwner(h);
    if (owner && !owner->IsOpen()) continue;
    QString line;
    h->GetUserConfigStr(line);
    if (!line.isEmpty()) lines << line;
  }
}

// ---- loading ----------------------------------------------------------------------------

void CMainWindow::LoadUserFile(const QString& path) {
  const CUserFile file(path);
  if (!file.GetLines().isEmpty()) {
    // The docks jump to their places: an animation of every move would
    // only cost time.
    const bool animated = isAnimated();
    setAnimated(false);
    // Closing and placing the windows would set up the tab bars once per
    // window; the load does it once, when every dock stands in its place.
    layoutRestoring = 1;
    const _FOCUS focus = _KeyFocus();
    setUpdatesEnabled(false);
    CloseAllDebugWindows();
    // The watched expressions are the session's lists: a watch window made
    // from here on shows its list, the others are kept for their window.
    CWatchListState::Instance()->RestoreUserFile(file);
    CreateUserFileWindows(file);
    CreateDeferredUserFileWindows(file);
    // The sampled expressions come back into the session whether or not
    // their window is made.
    DSAMP_RestoreUserFile(file);
    const QList<CWindow*> all = windows;
    for (CWindow* w : all) {
      if (!w) continue;
      w->ClearStateBackup();
      w->ResetUserConfig();
      w->ConfigureUser(file);
    }
    // The breakpoint window restores the breakpoint lines; without it the
    // session's store takes them all the same.
    if (!CBreakpointWindow::Existing()) BP_RestoreUserFile(file);
    if (CSnapshotDialog::Existing() || !file.GetLines(QStringLiteral("Snapshot")).isEmpty())
      CSnapshotDialog::Instance()->ConfigureUser(file);
    ApplyDockLayout();
    // A dock made a window takes its parent's update state, and enabling the
    // parent's updates again reaches its child widgets only, never a window:
    // a dock floated while the main window's updates are off would never
    // paint again. The floating docks go out once updates are on.
    setUpdatesEnabled(true);
    RestoreFloatingDocks();
    layoutRestoring = 0;
    UpdateTabBars();
    if (ParseToolBarsUserConfig(file)) ApplyToolBarLayout();
    ParseTableHeadersUserConfig(file);
    ApplyTableHeadersUserConfig();
    setAnimated(animated);
    _RestoreKeyFocus(this, focus);
    // The dock layout lets events through while updates are off. A paint
    // request handled then keeps its dirty areas but no request stays
    // pending, and the toolkit posts no new one while areas are dirty: the
    // window would keep its look from before the load until something
    // repaints at once (a click). A repaint now ends that wait; it also
    // settles the docks at the sizes the file gives before events run
    // (a request left to the event loop let an earlier layout's sizes win).
    repaint();
  } else {
    CWatchListState::Instance()->RestoreUserFile(file);
  }
  NoteUnreadUserFileLines(path, file);
  AnnounceDockStates();
}

// The file's lines that the windows did not take: a window, toolbar or
// header line whose thing writes no line now, and lines of a kind of which
// the windows now write fewer than the file holds, those of them that no
// window writes as they stand (a breakpoint that found no code). A kind
// written as often as the file holds it was taken whole, even where a
// writer put a line differently (a breakpoint moved to the next line with
// code).
void CMainWindow::NoteUnreadUserFileLines(const QString& path, const CUserFile& file) {
  userFileRead = path;
  userFileUnread.clear();
  userFileKept.clear();
  const QStringList read = file.GetLines();
  if (read.isEmpty()) return;
  const QStringList written = CollectUserFileLines(file);
  QSet<QString> writtenIds;
  QHash<QString, int> writtenPerKind, readPerKind;
  for (const QString& line : written) {
    writtenIds.insert(_Identity(line));
    writtenPerKind[_Kind(line)]++;
  }
  for (const QString& line : read)
    if (!line.trimmed().isEmpty()) readPerKind[_Kind(line)]++;
  for (const QString& line : read) {
    if (line.trimmed().isEmpty() || writtenIds.contains(_Identity(line))) continue;
    const QString kind = _Kind(line);
    if (_IsNamedKind(kind) || writtenPerKind.value(kind) < readPerKind.value(kind)) userFileKept << line;
  }
  if (!userFileKept.isEmpty())
    LOG_GuiFileOnly(QStringLiteral("%1 lines of the user file %2 were not applied; they are kept in it")
                        .arg(userFileKept.size())
                        .arg(path));
}

// The windows not made yet that the file shows open (by name or by an older
// name): their lines place them and set them up like every other window,
// and a save writes them again.
void CMainWindow::CreateDeferredUserFileWindows(const CUserFile& file) {
  if (deferredDocks.isEmpty()) return;
  QSet<QString> named;
  for (const QString& line : file.GetLines(QStringLiteral("OpenWindow"))) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (eq < 0 || (comma >= 0 && comma < eq)) continue;
    named.insert(CWindow::CurrentName(STR_UnquoteString(line.mid(eq + 1, comma < 0 ? -1 : comma - eq - 1).trimmed())));
  }
  const QList<int> kinds = deferredDocks.values();
  for (int kind : kinds)
    if (named.contains(kind < MWK_SINGLE_COUNT ? QString::fromUtf8(MW_GetWindowKind(kind).name) : GetKindName(kind, 1)))
      EnsureWindow(kind);
}

// Counts the windows a kind's lines name: "<base> <n>" with distinct n, so
// that a window whose name only starts with the base ("Memory Usage") and a
// line repeated for one window count for nothing more.
void CMainWindow::CreateUserFileWindows(const CUserFile& file) {
  const QStringList lines = file.GetLines();
  for (const _KIND& k : _userFileKinds) {
    const QList<CWindow*>* list = GetKindList(k.kind);
    if (!list || (list->isEmpty() && !GetKindDock(k.kind))) continue;
    const QString base = QString::fromUtf8(MW_GetWindowKind(k.kind).name);
    const QString open = list->isEmpty() ? QStringLiteral("OpenWindow") : list->first()->GetUserSettingName(0);
    const QString prefix = open + QStringLiteral("=\"") + base + QLatin1Char(' ');
    QSet<qint64> numbers;
    for (const QString& line : lines) {
      if (!line.startsWith(prefix)) continue;
      const qsizetype end = line.indexOf(QLatin1Char('"'), prefix.size());
      bool ok = false;
      const qint64 n = end < 0 ? 0 : QStringView(line).mid(prefix.size(), end - prefix.size()).toLongLong(&ok);
      if (ok && n >= 1) numbers.insert(n);
    }
    // The file's windows of a kind whose first window is not made yet: that
    // one is made first, the others after it.
    if (!numbers.isEmpty()) EnsureWindow(k.kind);
    const int wanted = int(numbers.size()) - 1;
    const int added = qMin(wanted, int(_MAX_ADDED_WINDOWS));
    for (int i = 0; i < added; i++) (this->*k.add)();
    if (wanted > added)
      LOG_GuiWarning(QStringLiteral("The user file names %1 %2 windows; only %3 more are created")
                         .arg(numbers.size())
                         .arg(base)
                         .arg(added));
  }
}

void CMainWindow::ApplyDockLayout() {
  const QSize layoutMin = minimumSize(), keptMax = maximumSize();
  // The docks are moved in a window of fixed size, so that the layout never
  // grows the window around them. A maximized or full-screen window keeps
  // its size from the window system: a fixed size would reach the window
  // manager as a window that cannot be resized, and it would drop the
  // maximized state. There an explicit minimum is enough to keep the
  // layout from growing the window.
  if (QMainWindow::windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
    setMinimumSize(layoutMin);
  else
    setFixedSize(size());
  QHash<CDockWindow*, QPair<QSize, QSize>> dockLimits;
  for (CDockWindow* d : docks)
    if (d) dockLimits.insert(d, {d->minimumSize(), d->maximumSize()});
  RedockDockWidgets();
  ArrangeDockWidgets();
  FixDockSizes();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  // The limits each widget had before, not a fixed size of 16777215 (which
  // Qt 6 would take as a minimum).
  for (auto it = dockLimits.cbegin(); it != dockLimits.cend(); ++it) {
    if (!docks.contains(it.key())) continue;
    it.key()->setMinimumSize(it.value().first);
    it.key()->setMaximumSize(it.value().second);
  }
  // The window sets no minimum of its own: the one it has is what its
  // layout derives from the docks shown. Put back as a value, that minimum
  // would become the window's own and outlast the docks that needed it (a
  // layout of many docks would keep the window from ever shrinking below
  // them, and from the screen once fewer show); the layout derives it anew.
  setMinimumSize(0, 0);
  setMaximumSize(keptMax);
  if (layout()) layout()->invalidate();
}

void CMainWindow::RedockDockWidgets() {
  for (CDockWindow* d : docks) {
    if (!d) continue;
    d->setFloating(false);
    const int area = _WindowOf(d) ? _Stored(d, 1) : 0;
    if (area == _AREA_LEFT || area == _AREA_RIGHT || area == _AREA_BOTTOM) {
      removeDockWidget(d);
      addDockWidget(Qt::DockWidgetArea(area), d);
    } else if (area == _AREA_FLOATING) {
      // Out of the docked arrangement; it floats from a place of its own in
      // the layout, so that the user can dock it again: in the area its kind
      // starts in (a memory window below the code, not squeezed into the
      // left column).
      removeDockWidget(d);
      addDockWidget(_HomeArea(d), d);
      d->hide();
    } else {
      d->hide();
    }
  }
}

QList<CDockWindow*> CMainWindow::SelectDockWidgets(int area, int x, int y) const {
  struct _ENTRY {
    qint64 key;
    CDockWindow* dock;
  };
  QList<_ENTRY> found;
  // Reverse list order first: the stable sort then keeps equal keys reversed.
  for (auto it = docks.crbegin(); it != docks.crend(); ++it) {
    CDockWindow* d = *it;
    if (!d || !_WindowOf(d)) continue;
    if (_Stored(d, 1) != area) continue;
    const int dy = _Stored(d, 3), dx = _Stored(d, 2);
    if (y != -1 && dy != y) continue;
    if (x != -1 && dx != x) continue;
    found.append({qint64(dy) * 1000 + qint64(dx) * 100 + _Stored(d, 6), d});
  }
  std::stable_sort(found.begin(), found.end(), [](const _ENTRY& a, const _ENTRY& b) { return a.key < b.key; });
  QList<CDockWindow*> out;
  for (const _ENTRY& e : found) out << e.dock;
  return out;
}

void CMainWindow::ArrangeDockWidgets() {
  QList<QPair<CDockWindow*, CWindow*>> relays;
  for (CWindow* w : windows) {
    CDockWindow* d = w && w != this ? CWindow::FindDockWindow(w) : nullptr;
    if (!d) continue;
    relays.append({d, w});
    disconnect(d, SIGNAL(visibilityChanged(bool)), w, SIGNAL(VisibilityChanged(bool)));
    disconnect(d, SIGNAL(topLevelChanged(bool)), w, SIGNAL(FloatingStateChanged(bool)));
  }
  // Each dock shown would lay out the whole main window at once (Qt
  // activates the parents' layouts on a show); the layout runs once when
  // every dock stands in its place.
  QLayout* mainLayout = layout();
  if (mainLayout) mainLayout->setEnabled(false);
  for (int area = 1; area <= 14; area++) {
    const QList<CDockWindow*> all = SelectDockWidgets(area, -1, -1);
    if (all.isEmpty()) continue;
    for (CDockWindow* d : all) d->show();
    const QList<CDockWindow*> column = SelectDockWidgets(area, 0, -1);
    for (int i = 0; i < column.size(); i++) {
      if (i == 0)
        addDockWidget(Qt::DockWidgetArea(area), column[0]);
      else
        splitDockWidget(column[i - 1], column[i], Qt::Vertical);
    }
    const int rows = int(column.size());
    int columns = 0;
    for (int r = 0; r < rows; r++) {
      const QList<CDockWindow*> row = SelectDockWidgets(area, -1, r);
      for (int i = 1; i < row.size(); i++) splitDockWidget(row[i - 1], row[i], Qt::Horizontal);
      columns = qMax(columns, int(row.size()));
    }
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < columns; c++) {
        const QList<CDockWindow*> cell = SelectDockWidgets(area, c, r);
        for (int i = 1; i < cell.size(); i++) tabifyDockWidget(cell[i - 1], cell[i]);
        for (CDockWindow* d : cell)
          if (_Stored(d, 7)) {
            d->raise();
            break;
          }
      }
    }
  }
  if (mainLayout) {
    mainLayout->setEnabled(true);
    mainLayout->activate();
  }
  for (const auto& r : relays) {
    connect(r.first, SIGNAL(visibilityChanged(bool)), r.second, SIGNAL(VisibilityChanged(bool)), Qt::UniqueConnection);
    connect(r.first, SIGNAL(topLevelChanged(bool)), r.second, SIGNAL(FloatingStateChanged(bool)), Qt::UniqueConnection);
  }
}

void CMainWindow::FixDockSizes() {
  for (CDockWindow* d : docks) {
    if (!d || !_WindowOf(d)) continue;
    const int area = _Stored(d, 1);
    if (area == _AREA_LEFT || area == _AREA_RIGHT) {
      const int w = qBound(0, _Stored(d, 4), width());
      d->setMinimumWidth(w);
      d->setMaximumWidth(w);
    } else if (area == _AREA_BOTTOM) {
      const int h = qBound(0, _Stored(d, 5), height());
      d->setMinimumHeight(h);
      d->setMaximumHeight(h);
    }
  }
}

void CMainWindow::RestoreFloatingDocks() {
  for (CDockWindow* d : docks) {
    if (!d || !_WindowOf(d) || _Stored(d, 1) != _AREA_FLOATING) continue;
    d->setFloating(true);
    // No larger than the screen, so that the title bar stays in reach.
    QSize size(qMax(_Stored(d, 4), 0), qMax(_Stored(d, 5), 0));
    if (QScreen* s = QGuiApplication::primaryScreen()) size = size.boundedTo(s->availableGeometry().size());
    size = size.expandedTo(d->minimumSizeHint());
    d->resize(size);
    d->show();
    d->move(_OnScreen(QPoint(_Stored(d, 2), _Stored(d, 3)), d->frameGeometry().size()));
  }
}

void CMainWindow::AnnounceDockStates() {
  for (CDockWindow* d : docks) {
    if (!d) continue;
    if (!d->visibleRegion().isEmpty()) emit d->visibilityChanged(true);
    if (d->isFloating()) emit d->topLevelChanged(true);
  }
}

// ---- toolbars ---------------------------------------------------------------------------

bool CMainWindow::ParseToolBarsUserConfig(const CUserFile& file) {
  const QStringList lines = file.GetLines();
  bool any = false;
  for (CToolBar* t : toolBars) {
    if (!t) continue;
    for (int& v : t->values) v = 0;
    for (const QString& line : lines)
      if (!line.isEmpty() && t->ParseUserLine(line)) any = true;
  }
  return any;
}

QList<CToolBar*> CMainWindow::SelectToolBarsInRow(int row) const {
  QList<CToolBar*> out;
  for (auto it = toolBars.crbegin(); it != toolBars.crend(); ++it) {
    CToolBar* t = *it;
    if (t && t->values[1] == _AREA_TOP_TOOLBARS && (row == -1 || t->values[3] == row)) out << t;
  }
  std::stable_sort(out.begin(), out.end(), [](const CToolBar* a, const CToolBar* b) {
    return a->values[2] != b->values[2] ? a->values[2] < b->values[2] : a->values[3] < b->values[3];
  });
  return out;
}

void CMainWindow::ApplyToolBarLayout() {
  for (CToolBar* t : toolBars) {
    if (!t) continue;
    t->hide();
    removeToolBar(t);
  }
  PlaceDockedToolBars();
  PlaceFloatingToolBars();
  const struct {
    QAction* action;
    CToolBar* toolBar;
  } marks[] = {{ui.actionToolbarShowBreakpoints, ui.toolBarBreakpoints},
               {ui.actionToolbarShowDebug, ui.toolBarDebug},
               {ui.actionToolbarShowFile, ui.toolBarFile},
               {ui.actionToolbarShowViews, ui.toolBarView},
               {ui.actionToolbarShowCustom, ui.toolBarCustom}};
  for (const auto& m : marks)
    if (m.action && m.toolBar) m.action->setChecked(!m.toolBar->isHidden());
}

void CMainWindow::PlaceDockedToolBars() {
  for (int row = 0; row < _TOOLBAR_ROWS; row++) {
    const QList<CToolBar*> inRow = SelectToolBarsInRow(row);
    if (!inRow.isEmpty() && row != 0) addToolBarBreak(Qt::TopToolBarArea);
    for (CToolBar* t : inRow) {
      addToolBar(Qt::TopToolBarArea, t);
      t->setVisible(!t->actions().isEmpty());
    }
    if (row != 0) continue;
    for (CToolBar* t : toolBars) {
      if (!t || t->values[1] != 0) continue;
      addToolBar(Qt::TopToolBarArea, t);
      t->hide();
    }
  }
}

void CMainWindow::PlaceFloatingToolBars() {
  for (CToolBar* t : toolBars) {
    if (!t || t->values[1] != _AREA_FLOATING) continue;
    addToolBar(Qt::TopToolBarArea, t);
    t->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    t->move(_OnScreen(QPoint(t->values[2], t->values[3]), t->sizeHint()));
    t->setVisible(!t->actions().isEmpty());
  }
}

// ---- column headers ---------------------------------------------------------------------

bool CMainWindow::ParseTableHeadersUserConfig(const CUserFile& file) {
  const QStringList lines = file.GetLines();
  // A window with several tables (the breakpoint window's two views) writes
  // one line per table under its name, in the order the headers are found:
  // each header takes the first line of its name no other header took.
  QSet<int> taken;
  for (CTableHeader* h : findChildren<CTableHeader*>()) {
    for (int i = 0; i < lines.size(); i++) {
      if (lines[i].isEmpty() || taken.contains(i) || !h->ParseUserConfigStr(lines[i])) continue;
      taken.insert(i);
      break;
    }
  }
  return true;
}

void CMainWindow::ApplyTableHeadersUserConfig() {
  for (CTableHeader* h : findChildren<CTableHeader*>()) {
    const TABLE_HEADER_CONFIG& p = h->pendingConfig;
    if (p.visibleCount <= 0) continue;
    bool valid = true;
    for (int i = 0; i < p.visibleCount && i < TABLE_HEADER_MAX_COLUMNS; i++)
      if (p.visibleColumns[i] < 0 || p.visibleColumns[i] >= h->count()) valid = false;
    if (!valid) continue;
    h->ApplyUserConfig();
    if (CModelViewWindow* owner = _HeaderOwner(h)) owner->FitColumns();
  }
}
