// terminalwindow.h: the terminal window: the text console of the program on
// the target. Shows what the target writes through SWO, QVT channel 0 and
// semihosting, coloured by ANSI escape sequences, sends typed lines back
// over QVT or answers a waiting semihosting read, keeps the terminal log
// file and exports CSV. Its capture half keeps the device's SWO and QVT
// captures in line with the settings and the target's state and polls them.
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "ui/framework/window.h"
#include "ui/widgets/textviewer.h"
#include "ui/windows/console/ansi.h"

class QAction;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QVBoxLayout;
class CDevice;

enum {
  TERMINAL_POLL_MS = 20,             // update timer interval
  TERMINAL_IDLE_POLLS = 5,           // empty polls after a halt before polling stops
  TERMINAL_SWO_READ_SIZE = 4000,     // bytes asked per SWO read
  TERMINAL_QVT_READ_SIZE = 200000,   // bytes asked per QVT read
  TERMINAL_HISTORY_MAX = 11,         // entered lines kept, newest first
  TERMINAL_LOG_SLOT = 2,             // the log-output file slot of the terminal
};

// The bare text of a catalogue message with its arguments.
QString TERMINAL_Catalog(int id, const char* argument = nullptr);

class CTerminalWindow : public CWindow {
  Q_OBJECT
 public:
  // The window, made without a parent when none exists yet.
  static CTerminalWindow* Instance();
  // The window, or null while none exists.
  static CTerminalWindow* Existing();
  // The marker line printed at a reset.
  static QString ResetMarker();

  explicit CTerminalWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CTerminalWindow() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Device events (capture control, the reset marker, input echo).
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceStartSWOTraceFailed(U32, U32, U32) override;
  void OnDeviceReadSWOTraceDone(U32 port, U32 maximum, U32 bytesRead, U8* data) override;
  void OnDeviceStartQVTFailed() override;
  void OnDeviceWriteQVTDone(U32 channel, U32 size, U8* data, U8*) override;
  void OnDeviceWriteQVTFailed(U32 channel, U32 size, U32 written, U8* data) override;
  void OnDeviceReadQVTDone(U32 channel, U32 size, U32 bytesRead, U8* data) override;
  void OnDeviceClearAllBPsDone() override;
  void OnDeviceMeasureCoreSpeedDone(U64) override;
  void OnDeviceMeasureCoreSpeedFailed() override;
  void OnDeviceAboutToDisconnect() override;

  // What tests and the benchmark look at.
  const CTextViewerStore& GetStore() const { return store; }
  QStringList GetHistory() const { return history; }
  bool IsWaitingForInput() const { return waitingForInput; }
  U64 GetStoredCharCount() const { return storedChars; }
  U32 GetResetPC() const { return resetPC; }
  QTimer* GetUpdateTimer() const { return updateTimer; }
  // The input line the pending semihosting read may take, in bytes.
  void SetPendingReadCount(U32 count) { pendingReadCount = count; }

  // The form.
  QWidget* centralWidget_;
  QVBoxLayout* verticalLayout;
  CTextViewer* textViewer;
  QFrame* frameLineEdit;
  QHBoxLayout* horizontalLayout_2;
  QLabel* label;
  QLineEdit* lineEdit;
  QAction* actionTerminalEnableSWO;
  QAction* actionTerminalEnableQVT;
  QAction* actionTerminalClearOnReset;
  QAction* actionTerminalZeroTermInput;
  QAction* actionTerminalEchoInput;
  QAction* actionTerminalOpenSHSettingsDialog;

 signals:
  void TextEntered(const QString& text);

