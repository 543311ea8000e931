// statusbar.h: the main window's status bar: a message panel with a progress
// bar, the focused window's status and the connection panel. Setters store
// the value and schedule one display update 50 ms later, so a burst of calls
// costs one repaint. GUI thread only.
#pragma once

#include <QFont>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include "foundation/types.h"

class QTimer;
namespace VxFile {
struct FILEWORKER_PROGRESS;
}

// The status bar's form (statusbar.ui): the panels laid out on a container.
#include "ui_statusbar.h"

class CStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit CStatusBar(QWidget* parent);
  ~CStatusBar() override;

  // The one status bar, constructed on first use; the parent counts only
  // then (the main window passes itself, everyone else nothing).
  static CStatusBar* Instance(QWidget* parent = nullptr);
  // The status bar when it has been made, else null (never makes one).
  static CStatusBar* Existing();

  // Brings the widgets in line with the stored state, touching only what
  // differs.
  void UpdateDisplay();
  // How many display updates ran (a test hook).
  int GetDisplayUpdateCount() const { return m_updateCount; }

 public slots:
  void SetProgressValue(int Value);
  // What the progress bar shows now; lags a stored change until the update.
  int GetProgressValue();
  int GetWindowActionTextWidth();
  void StartProgress(int Minimum, int Maximum, bool StartDelayed);
  void StartProgress(int Minimum, int Maximum);
  void EndProgress();
  bool WasCanceled();
  void SetStatusMessage(QString Message);
  void SetProgressMessage(QString Message);
  void SetConnectionInfo(QString Info);
  void SetActiveWindowStatus(QString Text);
  void SetFont(QFont Font);
  // QStatusBar's, except that an empty text always reaches the temporary
  // message: Qt 6 drops a message equal to its own, which the takeover
  // keeps empty. The time-out has no effect.
  void showMessage(const QString& text, int timeout = 0);

 private slots:
  void OnTempStatusMsgChanged(const QString& Message);
  void OnButtonCancelClicked();
  void OnTimerTimeout();

 private:
  void _Schedule();

  QTimer* m_timer;             // single-shot 50 ms display update
  Ui_StatusBar m_ui;           // the panels
  QWidget* m_container;        // carries the form, stretch 1
  I32 m_progressValue;         // value to show
  I32 m_progressMaximum;       // upper end of the range
  I32 m_progressMinimum;       // lower end of the range
  QString m_statusText;        // the standing message
  QString m_progressText;      // shown while a progress is shown
  QString m_tempText;          // the last temporary message
  QString m_connectionInfo;    // text of the connection panel
  QString m_activeWinStatus;   // text of the window-status panel
  bool m_canceled;             // set by the cancel slot, read by WasCanceled
  bool m_progressShown;        // the progress bar is to be visible
  bool m_endRequested;         // the next timeout hides the progress
  int m_updateCount;           // display updates so far

  static QPointer<CStatusBar> s_instance;
};

// Progress through plain functions, for code that reports through function
// pointers (the sample tables' exports).
void STATUSBAR_StartProgress(int Minimum, int Maximum, QString Message);
void STATUSBAR_SetProgressValue(int Value);
void STATUSBAR_EndProgress();

// The data-file loader's progress sink (for CFileWorker::SetProgressSink):
// reports through the status bar once it exists and drops reports before
// that; ranges beyond an int are scaled down.
const VxFile::FILEWORKER_PROGRESS* STATUSBAR_GetFileWorkerProgress();
