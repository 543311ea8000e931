// project.h: CProject, the one object that stands for the open project: it
// opens a project file through a deferred timer, closes it, keeps the
// project-level state that is not part of the project script, and tells
// the rest of the program through its signals.
// GUI thread only.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "foundation/app/appenv.h"
#include "foundation/os/ctimer.h"
#include "foundation/types.h"

class CProject : public QObject {
  Q_OBJECT

 public:
  static CProject* Instance();

  void OpenAsync(const QString& path);
  void Close();

  void SetModified(bool modified) {
    if (signalsBlocked()) return;
    m_modified = modified;
    emit ModifiedChanged(modified);
  }
  bool IsModified() const { return m_modified; }
  // A project is in place: set once one was opened or a new one set up.
  bool HasProject() const { return m_hasProject; }
  void SetHasProject(bool on) { m_hasProject = on; }
  bool LoadSucceeded() const { return m_loadSucceeded; }
  bool IsCreatedFromCmdLine() const { return m_createdFromCmdLine; }
  void SetCreatedFromCmdLine(bool on) { m_createdFromCmdLine = on; }
  int PendingOpenCount() const { return m_pendingOpens.size(); }
  // A project is being loaded: from taking its path through OnProjectLoad,
  // the load diagnostics and AfterProjectLoad (the Opened signal's handlers).
  bool IsLoading() const { return m_loading; }
  // A project open asked for while one loads would nest a new load inside
  // the running one. Asked for by a script function (OnProjectLoad opening
  // a project, itself even) it is refused with a message naming both files;
  // asked for otherwise (Reload Project of the load diagnostics, the user in
  // a dialog's event loop) it runs once the load has ended. True when the
  // open was refused or put off; the caller then changes nothing.
  bool HoldOpenWhileLoading(const QString& path);

  void SetProgramFile(const QString& path);
  QString GetProgramFile() const { return m_programFile; }
  QDateTime GetProgramFileTime() const { return m_programFileTime; }
  void AddSvdFile(const QString& path);
  void ClearSvdFiles();
  // Changes one entry in place (an empty path drops it); the windows are
  // initialised again, none is cleared.
  void ReplaceSvdFile(int index, const QString& path);
  QStringList GetSvdFiles() const { return m_svdFiles; }
  QString GetCorePluginFile() const { return m_corePluginFile; }
  void SetCorePluginFile(const QString& path) { m_corePluginFile = path; }

  // Pending load diagnostics: catalogue ids with their argument texts.
  void AddDiagnostic(int id, const QString& text) {
    m_diagIds << id;
    m_diagTexts << text;
  }
  const QList<int>& GetDiagnosticIds() const { return m_diagIds; }
  const QStringList& GetDiagnosticTexts() const { return m_diagTexts; }
  // Hashes of the lower-cased texts already reported for this project.
  QSet<U32>& ReportedDiagnostics() { return m_reported; }

  // The user file beside a project file: the file name's extension
  // replaced by "vxdebug.user"; empty when the file name has no '.'.
  static QString GetUserFilePath(const QString& projectPath);
  // The companion probe file: the project file's extension "vxdebug"
  // replaced by "vexo"; empty when the name has another extension.
  QString GetProbeFilePath() const;

  // Logs catalogue error 86 with the script's last error once per project;
  // true when it was logged now.
  bool ReportScriptError();

  // Queries on the project script: a text inside OnProjectLoad of the file
  // on disk; commands OnProjectLoad calls more than once although they may
  // not (appended); run-control commands in OnStartupComplete (appended
  // when not yet listed).
  bool IsTextInOnProjectLoad(const QString& text) const;
  void GetRepeatedCommands(QStringList& out) const;
  void GetRunControlCommandsInOnStartupComplete(QStringList& list) const;

