// dsampsettings.cpp: the data sampling lines of the user file: one line per
// sampled expression with its display format, memory zone and graph
// settings (the session's, written and read whether or not the window was
// made), and the window's own settings (visible tab, sample spacing).
#include <QTabWidget>
#include <QWidget>

#include "foundation/app/appvars.h"
#include "foundation/text/numparse.h"
#include "foundation/uitypes.h"
#include "project/userfile.h"
#include "state/dsampexprs.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/tlsources.h"

namespace {

enum { _DSS_VISIBLE_TAB = 15, _DSS_UNIFORM_SPACING = 19 };

// A row's series settings as the data graph shows them; before the graph
// has series, the row's own (the user file's, which the timeline applies
// to its series).
void _DssSeriesOf(int row, DSEXPR_SETTINGS* s) {
  QColor colour(Qt::transparent);
  double scale = 1.0;
  bool shown = true;
  if (row < GraphSeriesCount[TL_SOURCE_DATA]) {
    const GRAPH_SERIES& g = GRAPH_GetSeries(TL_SOURCE_DATA, row);
    colour = g.SeriesColor;
    scale = g.Scale;
    shown = g.Shown != 0;
  } else if (s->seriesSet) {
    colour = QColor(s->colour);
    scale = s->scale;
    shown = s->shown;
  }
  if (!colour.isValid() || colour.alpha() == 0) colour = GRAPH_GetDefaultColor(row);
  // The table's format of the row ("Display All As" included).
  if (DSAMP_SetupModel) s->displayFormat = DSAMP_SetupModel->GetDisplayFormat(row);
  s->colour = colour.name();
  s->scale = scale == 0.0 ? 1.0 : scale;
  s->shown = shown;
}

}  // namespace

QList<QPair<QString, QString>> DSAMP_SplitSettingLine(const QString& line) { return DSEXPR_SplitSettingLine(line); }

QString DSAMP_QuoteSettingText(const QString& text) { return DSEXPR_QuoteSettingText(text); }

GRAPHED_EXPRESSION_SETTING DSAMP_ParseSettingLine(const QString& line) {
  const DSEXPR_LINE l = DSEXPR_ParseSettingLine(line);
  GRAPHED_EXPRESSION_SETTING s;
  s.expression = l.expression;
  s.displayFormat = l.settings.displayFormat;
  s.zone = l.settings.zone;
  s.color = QColor(l.settings.colour);
  s.yScale = l.settings.scale;
  s.show = l.settings.shown;
  return s;
}

QStringList DSAMP_GetUserFileLines(const CUserFile& file) { return DSEXPR_GetUserFileLines(file, _DssSeriesOf); }

void DSAMP_RestoreUserFile(const CUserFile& file) {
  DSEXPR_RestoreUserFile(file, [](const QStringList& texts) { return CDataSampler::Instance()->AddExpressions(texts, true); });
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

// The window's own settings line; the expression lines are the session's
// (DSAMP_GetUserFileLines).
QString CDataSamplingWindow::GetUserConfigStr(const CUserFile& file) const {
  return CModelViewWindow::GetUserConfigStr(file);
}

void CDataSamplingWindow::ConfigureUser(const CUserFile& file) {
  const int line = GetUserConfigLineNo(file);
  if (line >= 0) SetUserSettings(file.GetLines().value(line));
}
