// watchlists.cpp: the watch windows' expression lists, their user-file
// lines and the Watch commands over them.
#include "state/watchlists.h"

#include <QPair>

#include "commands/cmdrun.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/str.h"
#include "project/userfile.h"
#include "script/vxconst.h"
#include "state/cmdframe.h"

namespace {

// _MAX_TEXT cuts expressions and zones both when a line is written and when it is read.
// _MAX_RECORDS limits the rows restored for one window, not for the whole file.
enum {
  _MAX_TEXT = 2047,
  _MAX_RECORDS = 10000,
  _SAVE_EXPRESSIONS_DISABLED = 0x10,  // the session-save flag of the watched expressions
};

const char _FIRST_WINDOW[] = "Watched Data 1";

// Saving is off when the flags are -1 or contain bit 0x10: 0x30 turns it off, 0x20 does not.
bool _ExpressionSavingDisabled() {
  const I64 flags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  return flags == -1 || (flags & _SAVE_EXPRESSIONS_DISABLED) != 0;
}

// Splits a watched-expression line into its items. A value that starts
// with a double quote runs to the next double quote that is followed by
// blanks and a comma or the line end, so a comma inside a quoted
// expression (a cast to a template, a call) stays in it.
QList<QPair<QString, QString>> _SplitExpressionLine(const QString& line) {
  QList<QPair<QString, QString>> items;
  int pos = 0;
  const int n = line.size();
  // pos may equal n once: an empty line or one ending in a comma yields a last empty item, which
  // matches no key of the readers.
  while (pos <= n) {
    const int eq = line.indexOf(QLatin1Char('='), pos);
    const int comma = line.indexOf(QLatin1Char(','), pos);
    // No equals sign before the next comma: the piece stands alone and serves as key and value
    // alike.
    if (eq < 0 || (comma >= 0 && comma < eq)) {
      const int end = comma < 0 ? n : comma;
      const QString part = line.mid(pos, end - pos).trimmed();
      items << qMakePair(STR_UnquoteString(part), STR_UnquoteString(part));
      pos = end + 1;
      continue;
    }
    const QString key = STR_UnquoteString(line.mid(pos, eq - pos).trimmed());
    int v = eq + 1;
    while (v < n && line.at(v) == QLatin1Char(' ')) v++;
    int end = -1;
    if (v < n && line.at(v) == QLatin1Char('"')) {
      // In "s == "x" + 1" the quote before x is followed by x and the one after it by a blank and
      // a plus, so neither ends the value; the last one does.
      for (int q = line.indexOf(QLatin1Char('"'), v + 1); q >= 0; q = line.indexOf(QLatin1Char('"'), q + 1)) {
        int after = q + 1;
        while (after < n && (line.at(after) == QLatin1Char(' ') || line.at(after) == QLatin1Char('\t'))) after++;
        if (after >= n || line.at(after) == QLatin1Char(',')) {
          end = after;
          break;
        }
      }
    }
    // Reached for an unquoted value, or a quoted one without a fitting end quote: the value then
    // stops at the next comma.
    if (end < 0) {
      const int c = line.indexOf(QLatin1Char(','), eq);
      end = c < 0 ? n : c;
    }
    items << qMakePair(key, STR_UnquoteString(line.mid(eq + 1, end - eq - 1).trimmed()));
    pos = end + 1;
  }
  return items;
}

}  // namespace

// The last Window item of the line wins; a line without one, or with an empty one, belongs to the
// first window.
QString STATE_WatchLineWindow(const QString& line) {
  QString window;
  for (const auto& item : _SplitExpressionLine(line))
    if (item.first == QLatin1String("Window")) window = item.second;
  return window.isEmpty() ? QString::fromLatin1(_FIRST_WINDOW) : window;
}

// The prefix ends in a blank and the rest must read as a whole number above zero: "Watched Data 3"
// passes, "Watched Data 0" and "Watched Data1" do not.
bool STATE_IsWatchWindowName(const QString& name) {
  static const QLatin1String prefix("Watched Data ");
  if (!name.startsWith(prefix)) return false;
  bool ok = false;
  const int n = QStringView(name).mid(prefix.size()).toInt(&ok);
  return ok && n > 0;
}

