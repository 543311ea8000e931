// windowsettings.cpp: CWindow's line in the project user file: the settings
// it writes, how it finds and applies its line, and the stored values that
// the layout restore reads.
#include <QDebug>
#include <QDockWidget>
#include <QRegion>

#include "foundation/data/ranges.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "project/userfile.h"
#include "ui/framework/window.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/helpers.h"

enum { _QT_MAX_WIDGET_SIZE = 16777215 };

struct _SETTING {
  int id;
  const char* name;
};

static const _SETTING _Settings[] = {
    {WUS_OPEN_WINDOW, "OpenWindow"},
    {WUS_DOCK_AREA, "DockArea"},
    {WUS_X, "x"},
    {WUS_Y, "y"},
    {WUS_W, "w"},
    {WUS_H, "h"},
    {WUS_TAB_POS, "TabPos"},
    {WUS_TOP_OF_STACK, "TopOfStack"},
    {WUS_FILTER_BAR_SHOWN, "FilterBarShown"},
    {WUS_TOTAL_VALUE_BAR_SHOWN, "TotalValueBarShown"},
    {WUS_DISPLAY_FORMAT, "DisplayFormat"},
    {WUS_TOOL_BAR_SHOWN, "ToolBarShown"},
};

static bool _IsBoolSetting(int id) {
  return id == WUS_TOP_OF_STACK || id == WUS_FILTER_BAR_SHOWN || id == WUS_TOTAL_VALUE_BAR_SHOWN ||
         id == WUS_TOOL_BAR_SHOWN;
}

// The pairs of a line: split at every comma, each part at "="; key and the
// value up to a second "=" trimmed.
static QList<QPair<QString, QString>> _Pairs(const QString& line) {
  QList<QPair<QString, QString>> out;
  for (const QString& part : line.split(',')) {
    const QStringList kv = part.split('=');
    out.append({kv.value(0).trimmed(), kv.value(1).trimmed()});
  }
  return out;
}

// A decimal number that fits the stored 32-bit value; w and h must also be a
// size Qt can take.
static bool _ReadNumber(int id, const QString& text, int* out) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok, 10);
  if (!ok || v < INT32_MIN || v > INT32_MAX) return false;
  if ((id == WUS_W || id == WUS_H) && (v < 0 || v > _QT_MAX_WIDGET_SIZE)) return false;
  *out = int(v);
  return true;
}

int CWindow::ParseDockArea(const QString& text) {
  const QString t = text.toLower();
  if (t.contains("bottom")) return Qt::BottomDockWidgetArea;
  if (t.contains("left")) return Qt::LeftDockWidgetArea;
  if (t.contains("right")) return Qt::RightDockWidgetArea;
  if (t.contains("floating")) return DOCK_AREA_FLOATING;
  return 0;
}

int CWindow::SetUserSettings(const QString& line) {
  int taken = 0;
  for (const auto& kv : _Pairs(line))
    if (SetUserSetting(kv.first, kv.second)) ++taken;
  return taken;
}

QList<int> CWindow::GetUserSettings() const {
  QList<int> ids{WUS_OPEN_WINDOW, WUS_DOCK_AREA, WUS_X, WUS_Y, WUS_W, WUS_H};
  const CDockWindow* d = GetDock();
  if (d && CDockWindow::GetTabIndex(const_cast<CDockWindow*>(d)) != -1) ids << WUS_TAB_POS << WUS_TOP_OF_STACK;
  ids << WUS_FILTER_BAR_SHOWN << WUS_TOTAL_VALUE_BAR_SHOWN << WUS_TOOL_BAR_SHOWN;
  return ids;
}

int CWindow::GetUserSetting(QString name) const {
  for (const _SETTING& s : _Settings)
    if (name == QLatin1String(s.name)) return s.id;
  return -1;
}

QString CWindow::GetUserSettingName(int id) const {
  for (const _SETTING& s : _Settings)
    if (s.id == id) return QString::fromLatin1(s.name);
  return QString();
}

