// dsampsettings.cpp: the data sampling window's lines of the user file: one
// line per sampled expression with its display format, memory zone and
// graph settings, and the window's own settings (visible tab, sample
// spacing).
#include <QTabWidget>
#include <QWidget>

#include <QSet>
#include <QHash>
#include "foundation/app/appvars.h"
#include "foundation/text/numparse.h"
#include "foundation/uitypes.h"
#include "project/userfile.h"
#include "script/vxconst.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/tlsources.h"

namespace {

enum { _DSS_VISIBLE_TAB = 15, _DSS_UNIFORM_SPACING = 19, _DSS_DISABLE_SAVE_HSS = 0x10 };

const QString _DssKey = QStringLiteral("GraphedExpression");

// One enclosing pair of double quotes removed; inside, a doubled quote
// stands for one.
QString _DssUnquote(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) {
    QString inner = t.mid(1, t.size() - 2);
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
  }
  return t;
}

}  // namespace

QList<QPair<QString, QString>> DSAMP_SplitSettingLine(const QString& line) {
  QList<QPair<QString, QString>> pairs;
  QStringList parts;
  QString part;
  bool quoted = false;
  for (const QChar c : line) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == QLatin1Char(',') && !quoted) {
      parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  parts << part;
  for (const QString& p : parts) {
    if (p.isEmpty()) continue;
    const int eq = p.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? p : p.left(eq);
    const QString value = eq < 0 ? QString() : p.mid(eq + 1);
    pairs << qMakePair(_DssUnquote(key), _DssUnquote(value));
  }
  return pairs;
}

QString DSAMP_QuoteSettingText(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return QStringLiteral("\"") + t + QStringLiteral("\"");
}

GRAPHED_EXPRESSION_SETTING DSAMP_ParseSettingLine(const QString& line) {
  GRAPHED_EXPRESSION_SETTING s;
  for (const auto& kv : DSAMP_SplitSettingLine(line)) {
    const QString& key = kv.first;
    const QString& value = kv.second;
    if (key == QLatin1String("GraphedExpression")) {
      s.expression = value;
    } else if (key == QLatin1String("DisplayFormat")) {
      s.displayFormat = (I32)VXAPI::ParseValue(value);
    } else if (key == QLatin1String("MemoryZone")) {
      s.zone = value;
    } else if (key == QLatin1String("Color")) {
      s.color = QColor(value);
    } else if (key == QLatin1String("YScale")) {
      bool ok = false;
      const double d = value.toDouble(&ok);
      s.yScale = ok ? d : 0.0;
    } else if (key == QLatin1String("Show")) {
      s.show = value.toInt() != 0;
    }
  }
  return s;
}

QList<int> CDataSamplingWindow::GetUserSettings() const {
  QList<int> ids = CModelViewWindow::GetUserSettings();
  ids << _DSS_VISIBLE_TAB << _DSS_UNIFORM_SPACING;
  return ids;
}

int CDataSamplingWindow::GetUserSetting(QString name) const {
  if (name == QLatin1String("VisibleTab")) return _DSS_VISIBLE_TAB;
  if (name == QLatin1String("UniformSampleSpacing")) return _DSS_UNIFORM_SPACING;
  return CModelViewWindow::GetUserSetting(name);
}

QString CDataSamplingWindow::GetUserSettingName(int id) const {
  if (id == _DSS_VISIBLE_TAB) return QStringLiteral("VisibleTab");
  if (id == _DSS_UNIFORM_SPACING) return QStringLiteral("UniformSampleSpacing");
  return CModelViewWindow::GetUserSettingName(id);
}

QString CDataSamplingWindow::GetUserSettingValueStr(int id) const {
  if (id == _DSS_VISIBLE_TAB) return QString::number(tabWidget ? tabWidget->currentIndex() : 0);
  if (id == _DSS_UNIFORM_SPACING) return setupModel && setupModel->UniformSampleSpacing ? "1" : "0";
  return CModelViewWindow::GetUserSettingValueStr(id);
}

bool CDataSamplingWindow::SetUserSetting(QString name, QString value) {
  const int id = GetUserSetting(name);
  if (id == _DSS_VISIBLE_TAB) {
    bool ok = false;
    const int tab = value.trimmed().toInt(&ok, 10);
    if (ok && tabWidget && tab >= 0 && tab < tabWidget->count()) tabWidget->setCurrentIndex(tab);
    return true;
  }
  if (id == _DSS_UNIFORM_SPACING) {
    const bool on = STR_ParseBool(value.trimmed());
    if (setupModel) setupModel->UniformSampleSpacing = on;
    DSAMP_UniformSampleSpacing = on;
    Repaint();
    return true;
  }
  return CModelViewWindow::SetUserSetting(name, value);
}