// Zero rate, zero format and an empty zone are left out, so a plain row x becomes
// WatchedExpression="x", Window=Watched Data 1. Quotes inside the expression are not escaped;
// _SplitExpressionLine finds the closing one by what follows it.
QString STATE_WatchUserLine(const QString& window, const STATE_WATCH_ROW& row) {
  const QString expr = row.expression.left(_MAX_TEXT);
  const QString zone = row.zone.left(_MAX_TEXT);
  QString line = QStringLiteral("WatchedExpression=\"") + expr + QLatin1Char('"');
  if (row.refreshRate) line += QStringLiteral(", RefreshRate=") + QString::number((unsigned)row.refreshRate);
  if (row.displayFormat)
    line += QStringLiteral(", DisplayFormat=") + QString::fromLatin1(VXAPI::GetDisplayFormatName(row.displayFormat));
  if (!zone.isEmpty()) line += QStringLiteral(", MemoryZone=\"") + zone + QLatin1Char('"');
  line += QStringLiteral(", Window=") + window;
  return line;
}

// Appends to *out without clearing it and returns the number of rows added, at most max. Rows with
// an empty expression count too; RestoreUserFile drops them afterwards.
int STATE_WatchParseUserFile(const CUserFile& file, const QString& window, int max, QList<STATE_WATCH_ROW>* out) {
  int count = 0;
  if (!out) return 0;
  for (const QString& line : file.GetLines(QStringLiteral("WatchedExpression="))) {
    if (count >= max) break;
    if (!line.startsWith(QLatin1String("WatchedExpression="))) continue;
    STATE_WATCH_ROW rec;
    QString owner;
    for (const auto& item : _SplitExpressionLine(line)) {
      const QString& key = item.first;
      const QString& value = item.second;
      if (key == QLatin1String("WatchedExpression"))
        rec.expression = value.left(_MAX_TEXT);
      else if (key == QLatin1String("RefreshRate"))
        rec.refreshRate = VXAPI::ParseFrequencyText(value.toUtf8().constData());
      else if (key == QLatin1String("DisplayFormat"))
        rec.displayFormat = (I32)VXAPI::ParseValue(value);
      else if (key == QLatin1String("MemoryZone"))
        rec.zone = value.left(_MAX_TEXT);
      else if (key == QLatin1String("Window"))
        owner = value;
    }
    // The owner is known only once the whole line is split, as Window may come last. The default
    // must match STATE_WatchLineWindow, or RestoreUserFile would look for rows under a window that
    // gets none.
    if (owner.isEmpty()) owner = QString::fromLatin1(_FIRST_WINDOW);
    if (owner != window) continue;
    out->append(rec);
    count++;
  }
  return count;
}

CWatchListState* CWatchListState::Instance() {
  static CWatchListState* state = new CWatchListState();
  return state;
}

// While a window is attached, UserFileLines leaves out its lines, whether saving is disabled or
// not.
void CWatchListState::Attach(const QString& window) { attached.insert(window); }

// Drops the window's list along with the mark; Changed is emitted only if there was a list.
void CWatchListState::Detach(const QString& window) {
  attached.remove(window);
  if (lists.remove(window)) emit Changed(window);
}

void CWatchListState::Publish(const QString& window, const QList<STATE_WATCH_ROW>& rows) {
  // An equal list is not announced again. The contains test matters for an empty list: value()
  // gives an empty list for an unknown window too, which would then never be entered.
  if (lists.contains(window) && lists.value(window) == rows) return;
  lists.insert(window, rows);
  emit Changed(window);
}

// Creates the window's list if there is none. The row is clamped to the list: with two rows, 7
// appends and -1 puts the new row first.
void CWatchListState::Insert(const QString& window, const QString& expression, int row) {
  QList<STATE_WATCH_ROW>& list = lists[window];
  STATE_WATCH_ROW r;
  r.expression = expression.left(_MAX_TEXT);
  list.insert(qBound(0, row, (int)list.size()), r);
  emit Changed(window);
}

// Removes every row equal to the text; only if there is none, every row ending in it. Returns the
// index of the last removal as the list stood at that moment, or -1: removing a from a, b, a
// returns 1, since the first removal has already moved the rows up.
int CWatchListState::Remove(const QString& window, const QString& text) {
  auto it = lists.find(window);
  if (it == lists.end()) return -1;
  int last = -1;
  for (int pass = 0; pass < 2 && last < 0; pass++) {
    for (int i = 0; i < it->size();) {
      const QString& e = it->at(i).expression;
      if (pass == 0 ? e == text : e.endsWith(text)) {
        it->removeAt(i);
        last = i;
      } else {
        i++;
      }
    }
  }
  if (last >= 0) emit Changed(window);
  return last;
}