QString CWindow::GetUserSettingValueStr(int id) const {
  const int v = GetUserSettingValue(id, false);
  switch (id) {
    case WUS_OPEN_WINDOW: return STR_QuoteString(GetName());
    case WUS_DOCK_AREA:
      switch (v) {
        case Qt::LeftDockWidgetArea: return "LEFT";
        case Qt::RightDockWidgetArea: return "RIGHT";
        case Qt::BottomDockWidgetArea: return "BOTTOM";
        case DOCK_AREA_FLOATING: return "FLOATING";
        default: return QString();
      }
    case WUS_X:
    case WUS_Y:
    case WUS_W:
    case WUS_H:
    case WUS_TAB_POS:
    case WUS_TOP_OF_STACK: return QString::number(v);
    case WUS_FILTER_BAR_SHOWN:
    case WUS_TOTAL_VALUE_BAR_SHOWN:
    case WUS_TOOL_BAR_SHOWN: return v ? "1" : "0";
    default: return QString();
  }
}

// The size of a dock; a hidden page of a tab group (placed at a negative
// position) answers with the shown page of its group.
static int _DockExtent(QDockWidget* dock, bool width) {
  if ((width ? dock->x() : dock->y()) >= 0) return width ? dock->geometry().width() : dock->geometry().height();
  QDockWidget* shown = CDockWindow::FindVisibleTabifiedDock(dock);
  if (!shown) return 0;
  return width ? shown->geometry().width() : shown->geometry().height();
}

// Ids outside 0 to 99 (an unknown name gives -1) have no stored value.
int CWindow::GetUserSettingValue(int id, bool stored) const {
  if (stored) return id >= 0 && id < WUS_COUNT ? userSettingValues[id] : 0;
  CDockWindow* d = GetDock();
  if (!d) return 0;
  switch (id) {
    case WUS_DOCK_AREA: return CDockWindow::GetDockArea(d);
    case WUS_X: return d->isFloating() ? CDockWindow::GetFloatingX(d) : CDockWindow::GetColumnIndex(d);
    case WUS_Y: return d->isFloating() ? CDockWindow::GetFloatingY(d) : CDockWindow::GetRowIndex(d);
    case WUS_W: return _DockExtent(d, true);
    case WUS_H: return _DockExtent(d, false);
    case WUS_TAB_POS: return CDockWindow::GetTabIndex(d);
    case WUS_TOP_OF_STACK: return d->visibleRegion().isEmpty() ? 0 : 1;
    case WUS_FILTER_BAR_SHOWN: return TestFlag(WF_FILTER_BAR);
    case WUS_TOTAL_VALUE_BAR_SHOWN: return TestFlag(WF_TOTAL_VALUE_BAR);
    case WUS_TOOL_BAR_SHOWN: return TestFlag(WF_TOOL_BAR);
    default: return 0;
  }
}

bool CWindow::IsUserSettingSaveDisabled(int id) const {
  return id >= WUS_DOCK_AREA && id <= WUS_TOP_OF_STACK && GUI_IsSessionSaveDisabled(DISABLE_SAVE_WINDOW_LAYOUT);
}

int CWindow::ParseUserSettingValueStr(int id, QString text) const {
  text = STR_UnquoteString(text);
  if (id == WUS_OPEN_WINDOW) return int(UTIL_HashString(text));
  if (id == WUS_DOCK_AREA) return ParseDockArea(text);
  if (_IsBoolSetting(id)) return STR_ParseBool(text) ? 1 : 0;
  int v = 0;
  return _ReadNumber(id, text, &v) ? v : 0;
}

void CWindow::ResetUserConfig() {
  for (int& v : userSettingValues) v = 0;
}

// The names whose values the base's reading below could not read, while a
// user-file line is applied (null otherwise). Only values the base reads are
// checked: a window reads its own settings in its own forms.
static QStringList* _unreadableSink = nullptr;

