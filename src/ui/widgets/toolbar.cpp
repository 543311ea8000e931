// toolbar.cpp: CToolBar.
#include "ui/widgets/toolbar.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QPointer>
#include <algorithm>
#include "foundation/data/ranges.h"
#include "foundation/text/str.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/samplestyle.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

class _ToolBarStyle : public CSampleStyle {
 public:
  const QWidget* SampleFor(const QWidget* w) const override {
    if (!qobject_cast<const QToolBar*>(w)) return nullptr;
    if (!sample) {
      QMainWindow* host = SampleHost();
      sample = new QToolBar(host);
      sample->setStyleSheet(QStringLiteral(GUI_TOOL_BAR_RULES));
      host->addToolBar(sample);
      const_cast<_ToolBarStyle*>(this)->AdoptSample(sample);
    }
    return sample;
  }

 private:
  mutable QPointer<QToolBar> sample;
};

}  // namespace

void GUI_StyleToolBar(QToolBar* bar) {
  static _ToolBarStyle* style = new _ToolBarStyle;  // lives as long as the bars that point to it may
  if (bar) bar->setStyle(style);
}

static const char* const _settingNames[4] = {"OpenToolbar", "Floating", "x", "y"};

CToolBar::CToolBar(QWidget* parent) : QToolBar(parent), values{0, 0, 0, 0} {}

int CToolBar::ParseSettingValue(int index, const QString& text) {
  const QString t = STR_UnquoteString(text);
  switch (index) {
    case 0: return int(UTIL_HashString(t));
    case 1: return t.toInt(nullptr, 10) != 0 ? DOCK_AREA_FLOATING : 4;
    case 2:
    case 3: {
      const int v = t.toInt(nullptr, 10);
      return v >= 0 ? v : 0;
    }
    default: return 0;
  }
}

bool CToolBar::ParseSetting(const QString& text, int* index, int* value) {
  for (int i = 0; i < 4; ++i) {
    if (!text.startsWith(_settingNames[i])) continue;
    const int eq = int(text.indexOf('='));
    const QString valueText = eq < 0 ? text : text.mid(eq + 1);
    if (index) *index = i;
    if (value) *value = ParseSettingValue(i, valueText);
    return true;
  }
  return false;
}

// Splits a user-file line at the commas outside double quotes, after cutting
// a "//" or "#" comment that starts outside quotes.
static QStringList _SplitOutsideQuotes(const QString& line) {
  QStringList parts;
  QString part;
  bool quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (!quoted && (c == QLatin1Char('#') || (c == QLatin1Char('/') && line.mid(i, 2) == QLatin1String("//")))) break;
    if (!quoted && c == QLatin1Char(',')) {
      parts << part.trimmed();
      part.clear();
      continue;
    }
    part += c;
  }
  parts << part.trimmed();
  return parts;
}

bool CToolBar::ParseUserLine(const QString& line) {
  const QStringList parts = _SplitOutsideQuotes(line);
  int index = -1, value = 0;
  if (parts.isEmpty() || !ParseSetting(parts[0], &index, &value) || index != 0) return false;
  // The line names this tool bar by its title text, not by a hash of it.
  const int eq = int(parts[0].indexOf('='));
  if (eq < 0 || STR_UnquoteString(parts[0].mid(eq + 1).trimmed()) != STR_UnquoteString(windowTitle())) return false;
  for (int& v : values) v = 0;
  for (const QString& p : parts)
    if (ParseSetting(p, &index, &value)) values[index] = value;
  return true;
}

QList<CToolBar*> CToolBar::GetAllToolBars() {
  QWidget* main = GUI_GetMainWindow();
  return main ? main->findChildren<CToolBar*>() : QList<CToolBar*>();
}

static QPoint _Place(const QToolBar* t) { return t->isFloating() ? t->window()->pos() : t->pos(); }

QList<int> CToolBar::GetRowPositions() {
  QList<int> out;
  for (CToolBar* t : GetAllToolBars())
    if (t->isVisible() && !out.contains(_Place(t).y())) out << _Place(t).y();
  std::sort(out.begin(), out.end());
  return out;
}

int CToolBar::GetRowIndex(int y) { return int(GetRowPositions().indexOf(y)); }

// Only the tool bars of the filtered row count, so a column orders one row.
QList<int> CToolBar::GetColumnPositions(int rowFilter) {
  QList<int> out;
  for (CToolBar* t : GetAllToolBars()) {
    if (!t->isVisible() || (rowFilter != -1 && _Place(t).y() != rowFilter)) continue;
    if (!out.contains(_Place(t).x())) out << _Place(t).x();
  }
  std::sort(out.begin(), out.end());
  return out;
}

int CToolBar::GetSetting(QToolBar* t, int index) {
  if (!t) return 0;
  const QPoint p = _Place(t);
  switch (index) {
    case 1: return t->isFloating() ? DOCK_AREA_FLOATING : 4;
    case 2: return t->isFloating() ? p.x() : int(GetColumnPositions(p.y()).indexOf(p.x()));
    case 3: return t->isFloating() ? p.y() : GetRowIndex(p.y());
    default: return 0;
  }
}

bool CToolBar::IsEmpty(QWidget* widget) { return !widget || widget->actions().isEmpty(); }

void CToolBar::closeEvent(QCloseEvent* event) {
  event->ignore();
  WIDGETS_ExecuteCommand(CMD_TOOLBAR_CLOSE, {windowTitle()});
}
