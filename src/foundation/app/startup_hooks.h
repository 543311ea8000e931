// startup_hooks.h: stand-ins for the services of later subsystems that the
// foundation calls (target-data cache, automation task, main window, fonts,
// console window, project script host, project, system variables, command
// table, program information, source files window). Each is the least code
// that lets start-up, logging and file resolution run; the subsystem that
// owns the name replaces its stand-in here with the real one.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include "foundation/types.h"

// Start-up trace: every step of the program entry and every stand-in below
// reports here, so a test can check the order of start-up and shut-down.
typedef void (*APP_STARTUP_OBSERVER)(const char* step);
void APP_SetStartupObserver(APP_STARTUP_OBSERVER observer);
void APP_TraceStartup(const char* step);

// --- subsystem 4: target-data cache ------------------------------------------
class CDeviceDataManager {
 public:
  static CDeviceDataManager* Instance();
};

// --- subsystem 7: automation task and command execution ----------------------
class CAutomationTask : public QObject {
  Q_OBJECT
 public:
  static CAutomationTask* Instance();
 public slots:
  void Init();
  void Quit();
};

// The command layer as the foundation reaches it; a null table or slot means
// no command can run (-1).
struct APP_COMMAND_SERVICES {
  int (*execute)(int id, const QVariantList& args);  // null: the command is not run
};
void APP_SetCommandServices(const APP_COMMAND_SERVICES* services);
// Runs a command of the command table with up to eight argument values (null
// ones skipped); the command's result, -1 when it could not run.
int APP_ExecuteCommand(int id, const QVariantList& args);
enum { CMD_EDIT_PREFERENCE = 21, CMD_EDIT_SYSVAR = 22 };

// --- subsystem 10: fonts and the debug console -------------------------------
enum { FONT_APP = 0 };
void GUI_SetFont(int slot, const QFont& font, bool secondSet);
QFont GUI_GetAppFont();

class CAppConsole : public QObject {
 public:
  static CAppConsole* Instance();
  void Open();    // no console to allocate on this platform
  void Detach();  // nothing to detach from on this platform
};

// --- subsystem 12: main window -------------------------------------------------
class CMainWindow : public QObject {
 public:
  CMainWindow();
  ~CMainWindow() override;
  void show();
 private:
  void OnAboutToQuit();
};
CMainWindow* GetMainWindow();
// Destroys the main window; the next GetMainWindow builds a new one.
void DestroyMainWindow();

// --- subsystem 19: console window --------------------------------------------
class CConsoleWindow {
 public:
  static bool Exists();   // set at the end of the window's constructor
  static void Print(const QString& text, int messageClass);
};

// --- subsystem 8: project-script host ------------------------------------------
struct SCR_EVENT_INFO {
  const char* name;       // event function name
  const char* prototype;  // its prototype text
};
enum { SCR_EVENT_COUNT = 21, SCR_EVENT_ONERROR = 18 };
extern const SCR_EVENT_INFO ScriptEventTable[SCR_EVENT_COUNT];
bool SCR_HasEventFunction(int eventId);
int SCR_CallFunction(const QString& name, U32 key, const QVariantList& args, QVariant* result);
bool SCR_IsInErrorState();

// --- subsystem 9: project and system variables --------------------------------
class CProject {
 public:
  static CProject* Instance();
  QString GetProjectFilePath() const { return m_projectFile; }
  QString GetProjectDir() const;      // empty while no project is open
  QString GetProgramFilePath() const { return m_programFile; }
  void SetProjectFilePath(const QString& path) { m_projectFile = path; }
  void SetProgramFilePath(const QString& path) { m_programFile = path; }
  void Close();                       // resets the file finder
  bool ReportScriptError();
 private:
  QString m_projectFile;
  QString m_programFile;
};

struct SYSVAR_ROW {
  const char* name;   // variable or preference name
};
enum { SYSVAR_COUNT = 125, PREF_AUTO_CREATE_DIR_PATHS = 117 };
extern const SYSVAR_ROW SYSVAR_Table[SYSVAR_COUNT];
QString SYSVAR_GetValueText(int row, I64 value);
I64 SYSVAR_GetValue(int id);
void SYSVAR_SetValue(int id, I64 value);

// --- subsystem 14: source files window ---------------------------------------
struct CSourceFileRecord {
  QString path;   // where the window knows the file; empty when unknown
};
class CSourceFilesDataModel {
 public:
  const CSourceFileRecord& GetFile(int fileNo) const;
};
class CSourceFilesWindow {
 public:
  static CSourceFilesWindow* Instance();
  CSourceFilesDataModel* GetModel() { return &m_model; }
 private:
  CSourceFilesDataModel m_model;
};