// Replaces all lists by those of the file. The new map is built completely before it is swapped
// in, so a receiver of Changed never sees a half-read state.
void CWatchListState::RestoreUserFile(const CUserFile& file) {
  QMap<QString, QList<STATE_WATCH_ROW>> read;
  QStringList owners;
  for (const QString& line : file.GetLines(QStringLiteral("WatchedExpression=")))
    if (line.startsWith(QLatin1String("WatchedExpression="))) {
      const QString owner = STATE_WatchLineWindow(line);
      if (!owners.contains(owner)) owners << owner;
    }
  for (const QString& owner : owners) {
    QList<STATE_WATCH_ROW> rows;
    STATE_WatchParseUserFile(file, owner, _MAX_RECORDS, &rows);
    // A line without expression has no row.
    QList<STATE_WATCH_ROW> kept;
    for (const STATE_WATCH_ROW& r : rows)
      if (!r.expression.isEmpty()) {
        STATE_WATCH_ROW k = r;
        // A negative number would be written back by STATE_WatchUserLine as a huge unsigned one; 0
        // is left out of the line.
        k.refreshRate = qMax(0, k.refreshRate);
        k.displayFormat = qMax(0, k.displayFormat);
        kept << k;
      }
    read.insert(owner, kept);
  }
  const QStringList before = lists.keys();
  lists = read;
  // Windows the file no longer names are announced as well, so that their rows can go.
  for (const QString& w : before)
    if (!lists.contains(w)) emit Changed(w);
  for (auto it = lists.cbegin(); it != lists.cend(); ++it) emit Changed(it.key());
}

QStringList CWatchListState::UserFileLines(const CUserFile& old) const {
  QStringList lines;
  // With saving disabled the old file's lines are passed on unchanged, so what was stored earlier
  // survives; the current lists are not written.
  if (_ExpressionSavingDisabled()) {
    for (const QString& line : old.GetLines(QStringLiteral("WatchedExpression")))
      if (!attached.contains(STATE_WatchLineWindow(line))) lines << line;
    return lines;
  }
  for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
    if (attached.contains(it.key())) continue;
    for (const STATE_WATCH_ROW& r : it.value())
      if (!r.expression.isEmpty()) lines << STATE_WatchUserLine(it.key(), r);
  }
  return lines;
}

// ---- the Watch commands ------------------------------------------------------------

namespace {

// Runs a window command on the made watch window in place of the Watch
// command, so that the console echoes the window command alone.
void _Forward(I32 cmd, const QString& window, I32 windowCommand, const QStringList& args) {
  // The Watch command is ended before the window command starts. The window name goes first in the
  // values, ahead of the arguments.
  CMD_Abort(cmd);
  CMD_VALUES values{window};
  for (const QString& a : args) values.append(a);
  CMD_Execute(windowCommand, values);
}

QString _Window(const STATE_WATCH_TARGET& target) {
  return target.window.isEmpty() ? QString::fromLatin1(_FIRST_WINDOW) : target.window;
}

}  // namespace

void STATE_WatchAdd(I32 cmd, const STATE_WATCH_TARGET& target) {
  if (!CMDFRAME_CheckArgs(cmd, -1)) return;
  const QString text = CMD_GetSingleArg(cmd);
  if (target.made) {
    _Forward(cmd, target.window, CMD_WINDOW_ADD, {text});
    return;
  }
  if (text.trimmed().isEmpty()) return;
  CWatchListState* s = CWatchListState::Instance();
  // The current size as row appends the expression.
  s->Insert(_Window(target), text, (int)s->List(_Window(target)).size());
}

void STATE_WatchInsert(I32 cmd, const STATE_WATCH_TARGET& target) {
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args, -1)) return;
  if (target.made) {
    // The row goes on as text here; it is evaluated only for a window that is not made.
    _Forward(cmd, target.window, CMD_WINDOW_INSERT, {args.value(0), args.value(1)});
    return;
  }
  I64 row = 0;
  if (!CMDFRAME_Value(cmd, args.value(1), &row)) return;
  if (args.value(0).trimmed().isEmpty()) return;
  // Bounded before the cast to int: a row of 2^32 would otherwise turn into 0 and insert at the
  // top, whereas 2^30 is clamped by Insert to the end.
  CWatchListState::Instance()->Insert(_Window(target), args.value(0), (int)qBound(I64(0), row, I64(1) << 30));
}

void STATE_WatchRemove(I32 cmd, const STATE_WATCH_TARGET& target) {
  if (!CMDFRAME_CheckArgs(cmd, -1)) return;
  const QString text = CMD_GetSingleArg(cmd);
  if (target.made) {
    _Forward(cmd, target.window, CMD_WINDOW_REMOVE, {text});
    return;
  }
  CWatchListState::Instance()->Remove(_Window(target), text);
}