 public slots:
  void Clear() override;
  void ClearSelection();
  void CancelOperation() override;
  QPoint GetContextMenuPos(QContextMenuEvent* event) const override;
  QString GetClearAllPostfix() const override;
  QString GetSelectedText() const override;
  QString GetText() const;
  void SetPreference(int id, I64 value) override;
  void SelectAll() override;
  void SetFont(int fontId, QFont& font) override;
  bool IsEmpty() const override;
  bool IsBackgrMemAccRequired() const override;
  bool IsEscapeKeyOpActive() const override;
  void WaitForInput();
  void AddText(const QString& text, const QColor& foreground, const QColor& background);
  void AddText(const QString& text, const QColor& foreground) { AddText(text, foreground, QColor()); }
  void AddText(const QString& text) { AddText(text, QColor(), QColor()); }
  void AddErrorText(const QString& text);
  void ConfigSemihosting(const QString& settings);
  void CancelWaitForInput();
  void GenerateAndStoreDataObjects(const QString& text, const QColor& foreground, const QColor& background);
  bool IsCapturingSWO() const;
  bool IsCapturingQVT() const;
  void RestartSWO();
  void RestartQVT();
  void RestartSemihosting();
  void SetSuppressControlCharacters(bool on);
  void SetInputBoxFocus();
  void SetCaptureSWO(bool on);
  void SetCaptureQVT(bool on);
  void SetLogFile(const QString& path);
  void SendQVT(const QString& text);
  bool Export(QString path, QString& error) override;
  void OnContextMenuRequested(QPoint position) override;
  bool OnInputFieldKeyPressed(QKeyEvent* event);
  void OnActionEnableSWOTriggered();
  void OnActionEnableQVTTriggered();
  void OnActionClearOnResetTriggered();
  void OnActionEchoInputTriggered();
  void OnActionZeroTermInputTriggered();
  void OnUpdateTimerTimeout();
  void OnActionOpenSHSettingsDialogTriggered();
  void OnEndOfLineMenuActionTriggered(QAction* action);
  void OnTextEntered(const QString& text);
  void OnGuiInitComplete() override;
  void OnProgramFileOpened(QString path) override;
  void OnProgramFileAboutToDownload(QString path) override;
  void OnProgramFileDownloaded(QString path) override;
  void OnProjectFileAboutToOpen(QString path) override;
  void OnDebugSnapshotLoaded() override;
  void OnStartupComplete(U64 pc) override;
  void OnSysVarChanged(int id, I64 value) override;
  void OnRunToSymbolDone(U64 address) override;
  void UpdateActions() override;

 private:
  void SetupUi();
  void AddEndOfLineMenu(QMenu* menu);
  void ReplaceControlCharacters(CFormattedTextLine* line) const;
  bool AppendToPendingLine(const QString& piece, const QColor& foreground, const QColor& background);
  void PrintResetMarker();
  void SetInputColour(const QColor& colour);
  void KeepPolling();
  void PostJob(int type, U64 p0 = 0, U64 p1 = 0, U64 p2 = 0, U32 bufferSize = 0, const QByteArray& data = QByteArray());
  // Capture control.
  void StartSWO();
  void StopSWO();
  void UpdateSWOCapture();
  U64 FindQVTControlBlock() const;
  void StartQVT();
  void StopQVT();
  void UpdateQVTCapture();
  void StartSemihostingIfIdle();

  QTimer* updateTimer;          // single-shot, restarted by its own time-outs
  QStringList history;          // entered lines, newest first
  int historyPos;               // -1 while not browsing
  U32 resetPC;                  // low 32 bits of the PC of the last reset
  U32 swoByteCount;             // bytes of the last SWO read while halted
  U32 qvtByteCount;             // bytes of the last QVT read while halted
  U64 storedChars;              // characters stored (64-bit: the limit is up to 4.3e12)
  bool guiReady;                // OnGuiInitComplete has run
  bool waitingForInput;         // a semihosting read waits for the user
  U32 pendingReadCount;         // bytes the waiting read may take
  CTextViewerStore store;       // the lines; owned
  ANSI_STATE colours;           // carried from line to line and call to call
  QString pendingLine;          // raw text of the last line without line end
  bool pendingHasEscape = false;  // the pending line holds an escape character
};
