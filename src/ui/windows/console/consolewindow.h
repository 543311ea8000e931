// consolewindow.h: the console window: the debugger's command line and the
// view of its log. Shows console-bound log messages coloured by class,
// echoes the commands that windows and menus perform, runs typed and
// automation lines, keeps a short history, logs to the console log file and
// exports CSV.
// Thread rule: GUI thread only, except Print, which any thread may call.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

#include "ui/framework/window.h"
#include "ui/widgets/textviewer.h"

class QAction;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// Message classes: every class but the standard one is also the index of
// its colour in the colour table.
enum CONSOLE_CLASSES {
  CONSOLE_CLASS_STANDARD = -1,
  CONSOLE_CLASS_INFO = 12,
  CONSOLE_CLASS_WARNING = 13,
  CONSOLE_CLASS_ERROR = 14,
  CONSOLE_CLASS_SCRIPT = 15,
  CONSOLE_CLASS_VEXO = 16,
  CONSOLE_CLASS_PROCESS = 17,
  CONSOLE_CLASS_PROCESS_ERROR = 18,
};

enum {
  CONSOLE_HISTORY_MAX = 11,            // entries kept, newest first
  CONSOLE_LOG_LIMIT = 16000000,        // a log file above this is cut back ...
  CONSOLE_LOG_KEEP = 16000,            // ... to its first bytes
  CONSOLE_MAX_LINES = 10000,           // lines shown; above this the oldest ...
  CONSOLE_DROP_LINES = 1000,           // ... go, this many at a time
};

// The console's lines: one UTF-8 buffer holding every line's text back to
// back, and per line its start in it, class, colour and time stamp. The
// console keeps up to CONSOLE_MAX_LINES lines for hours, and a line object
// with its own string, range list and attributes cost several times its
// characters. The viewer gets each line as one range in its class colour,
// with the stamp in front in prefix mode.
class CConsoleLineStore : public CTextViewerStore {
 public:
  void GetLine(int n, QString* text, FORMAT_RANGES* ranges) const override;
  int Count() const override { return int(records.size()); }
  QString GetText() const;
  void Clear();
  void Append(const QString& text, int messageClass, QRgb colour, I64 stampUs);
  // The first n lines go.
  void DropFirst(int n);
  QString Text(int n) const;
  int Class(int n) const;
  I64 StampUs(int n) const;
  QString Prefix(int n) const;

 private:
  struct LINE {
    qsizetype start;  // of the line's bytes in `text`
    I64 stampUs;      // when the line came, in microseconds of the console's clock
    QRgb colour;      // of the class when the line came
    I32 cls;          // CONSOLE_CLASSES
  };
  QByteArray text;
  std::vector<LINE> records;
};

class CConsoleWindow : public CWindow {
  Q_OBJECT
 public:
  // The window, made without a parent when none exists yet.
  static CConsoleWindow* Instance();
  // The window, or null while none exists.
  static CConsoleWindow* Existing();
  // Any thread: hands a text of a class to the window; nothing happens
  // while no window exists. Never waits for the text to appear.
  static void Print(const QString& text, int messageClass);
  // GUI thread: shows text that was printed before (a snapshot's console)
  // without handing it on as new output: automation clients never see it.
  void AddRestoredText(const QString& text, int messageClass);
  // The echo line of a command and the error line of a failed one.
  static QString FormatCommandEcho(const QString& invocation, bool returnsValue, I64 result, const QByteArray& data);
  static void PrintCommandEcho(const QString& invocation, bool returnsValue, I64 result, const QByteArray& data);
  static void PrintCommandError(const QString& line, const QString& error);
  // The export name of a class.
  static QString ClassName(int messageClass);
  // Tests replace the time-stamp clock (microseconds since the window was
  // made); null restores the window's own.
  static I64 (*ClockHook)();

  explicit CConsoleWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CConsoleWindow() override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  bool IsEmpty() const override;

  // The echo handlers by command id (the command layer's run handlers and
  // the listener signals both end here).
  void CommandTriggered(I32 id);
  void CommandPerformed(I32 id);

  QStringList GetHistory() const { return history; }
  const CConsoleLineStore& GetStore() const { return store; }

  // The form.
  QWidget* centralWidget_;
  QVBoxLayout* verticalLayout;
  CTextViewer* textViewer;
  QFrame* frameLineEdit;
  QHBoxLayout* horizontalLayout;
  QLabel* labelArrow;
  QLineEdit* lineEdit;
  QAction* actionConsoleHelp;
  QAction* actionConsoleShowTimestamps;

 signals:
  // Every non-empty added text with "\n" appended.
  void PrintedToConsole(QString text);

 public slots:
  bool IsEscapeKeyOpActive() const override;
  void Update();
  void Clear() override;
  void CancelOperation() override;
  void UnselectAll() override;
  void SetFont(int fontId, QFont& font) override;
  void SetColor(int colorId, QColor& color) override;
  void SelectAll() override;
  void ScrollToBottomLeft();
  QPoint GetContextMenuPos(QContextMenuEvent* event) const override;
  QString GetText() const;
  QString GetClearAllPostfix() const override;
  QString GetSelectedText() const override;
  void SetLogFile(QString path);
  int ExecuteCommand(QString line);
  void AddCommandListener(CWindow* window);
  void RemoveCommandListener(CWindow* window);
  void PrintCommandHelp();
  void PrintCommandDisabled(QString line);
  bool Export(QString path, QString& error) override;
  bool OnInputFieldKeyPressed(QKeyEvent* event);
  void OnCommandEntered(QString line);
  void OnVisibilityChanged(bool visible) override;
  void OnContextMenuRequested(QPoint point) override;
  void OnActionHelpTriggered();
  void OnActionShowTimestampsTriggered();
  void OnCommandTriggered(QAction* action);
  void OnCommandPerformed(QAction* action);
  void AddTextInternal(QString text, int messageClass);
  void ScrollAfterPrints();
  void UpdateActions() override;

 private:
  void SetupUi();
  I64 NowUs() const;
  void WriteLogLine(const QString& line);
  void DropOldestLines();

  QStringList history;          // newest first, at most CONSOLE_HISTORY_MAX
  int historyPos;               // -1 while not browsing
  QList<CWindow*> listeners;    // windows whose actions are echoed; not owned
  CConsoleLineStore store;      // the lines
  QElapsedTimer clock;          // started at the end of construction
  std::atomic<bool> scrollPosted;  // a scroll to the bottom is on its way
  bool announceText = true;        // text added is handed on through PrintedToConsole
};