QString CDataSamplingWindow::GetUserConfigStr(const CUserFile& file) const {
  QStringList lines;
  const I64 flags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  if (flags == -1 || (flags & _DSS_DISABLE_SAVE_HSS) != 0) {
    lines = file.GetLines(_DssKey);
  } else {
    for (int i = 0; view && setupModel; ++i) {
      const QModelIndex index = setupModel->index(i, 0);
      if (!index.isValid()) break;
      const QString text = setupModel->data(index, ROLE_KEY_TEXT).toString();
      if (text.isEmpty()) continue;
      const int format = setupModel->data(index, ROLE_DISPLAY_FORMAT).toInt();
      const QString zone = setupModel->data(index, ROLE_MEMORY_ZONE).toString();
      const GRAPH_SERIES& s = GRAPH_GetSeries(TL_SOURCE_DATA, i);
      // Before the graph has series the values read from the user file
      // stand (the timeline applies them to its series).
      const bool hasSeries = i < GraphSeriesCount[TL_SOURCE_DATA];
      QColor colour = hasSeries ? s.SeriesColor : QColor(Qt::transparent);
      double scale = hasSeries ? s.Scale : 1.0;
      bool shown = hasSeries ? s.Shown != 0 : true;
      if (!hasSeries) {
        if (i < setupModel->colors.size() && setupModel->colors[i]) colour = *setupModel->colors[i];
        if (i < setupModel->yScales.size()) scale = setupModel->yScales[i];
        if (i < setupModel->shows.size()) shown = setupModel->shows[i];
      }
      if (!colour.isValid() || colour.alpha() == 0) colour = GRAPH_GetDefaultColor(i);
      if (scale == 0.0) scale = 1.0;
      QString line = _DssKey + QStringLiteral("=") + DSAMP_QuoteSettingText(text);
      if (format != 0) line += QStringLiteral(", DisplayFormat=") + QString::fromLatin1(VXAPI::GetDisplayFormatName((int)format));
      if (!zone.isEmpty()) line += QStringLiteral(", MemoryZone=") + DSAMP_QuoteSettingText(zone);
      line += QStringLiteral(", Color=") + colour.name();
      if (scale != 1.0) line += QStringLiteral(", YScale=") + QString::number(scale, 'g', 6);
      if (!shown) line += QStringLiteral(", Show=0");
      lines << line;
    }
  }
  const QString own = CModelViewWindow::GetUserConfigStr(file);
  if (!own.isEmpty()) lines << own;
  return lines.join(QLatin1Char('\n'));
}

void CDataSamplingWindow::ConfigureUser(const CUserFile& file) {
  QList<GRAPHED_EXPRESSION_SETTING> records;
  for (const QString& line : file.GetLines(_DssKey)) {
    if (!line.startsWith(_DssKey + QLatin1Char('='))) continue;
    records << DSAMP_ParseSettingLine(line);
  }
  // Settings go to the rows of the same expression text, so rows that were
  // there before and lines that could not be added keep them apart.
  QList<QColor*> colours;
  QList<double> scales;
  QList<bool> shows;
  if (!records.isEmpty()) {
    // The missing expressions are added in one go: each addition resets,
    // relays and repaints the tables, which per line grows with the square
    // of a long file's lines.
    QSet<QString> seen;
    for (const QString& t : GetExpressionTexts()) seen.insert(t);
    QStringList missing;
    for (const GRAPHED_EXPRESSION_SETTING& r : records)
      if (!r.expression.isEmpty() && !seen.contains(r.expression)) {
        seen.insert(r.expression);
        missing << r.expression;
      }
    if (!missing.isEmpty()) AddExpressions(missing, false, true);
    QHash<QString, int> rowOf;
    const QStringList texts = GetExpressionTexts();
    for (int i = texts.size() - 1; i >= 0; --i) rowOf.insert(texts[i], i);
    for (const GRAPHED_EXPRESSION_SETTING& r : records) {
      if (r.expression.isEmpty()) continue;
      const int row = rowOf.value(r.expression, -1);
      if (row < 0) continue;
      const QModelIndex index = setupModel->index(row, 0);
      const uint id = setupModel->GetItemId(index);
      if (r.displayFormat > 0 && !setupModel->displayFormats.contains(id))
        setupModel->setData(index, r.displayFormat, ROLE_DISPLAY_FORMAT);
      if (!r.zone.isEmpty() && !setupModel->memoryZones.contains(id))
        setupModel->setData(index, r.zone, ROLE_MEMORY_ZONE);
    }
    const QStringList rows = GetExpressionTexts();
    for (int i = 0; i < rows.size(); ++i) {
      const GRAPHED_EXPRESSION_SETTING* match = nullptr;
      for (const GRAPHED_EXPRESSION_SETTING& r : records)
        if (r.expression == rows[i]) match = &r;
      // A row no line names keeps what it had.
      QColor colour = QColor(QStringLiteral("#000000"));
      double scale = 1.0;
      bool show = true;
      if (match) {
        colour = match->color;
        scale = match->yScale;
        show = match->show;
      } else {
        if (i < setupModel->colors.size() && setupModel->colors[i]) colour = *setupModel->colors[i];
        if (i < setupModel->yScales.size()) scale = setupModel->yScales[i];
        if (i < setupModel->shows.size()) show = setupModel->shows[i];
      }
      colours << new QColor(colour);
      scales << scale;
      shows << show;
    }
    setupModel->SetSeriesSettings(colours, scales, shows);
  }
  const int line = GetUserConfigLineNo(file);
  if (line >= 0) SetUserSettings(file.GetLines().value(line));
}