  // Settings in the project file (the blocks of OnProjectLoad). Each
  // returns UpdateProjectFileSettings' result; on 0 the change is announced
  // with Saved (UpdateSettings and SaveSysVars also log it).
  int UpdateSettings(const QStringList& lines, const QStringList& patterns, bool regex, const QString& path);
  int ReplaceSettingsLines(const QStringList& lines, const QString& path);
  int SaveSysVars();
  int SaveSysVar(int id, U64 value);
  // The program file becomes the project's program in the project text: its
  // File.Open line takes the place of the old one and the path substitutes
  // of the project folder are added where missing; the file is written
  // when it exists. 0 with no project or no program file.
  int SaveProgramFile();
  // Saves the project under path: 0, -1 not written (the path stays the
  // old one), -2 written but the settings could not be updated.
  int Save(const QString& path);
  // The command name called by each line, empty where none.
  static QStringList GetCommandNames(const QStringList& lines);
  // Removal patterns of the connection and of the trace settings.
  static QStringList GetConnectionSettingsPatterns();
  static QStringList GetTraceSettingsPatterns();
  // Loads an edit that waited for a running script function as soon as
  // none runs.
  void SchedulePendingScriptLoad();

  // Settings lines of a new project: from the start-up options (false
  // with one error logged when a required one is missing), of the open
  // project (all, or only the program file and its path substitutes).
  static bool GetCmdLineSettings(CMDLINE_OPTIONS options, QStringList& lines, bool allRequired);
  QStringList GetProjectSettings(bool onlyFileLines) const;
  // Generates and loads a new project script; the load result.
  int New(const void* coreScriptParas, const QStringList& lines);
  // The Project.AddSvdFile lines of a text that name a file of the
  // installation's CPU description folder.
  static QStringList GetCpuSvdFileLines(const QString& text);
  // The path the user chooses for "save as"; null when cancelled.
  QString GetSaveAsFilePath() const;

  // Load checks: the diagnostics found now (lists replaced) and their
  // number; each one logged once per project; the dialog and its outcome
  // (0 none found, 1 go on, -1 stop).
  int CollectLoadDiagnostics(QList<int>& ids, QStringList& args);
  int LogLoadDiagnostics();
  int RunLoadDiagnostics(bool allowDialog);
  int ShowLoadDiagnosticsDialog();
  // The catalogue text of a diagnostic with its argument; empty for an id
  // without entry.
  static QString FormatDiagnostic(int id, const QString& arg);

 signals:
  void ModifiedChanged(bool Modified);
  void Saved(const QString& FilePath);
  void AboutToOpen(const QString& FilePath);
  void AboutToClose(const QString& FilePath);
  void Opened(const QString& FilePath);
  void Closed(const QString& FilePath);

 public slots:
  void OnOpenTimeout();
  void OnPendingScriptTimeout();

 private:
  CProject();

  CTimer* m_openTimer;               // single shot: 0 ms, 10 ms to retry
  CTimer* m_pendingTimer;            // retries a waiting script edit, 10 ms
  bool m_loadSucceeded = false;      // the last open loaded a script with OnProjectLoad
  bool m_loading = false;            // OnOpenTimeout is delivering Opened
  QString m_loadingPath;             // the file being loaded
  QString m_openAfterLoad;           // an open put off until the load has ended
  bool m_modified = false;           // settings not yet in the project file
  bool m_hasProject = false;         // a project is in place
  bool m_createdFromCmdLine = false; // made from the start-up options
  QStringList m_pendingOpens;        // paths asked for, newest last
  QStringList m_svdFiles;            // as the callers gave them
  QString m_programFile;
  QString m_corePluginFile;
  QDateTime m_programFileTime;       // null when the file did not exist
  QList<int> m_diagIds;              // pending load diagnostics
  QStringList m_diagTexts;           // their argument texts
  QSet<U32> m_reported;              // reported diagnostics and script errors
};

// The file name's last extension replaced, directories untouched; empty
// when the file name has no '.'.
QString PROJECT_ReplaceExtension(const QString& path, const QString& extension);
