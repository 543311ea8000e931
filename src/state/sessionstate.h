// sessionstate.h: the debug session's own state below the windows: how the
// program file now opening is placed and announced, what a finished
// disconnect or download goes on with, whether a start-up is under way,
// what the device last reported of the session, and the files the user
// opened (recentfiles.h). The project, session and start-up commands and
// the device's reports change it; the windows follow its signals.
// GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "device/devlistener.h"
#include "foundation/types.h"

// What a finished disconnect goes on with.
enum STATE_AFTER_DISCONNECT : I32 {
  STATE_AFTER_DISCONNECT_NOTHING = 0,
  STATE_AFTER_DISCONNECT_OPEN_PROJECT = 2,  // the project at pendingProjectPath opens
  STATE_AFTER_DISCONNECT_CLOSE = 3,         // the main window's close goes on
};

class CSessionState : public QObject, public CDeviceEventListener {
  Q_OBJECT
 public:
  // Made on first use, when it joins the device's listeners.
  static CSessionState* Instance();
  // Everything as at program start.
  void Reset();

  // ---- the program file ----
  I64 binaryLoadAddress = -1;   // load address of the next raw binary program file; -1: asked for
  I64 operationStartTime = 0;   // ms since the epoch when the program file's opening began
  // A project load opened its program and announces it at its end
  // (ProgramFileOpened): the shown list windows wait for that rather than
  // fill for each step before it, and are noted here in case the load ends
  // without it.
  bool programOpenDue = false;
  QList<QPointer<QObject>> programOpenInits;

  // ---- the session ----
  I32 afterDisconnectAction = STATE_AFTER_DISCONNECT_NOTHING;
  QString pendingProjectPath;           // the project a disconnect opens
  bool downloadStartupWaiting = false;  // a default download waits for the restarted core's PC
  // A connect or reset has begun a start-up that has not yet ended at a
  // halt of its own (the reset halt of a start-up that runs on is none):
  // Debug.IsHalted answers 0 until then.
  bool startupUnderWay = false;
  bool connectByScript = false;  // the project's TargetConnect runs
  // A restart (after a download) owes the run to the break-at-symbol point:
  // until the resume that starts that run, a halt reported for the program
  // before the restart (one handled late) is not the run's end.
  bool runToSymbolOwed = false;

  // ---- what the device reported ----
  I32 lastResumeMode = 0;  // RESUME_MODES of the last resume
  U32 currentCoreId = 0;   // the device's core as the session last followed it
  // A debug snapshot was loaded and waits for the device to take its
  // execution state; the windows hear of the load then.
  bool snapshotLoadWaiting = false;

  // ---- the files the user opened (recentfiles.h) ----
  // The main window reads them from the per-user settings at its start
  // and writes them back at its close.
  QString defaultOpenDir;      // the folder the open-file dialogs start in ("DefaultDirOpen")
  QString openDirProject;      // the project open when that folder was picked
  QStringList recentProjects;  // most recent first, at most STATE_RECENT_MAX
  QStringList recentPrograms;  // most recent first, at most STATE_RECENT_MAX

  // The waiting list windows, the record cleared: a project load that
  // opened its program ends without announcing it.
  QList<QPointer<QObject>> TakeProgramOpenWaiters();

 signals:
  // The session changed: the windows' actions and title follow.
  void Changed();
  // The program file changed: the main window's title follows.
  void TitleChanged();
  // The connection began or ended: the periodic online update runs while connected.
  void OnlineChanged(bool connected);
  // A halt the user sees: the after-halt notifications follow once halts settle.
  void HaltToSettle();
  void ProgramFileOpened(QString path);
  void ProgramFileAboutToDownload(QString path);
  void ProgramFileDownloaded(QString path);
  void StartupComplete(U64 pc);
  void RunToSymbolDone(U64 pc);
  // A project load that opened its program ended without announcing it:
  // the windows that waited for the announcement fill now.
  void ProgramOpenDropped(QList<QPointer<QObject>> waiting);
  // A list of recent files changed: the menus that show it follow.
  void RecentProjectsChanged();
  void RecentProgramsChanged();

 private:
  CSessionState();
  // CDeviceEventListener.
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceConfigParamChanged(int id, int value) override;
};

inline CSessionState* STATE_Session() { return CSessionState::Instance(); }
