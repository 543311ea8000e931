// dsampexprs.cpp: the data sampling expressions of the session.
#include "state/dsampexprs.h"

#include <QHash>
#include <QSet>

#include "foundation/app/appvars.h"
#include "project/userfile.h"
#include "script/vxconst.h"

namespace {

enum { _DSE_DISABLE_SAVE_HSS = 0x10 };

const QString _DseKey = QStringLiteral("GraphedExpression");

// One enclosing pair of double quotes removed; inside, a doubled quote
// stands for one.
QString _DseUnquote(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) {
    QString inner = t.mid(1, t.size() - 2);
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
  }
  return t;
}

}  // namespace

CDataSamplingExpressions* CDataSamplingExpressions::Instance() {
  static CDataSamplingExpressions* rows = new CDataSamplingExpressions();
  return rows;
}

CDataSamplingExpressions::~CDataSamplingExpressions() { qDeleteAll(expressions); }

QStringList CDataSamplingExpressions::Texts() const {
  QStringList texts;
  for (const CExpression* e : expressions) texts << e->text;
  return texts;
}

int CDataSamplingExpressions::IndexOf(const QString& text) const {
  for (int row = 0; row < expressions.size(); row++)
    if (expressions[row]->text == text) return row;
  return -1;
}

CExpression& CDataSamplingExpressions::Expression(int row) {
  static CExpression empty;
  if (row < 0 || row >= expressions.size()) {
    empty = CExpression();
    return empty;
  }
  return *expressions[row];
}

const DSEXPR_SETTINGS& CDataSamplingExpressions::Settings(int row) const {
  static const DSEXPR_SETTINGS none;
  return row >= 0 && row < settings.size() ? settings[row] : none;
}

void CDataSamplingExpressions::SetDisplayFormat(int row, int format) {
  if (row >= 0 && row < settings.size()) settings[row].displayFormat = format;
}

void CDataSamplingExpressions::ClearDisplayFormats() {
  for (DSEXPR_SETTINGS& s : settings) s.displayFormat = 0;
}

void CDataSamplingExpressions::SetZone(int row, const QString& zone) {
  if (row >= 0 && row < settings.size()) settings[row].zone = zone;
}

void CDataSamplingExpressions::SetSeriesSettings(int row, const QString& colour, double scale, bool shown) {
  if (row < 0 || row >= settings.size()) return;
  DSEXPR_SETTINGS& s = settings[row];
  s.colour = colour;
  s.scale = scale;
  s.shown = shown;
  s.seriesSet = true;
}

const CSymbol& CDataSamplingExpressions::Result(int row) const {
  static const CSymbol none;
  return row >= 0 && row < results.size() ? results[row] : none;
}

CSymbol CDataSamplingExpressions::Evaluate(CExpression& e) {
  e.Evaluate(CSrcLoc());
  CSymbol r = e.GetResult();
  const bool named = !r.name.isEmpty() || !r.type.name.isEmpty();
  r.name = e.text;
  r.expression.clear();
  if (named) r.MarkAsRoot();
  return r;
}

void CDataSamplingExpressions::Append(const QString& text, bool unchecked) {
  CExpression* e = new CExpression(text);
  results.append(Evaluate(*e));
  expressions.append(e);
  settings.append(DSEXPR_SETTINGS());
  if (unchecked) pending = true;
  emit RowsChanged();
}

void CDataSamplingExpressions::Remove(int row) {
  if (row < 0 || row >= expressions.size()) return;
  delete expressions.takeAt(row);
  results.removeAt(row);
  settings.removeAt(row);
  emit RowsChanged();
}

void CDataSamplingExpressions::Clear() {
  qDeleteAll(expressions);
  expressions.clear();
  results.clear();
  settings.clear();
  pending = false;
  emit RowsChanged();
}

void CDataSamplingExpressions::EvaluateResults() {
  for (int row = 0; row < expressions.size(); row++) results[row] = Evaluate(*expressions[row]);
  emit ResultsChanged();
}

void CDataSamplingExpressions::EvaluatePending() {
  if (!pending) return;
  pending = false;
  EvaluateResults();
}

// ---- the expression lines of the user file ----

QList<QPair<QString, QString>> DSEXPR_SplitSettingLine(const QString& line) {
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
    pairs << qMakePair(_DseUnquote(key), _DseUnquote(value));
  }
  return pairs;
}

QString DSEXPR_QuoteSettingText(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return QStringLiteral("\"") + t + QStringLiteral("\"");
}

