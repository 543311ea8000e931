// watchlists.h: the session's watched expressions: one list per watch
// window ("Watched Data N"), each row an expression with its display
// format, refresh rate and memory zone, in the order the window shows them.
// A watch window, while it exists, owns its rows and publishes them here;
// a list whose window was never made is edited here by the Watch commands
// and restored from and saved to the user file, and the window, when made,
// takes it. GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "foundation/types.h"

class CUserFile;

// One watched expression; also one line read back from the user file,
// where the numbers are as parsed (-1: invalid).
struct STATE_WATCH_ROW {
  I32 refreshRate = 0;
  I32 displayFormat = 0;
  QString expression;
  QString zone;
  bool operator==(const STATE_WATCH_ROW& o) const {
    return refreshRate == o.refreshRate && displayFormat == o.displayFormat && expression == o.expression &&
           zone == o.zone;
  }
};

// Whether a name is that of a watch window of the main window: "Watched
// Data" followed by a number.
bool STATE_IsWatchWindowName(const QString& name);
// The window a watched-expression line of the user file belongs to.
QString STATE_WatchLineWindow(const QString& line);
// The user-file line of a row of a window.
QString STATE_WatchUserLine(const QString& window, const STATE_WATCH_ROW& row);
// A window's watched-expression lines of a user file, at most max; the
// number taken. A line without "Window=" is the first window's.
int STATE_WatchParseUserFile(const CUserFile& file, const QString& window, int max, QList<STATE_WATCH_ROW>* out);

class CWatchListState : public QObject {
  Q_OBJECT
 public:
  static CWatchListState* Instance();

  // The names with a list, in order.
  QStringList Names() const { return lists.keys(); }
  QList<STATE_WATCH_ROW> List(const QString& window) const { return lists.value(window); }

  // ---- the windows -----------------------------------------------------------
  // A window made under a name owns that list from now on; a window going
  // (or renamed) drops the list under its former name.
  void Attach(const QString& window);
  void Detach(const QString& window);
  bool IsAttached(const QString& window) const { return attached.contains(window); }
  // A made window's rows as it shows them now.
  void Publish(const QString& window, const QList<STATE_WATCH_ROW>& rows);

  // ---- edits of a list without window ------------------------------------------
  // Inserts an expression before a row (clamped to the list).
  void Insert(const QString& window, const QString& expression, int row);
  // Removes the rows whose expression is the text, else those whose
  // expression ends with it; the last row removed, -1 when none matched.
  int Remove(const QString& window, const QString& text);

  // ---- the user file ---------------------------------------------------------
  // Every list replaced by the file's lines.
  void RestoreUserFile(const CUserFile& file);
  // The lines of the lists whose window is not made; with expression
  // saving disabled, the old file's lines of those windows.
  QStringList UserFileLines(const CUserFile& old) const;

 signals:
  void Changed(const QString& window);

 private:
  CWatchListState() = default;
  QMap<QString, QList<STATE_WATCH_ROW>> lists;
  QSet<QString> attached;
};

// ---- the Watch commands --------------------------------------------------------
// The active watch window: its name, and whether it is made (then the
// command runs the window command on it, which the console echoes).
struct STATE_WATCH_TARGET {
  QString window;
  bool made = false;
};
void STATE_WatchAdd(I32 cmd, const STATE_WATCH_TARGET& target);
void STATE_WatchInsert(I32 cmd, const STATE_WATCH_TARGET& target);
void STATE_WatchRemove(I32 cmd, const STATE_WATCH_TARGET& target);