bool CWindow::SetUserSetting(QString name, QString value) {
  const int id = GetUserSetting(name);
  if (id < 0 || id >= WUS_COUNT) return false;
  if (_unreadableSink && id > WUS_DOCK_AREA) {
    const QString text = STR_UnquoteString(value);
    bool readable = true;
    int n = 0;
    if (_IsBoolSetting(id))
      STR_ParseBool(text, &readable);
    else
      readable = _ReadNumber(id, text, &n);
    if (!readable) _unreadableSink->append(name);
  }
  const int v = ParseUserSettingValueStr(id, value);
  if (id == WUS_FILTER_BAR_SHOWN) SetFlag(WF_FILTER_BAR, v != 0);
  else if (id == WUS_TOTAL_VALUE_BAR_SHOWN) SetFlag(WF_TOTAL_VALUE_BAR, v != 0);
  else if (id == WUS_TOOL_BAR_SHOWN) SetFlag(WF_TOOL_BAR, v != 0);
  userSettingValues[id] = v;
  return true;
}

// The unquoted OpenWindow value of a line, when the line is a window line:
// the first pair's value, as _Pairs reads it (the first key is the line's
// start, so it always names OpenWindow), without splitting the whole line.
static bool _WindowLineName(const QString& line, QString* name) {
  if (!line.startsWith("OpenWindow")) return false;
  const qsizetype comma = line.indexOf(',');
  const QStringView part = QStringView(line).left(comma < 0 ? line.size() : comma);
  const qsizetype eq = part.indexOf('=');
  if (eq < 0) {
    *name = STR_UnquoteString(QString());
    return true;
  }
  const qsizetype end = part.indexOf('=', eq + 1);
  *name = STR_UnquoteString(part.mid(eq + 1, end < 0 ? -1 : end - eq - 1).trimmed().toString());
  return true;
}

// All lines of the user file.
static QStringList _AllLines(const CUserFile& file) {
  return file.GetLines(QString());
}

int CWindow::GetUserConfigLineNo(const CUserFile& file) const {
  const QStringList lines = _AllLines(file);
  const QString own = GetName();
  const QStringList aliases = GetAliasNames();
  for (int i = 0; i < lines.size(); ++i) {
    QString name;
    if (!_WindowLineName(lines[i], &name)) continue;
    if (name == own || aliases.contains(name)) return i;
  }
  return -1;
}

// The value written for a setting on the window's old line, matched by the
// exact key: a search for a key inside other keys would take "w" from
// "OpenWindow".
QString CWindow::OldLineValue(const CUserFile& file, int line, const QString& name) const {
  if (line < 0) return QString();
  const QStringList lines = _AllLines(file);
  if (line >= lines.size()) return QString();
  for (const QString& part : lines[line].split(',')) {
    const QStringList kv = part.split('=');
    if (kv.size() >= 2 && kv[0].trimmed() == name) return kv[1].trimmed();
  }
  return QString();
}

QString CWindow::GetUserConfigStr(const CUserFile& file) const {
  if (!IsOpen()) return QString();
  const int line = GetUserConfigLineNo(file);
  QStringList pairs;
  for (int id : GetUserSettings()) {
    const QString name = GetUserSettingName(id);
    const QString value = IsUserSettingSaveDisabled(id) ? OldLineValue(file, line, name) : GetUserSettingValueStr(id);
    if (!value.isEmpty()) pairs << name + "=" + value;
  }
  return pairs.join(", ");
}

void CWindow::ConfigureUser(const CUserFile& file) {
  const int line = GetUserConfigLineNo(file);
  if (line < 0) return;
  const QString text = _AllLines(file).value(line);
  // Values that the base cannot read are stored as 0; say once which.
  QStringList unreadable;
  QStringList* outer = _unreadableSink;
  _unreadableSink = &unreadable;
  SetUserSettings(text);
  _unreadableSink = outer;
  if (!unreadable.isEmpty())
    qWarning().noquote() << QString("Window \"%1\": unreadable user-file values for %2 were taken as 0")
                                .arg(GetName(), unreadable.join(", "));
}