DSEXPR_LINE DSEXPR_ParseSettingLine(const QString& line) {
  DSEXPR_LINE l;
  DSEXPR_SETTINGS& s = l.settings;
  s.seriesSet = true;
  for (const auto& kv : DSEXPR_SplitSettingLine(line)) {
    const QString& key = kv.first;
    const QString& value = kv.second;
    if (key == _DseKey) {
      l.expression = value;
    } else if (key == QLatin1String("DisplayFormat")) {
      s.displayFormat = (int)VXAPI::ParseValue(value);
    } else if (key == QLatin1String("MemoryZone")) {
      s.zone = value;
    } else if (key == QLatin1String("Color")) {
      s.colour = value;
    } else if (key == QLatin1String("YScale")) {
      bool ok = false;
      const double d = value.toDouble(&ok);
      s.scale = ok ? d : 0.0;
    } else if (key == QLatin1String("Show")) {
      s.shown = value.toInt() != 0;
    }
  }
  return l;
}

QString DSEXPR_FormatSettingLine(const QString& text, const DSEXPR_SETTINGS& s) {
  QString line = _DseKey + QStringLiteral("=") + DSEXPR_QuoteSettingText(text);
  if (s.displayFormat != 0)
    line += QStringLiteral(", DisplayFormat=") + QString::fromLatin1(VXAPI::GetDisplayFormatName(s.displayFormat));
  if (!s.zone.isEmpty()) line += QStringLiteral(", MemoryZone=") + DSEXPR_QuoteSettingText(s.zone);
  line += QStringLiteral(", Color=") + s.colour;
  const double scale = s.scale == 0.0 ? 1.0 : s.scale;
  if (scale != 1.0) line += QStringLiteral(", YScale=") + QString::number(scale, 'g', 6);
  if (!s.shown) line += QStringLiteral(", Show=0");
  return line;
}

QStringList DSEXPR_GetUserFileLines(const CUserFile& file,
                                    const std::function<void(int row, DSEXPR_SETTINGS* s)>& series) {
  const I64 flags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  if (flags == -1 || (flags & _DSE_DISABLE_SAVE_HSS) != 0) return file.GetLines(_DseKey);
  CDataSamplingExpressions* rows = CDataSamplingExpressions::Instance();
  QStringList lines;
  for (int i = 0; i < rows->Count(); ++i) {
    const QString text = rows->Expression(i).text;
    if (text.isEmpty()) continue;
    DSEXPR_SETTINGS s = rows->Settings(i);
    if (series) series(i, &s);
    lines << DSEXPR_FormatSettingLine(text, s);
  }
  return lines;
}

void DSEXPR_RestoreUserFile(const CUserFile& file, const std::function<int(const QStringList& texts)>& add) {
  QList<DSEXPR_LINE> records;
  for (const QString& line : file.GetLines(_DseKey)) {
    if (!line.startsWith(_DseKey + QLatin1Char('='))) continue;
    records << DSEXPR_ParseSettingLine(line);
  }
  if (records.isEmpty()) return;
  CDataSamplingExpressions* rows = CDataSamplingExpressions::Instance();
  // The missing expressions are added in one go: each addition resets and
  // relays the tables, which per line grows with the square of a long
  // file's lines.
  QSet<QString> seen;
  for (const QString& t : rows->Texts()) seen.insert(t);
  QStringList missing;
  for (const DSEXPR_LINE& r : records)
    if (!r.expression.isEmpty() && !seen.contains(r.expression)) {
      seen.insert(r.expression);
      missing << r.expression;
    }
  if (!missing.isEmpty() && add) add(missing);
  // Settings go to the row of the same expression text, so that rows that
  // were there before and lines that could not be added keep them apart.
  QHash<QString, int> rowOf;
  const QStringList texts = rows->Texts();
  for (int i = texts.size() - 1; i >= 0; --i) rowOf.insert(texts[i], i);
  for (const DSEXPR_LINE& r : records) {
    const int row = r.expression.isEmpty() ? -1 : rowOf.value(r.expression, -1);
    if (row < 0) continue;
    const DSEXPR_SETTINGS& s = r.settings;
    if (s.displayFormat > 0 && rows->Settings(row).displayFormat == 0) rows->SetDisplayFormat(row, s.displayFormat);
    if (!s.zone.isEmpty() && rows->Settings(row).zone.isEmpty()) rows->SetZone(row, s.zone);
    rows->SetSeriesSettings(row, s.colour, s.scale, s.shown);
  }
  emit rows->ResultsChanged();
}
