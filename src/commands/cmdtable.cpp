// cmdtable.cpp: the records of the command table, their build, the lookups
// by id, name and key text, and the binding of records to QActions.
#include "commands/cmdtable.h"

#include "commands/cmdrun.h"
#include "commands/cmdstate.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <vector>

#include "foundation/text/str.h"

namespace {

// One row as written below; flags in the letters P M R K L V D A E.
struct _ROW {
  // Must equal the position of the row. CMD_FindInfo can search for a record that sits elsewhere,
  // but CMD_GetName uses the id directly as an index into names built in row order, so a row
  // inserted in the middle would pair ids with wrong names. A position that has no command needs a
  // placeholder like row 74 to keep the later rows in place.
  I32 id;
  // A set of letters, tested one by one in _BuildTable, so their order has no meaning: "PLVDE" and
  // "EDVLP" give the same record. The letters are case sensitive, and a letter that is not tested
  // there is ignored without a message, so a typing slip shows up as a flag that stays false.
  const char* flags;
  // Becomes HasScriptApi. It decides whether the record gets an argument formatter and whether
  // CMD_GetInfo asks the services for an API function. It does not decide whether the command has
  // a name: row 10 has false here and is still found as "File.SelectInExplorer".
  bool script;
  // Key text in Qt's portable form, empty for no key. Keys are not unique across rows: "F5" stands
  // in rows 39 and 44, and "F9" in rows 375 and 376. Code that looks a command up by key therefore
  // has to expect several hits, as the list returned by CMD_FindByAlternateShortcut does.
  const char* shortcut;
  // The source of the command name, the number of parameters and the test for string parameters,
  // all cut out of this text at run time. Text after the last ')' is ignored when the parameters
  // are split, so row 316 works without a closing semicolon. An empty text makes the command
  // GUI-only: no name and no parameters.
  const char* prototype;
  // Display names of the parameters, copied as they are. The parameter count does not come from
  // here: row 57 leaves this text empty, yet its prototype declares one parameter and
  // CMD_GetNumParams returns 1.
  const char* params;
  // Set as the status tip of the action when the command is bound.
  const char* description;
  // The start of the action's tooltip; CMD_BindAction appends the shortcut in brackets, so the key
  // must not be repeated in this text.
  const char* toolTip;
  // Must match the objectName of the QAction, apart from upper and lower case. An action whose
  // name is in no row ends up in the list of unbound actions; a row whose name no action carries
  // simply stays unbound, and its command cannot run.
  const char* actionName;
  // Copied unchanged into SysVarId; the lookups and the binding do not depend on it.
  I32 sysVarId;
};

// Id 74 has no command: it keeps ids equal to positions and is never bound
// or found by name.
const _ROW _Rows[CMD_NUM_COMMANDS] = {
    {0, "PLD", true, "Ctrl+N", "__api__ int File.NewProject (void);", "", "Creates a new project", "Create new project", "actionFileNewProject", 125},
    {1, "PL", true, "Ctrl+Alt+N", "__api__ int File.NewProjectWizard (void);", "", "Opens the new project wizard", "Open new project wizard", "actionFileNewProjectWizard", 125},
    {2, "PMLD", true, "Ctrl+O", "__api__ int File.Open (const char* sFilePath);", "File", "Opens a document", "Open document", "actionFileOpen", 125},
    {3, "PMLD", true, "Ctrl+Shift+E", "__api__ int File.OpenProjectInEditor ();", "", "Opens the project file for editing", "Open project file for editing", "actionFileOpenProjectInEditor", 125},
    {4, "PL", true, "", "__api__ int File.OpenRecent (int Index);", "Index", "Opens a recent program file", "Open recent program file", "actionFileOpenRecentProgram", 125},
    {5, "PLD", true, "Ctrl+Shift+L", "__api__ int File.Load (const char* sFilePath, __int64 Addr);", "File, Address", "Downloads a file to target memory", "Download file", "actionFileLoad", 125},
    {6, "PLD", true, "Ctrl+F4", "__api__ int File.Close (const char* sFilePath);", "File", "Closes a document", "Close document", "actionFileClose", 125},
    {7, "PLD", true, "Ctrl+Alt+F4", "__api__ int File.CloseAll (void);", "", "Closes all open documents", "Close all documents", "actionFileCloseAll", 125},
    {8, "PLD", true, "Ctrl+Shift+F4", "__api__ int File.CloseAllButThis (void);", "", "Closes all but the active document", "Close all but the active document", "actionFileCloseAllButThis", 125},
    {9, "PLD", true, "", "__api__ int File.CloseAllUnedited (void);", "", "Closes all unedited documents", "Close all unedited documents", "actionFileCloseAllUnedited", 125},
    {10, "PLD", false, "Ctrl+F2", "__api__ int File.SelectInExplorer (const char* sLocation);", "File/Directory", "Selects a file or folder in the native file viewer", "Select in file explorer", "actionFileSelectInExplorer", 125},
    {11, "PLD", false, "", "__api__ int File.Locate (const char* sFilePath);", "File", "Locates a document's file system path", "Locate file", "actionFileLocateOnDisk", 125},
    {12, "PLD", true, "", "__api__ int File.Reload (const char* sFilePath);", "File", "Reloads a document from disk", "Reload file", "actionFileReload", 125},
    {13, "PLD", true, "Ctrl+S", "__api__ int File.Save (const char* sFilePath);", "File", "Saves an open document to disk", "Save document", "actionFileSave", 125},
    {14, "PLD", true, "", "__api__ int File.SaveAs (const char* sFilePath, const char* sFilePathNew);", "File, FileNew", "Saves an open document under a new file path", "Save document with new name", "actionFileSaveAs", 125},
    {15, "PLD", true, "", "__api__ int File.SaveCopyAs (const char* sFilePath, const char* sFilePathOut);", "File, FileOut", "Saves a copy of an open document", "Save copy of document with new name", "actionFileSaveCopyAs", 125},
    {16, "PLD", true, "Ctrl+Shift+S", "__api__ int File.SaveProjectAs (const char* sFilePath);", "File", "Saves the project file under a new file path", "Save project file as", "actionFileSaveProjAs", 125},
    {17, "PL", true, "", "__api__ int File.SaveAll (void);", "", "Saves all modified files", "Save all modified files", "actionFileSaveAll", 125},
    {18, "PL", true, "Alt+F4", "__api__ int File.Exit (void);", "", "Closes the application", "Close application", "actionFileExit", 125},
    {19, "KLD", false, "Ctrl+C", "__api__ int Edit.Copy (const char* sText);", "Text", "Copies the selected text to the clipboard", "Copy to clipboard", "actionEditCopy", 125},
    {20, "KLD", false, "Ctrl+A", "__api__ int Edit.SelectAll();", "", "Select all", "Select all", "actionEditSelectAll", 125},
    {21, "PMLD", true, "", "__api__ int Edit.Preference (int SysVarID, __int64 Value);", "ID, Value", "Edits a user preference", "Edit user preference", "actionEditPreference", 125},
    {22, "PMLDA", true, "", "__api__ int Edit.SysVar (int VarID, __int64 Value);", "ID, Value", "Edits a system variable", "Edit system variable", "actionEditSysVar", 125},
    {23, "PML", true, "", "__api__ int Edit.Color (int ColorID, const char* sColor);", "ID, Value", "Edits an application color", "Edit application color", "actionEditColor", 125},
    {24, "PML", true, "", "__api__ int Edit.Font (int FontID, const char* sFont);", "ID, Font", "Edits an application font", "Edit application font", "actionEditFont", 125},
    {25, "PML", true, "", "__api__ int Edit.DisplayFormat (const char* sSymbol, int Format);", "Symbol, Value", "Edits a symbol's display format", "Edit display format", "actionEditDisplayFormat", 125},
    {26, "PML", true, "", "__api__ int Edit.RefreshRate (const char* sSymbol, int FreqHz);", "Symbol, Freq", "Sets the refresh rate of a symbol", "Set refresh rate", "actionEditRefreshRate", 125},
    {27, "PML", true, "", "__api__ int Edit.MemZone (const char* sSymbol, const char* sZone);", "Symbol, Zone", "Sets the memory zone of a symbol", "Set memory zone", "actionEditMemZone", 125},
    {28, "PMLD", true, "Ctrl+F", "__api__ int Find.Text(const char* sFindWhat);", "Text", "Searches a text in the active document", "Find text", "actionFindText", 125},
    {29, "PMLD", true, "Ctrl+Shift+F", "__api__ int Find.TextInFiles (const char* sFindWhat);", "Text", "Searches a text in a set of documents", "Find text in files", "actionFindTextInFiles", 125},
    {30, "PMLD", true, "Ctrl+Shift+T", "__api__ int Find.TextInTrace (const char* sFindWhat);", "Text", "Searches a text within the instruction trace", "Find text in trace", "actionFindTextInTrace", 125},
    {31, "PMLD", true, "Ctrl+K", "__api__ int Find.SourceFile(const char* sFilePath);", "File", "Locates and opens a source file", "Find source file", "actionFindSrcFile", 125},
    {32, "PMLD", true, "Ctrl+M", "__api__ int Find.Function(const char* sFunction);", "Function", "Navigates to a function", "Find function", "actionFindFunc", 125},
    {33, "PMLD", true, "Ctrl+J", "__api__ int Find.GlobalData(const char* sSymbol);", "Symbol", "Navigates to a global data symbol", "Find global data", "actionFindGlobalData", 125},
    {34, "PL", true, "Ctrl+Alt+D", "__api__ int Tools.DebugSettings (void);", "", "Opens the Debug settings dialog", "Open debug settings dialog", "actionToolsDebugSettings", 125},
    {35, "PL", true, "Ctrl+Alt+T", "__api__ int Tools.TraceSettings (void);", "", "Opens the trace settings dialog", "Open trace settings dialog", "actionToolsTraceSettings", 125},
    {36, "PL", true, "Ctrl+Alt+H", "__api__ int Tools.SemihostingSettings (void);", "", "Opens the semihosting settings dialog", "Open semihosting settings dialog", "actionToolsSemihostSettings", 125},
    {37, "PL", true, "Ctrl+Alt+P", "__api__ int Tools.Preferences (void);", "", "Opens the user preference dialog", "Open user preferences dialog", "actionToolsPreferences", 125},
    {38, "PL", true, "Ctrl+Alt+V", "__api__ int Tools.SysVars (void);", "", "Opens the system variable editor", "Open system variable editor", "actionToolsSysVars", 125},
    {39, "PL", true, "F5", "__api__ int Debug.Start (void);", "", "Starts the debug session", "Start debug session", "actionDebugStart", 125},
    {40, "PL", true, "Shift+F5", "__api__ int Debug.Stop (void);", "", "Stops the debug session", "Stop debug session", "actionDebugStop", 125},
    {41, "PL", true, "", "__api__ int Debug.Connect (void);", "", "Connects to the target", "Connect to target", "actionDebugConnect", 125},
    {42, "PL", true, "", "__api__ int Debug.Disconnect (void);", "", "Disconnects from the target", "Disconnect from target", "actionDebugDisconnect", 125},
    {43, "PL", true, "", "__api__ int Debug.Download (void);", "", "Downloads the program file", "Download program file", "actionDebugDownload", 125},
    {44, "PRL", true, "F5", "__api__ int Debug.Continue (void);", "", "Resumes program execution", "Resume program execution", "actionDebugContinue", 125},
    {45, "PL", true, "Ctrl+F5", "__api__ int Debug.Halt (void);", "", "Halts program execution", "Halt program execution", "actionDebugHalt", 125},
    {46, "PRL", true, "F4", "__api__ int Debug.Reset (void);", "", "Resets the program", "Reset program", "actionDebugReset", 125},
    {47, "PRL", true, "F11", "__api__ int Debug.StepInto (void);", "", "Steps into the current subroutine", "Step into current subroutine", "actionDebugStepInto", 125},
    {48, "PRL", true, "F10", "__api__ int Debug.StepOver (void);", "", "Steps over the current subroutine", "Step over current subroutine", "actionDebugStepOver", 125},
    {49, "PRL", true, "Shift+F11", "__api__ int Debug.StepOut (void);", "", "Steps out of the current subroutine", "Step out of current subroutine", "actionDebugStepOut", 125},
    {50, "PRL", true, "", "__api__ int Debug.SetNextPC (__int64 Addr);", "Address", "Sets the next PC to be executed", "Set next pc", "actionDebugSetNextPC", 125},
    {51, "PRL", true, "", "__api__ int Debug.SetNextStatement (const char* sAny);", "SrcLoc", "Sets the next source line to be executed", "Set next statement", "actionDebugSetNextStmnt", 125},
    {52, "PRL", true, "", "__api__ int Debug.RunTo (const char* sAny);", "SrcLoc/Address", "Runs the program to a source code line or instruction address", "Run to statement", "actionDebugRunTo", 125},
    {53, "PL", true, "", "__api__ int Debug.SetResetMode (int Mode);", "Mode", "Sets the reset mode", "Set reset mode", "actionDebugSetResetMode", 16},
    {54, "PL", true, "", "__api__ int Debug.SetConnectMode (int Mode);", "Mode", "Sets the connection mode", "Set connection mode", "actionDebugSetConnectMode", 12},
    {55, "PL", true, "", "__api__ int Debug.ReadIntoInstCache (__int64 Addr, unsigned int Size);", "Address, Size", "Intitializes the instruction cache from target memory content", "Intitializes the instruction cache from target memory content", "actionDebugReadIntoInstCache", 125},
    {56, "PLVD", true, "", "__api__ int Debug.IsHalted (void);", "", "Queries the program state", "Returns the program state", "actionDebugIsHalted", 125},
    {57, "PLD", true, "Ctrl+Alt+L", "__api__ int Debug.LoadSnapshot (const char* sFile);", "", "Loads a debug snapshot", "Load debug snapshot", "actionDebugLoadSnapshot", 125},
    {58, "PLD", true, "Ctrl+Alt+S", "__api__ int Debug.SaveSnapshot (const char* sFile, unsigned int Flags);", "", "Writes a debug snapshot", "Save debug snapshot", "actionDebugSaveSnapshot", 125},
    {59, "L", false, "", "", "", "Downloads and resets the program", "Download and reset program", "actionDebugDownloadReset", 125},
    {60, "L", false, "", "", "", "Attaches to a running program", "Attach to running program", "actionDebugAttach", 125},
    {61, "L", false, "", "", "", "Ataches to and halts a running program", "Atach to and halt program", "actionDebugAttachHalt", 125},
    {62, "L", false, "", "", "", "Resets the program to main", "Reset program to main", "actionDebugResetBreakAtSymbol", 125},
    {63, "L", false, "", "", "", "Resets the program", "Reset program", "actionDebugResetHalt", 125},
    {64, "L", false, "", "", "", "Starts over program execution", "Start over", "actionDebugResetRun", 125},
    {65, "PL", true, "", "__api__ int Snapshot.SaveReg (const char* sReg);", "Register", "Saves a target register to the snapshot", "Saves a target register to the snapshot", "actionSnapshotSaveReg", 125},
    {66, "PL", true, "", "__api__ int Snapshot.SaveU32 (__int64 Addr, unsigned int Value);", "Address, Size", "Saves a target memory value to the snapshot", "Saves a target memory value to the snapshot", "actionSnapshotSaveU32", 125},
    {67, "PL", true, "", "__api__ int Snapshot.LoadReg (const char* sReg);", "Register", "Reads a register from the snapshot and writes it to target", "Reads a register from the snapshot and writes it to target", "actionSnapshotLoadReg", 125},
    {68, "PL", true, "", "__api__ int Snapshot.LoadU32 (__int64 Addr);", "Address, Size", "Reads a value from the snapshot and writes it to target", "Reads a value from the snapshot and writes it to target", "actionSnapshotLoadU32", 125},
    {69, "PLVD", true, "", "__api__ int Snapshot.ReadReg (const char* sReg);", "Register", "Reads a target register from the snapshot", "Reads a target register from the snapshot", "actionSnapshotReadReg", 125},
    {70, "PLVD", true, "", "__api__ int Snapshot.ReadU32 (__int64 Addr);", "Address, Size", "Reads a target memory value from the snapshot", "Reads a target memory value from the snapshot", "actionSnapshotReadU32", 125},
    {71, "PL", true, "", "__api__ int Help.About (void);", "", "Shows the about dialog", "Show about dialog", "actionHelpAbout", 125},
    {72, "PL", true, "F1", "__api__ int Help.UserGuide (void);", "", "Shows the user guide", "Show user guide", "actionHelpManual", 125},
    {73, "PL", true, "", "__api__ int Help.ReleaseNotes (void);", "", "Shows the release notes", "Show relase notes", "actionHelpReleaseNotes", 125},
    {74, "L", false, "", "", "", "", "", "", 125},  // placeholder: no command has this id
    {75, "PL", true, "Shift+F1", "__api__ int Help.Commands (void);", "", "Shows the command help", "Show command help", "actionHelpCommands", 125},
    {76, "PML", true, "", "__api__ int Util.Sleep (int ms);", "Milliseconds", "Pauses the current thread for a given amount of time", "Pause current thread", "actionUtilSleep", 125},
    {77, "PMLE", true, "", "__api__ int Util.Log (const char* sText);", "Text", "Prints a message to the console window", "Print message to console", "actionUtilLog", 125},
    {78, "PMLE", true, "", "__api__ int Util.LogHex (const char* sText, __int64 Value);", "Text, IntVal", "Prints a formated message to the console window", "Print message to console", "actionUtilLogHex", 125},
    {79, "PML", true, "", "__api__ int Util.Error (const char* sErrorMsg, unsigned int StopDebug);", "Text, StopDebug", "Shows an error message box and stops the debug session", "Shows an error message box", "actionUtilError", 125},
    {80, "PMLD", true, "", "__api__ int Script.Exec (const char* sFunc);", "Func, Paramlist", "Executes a script function", "Executes a script function", "actionScriptExec", 125},
    {81, "PML", true, "", "__api__ int Script.DefineConst (const char* sName, const char* sExpr);", "Name, Value", "Defines a script constant", "Executes a script function", "actionScriptDefineConst", 125},
    {82, "PML", true, "", "__api__ int OS.AddContextSwitchSymbol (const char* sSymbol);", "Label/Function", "Specifies the code symbol that completes a task switch", "Add context switch symbol", "actionOSAddContextSwitchSymbol", 125},
    {83, "PLD", true, "", "__api__ int Timeline.Reset (void);", "", "Resets trace and sampling data", "Reset timeline data", "actionTimelineReset", 125},
    {84, "PL", false, "", "", "", "Shows the register window", "Open new register window", "actionWindowShowRegisters", 125},
    {85, "PL", false, "Shift+Alt+D", "", "", "Shows the disassembly window", "Show disassembly window", "actionWindowShowDisassembly", 125},
    {86, "PL", false, "Shift+Alt+E", "", "", "Shows the find results window", "Show find results window", "actionWindowShowFindResults", 125},
    {87, "PL", false, "Shift+Alt+F", "", "", "Shows the functions window", "Show functions window", "actionWindowShowFunctions", 125},
    {88, "PL", false, "Shift+Alt+H", "", "", "Shows the call graph window", "Show call graph window", "actionWindowShowCallGraph", 125},
    {89, "PL", false, "Shift+Alt+P", "", "", "Shows the code profile window", "Show code profile window", "actionWindowShowCodeProfile", 125},
    {90, "PL", false, "Shift+Alt+Y", "", "", "Shows the data sampling window", "Show data sampling window", "actionWindowShowDataGraph", 125},
    {91, "PL", false, "Shift+Alt+I", "", "", "Shows the instruction trace window", "Show instruction trace window", "actionWindowShowInstTrace", 125},
    {92, "PL", false, "", "", "", "Opens a new memory window", "Open new memory window", "actionWindowShowMemory", 125},
    {93, "PL", false, "Shift+Alt+S", "", "", "Shows the memory usage window", "Show memory usage window", "actionWindowShowMemoryUsage", 125},
    {94, "PL", false, "Shift+Alt+B", "", "", "Shows the breakpoint window", "Show breakpoint window", "actionWindowShowBreakpoints", 125},
    {95, "PL", false, "Shift+Alt+C", "", "", "Shows the console window", "Show console window", "actionWindowShowConsole", 125},
    {96, "PL", false, "Shift+Alt+T", "", "", "Shows the terminal window", "Show terminal window", "actionWindowShowTerminal", 125},
    {97, "PL", false, "Shift+Alt+N", "", "", "Shows the timeline window", "Show timeline window", "actionWindowShowTimeline", 125},
    {98, "PL", false, "Shift+Alt+U", "", "", "Shows the source files window", "Show source files window", "actionWindowShowSrcFiles", 125},
    {99, "PL", false, "Shift+Alt+K", "", "", "Shows the call stack window", "Show call stack window", "actionWindowShowCallStack", 125},
    {100, "PL", false, "", "", "", "Shows the watched data window", "Show watched data window", "actionWindowShowWatchedData", 125},
    {101, "PL", false, "", "", "", "Shows the SmartView window", "Show SmartView  window", "actionWindowShowSmartView", 125},
    {102, "PL", false, "Shift+Alt+G", "", "", "Shows the global data window", "Show global data window", "actionWindowShowGlobalData", 125},
    {103, "PL", false, "Shift+Alt+L", "", "", "Shows the local data window", "Show local data window", "actionWindowShowLocalData", 125},
    {104, "PL", false, "Shift+Alt+A", "", "", "Shows the power sampling window", "Show power sampling window", "actionWindowShowPowerGraph", 125},
    {105, "PL", false, "Shift+Alt+J", "", "", "Shows the Vexo web control", "Show Vexo control panel", "actionWindowShowVexoCtrlPanel", 125},
    {106, "PL", false, "Shift+Alt+O", "", "", "Shows the RTOS plugin window", "Show rtos plugin window", "actionWindowShowOS", 125},
    {107, "PML", true, "", "__api__ int Window.Show (const char* sWindow);", "Window", "Shows a window", "Show window", "actionWindowShow", 125},
    {108, "PMLD", true, "Alt+X", "__api__ int Window.Close (const char* sWindow);", "Window", "Closes a window", "Close window", "actionWindowClose", 125},
    {109, "PMLD", true, "Alt+Shift+X", "__api__ int Window.CloseAll ();", "", "Closes all windows", "Close all windows", "actionWindowCloseAll", 125},
    {110, "PML", false, "", "", "", "Docks the selected window", "Dock window", "actionWindowDock", 125},
    {111, "PML", false, "", "", "", "Unocks the selected window", "Undock window", "actionWindowUndock", 125},
    {112, "PML", true, "", "__api__ int Window.SetDisplayFormat (const char* sWindow, int Base);", "Window, Value", "Sets a window's display format", "Set window display format", "actionWindowSetDisplayFormat", 125},
    {113, "PML", true, "", "__api__ int Window.Add (const char* sWindow, const char* sSymbol);", "Window, Symbol", "Adds a symbol to a window", "Add symbol", "actionWindowAdd", 125},
    {114, "PML", true, "", "__api__ int Window.Insert (const char* sWindow, const char* sSymbol, int Row);", "Window, Symbol, Row", "Inserts a symbol into a window", "Insert symbol", "actionWindowInsert", 125},
    {115, "PML", true, "", "__api__ int Window.Remove (const char* sWindow, const char* sSymbol);", "Widnow, Symbol", "Removed a Symbol from a window", "Remove symbol", "actionWindowRemove", 125},
    {116, "PML", true, "", "__api__ int Window.Clear (const char* sWindow);", "Window", "Clears a window", "Clear window", "actionWindowClear", 125},
    {117, "PML", true, "", "__api__ int Window.ExpandAll (const char* sWindow);", "Window", "Expands all items", "Expand all items", "actionWindowExpandAll", 125},
    {118, "PML", true, "", "__api__ int Window.CollapseAll (const char* sWindow);", "Window", "Collapses all items", "Collapse all items", "actionWindowCollapseAll", 125},
    {119, "PLD", true, "Alt+Shift+Return", "__api__ int Window.ShowFullScreen (int On);", "On/Off", "Enters or exits fullscreen mode", "Enters or exits fullscreen mode", "actionWindowShowFullScreen", 125},
    {120, "PMLD", false, "Shift+Alt+M", "", "", "New memory window", "New memory window", "actionWindowNewMemoryWindow", 125},
    {121, "PMLD", false, "Shift+Alt+R", "", "", "New registers window", "New registers window", "actionWindowNewRegistersWindow", 125},
    {122, "PMLD", false, "Shift+Alt+W", "", "", "New watched data window", "New watched data window", "actionWindowNewWatchWindow", 125},
    {123, "PMLD", false, "", "", "", "New SmartView window", "New SmartView window", "actionWindowNewSmartViewWindow", 125},
    {124, "PML", true, "", "__api__ int Window.WaitForUpdateComplete(unsigned int MaxTimeMS);", "MaxTime", "Waits until all debug windows have completed updating", "Wait for window update", "actionWindowWaitForUpdate", 125},
    {125, "PML", true, "", "__api__ int Window.Export(const char* sWindow, const char* sFilePath);", "Window, File", "Exports the contents of a window to file", "Export window contents", "actionWindowExport", 125},
    {126, "PML", true, "", "__api__ int Toolbar.Show (const char* sToolbar);", "Toolbar", "Shows a toolbar", "Show toolbar", "actionToolbarShow", 125},
    {127, "PML", true, "", "__api__ int Toolbar.Close (const char* sToolbar);", "Toolbar", "Closes a toolbar", "Close toolbar", "actionToolbarClose", 125},
    {128, "PL", false, "", "", "", "Shows the file toolbar", "Show file toolbar", "actionToolbarShowFile", 125},
    {129, "PL", false, "", "", "", "Shows the debug toolbar", "Show debug toolbar", "actionToolbarShowDebug", 125},
    {130, "PL", false, "", "", "", "Shows the view toolbar", "Show view toolbar", "actionToolbarShowViews", 125},
    {131, "PL", false, "", "", "", "Shows the breakpoints toolbar", "Show breakpoints toolbar", "actionToolbarShowBreakpoints", 125},
    {132, "PL", false, "", "", "", "Shows the custom toolbar", "Show custom toolbar", "actionToolbarShowCustom", 125},
    {133, "PMLD", true, "", "__api__ int Toolbar.AddCustomButton (const char* sButtonName, const char* sCommand);", "ButtonName, Command", "Add a button to the custom tool bar", "Add a button to the custom tool bar", "actionToolbarAddCustomButton", 125},
    {134, "PMLD", true, "", "__api__ int Toolbar.RemoveCustomButton (int Number);", "Number", "Remove a button from the custom tool bar", "Remove a button from the custom tool bar", "actionToolbarRemoveCustomButton", 125},
    {135, "PMLD", true, "", "__api__ int Toolbar.EnableCustomButton (int Number);", "Number", "Enable a button in the custom tool bar", "Enable a button in the custom tool bar", "actionToolbarEnableCustomButton", 125},
    {136, "PMLD", true, "", "__api__ int Toolbar.DisableCustomButton (int Number);", "Number", "Disable a button in the custom tool bar", "Disable a button in the custom tool bar", "actionToolbarDisableCustomButton", 125},
    {137, "PMLD", true, "", "__api__ int Toolbar.PressButton (const char* sToolbar, int Number);", "Toolbar, Number", "Press a button in a toolbar", "Press a button in a toolbar", "actionToolbarPressButton", 125},
    {138, "PLVDE", true, "", "__api__ int Process.Exec (const char* sCmd, const char* sArgs, int Timeout);", "Command, Arguments, Timeout", "Execute an external application", "Execute an external application", "actionProcessExec", 125},
    {139, "PL", true, "", "__api__ int Project.SetDevice (const char* sDevice);", "Device", "Specifies the target device", "Set target device", "actionSetDevice", 125},
    {140, "PL", true, "", "__api__ int Project.SetFlashLoader (const char* Config);", "Flash loader config", "String containing tupels of bank addess and flash loader name", "Set flash loader", "actionSetFlashLoader", 125},
    {141, "PL", true, "", "__api__ int Project.SetVexoScript (const char* sFile);", "File", "Sets the Vexo script to be executed on debug session start", "Set Vexo script", "actionSetVexoScript", 125},
    {142, "PL", true, "", "__api__ int Project.SetVexoLogFile (const char* sFile);", "File", "Sets the text file that receives Vexo logging output", "Set Vexo log file", "actionSetVexoLogFile", 125},
    {143, "PML", true, "", "__api__ int Project.AddSvdFile (const char* sFile);", "File", "Adds the contents of a svd file to the register window", "Add svd file", "actionProjAddSvdFile", 125},
    {144, "PL", true, "", "__api__ int Project.SetHostIF (const char* sHostIF, const char* sIdent);", "HostIF, Identifier", "Specifies the host interface", "Set host interface", "actionSetHostInterface", 125},
    {145, "PL", true, "", "__api__ int Project.SetTargetIF (const char* sTargetIF);", "TargetIF", "Specifies the target interface", "Set target interface", "actionSetTargetInterface", 125},
    {146, "PL", true, "", "__api__ int Project.SetTIFSpeed (const char* sTIFSpeed);", "Frequency", "Specifies the target interface speed in Hz", "Set target interface speed", "actionSetTIFSpeed", 125},
    {147, "PL", true, "", "__api__ int Project.SetJTAGConfig (int DRPre, int IRLen);", "DRPre, IRLen", "Specifies the target interface scan chain settings", "Set target interface scan chain", "actionSetJTAGConfig", 125},
    {148, "PL", true, "", "__api__ int Project.ConfigSWO (const char* sSWOFreq, const char* sCpuFreq);", "SWOFreq, CpuFreq", "Configures Serial Wire Output (SWO) settings", "Configure swo settings", "actionProjConfigSWO", 125},
    {149, "PL", true, "", "__api__ int Project.SetSWO (int OnOff, const char* sSWOFreq, const char* sCpuFreq);", "On/Off, SWOFreq, CpuFreq", "Configures Serial Wire Output (SWO) settings", "Configure swo settings", "actionProjSetSWO", 125},
    {150, "PL", true, "", "__api__ int Project.SetSemihosting (int OnOff);", "On/Off", "Enables or disables semihosting IO", "Switch semihosting io", "actionSetSemihosting", 125},
    {151, "PL", true, "", "__api__ int Project.ConfigSemihosting (const char* sConfig);", "Configuration String", "Configures semihosting IO", "Configures semihosting io", "actionConfigSemihosting", 125},
    {152, "PL", true, "", "__api__ int Project.SetQVT (int OnOff);", "On/Off", "Enables or disables QVT", "Switch QVT io", "actionSetQVT", 17},
    {153, "PML", true, "", "__api__ int Project.AddQVTSearchRange (__int64 Addr, unsigned int Size);", "Address, Size", "Adds an QVT memory search range", "Add QVT memory search range", "actionProjAddQVTSearchRange", 125},
    {154, "PL", true, "", "__api__ int Project.AddRootPath (const char* sRootPath);", "Directory Path", "Adds a root path", "Add root path", "actionProjAddRootPath", 125},
    {155, "PML", true, "", "__api__ int Project.AddSearchPath (const char* sSearchPath);", "Directory Path", "Adds a file search path", "Add search path", "actionProjAddSearchPath", 125},
    {156, "PML", true, "", "__api__ int Project.AddFileAlias (const char* sOldPath, const char* sNewPath);", "Old Path, New Path", "Adds a file path alias", "Add file path alias", "actionProjAddFileAlias", 125},
    {157, "PML", true, "", "__api__ int Project.AddPathSubstitute (const char* sPath, const char* sSubstitute);", "Old Path, New Path", "Adds a directory path substitute", "Add path substitute", "actionProjAddPathSubstitute", 125},
    {158, "PL", true, "", "__api__ int Project.SetOSPlugin (const char* sFilePath);", "File", "Sets the file path to the RTOS-Awareness plugin", "Set RTOS plugin", "actionProjSetOSPlugin", 125},
    {159, "PL", true, "", "__api__ int Project.SetCorePlugin (const char* sFilePath);", "File", "Sets the file path to the core plugin", "Set core plugin", "actionProjSetCorePlugin", 125},
    {160, "PML", true, "", "__api__ int Project.SetDisassemblyPlugin (const char* sFilePath);", "File", "Sets the file path to the disassembly support plugin", "Set disassembly plugin", "actionProjSetDasmPlugin", 125},
    {161, "PML", true, "", "__api__ int Project.SetSmartViewPlugin (const char* sFilePath);", "File", "Sets the file path to the SmartView plugin", "Set SMartView plugin", "actionProjSetSmartViewPlugin", 125},
    {162, "PL", true, "", "__api__ int Project.SetBPType (int Type);", "Type", "Sets the default breakpoint implementation type", "Set breakpoint impl. type", "actionProjSetBPType", 11},
    {163, "PML", true, "", "__api__ int Project.RelocateSymbols (const char* sSymbols, int Offset);", "Symbols, Offset", "Relocates one or multiple symbols", "Relocate symbols", "actionProjRelocateSymbols", 125},
    {164, "PL", true, "", "__api__ int Project.SetTraceSource (const char* sSource);", "String", "Assigns the trace source to use", "Trace source", "actionProjSetTraceSource", 125},
    {165, "PL", true, "", "__api__ int Project.SetTracePortWidth (int Width);", "Width", "Assigns the trace port width", "Trace port width", "actionProjSetTracePortWidth", 125},
    {166, "PL", true, "", "__api__ int Project.SetTraceTiming (int D0, int D1, int D2, int D3);", "D0,D1,D2,D3 [ps]", "Assigns the trace line delays", "Trace timing", "actionProjSetTraceTiming", 125},
    {167, "PL", true, "", "__api__ int Project.SetTraceFile (const char* sFile, __int64 MaxSize, int KeepStart);", "File, ByteSize, Yes/No", "Assigns the trace file", "Trace file", "actionProjSetTraceFile", 125},
    {168, "PL", true, "", "__api__ int Project.SetConsoleLogFile (const char* sFilePath);", "File", "Sets the console message log file", "Console log file", "actionProjSetConsoleLogFile", 125},
    {169, "PL", true, "", "__api__ int Project.SetTerminalLogFile (const char* sFilePath);", "File", "Sets the terminal message log file", "Terminal log file", "actionProjSetTerminalLogFile", 125},
    {170, "PL", true, "", "__api__ int Project.DisableSessionSave (unsigned int Flags);", "Flags", "Disables saving of session information", "Disable session save", "actionProjDisableSessionSave", 125},
    {171, "PL", true, "", "__api__ int Project.SetMemZoneRunning(const char* sZone);", "Zone Name", "Sets the default memory zone to access when the program is running", "Set default memory zone when running", "actionProjSetMemZoneRunning", 4},
    {172, "PL", true, "", "__api__ int Project.ConfigDisassembly(unsigned int Flags);", "Flags", "Edits disassembler options", "Disassembler options", "actionProjConfigDasm", 41},
    {173, "P", true, "Ctrl+T", "__api__ int Show.Data (const char* sAny);", "Symbol/Address/SrcLoc", "Displays the data location of a symbol", "Display data location", "actionShowData", 125},
    {174, "P", true, "Ctrl+B", "__api__ int Show.MemoryMap (const char* sAny);", "Symbol/Address/SrcLoc", "Displays the memory map location of a symbol", "Display memory map location", "actionShowMemoryMap", 125},
    {175, "P", true, "Ctrl+U", "__api__ int Show.Source (const char* sAny);", "Symbol/Address/SrcLoc", "Displays the source location of a function, symbol or instruction", "Display the source location", "actionShowSource", 125},
    {176, "P", true, "F12", "__api__ int Show.Definition (const char* sSymbol);", "Symbol", "Displays the definition source location of a symbol", "Display definition location", "actionShowDefinition", 125},
    {177, "P", true, "Shift+F12", "__api__ int Show.Declaration (const char* sSymbol);", "Symbol", "Displays the declaration source location of a symbol", "Display declaration location", "actionShowDeclaration", 125},
    {178, "P", true, "Ctrl+D", "__api__ int Show.Disassembly (const char* sAny);", "Func/Address/SrcLoc", "Displays the disassembly of a function or source statement", "Display disassembly", "actionShowDisassembly", 125},
    {179, "P", true, "Ctrl+H", "__api__ int Show.CallGraph (const char* sFuncName);", "Func/Address/SrcLoc", "Displays the call graph of a function", "Display call graph", "actionShowCallGraph", 125},
    {180, "P", true, "", "__api__ int Show.InstTrace (int StackPos);", "Stack Position", "Displays a previously executed instruction", "Display last instruction", "actionShowInstTrace", 125},
    {181, "P", true, "", "__api__ int Show.Memory (__int64 Addr);", "Address", "Displays a memory location", "Display memory location", "actionShowMemory", 125},
    {182, "P", true, "", "__api__ int Show.Line (int Line);", "Line Number", "Displays a source line", "Display source line", "actionShowLine", 125},
    {183, "PL", true, "", "__api__ int Show.PC (void);", "", "Displays the PC instruction", "Display pc instruction", "actionShowPC", 125},
    {184, "PL", true, "", "__api__ int Show.PCLine (void);", "", "Displays the PC source line", "Display pc source line", "actionShowPCLine", 125},
    {185, "PL", true, "", "__api__ int Show.NextResult (void);", "", "Displays the next item matching the search pattern", "Display next item", "actionShowNextResult", 125},
    {186, "PL", true, "", "__api__ int Show.PrevResult (void);", "", "Displays the previous item matching the search pattern", "Display previous item", "actionShowPrevResult", 125},
    {187, "P", true, "", "__api__ int Show.ValueSource (const char* sExpression);", "Expression", "Displays the symbol pointed to within the source viewer", "Display symbol pointed to", "actionShowPointerValueSrc", 125},
    {188, "P", true, "", "__api__ int Show.ValueDisassembly (const char* sExpression);", "Expression", "Displays the symbol pointed to within the disassembly window", "Display symbol pointed to", "actionShowPointerValueDasm", 125},
    {189, "P", true, "", "__api__ int Show.ValueData (const char* sExpression);", "Expression", "Displays the symbol pointed to within the disassembly window", "Display symbol pointed to", "actionShowPointerValueData", 125},
    {190, "PML", true, "", "__api__ int Trace.SetPoint (int Op, const char* sLocation);", "Operation, Location", "Sets a tracepoint", "Set tracepoint", "actionTraceSetPoint", 125},
    {191, "PML", true, "", "__api__ int Trace.ClearPoint (const char* sLocation);", "Location", "Clears a tracepoint", "Clear tracepoint", "actionTraceClearPoint", 125},
    {192, "PML", true, "", "__api__ int Trace.EnablePoint (const char* sLocation);", "Location", "Enables a tracepoint", "Enable tracepoint", "actionTraceEnablePoint", 125},
    {193, "PML", true, "", "__api__ int Trace.DisablePoint (const char* sLocation);", "Location", "Disables a tracepoint", "Disable tracepoint", "actionTraceDisablePoint", 125},
    {194, "PML", true, "", "__api__ int Trace.ClearAllPoints ();", "", "Clears all tracepoints", "Clears all tracepoints", "actionTraceClearAllPoints", 125},
    {195, "PMLD", true, "", "__api__ int Trace.Reset ();", "", "Resets instruction trace data", "Reset instruction trace", "actionTraceReset", 125},
    {196, "PML", true, "", "__api__ int Break.SetOnSrc (const char* sAny);", "SrcLoc", "Sets a breakpoint on a source line", "Set source breakpoint", "actionBreakSetOnSrc", 125},
    {197, "PML", true, "", "__api__ int Break.SetOnSrcEx (const char* sAny, int Type);", "SrcLoc, Type", "Sets a hardware or software breakpoint on a source line", "Set source breakpoint", "actionBreakSetOnSrcEx", 125},
    {198, "PML", true, "", "__api__ int Break.ClearOnSrc (const char* sAny);", "SrcLoc", "Clears a breakpoint on a source line", "Clear source breakpoint", "actionBreakClearOnSrc", 125},
    {199, "PML", true, "", "__api__ int Break.EnableOnSrc (const char* sAny);", "SrcLoc", "Enables a breakpoint on a source line", "Enable source breakpoint", "actionBreakEnableOnSrc", 125},
    {200, "PML", true, "", "__api__ int Break.DisableOnSrc (const char* sAny);", "SrcLoc", "Disables a breakpoint on a source line", "Disable source breakpoint", "actionBreakDisableOnSrc", 125},
    {201, "PML", true, "", "__api__ int Break.EnableAll (void);", "", "Enables all breakpoints on source lines", "Enable all source breakpoints", "actionBreakEnableAll", 125},
    {202, "PML", true, "", "__api__ int Break.DisableAll (void);", "", "Disables all breakpoints on source lines", "Disable all source breakpoints", "actionBreakDisableAll", 125},
    {203, "PML", true, "", "__api__ int Break.SetOnData (__int64 Addr, __int64 AddrMask, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Symbol/Address", "Sets a data breakpoint", "Set data breakpoint", "actionBreakSetOnData", 125},
    {204, "PML", true, "", "__api__ int Break.ClearOnData (__int64 Addr, __int64 AddrMask, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Symbol/Address", "Clears a data breakpoint", "Clear data breakpoint", "actionBreakClearOnData", 125},
    {205, "PML", true, "", "__api__ int Break.EnableOnData (__int64 Addr, __int64 AddrMask, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Symbol/Address", "Enables a data breakpoint", "Enable data breakpoint", "actionBreakEnableOnData", 125},
    {206, "PML", true, "", "__api__ int Break.DisableOnData (__int64 Addr, __int64 AddrMask, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Symbol/Address", "Disables a data breakpoint", "Disable data breakpoint", "actionBreakDisableOnData", 125},
    {207, "PML", true, "", "__api__ int Break.SetOnSymbol (unsigned char* sSymbolName, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Symbol", "Sets a data breakpoint on a symbol", "Set data breakpoint", "actionBreakSetOnSymbol", 125},
    {208, "PML", true, "", "__api__ int Break.ClearOnSymbol (unsigned char* sSymbolName, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Symbol", "Clears a data breakpoint on a symbol", "Clear data breakpoint", "actionBreakClearOnSymbol", 125},
    {209, "PML", true, "", "__api__ int Break.EnableOnSymbol (unsigned char* sSymbolName, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Symbol", "Enables a data breakpoint on a symbol", "Enable data breakpoint", "actionBreakEnableOnSymbol", 125},
    {210, "PML", true, "", "__api__ int Break.DisableOnSymbol (unsigned char* sSymbolName, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Symbol", "Disables a data breakpoint on a symbol", "Disable data breakpoint", "actionBreakDisableOnSymbol", 125},
    {211, "PML", true, "", "__api__ int Break.Set (__int64 Addr);", "Address", "Sets a breakpoint", "Set breakpoint", "actionBreakSet", 125},
    {212, "PML", true, "", "__api__ int Break.SetEx (__int64 Addr, int Type);", "Address, Type", "Sets a hardware or software breakpoint", "Set breakpoint", "actionBreakSetEx", 125},
    {213, "PML", true, "", "__api__ int Break.Clear (__int64 Addr);", "Address", "Clears a breakpoint", "Clear breakpoint ", "actionBreakClear", 125},
    {214, "PML", true, "", "__api__ int Break.Enable (__int64 Addr);", "Address", "Enables a breakpoint", "Enable breakpoint", "actionBreakEnable", 125},
    {215, "PML", true, "", "__api__ int Break.Disable (__int64 Addr);", "Address", "Disables a breakpoint", "Disable breakpoint", "actionBreakDisable", 125},
    {216, "PML", true, "", "__api__ int Break.ClearAll (void);", "", "Clears all breakpoints", "Clear all breakpoints", "actionBreakClearAll", 125},
    {217, "PML", true, "", "__api__ int Break.ClearAllOnData (void);", "", "Clears all data breakpoints", "Clear all data breakpoints", "actionBreakClearAllOnData", 125},
    {218, "PML", true, "", "__api__ int Break.Edit (unsigned char* sLocation, const char* sCondition, int DoTriggerOnChange, int SkipCount, const char* sTask, const char* sMsg, const char* sMsgBox);", "Parameters", "Edits a breakpoint", "Edit breakpoint", "actionBreakEdit", 125},
    {219, "PML", true, "", "__api__ int Break.EditOnData (__int64 Addr, __int64 AddrMask,  unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Parameters", "Edits a data breakpoint", "Edit data breakpoint", "actionBreakEditOnData", 125},
    {220, "PML", true, "", "__api__ int Break.EditOnSymbol (unsigned char* sSymbolName,  unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "Parameters", "Edits a data breakpoint on a symbol", "Edit data breakpoint", "actionBreakEditOnSymbol", 125},
    {221, "PML", true, "", "__api__ int Break.SetVectorCatch (unsigned int IndexMask);", "Index mask", "Assigns a vector catch configuration", "Set vector catch", "actionBreakSetVectorCatch", 125},
    {222, "PML", true, "", "__api__ int Break.SetType (const char* sLocation, int Type);", "Location, Type", "Sets a breakpoint's implementation type", "Set bp implementation type", "actionBreakSetType", 125},
    {223, "PML", true, "", "__api__ int Break.SetCommand (const char* sLocation, const char* sFunc);", "Location, Function", "Assigns a script function to a breakpoint", "Set bp script function", "actionBreakSetCommand", 125},
    {224, "PML", true, "", "__api__ int Break.SetCmdOnAddr (__int64 Addr, const char* sFunc);", "Address, Function", "Assigns a script function to a breakpoint", "Set bp script function", "actionBreakSetCommandOnAddr", 125},
    {225, "PMLD", true, "", "__api__ int Target.SetReg (const char* sRegName, unsigned int Value);", "Register, Value", "Writes a target device register ", "Write register", "actionTargetSetReg", 125},
    {226, "PMLVD", true, "", "__api__ int Target.GetReg (const char* sRegName);", "Register", "Reads a target device register", "Read register", "actionTargetGetReg", 125},
    {227, "PMLD", true, "", "__api__ int Target.WriteU64 (__int64 Addr, __int64 Value);", "Address, Value", "Writes a 64-bit value to target memory", "Write 64-bit memory data", "actionTargetWriteU64", 125},
    {228, "PMLD", true, "", "__api__ int Target.WriteU32 (__int64 Addr, __int32 Value);", "Address, Value", "Writes a 32-bit value to target memory", "Write 32-bit memory data", "actionTargetWriteU32", 125},
    {229, "PMLD", true, "", "__api__ int Target.WriteU16 (__int64 Addr, __int16 Value);", "Address, Value", "Writes a 16-bit value to target memory", "Write 16-bit memory data", "actionTargetWriteU16", 125},
    {230, "PMLD", true, "", "__api__ int Target.WriteU8 (__int64 Addr,  __int8 Value);", "Address, Value", "Writes a 8-bit value to target memory", "Write 8-bit memory data", "actionTargetWriteU8", 125},
    {231, "PMLVD", true, "", "__api__ int Target.ReadU64 (__int64 Addr);", "Address", "Reads a 64-bit value from target memory", "Read 32-bit memory data", "actionTargetReadU64", 125},
    {232, "PMLVD", true, "", "__api__ int Target.ReadU32 (__int64 Addr);", "Address", "Reads a 32-bit value from target memory", "Read 32-bit memory data", "actionTargetReadU32", 125},
    {233, "PMLVD", true, "", "__api__ int Target.ReadU16 (__int64 Addr);", "Address", "Reads a 16-bit value from target memory", "Read 16-bit memory data", "actionTargetReadU16", 125},
    {234, "PMLVD", true, "", "__api__ int Target.ReadU8 (__int64 Addr);", "Address", "Reads a 8-bit value from target memory", "Read 8-bit memory data", "actionTargetReadU8", 125},
    {235, "PMLVD", true, "", "__api__ int Target.ReadMemory (__int64 Addr, unsigned int Size);", "Address, Size", "Reads a target memory block", "Read memory data", "actionTargetReadMemory", 125},
    {236, "PML", true, "", "__api__ int Target.FillMemory (__int64 Addr, unsigned int Size, unsigned char Value);", "Addr, Size, Value", "Fills a target memory block with a given value", "Fill memory", "actionTargetFillMemory", 125},
    {237, "PML", true, "", "__api__ int Target.FillMemoryEx (__int64 Addr, unsigned int Size, unsigned char Width, __int64 Value);", "Addr, Size, Width, Value", "Fills a target memory block with a given pattern", "Fill memory with pattern", "actionTargetFillMemoryEx", 125},
    {238, "PML", true, "", "__api__ int Target.SaveMemory (const char* sFilePath, __int64 Addr, unsigned int Size);", "File, Addr, Size", "Writes target memory to a binary file", "Dump memory data", "actionTargetSaveMemory", 125},
    {239, "PML", true, "", "__api__ int Target.LoadMemory (const char* sFilePath, __int64 Addr);", "File, Addr", "Writes data from a binary file to the target device", "Load memory data", "actionTargetLoadMemory", 125},
    {240, "PL", true, "", "__api__ int Target.SetAccessWidth (int Width);", "Value", "Specifies the default memory access width", "Set memory access width", "actionTargetSetAccessWidth", 0},
    {241, "PL", true, "", "__api__ int Target.SetEndianess (int BigEndian);", "BigEndian 1/0", "Sets the endianess of the target device", "Set target endianess", "actionTargetSetEndianess", 125},
    {242, "PL", true, "", "__api__ int Target.LoadMemoryMap (const char* sFile);", "File", "Loads a memory map file", "Load memory map", "actionTargetLoadMemoryMap", 125},
    {243, "PML", true, "", "__api__ int Target.AddMemorySegment (const char* sName, __int64 Addr, unsigned int Size);", "Name, Addr, Size", "Adds a memory segment", "Add memory segment", "actionTargetAddMemorySegment", 125},
    {244, "PML", true, "", "__api__ int Target.PowerOn (int Enabled);", "On/Off", "Enable Vexo power supply to the target", "Enable power supply to target", "actionTargetPowerOn", 125},
    {245, "PML", true, "", "__api__ int Target.EraseChip ();", "", "Enable Vexo power supply to the target", "Erases FLASH memory", "actionTargetEraseChip", 125},
    {246, "PMLVD", true, "", "__api__ int Register.Addr (const char* sReg);", "Register", "Get address of memory-mapped register", "Get register address", "actionRegisterGetAddr", 125},
    {247, "PL", true, "", "__api__ int Exec.Connect (void);", "", "Executes Vexo's firmware connection routine", "Execute firmware connect", "actionExecConnect", 125},
    {248, "PL", true, "", "__api__ int Exec.Reset (void);", "", "Executes Vexo's firmware reset routine", "Execute firmware reset", "actionExecReset", 125},
    {249, "PL", true, "", "__api__ int Exec.Download (const char* sFilePath);", "File", "Downloads a program to the target device", "Download program", "actionExecDownload", 125},
    {250, "PL", true, "", "__api__ int Exec.Command (const char* sCommand);", "Vexo Command", "Executes a Vexo command", "Execute Vexo command", "actionDebugExec", 125},
    {251, "PML", true, "", "__api__ int Exec.AddCommandOnOpen (const char* sCommand, int BeforeNotAfterOpen);", "Vexo Command", "Schedules a Vexo command to be executed immediately before or after opening Vexo connection", "Schedules a Vexo command to be executed immediately before or after opening Vexo connection", "actionDebugExecAddCommandOnOpen", 125},
    {252, "PLD", true, "", "__api__ int Export.CodeProfile (const char* sFilterStr, int Options, const char* sItemsToExport);", "File, Options, Items", "Export code profile", "Export code profile", "actionExportCodeProfile", 125},
    {253, "PLD", true, "", "__api__ int Export.Disassembly (const char* sFile, const char* sEntity, unsigned int Options);", "File, Entity, Options", "Export program disassembly", "Export program disassembly", "actionExportDasm", 125},
    {254, "PLD", true, "", "__api__ int Export.Trace       (const char* sFilePath, __int64 MaxInstCnt);", "File, MaxInstCnt", "Export instruction trace", "Export instruction trace", "actionExportTrace", 125},
    {255, "PLD", true, "", "__api__ int Export.PowerGraphs (const char* sFilePath);", "File", "Export power trace", "Export power trace", "actionExportPowerGraphs", 125},
    {256, "PLD", true, "", "__api__ int Export.DataGraphs  (const char* sFilePath);", "File", "Export symbol trace", "Export symbol trace", "actionExportDataGraphs", 125},
    {257, "PL", true, "", "__api__ int Profile.ExportCSV  (const char* sFilterStr, int Format, int Opts, const char* sItems);", "File, Fmt, Opts, Items", "Export code profile as CSV", "Export code profile as CSV", "actionExportCodeProfileCSV", 125},
    {258, "PMLVD", true, "", "__api__ int Elf.GetBaseAddr(void);", "", "Returns the program's base memory address (download address)", "Read base memory address", "actionElfGetBaseAddr", 125},
    {259, "PMLVD", true, "", "__api__ int Elf.GetFileClass(void);", "", "Returns the program's ELF file class", "Get ELF file class", "actionElfGetFileClass", 125},
    {260, "PMLVD", true, "", "__api__ int Elf.GetEntryPointPC(void);", "", "Returns the program's initial PC register value", "Read initial PC", "actionElfGetEntryPointPC", 125},
    {261, "PMLVD", true, "", "__api__ int Elf.GetEntryFuncPC(void);", "", "Returns the PC register value at the program's entry function", "Read entry function PC", "actionElfGetEntryFuncPC", 125},
    {262, "PMLVD", true, "", "__api__ int Elf.GetExprValue(const char* sExpression);", "Expr", "Evaluates a C-style symbol expression", "Evaluate expression", "actionElfGetExprValue", 125},
    {263, "PMLVD", true, "", "__api__ int Elf.GetEndianess(void);", "", "Returns the data endianess of the program", "Read data endianess", "actionElfGetEndianess", 125},
    {264, "PMLVD", true, "", "__api__ int Elf.SetConfig(int Flags);", "Flags", "Configures the ELF parser", "Configure ELF parser", "actionElfSetConfig", 125},
    {265, "PMLVD", true, "", "__api__ int Elf.PrintSectionInfo(int SortCol);", "Sort column", "Prints section information to the console window", "Print section info", "actionElfPrintSectionInfo", 125},
    {266, "PML", true, "", "__api__ int Profile.Exclude  (const char* sFilterStr);", "RegExp", "Exclude item(s) from code profile statistic", "Exclude items", "actionProfileExclude", 125},
    {267, "PML", true, "", "__api__ int Profile.Include  (const char* sFilterStr);", "RegExp", "Include item(s) to code profile statistic", "Include items", "actionProfileInclude", 125},
    {268, "PML", true, "", "__api__ int Profile.Reset();", "", "Reset code profile data", "Reset data", "actionProfileReset", 125},
    {269, "PML", true, "", "__api__ int Coverage.Exclude (const char* sFilterStr);", "RegExp", "Exclude item(s) from the code coverage statistic", "Exclude items", "actionCoverageExclude", 125},
    {270, "PML", true, "", "__api__ int Coverage.Include (const char* sFilterStr);", "RegExp", "Include item(s) to the code coverage statistic", "Include items", "actionCoverageInclude", 125},
    {271, "PL", true, "", "__api__ int Coverage.ExcludeNOPs ();", "", "Excludes all trailing NOP instructions from the code coverage statistic", "Exclude trailing NOPs", "actionCoverageExcludeNOPs", 125},
    {272, "L", false, "", "", "", "Enables or disables serial wire IO", "Switch SWO data capture", "actionTerminalEnableSWO", 125},
    {273, "L", false, "", "", "", "enables or disables QVT data capture", "Switch QVT data capture", "actionTerminalEnableQVT", 125},
    {274, "L", false, "", "", "", "Indicates if the terminal is to be cleared on program reset", "Clear on reset", "actionTerminalClearOnReset", 125},
    {275, "L", false, "", "", "", "Indicates if terminal input is to be zero-terminated", "Zero-terminate input", "actionTerminalZeroTermInput", 125},
    {276, "L", false, "", "", "", "Indicates if terminal input is to be echoed to the terminal", "Echo input", "actionTerminalEchoInput", 125},
    {277, "L", false, "", "", "", "Open semihosting settings dialog", "Open semihosting settings dialog", "actionTerminalOpenSHSettingsDialog", 125},
    {278, "PMD", true, "Shift+F9", "__api__ int Watch.Quick (const char* sExpr);", "Expression", "Quick watch expression", "Quick watch expression", "actionWatchQuick", 125},
    {279, "PMLD", true, "Ctrl+W", "__api__ int Watch.Add (const char* sExpr);", "Expression", "Adds a symbol to the watched data window", "Add expression", "actionWatchAdd", 125},
    {280, "PMLD", true, "", "__api__ int Watch.Insert (const char* sExpr, int Row);", "Expression, Row", "Inserts a symbol into the watched data window", "Insert expression", "actionWatchInsert", 125},
    {281, "PMLD", true, "", "__api__ int Watch.Remove (const char* sExpr);", "Expression", "Removes a symbol from the watched data window", "Remove expression", "actionWatchRemove", 125},
    {282, "L", false, "Ctrl+Alt+W", "", "", "Add expression via dialog", "Add expression via dialog", "actionWatchDialog", 125},
    {283, "L", false, "Alt++", "", "", "Expands all top-level items", "Expand all top-level items", "actionExpandAll", 125},
    {284, "L", false, "Alt+-", "", "", "Collapses all top-level items", "Collapse all top-level items", "actionCollapseAll", 125},
    {285, "L", false, "1", "", "", "Sets the display format to default", "Display value in default format", "actionDisplayAsDefault", 125},
    {286, "L", false, "2", "", "", "Sets the display format to hexadecimal", "Display value as hex", "actionDisplayAsHex", 125},
    {287, "L", false, "3", "", "", "Sets the display format to decimal", "Display value as decimal", "actionDisplayAsDec", 125},
    {288, "L", false, "4", "", "", "Sets the display format to binary", "Display value as binary", "actionDisplayAsBinary", 125},
    {289, "L", false, "5", "", "", "Sets the display format to text", "Display value as text", "actionDisplayAsChar", 125},
    {290, "L", false, "", "", "", "Refreshes the selected item", "Refresh selected item", "actionRefreshItem", 125},
    {291, "L", false, "", "", "", "Refreshes all items", "Refresh all items", "actionRefreshAll", 125},
    {292, "L", false, "", "", "", "Display the filter bar", "Show filter bar", "actionToggleFilterBar", 125},
    {293, "L", false, "", "", "", "Display the total value bar", "Show total value bar", "actionToggleTotalValueBar", 125},
    {294, "L", false, "F3", "", "", "Finds the next occurence of the current search string within the active document", "Find next occurence", "actionSrcFindNext", 125},
    {295, "L", false, "Ctrl+F3", "", "", "Finds the next occurence of the selected text within the active document", "Find next occurence", "actionSrcFindNextUnderCursor", 125},
    {296, "L", false, "Shift+F3", "", "", "Finds the previous occurence of the selected text within the active document", "Find previous occurence", "actionSrcFindPrev", 125},
    {297, "L", false, "Ctrl+Tab", "", "", "Shows the next document in the list of open documents", "Show next document", "actionSrcShowNextDocument", 125},
    {298, "L", false, "Ctrl+Shift+Tab", "", "", "Shows the previous document in the list of open documents", "Show previous document", "actionSrcShowPrevDocument", 125},
    {299, "L", false, "Ctrl+L", "", "", "Displays a particular text line in the source code window", "Jump to line", "actionSrcShowLine", 125},
    {300, "L", false, "Ctrl+I", "", "", "Opens the header file in the source viewer", "Go to header file", "actionSrcGotoHeaderFile", 125},
    {301, "L", false, "Ctrl+P", "", "", "Displays the program counter line in the source code window", "Display pc line", "actionSrcShowPC", 125},
    {302, "L", false, "Shift+F10", "", "", "Sets the next statement to be executed", "Set next statement", "actionSrcSetNextStmnt", 125},
    {303, "L", false, "", "", "", "Sets the next instruction to be executed", "Set next instruction", "actionSrcSetNextPC", 125},
    {304, "L", false, "Ctrl+F10", "", "", "Runs the program to the current cursor position", "Run to cursor", "actionSrcRunToCursor", 125},
    {305, "L", false, "Ctrl++", "", "", "Expands the selected text line", "Expand selected line", "actionSrcExpandLine", 125},
    {306, "L", false, "Alt++", "", "", "Expands all text lines", "Expand all lines", "actionSrcExpandAllLines", 125},
    {307, "L", false, "Ctrl+-", "", "", "Collapses the selected text line", "Collapse selected line", "actionSrcCollapseLine", 125},
    {308, "L", false, "Alt+-", "", "", "Collapses all text lines", "Collapse all lines", "actionSrcCollapseAllLines", 125},
    {309, "L", false, "Alt+Right", "", "", "Displays the next source location in the editor's navigation history", "Display next cursor position", "actionSrcShowNextObsvPoint", 125},
    {310, "L", false, "Alt+Left", "", "", "Displays the previous source location in the editor's navigation history", "Display previous cursor position", "actionSrcShowPrevObsvPoint", 125},
    {311, "L", false, "Ctrl+E", "", "", "Displays instruction execution counts", "Show execution counts", "actionSrcShowCodeProfile", 125},
    {312, "L", false, "", "", "", "Displays instruction encodings", "Show instruction encodings", "actionSrcShowInstEncodings", 125},
    {313, "L", false, "", "", "", "Lock header bar", "Lock header bar", "actionSrcLockHeaderBar", 125},
    {314, "L", false, "Ctrl+R", "", "", "Reset instruction counters", "Reset instruction counters", "actionSrcResetCodeProfile", 125},
    {315, "ML", false, "", "__api__ int Break.OnChange(const char* sSymbol);", "Symbol", "Breaks when the symbol value changes", "Break on change", "actionSrcBreakOnChange", 125},
    {316, "ML", false, "Ctrl+Shift+G", "__api__ int Source.OpenIncludeFile(const char* sFilePath)", "FileName", "Opens the selected include file", "Open include file", "actionSrcOpenIncludeFile", 125},
    {317, "ML", false, "Ctrl+X", "", "", "Cut selection", "Cut selection", "actionSrcCut", 125},
    {318, "ML", false, "Ctrl+V", "", "", "Paste selection from clipboard", "Copy to clipboard", "actionSrcPaste", 125},
    {319, "L", false, "Ctrl+G", "", "", "Displays a code address within the disassembly window", "Goto address", "actionAsmGotoAddr", 125},
    {320, "L", false, "Ctrl+P", "", "", "Displays the PC line", "Goto PC", "actionAsmGotoPC", 125},
    {321, "L", false, "Alt+Left", "", "", "Navigates to the previous waypoint", "Go back", "actionAsmGoBack", 125},
    {322, "L", false, "Alt+Right", "", "", "Navigates to the next waypoint", "Go forward", "actionAsmGoForward", 125},
    {323, "L", false, "Shift+F10", "", "", "Sets the next instruction", "Set next instruction", "actionAsmSetNextPC", 125},
    {324, "L", false, "Ctrl+F10", "", "", "Runs the program to the current cursor position", "Run to cursor", "actionAsmRunToCursor", 125},
    {325, "L", false, "Return", "", "", "Navigates to the selected branch destination address", "Follow branch", "actionAsmShowTargetAddr", 125},
    {326, "L", false, "", "", "", "Show Source Code in Disassembly", "Show source", "actionAsmShowSource", 125},
    {327, "L", false, "", "", "", "Show Labels in Disassembly", "Show labels", "actionAsmShowLabels", 125},
    {328, "L", false, "Ctrl+I", "", "", "Show Instruction Encodings in Disassembly", "Show instruction encodings", "actionAsmShowInstEncodings", 125},
    {329, "L", false, "Ctrl+E", "", "", "Displays instruction execution counts", "Show execution counts", "actionAsmShowCodeProfile", 125},
    {330, "L", false, "", "", "", "Show literal loads in pseudo syntax", "Show literal loads in pseudo syntax", "actionAsmShowPseudoInsts", 125},
    {331, "L", false, "Ctrl+R", "", "", "Reset instruction counters", "Reset instruction counters", "actionAsmResetCodeProfile", 125},
    {332, "L", false, "", "", "", "Assigns a disassembly plugin to the project and loads it", "Load disassembly plugin", "actionAsmLoadPlugin", 125},
    {333, "L", false, "", "", "", "Reloads the disassembly plugin(s)", "Reload disassembly plugin(s)", "actionAsmReloadPlugins", 125},
    {334, "L", false, "Ctrl+L", "", "", "Displays the call site of the selected function", "Show call site", "actionCallGraphShowCallSite", 125},
    {335, "L", false, "Ctrl+I", "", "", "Displays the implementation of the selected function", "Show implementation", "actionCallGraphShowImpl", 125},
    {336, "L", false, "Ctrl+G", "", "", "Group Callees", "Group callees", "actionCallGraphGroupCallees", 125},
    {337, "L", false, "Ctrl+P", "", "", "Show path with max stack usage", "Show path with max stack usage", "actionCallGraphShowMaxPath", 125},
    {338, "L", false, "Ctrl+R", "", "", "Group by root functions", "Group by root functions", "actionCallGraphGroupByRootFuncs", 125},
    {339, "L", false, "Alt+Up", "", "", "Scrolls to the top instruction of the function", "Show function top", "actionITraceGotoFuncTop", 125},
    {340, "L", false, "Alt+Down", "", "", "Scrolls to the bottom instruction of the function", "Show function bottom", "actionITraceGotoFuncBottom", 125},
    {341, "L", false, "Alt+Home", "", "", "Scrolls to the top instruction of the trace block", "Show trace block top", "actionITraceGotoBlockTop", 125},
    {342, "L", false, "Alt+End", "", "", "Scrolls to the bottom instruction of the trace block", "Show trace block bottom", "actionITraceGotoBlockBottom", 125},
    {343, "L", false, "Alt++", "", "", "Expand all functions", "Expand all functions", "actionITraceExpandAll", 125},
    {344, "L", false, "Alt+-", "", "", "Collapse all functions", "Collapse all functions", "actionITraceCollapseAll", 125},
    {345, "L", false, "", "", "", "Show instruction encodings", "Show instruction encodings", "actionITraceShowInstEnc", 125},
    {346, "L", false, "R", "", "", "Toggle time reference point", "Toggle time reference", "actionITraceToggleTimeRef", 125},
    {347, "L", false, "", "", "", "Clear all time reference points", "Clear all time references", "actionITraceClearTimeRefs", 125},
    {348, "L", false, "", "", "", "Goto time reference point", "Go to time reference", "actionITraceGotoTimeRef", 125},
    {349, "L", false, "F3", "", "", "Finds the next occurence of the current search string", "Find next occurence", "actionITraceFindNext", 125},
    {350, "L", false, "Ctrl+F3", "", "", "Finds the next occurence of the selected text", "Find next occurence", "actionITraceFindNextUnderCursor", 125},
    {351, "L", false, "Shift+F3", "", "", "Finds the previous occurence of the current search string", "Find previous occurence", "actionITraceFindPrev", 125},
    {352, "PMLD", false, "Ctrl+Q", "__api__ int Trace.SetSyncWithCode (int OnOff);", "On/Off", "Sync itrace with code windows", "Sync itrace with code windows", "actionITraceSetSyncWithCode", 125},
    {353, "ML", false, "Ctrl+G", "__api__ int DataGraph.Add (const char* sExpression);", "Expression", "Adds an expression to the data graph window", "Add expression", "actionDataGraphAdd", 125},
    {354, "L", false, "Del", "", "", "Removes an expression from the data sampling window", "Remove expression", "actionDataGraphRemove", 125},
    {355, "L", false, "Ctrl+R", "", "", "Resets all code profile data", "Resets all code profile data", "actionCPReset", 125},
    {356, "L", false, "", "", "", "Displays code load statistics", "Display load statistic", "actionCPShowLoad", 125},
    {357, "L", false, "", "", "", "Displays code coverage statistics", "Display coverage statistic", "actionCPShowCoverage", 125},
    {358, "L", false, "", "", "", "Group functions into source file nodes", "Group functions", "actionCPGroupBySrcFile", 125},
    {359, "L", false, "Del", "", "", "Sets or unsets the filters on the selected item", "Toggle filters", "actionCPToggleFilters", 125},
    {360, "L", false, "Alt+Del", "", "", "Clears all filters", "Clear all filters", "actionCPRemoveAllFilters", 125},
    {361, "L", false, "", "", "", "Opens the selected document within the source viewer", "Open document", "actionCPFileOpen", 125},
    {362, "L", false, "", "", "", "Shows the list of active filters", "Show filters", "actionCPShowFilters", 125},
    {363, "L", false, "", "", "", "Shows the code profile within the source viewer", "Show code profile in source", "actionCPShowInSource", 125},
    {364, "L", false, "", "", "", "Shows the code profile within the disassembly window", "Show code profile in disassembly", "actionCPShowInDisassembly", 125},
    {365, "L", false, "", "", "", "Exclude selected item from coverage", "Exclude from coverage", "actionCPExcludeFromCov", 125},
    {366, "L", false, "", "", "", "Exclude selected item from load", "Exclude from load", "actionCPExcludeFromLoad", 125},
    {367, "L", false, "", "", "", "Respect filters when sorting", "Sorting with filter", "actionCPSortWithFilter", 125},
    {368, "L", false, "", "", "", "Show load relative to parent", "Parent-relative load", "actionCPParentRelativeLoad", 125},
    {369, "L", false, "", "", "", "Prints the command list to the console window", "Show command help", "actionConsoleHelp", 125},
    {370, "L", false, "", "", "", "Show Sidebar", "Show timestamps", "actionConsoleShowTimestamps", 125},
    {371, "L", false, "", "", "", "Current frame on top", "Current frame on top", "actionCallstackCurrFrameOnTop", 125},
    {372, "L", false, "", "", "", "Show Parameter Names", "Show parameter names", "actionCallstackShowParamNames", 125},
    {373, "L", false, "", "", "", "Show Parameter Values", "Show parameter values", "actionCallstackShowParamValues", 125},
    {374, "L", false, "", "", "", "Show Parameter Types", "Show parameter types", "actionCallstackShowParamTypes", 125},
    {375, "L", false, "F9", "", "", "Sets a breakpoint at the selected line or the given command argument", "Set breakpoint", "actionBPSet", 125},
    {376, "L", false, "F9", "", "", "Clears a breakpoint at the selected line or the given command argument", "Clear breakpoint", "actionBPClear", 125},
    {377, "L", false, "Ctrl+F9", "", "", "Enables a breakpoint at the selected line or the given command argument", "Enable breakpoint", "actionBPEnable", 125},
    {378, "L", false, "Ctrl+F9", "", "", "Disables a breakpoint at the selected line or the given command argument", "Disable breakpoint", "actionBPDisable", 125},
    {379, "L", false, "F8", "", "", "Edits a breakpoint at the selected line or the given command argument", "Edit breakpoint", "actionBPEditDialog", 125},
    {380, "L", false, "Ctrl+Alt+B", "", "", "Displays a breakpoint dialog", "Open breakpoint dialog", "actionBPSetDialog", 125},
    {381, "L", false, "", "", "", "Clears all breakpoints", "Clear all breakpoints", "actionBPClearAllBP", 125},
    {382, "L", false, "F9", "", "", "Sets a data breakpoint on the selected variable", "Set data breakpoint", "actionBPSetWP", 125},
    {383, "L", false, "F9", "", "", "Clears the selected data breakpoint", "Clear data breakpoint", "actionBPClearWP", 125},
    {384, "L", false, "Ctrl+F9", "", "", "Enables the selected data breakpoint", "Enable data breakpoint", "actionBPEnableWP", 125},
    {385, "L", false, "Ctrl+F9", "", "", "Disables the selected data breakpoint", "Disable data breakpoint", "actionBPDisableWP", 125},
    {386, "L", false, "F8", "", "", "Edits the selected data breakpoint", "Edit data breakpoint", "actionBPEditDialogWP", 125},
    {387, "L", false, "Ctrl+Alt+D", "", "", "Shows the data breakpoint dialog", "Open data breakpoint dialog", "actionBPSetDialogWP", 125},
    {388, "L", false, "", "", "", "Clears all data breakpoints", "Clear all data breakpoints", "actionBPClearAllWP", 125},
    {389, "L", false, "", "", "", "Set start tracepoint", "Set start tracepoint", "actionBPSetStartTP", 125},
    {390, "L", false, "", "", "", "Clear start tracepoint", "Clear start tracepoint", "actionBPClearStartTP", 125},
    {391, "L", false, "Ctrl+F9", "", "", "Enable start tracepoint", "Enable start tracepoint", "actionBPEnableStartTP", 125},
    {392, "L", false, "Ctrl+F9", "", "", "Disable start tracepoint", "Disable start tracepoint", "actionBPDisableStartTP", 125},
    {393, "L", false, "", "", "", "Set stop tracepoint", "Set stop tracepoint", "actionBPSetStopTP", 125},
    {394, "L", false, "", "", "", "Clear stop tracepoint", "Clear stop tracepoint", "actionBPClearStopTP", 125},
    {395, "L", false, "Ctrl+F9", "", "", "Enable stop tracepoint", "Enable stop tracepoint", "actionBPEnableStopTP", 125},
    {396, "L", false, "Ctrl+F9", "", "", "Disable stop tracepoint", "Disable stop tracepoint", "actionBPDisableStopTP", 125},
    {397, "L", false, "Ctrl+Alt+E", "", "", "Open tracepoint dialog", "Open tracepoint dialog", "actionBPSetDialogTP", 125},
    {398, "L", false, "", "", "", "Clear all tracepoints", "Clear all tracepoints", "actionBPClearAllTP", 125},
    {399, "L", false, "Ctrl+Shift+F9", "", "", "Enables all breakpoints", "Enable all breakpoints", "actionBPEnableAll", 125},
    {400, "L", false, "Ctrl+Shift+F9", "", "", "Disables all breakpoints", "Disable all breakpoints", "actionBPDisableAll", 125},
    {401, "L", false, "", "", "", "Sets the selected vector catch", "Set vector catch", "actionBPSetVC", 125},
    {402, "L", false, "", "", "", "Clears the selected vector catch", "Clear vector catch", "actionBPClearVC", 125},
    {403, "L", false, "", "", "", "Clears all vector catches", "Clear all vector catches", "actionBPClearAllVC", 125},
    {404, "L", false, "", "", "", "Toggles the vector catch pane", "Toggle vector catch pane", "actionBPToggleViewVC", 125},
    {405, "L", false, "Return", "", "", "Shows the selected search result in the source code editor", "Show match", "actionFindResultsShow", 125},
    {406, "L", false, "F3", "", "", "Shows the next search result in the source code editor", "Show next match", "actionFindResultsShowNext", 125},
    {407, "L", false, "Shift+F3", "", "", "Shows the previous search result in the source code editor", "Show previous match", "actionFindResultsShowPrev", 125},
    {408, "L", false, "Del", "", "", "Removes a symbol from a window", "Remove symbol", "actionSymRemove", 125},
    {409, "L", false, "", "", "", "Local data window mode", "Set mode", "actionSymAutoMode", 125},
    {410, "L", false, "", "", "", "Hide C++ class member functions", "Hide C++ class member functions", "actionSymShowMemberFuncs", 125},
    {411, "L", false, "Return", "", "", "Opens a source document", "Open source document", "actionSrcFilesOpen", 125},
    {412, "L", false, "+", "", "", "Zoom in", "Zoom in", "actionMemUsageZoomIn", 125},
    {413, "L", false, "-", "", "", "Zoom out", "Zoom out", "actionMemUsageZoomOut", 125},
    {414, "L", false, "", "", "", "Fit All Regions", "Fit all regions", "actionMemUsageShowAll", 125},
    {415, "L", false, "Ctrl+G", "", "", "Goto", "Goto", "actionMemUsageGotoDialog", 125},
    {416, "L", false, "", "", "", "Edit Regions...", "Edit regions...", "actionMemUsageEditSegments", 125},
    {417, "L", false, "Alt+Shift++", "", "", "Add...", "Add item", "actionWinAdd", 125},
    {418, "L", false, "Alt+Del", "", "", "Clears the window", "Clear window", "actionWinClear", 125},
    {419, "L", false, "", "", "", "Shows or hides the toolbar", "Show/hide toolbar", "actionWinShowToolbar", 125},
    {420, "L", false, "", "", "", "Exports the window contents as CSV", "Export as CSV", "actionWinExport", 125},
    {421, "L", false, "Alt+1", "", "", "Sets the window's number format to autonatic", "Set automatic display format", "actionWinSetDisplayFormatAuto", 125},
    {422, "L", false, "Alt+4", "", "", "Sets the window's number format to binary", "Set binary display format", "actionWinSetDisplayFormatBinary", 125},
    {423, "L", false, "Alt+5", "", "", "Sets the window's number format to char", "Set char display format", "actionWinSetDisplayFormatChar", 125},
    {424, "L", false, "Alt+3", "", "", "Sets the window's number format to decimal", "Set decimal display format", "actionWinSetDisplayFormatDec", 125},
    {425, "L", false, "Alt+2", "", "", "Sets the window's number format to hexadecimal", "Sets hexadecimal display format", "actionWinSetDisplayFormatHex", 125},
};

// Former command names and the names that replace them. The old name is matched without regard to
// case, but the new one is handed out as spelled here, and CMD_FindByName compares exactly, so a
// new name must repeat the case of the prototype. Several old names may lead to one command, such
// as "View.InstrTrace" and "View.InstTrace" to "Show.InstTrace". The row order is the order of the
// alias prototypes. The replacement is a single step, so a new name that is itself an old name
// would not be followed further.
const CMD_OLD_NAME _OldNameRows[] = {
    {"Watch", "Watch.Add"},
    {"Window.SetNumberBase", "Window.SetDisplayFormat"},
    {"Edit.Break", "Break.Edit"},
    {"Project.SetPeripheralFile", "Project.AddSvdFile"},
    {"Project.SetRootPath", "Project.AddRootPath"},
    {"Project.SetTIFScanChain", "Project.SetJTAGConfig"},
    {"Profile.Export", "Export.CodeProfile"},
    {"Debug.SetNextStmnt", "Debug.SetNextStatement"},
    {"Debug.ReadIntoTraceCache", "Debug.ReadIntoInstCache"},
    {"Tools.VexoSettings", "Tools.DebugSettings"},
    {"Edit.VexoSettings", "Tools.DebugSettings"},
    {"Edit.Preferences", "Tools.Preferences"},
    {"Edit.TraceSettings", "Tools.TraceSettings"},
    {"Edit.SysVars", "Tools.SysVars"},
    {"Edit.Find", "Find.Text"},
    {"File.Find", "Find.TextInFiles"},
    {"File.ExportDisassembly", "Export.Disassembly"},
    {"File.ExportPowerGraphs", "Export.PowerGraphs"},
    {"File.ExportDataGraphs", "Export.DataGraphs"},
    {"Trace.ExportCSV", "Export.Trace"},
    {"Trace", "Trace.Add"},
    {"Help.Manual", "Help.UserGuide"},
    {"View.InstrTrace", "Show.InstTrace"},
    {"View.InstTrace", "Show.InstTrace"},
    {"View.Source", "Show.Source"},
    {"View.MemoryMap", "Show.MemoryMap"},
    {"View.Data", "Show.Data"},
    {"View.Disassembly", "Show.Disassembly"},
    {"View.CallGraph", "Show.CallGraph"},
    {"View.Memory", "Show.Memory"},
    {"View.Line", "Show.Line"},
    {"View.PC", "Show.PC"},
    {"View.PCLine", "Show.PCLine"},
    {"View.NextResult", "Show.NextResult"},
    {"View.PrevResult", "Show.PrevResult"},
};

// Left the key text as written in the table, right a second key text that stands for it. On a US
// keyboard the plus sign needs Shift on the '=' key, so the pairs let the plain '=' key work too.
// The left side is compared with the shortcut of the row exactly, so a shortcut changed in the
// table has to be changed here as well. Left sides must differ from each other, because the search
// stops at the first one that matches.
const char* const _Alternates[][2] = {{"Ctrl++", "Ctrl+="}, {"Alt++", "Alt+="}, {"+", "="}, {"Ctrl+C", "Ctrl+Ins"}};

// The changing state is kept in an array of its own beside the table, so CMD_ResetBindings can
// replace it whole without rebuilding names and indexes.
typedef CMD_RUNSTATE _RUNSTATE;

// The table with its constant indexes, built once on first use.
struct _TABLE {
  // In row order, so the id works as an index. The vector is filled in _BuildTable and does not
  // grow afterwards; the references that CMD_FindInfo returns rely on that. Apart from the Action
  // pointer, which binding and reset write, the records stay as built.
  std::vector<CMD_INFO> records;
  // The answer for ids without a record. Its own Id is out of range, which lets a caller recognise
  // it by testing the Id instead of comparing addresses.
  CMD_INFO defaultInfo;
  // Cut from the prototypes once at build time, so CMD_GetName does not have to parse again. It
  // runs parallel to records: entry n belongs to record n.
  std::vector<QString> names;          // command name per id, empty for GUI-only actions
  // Case sensitive, unlike the action names and the old names: "file.open" does not find
  // "File.Open".
  QHash<QString, I32> idByName;        // first id per exact name
  // The answer of CMD_FindByName for an empty name; -1 would mean that there is no GUI-only
  // record. With the rows as they stand it becomes 59, the first row that has an action name but
  // no prototype.
  I32 firstUnnamed = -1;               // first GUI-only record
  // Lower-case keys, so the lookup in CMD_BindActions has to lower the objectName too.
  QHash<QString, I32> idByActionName;  // lower-case action name -> first id
  // The rows in source order and original spelling, for callers that list them; the hash below
  // serves the lookup of a single name.
  QList<CMD_OLD_NAME> oldNames;
  QHash<QString, QString> newByOldLower;  // lower-case old name -> new name
};

// Works in two passes: the first copies the rows into records, the second derives names,
// formatters and indexes from the finished records. It runs inside the initialisation of the
// static in _Table, so nothing called from here may reach _Table again, which rules out
// CMD_FindInfo and CMD_GetName. CMD_GetPrototypeName is fine because it works on its text argument
// alone. The caller owns the result and does not delete it.
_TABLE* _BuildTable() {
  _TABLE* t = new _TABLE;
  // Saves the reallocations while the rows are appended; the final size is known.
  t->records.reserve(CMD_NUM_COMMANDS);
  for (const _ROW& r : _Rows) {
    // The braces clear the plain members as well, so a member that is added to CMD_INFO and not
    // set below starts at zero, false or null instead of an arbitrary value.
    CMD_INFO info{};
    info.Id = r.id;
    const QString flags = QString::fromLatin1(r.flags);
    // One test per letter. For row 22 the text "PMLDA" sets IsPublic, MayRepeat,
    // ClearArgsAfterEcho, EchoWhenDone and AcceptAnyArgType, and leaves the other four flags
    // false. A new flag needs its letter here and in the comment above _ROW.
    info.IsPublic = flags.contains('P');
    info.MayRepeat = flags.contains('M');
    info.IsRunControl = flags.contains('R');
    // Makes CMD_GetArgs return the texts as stored. In CMD_SetArgsFromVariants it also keeps digit
    // group separators in the text, which matters for text to be copied as in row 19.
    info.KeepArgsRaw = flags.contains('K');
    info.ClearArgsAfterEcho = flags.contains('L');
    info.EchoReturnValue = flags.contains('V');
    info.EchoWhenDone = flags.contains('D');
    info.AcceptAnyArgType = flags.contains('A');
    // Changes how arguments are stored and read: CMD_SetArgsFromVariants escapes them, CMD_GetArgs
    // unescapes them, and the argument splitter treats a backslash before a quote or another
    // backslash as part of the argument.
    info.EscapedStrings = flags.contains('E');
    info.HasScriptApi = r.script;
    // Stays null in the table. CMD_GetInfo fills it in the copy it returns, because the services
    // that know the function may be set after the table was built, or replaced later.
    info.ApiFunc = nullptr;
    // Set in the second pass, since the choice depends on the command name.
    info.FormatArgs = nullptr;
    info.Shortcut = QString::fromLatin1(r.shortcut);
    info.Prototype = QString::fromLatin1(r.prototype);
    info.ParamNames = QString::fromLatin1(r.params);
    info.Description = QString::fromLatin1(r.description);
    info.ToolTip = QString::fromLatin1(r.toolTip);
    info.ActionName = QString::fromLatin1(r.actionName);
    // No action exists for the record yet; CMD_BindAction writes the pointer and CMD_ResetBindings
    // clears it.
    info.Action = nullptr;
    info.SysVarId = r.sysVarId;
    t->records.push_back(info);
  }
  // The derived data is collected in row order, which is what gives the first row the win wherever
  // a key occurs twice.
  for (CMD_INFO& info : t->records) {
    // "__api__ int File.Close (const char* sFilePath);" gives "File.Close". A record without a
    // prototype gives an empty name, which marks it as GUI-only in the steps below.
    const QString name = CMD_GetPrototypeName(info.Prototype);
    // Edit.SysVar has a formatter of its own; other commands with a script API share
    // CMD_FormatArgs. Records without a script API keep the null pointer, so code that calls
    // FormatArgs has to test it first.
    if (info.HasScriptApi) info.FormatArgs = name == QLatin1String("Edit.SysVar") ? CMD_FormatSysVarArgs : CMD_FormatArgs;
    // Must run for each record, also for those without a name. Skipping one would shift the later
    // names, and CMD_GetName would return the name of a neighbour.
    t->names.push_back(name);
    // A row with neither a prototype nor an action name, as row 74, is no command at all. Without
    // this test such a row could be taken for a GUI-only command if it stood before the first real
    // one.
    const bool placeholder = info.Prototype.isEmpty() && info.ActionName.isEmpty();
    // The contains test keeps the first id when a name occurs twice; a plain insert would replace
    // it with the last one. Empty names stay out, since CMD_FindByName answers them from
    // firstUnnamed.
    if (!name.isEmpty() && !t->idByName.contains(name)) t->idByName.insert(name, info.Id);
    // The test for a negative value keeps the first hit. Rows 0 to 58 have prototypes, so row 59
    // sets it and the later GUI-only rows leave it as it is.
    if (name.isEmpty() && !placeholder && t->firstUnnamed < 0) t->firstUnnamed = info.Id;
    // Lowered on both sides, here and in CMD_BindActions, so "actionfileopen" in a form still
    // finds "actionFileOpen".
    const QString lower = info.ActionName.toLower();
    // The empty name of the placeholder is left out, so no action can be bound to it by name.
    if (!lower.isEmpty() && !t->idByActionName.contains(lower)) t->idByActionName.insert(lower, info.Id);
  }
  t->defaultInfo = CMD_INFO{};
  // One past the last id, so _Valid rejects it. CMD_GetInfo and CMD_GetName depend on this: they
  // test the Id of the record they got before they use it as an index into the state or the names.
  t->defaultInfo.Id = CMD_NUM_COMMANDS;
  // The default record is otherwise all zero, false and empty: it has no name, shortcut, formatter
  // or API function.
  t->defaultInfo.ClearArgsAfterEcho = true;
  for (const CMD_OLD_NAME& o : _OldNameRows) {
    t->oldNames.append(o);
    // Old names may have been typed in any case, so the key is lowered here and CMD_ReplaceOldName
    // lowers what it looks up.
    const QString lower = QString::fromLatin1(o.oldName).toLower();
    // When two rows differ only in the case of the old name, the first one counts for the
    // replacement, while both stay in the list above.
    if (!t->newByOldLower.contains(lower)) t->newByOldLower.insert(lower, QString::fromLatin1(o.newName));
  }
  return t;
}

// The first call builds the table and later calls return the same object. It is held through a
// pointer so that no destructor runs at exit: code that still asks for a record while other static
// objects are being destroyed finds it intact. References into it can therefore be kept for the
// whole run of the program.
_TABLE& _Table() {
  static _TABLE* table = _BuildTable();  // lives until exit; texts go with the process
  return *table;
}

// One entry per id, created on first use with the default member values: no action, not enabled,
// no arguments. The array is not moved or freed, so a pointer from CMD_RunState stays usable,
// although CMD_ResetBindings empties what it points to. Callers have to check the id first,
// because the index is not tested here.
_RUNSTATE* _State() {
  static _RUNSTATE* state = new _RUNSTATE[CMD_NUM_COMMANDS];
  return state;
}

// Only the pointer is kept, so the table behind it belongs to the caller and must outlive its use.
// Null is a valid state: CMD_GetInfo then leaves ApiFunc null and CMD_IsEnabledNow does without
// the refresh.
std::atomic<const CMD_SERVICES*> _Services{nullptr};
// Filled by CMD_BindActions across all its calls, in the order in which the names were met, until
// CMD_ResetBindings clears it.
QStringList _Unbound;  // action names that matched no record, each once
// The pointer serves as a key and is not followed. Entries are not removed when an action is
// destroyed or replaced, so a hit alone proves nothing; CMD_GetActionId compares it with the live
// binding.
QHash<const QAction*, I32> _ActionIds;  // bound action -> id

// The cast to unsigned lets one comparison cover both ends: -1 becomes 4294967295 and fails the
// same test as an id that is too large. Id 74 passes, since it is a valid position even though no
// command is behind it.
bool _Valid(I32 id) { return (U32)id <= (U32)CMD_LAST_ID; }

}  // namespace

// May be called again to replace the services, or with null to remove them; the next CMD_GetInfo
// or CMD_IsEnabledNow uses the new value. Function pointers already copied into a CMD_INFO are not
// updated.
void CMD_SetServices(const CMD_SERVICES* services) { _Services.store(services); }

// The same object that CMD_FindInfo returns for an unknown id.
const CMD_INFO& CMD_DefaultInfo() { return _Table().defaultInfo; }

// Does not fail: an unknown id yields the default record, so callers can read fields without a
// null test and get empty texts and false flags. The reference points into the shared table and
// shows the constant side of a command. Use CMD_GetInfo when the action or the API function is
// needed.
const CMD_INFO& CMD_FindInfo(I32 id) {
  _TABLE& t = _Table();
  // Has to come before the index below, which has no range check of its own.
  if (!_Valid(id)) return t.defaultInfo;
  // The normal case while rows stand at the position of their id. The comparison guards against
  // handing out the record of another command.
  if (t.records[id].Id == id) return t.records[id];
  // Reached when the record at that position carries a different id; the search then finds the
  // record wherever it stands.
  for (const CMD_INFO& info : t.records)
    if (info.Id == id) return info;
  return t.defaultInfo;
}

// Returns a copy of the record with the live parts filled in: the action bound at this moment and
// the API function from the services. The copy does not follow later changes, so it should be
// fetched again after a rebinding instead of being stored. The raw Action pointer in it does not
// turn null when the action is destroyed.
CMD_INFO CMD_GetInfo(I32 id) {
  CMD_INFO info = CMD_FindInfo(id);
  // The default record has no entry in the state array, and its Id would index one past the end.
  if (!_Valid(info.Id)) return info;
  // Taken from the QPointer and not from the record. The raw pointer in the record keeps its old
  // value when the action is destroyed, while the QPointer yields null.
  info.Action = _State()[info.Id].action.data();
  const CMD_SERVICES* s = _Services.load();
  // Asked on each call, so services set after the first use of the table still take effect.
  // Commands without a script API are not asked for and keep null.
  if (info.HasScriptApi && s && s->apiFunc) info.ApiFunc = s->apiFunc(info.Id);
  return info;
}

// Cuts the command name out of a prototype, a script line or a console line. With a '(' the name
// is the last word before it, so a return type in front is dropped; without one the first word is
// the name, as in "File.Open a.c". The optional ok tells whether a name could be cut out, not
// whether a command of that name exists; that takes CMD_FindByName.
QString CMD_GetPrototypeName(const QString& text, bool* ok) {
  // Set to false first, so that the early returns below report failure without touching it again.
  if (ok) *ok = false;
  if (text.isEmpty()) return QString();
  // The first '(' counts, so brackets inside the arguments do not matter: in "Util.Log(\"a(b)\")"
  // the name ends before the outer bracket.
  const int paren = text.indexOf('(');
  // The console form with blanks between the name and its arguments. Here ok is set before the
  // word is cut out, so it says that the form was accepted and not that the word is non-empty.
  if (paren < 0) {
    if (ok) *ok = true;
    return STR_GetFirstWord(text);
  }
  // Steps back over blanks between the name and the bracket, as in row 254, where several of them
  // follow "Export.Trace". The loop stops at index 0 at the latest, so the text is not read before
  // its start.
  int e = paren - 1;
  while (e >= 1 && text.at(e).isSpace()) e--;
  // Nothing usable stands before the bracket. "(x)" starts with e = -1 and "A(x)" with e = 0, and
  // both give an empty name with ok left false.
  if (e < 1) return QString();
  // In "__api__ int File.Open (const char* sFilePath);" the bracket is at 22 and e goes back to
  // 20. The last blank before that is at 11, so the name starts at 12 and is 9 characters long:
  // "File.Open".
  const int blank = text.lastIndexOf(' ', e);
  // Without a blank the name starts the text, as in "File.Open(\"a.c\")", where begin is 0 and e
  // is 8.
  const int begin = blank < 0 ? 0 : blank + 1;
  // A name needs at least two characters. This catches a single letter after other words, as in
  // "int A(x)", which the test on e above lets through.
  if (e - begin + 1 < 2) return QString();
  if (ok) *ok = true;
  return text.mid(begin, e - begin + 1);
}

// The name comes from the list made at build time. GUI-only commands and invalid ids both give an
// empty string, so an empty result does not tell the two apart.
QString CMD_GetName(I32 id) {
  const CMD_INFO& info = CMD_FindInfo(id);
  // Tests the Id of the record that was found, not the argument. The default record carries an id
  // out of range and must not be used as an index into the names.
  if (!_Valid(info.Id)) return QString();
  return _Table().names[info.Id];
}

// Finds a command by its exact name, including case, or returns -1. Old names are not translated
// here; a caller that accepts them passes the name through CMD_ReplaceOldName first.
I32 CMD_FindByName(const QString& name) {
  _TABLE& t = _Table();
  // An empty name matches the first GUI-only record, which at present is id 59, and so does not
  // return -1. A caller that expects a command typed by the user has to rule out the empty name
  // itself.
  if (name.isEmpty()) return t.firstUnnamed;
  return t.idByName.value(name, -1);
}

// Gives the key text of the table for a bound command and an empty text for an unbound or invalid
// one. If the shortcut of the action was changed after the binding, the result does not show it.
QString CMD_GetShortcut(I32 id) {
  if (!_Valid(id) || !_State()[id].action) return QString();
  return CMD_FindInfo(id).Shortcut;
}

// Finds the commands whose main key has keyText as its second form. The result is in id order and
// may hold several records: "Alt+=" gives 283, 306 and 343, which all have "Alt++" in the table.
// The caller has to choose among them. A main key such as "Ctrl+C" finds nothing here, because
// only the right side of the pairs is compared with keyText.
QList<CMD_INFO> CMD_FindByAlternateShortcut(const QString& keyText) {
  QList<CMD_INFO> found;
  for (I32 id = 0; id <= CMD_LAST_ID; id++) {
    const CMD_INFO& info = CMD_FindInfo(id);
    for (const auto& pair : _Alternates) {
      // Looks for the pair that belongs to the shortcut of this record. Most records match none
      // and fall through the loop without a hit.
      if (info.Shortcut != QLatin1String(pair[0])) continue;
      // Uses CMD_GetInfo, so the returned copies carry the live action, which the constant record
      // does not reliably have.
      if (keyText == QLatin1String(pair[1])) found.append(CMD_GetInfo(id));
      // The pair for this shortcut has been found, whether or not keyText matched it; the left
      // sides are distinct, so further pairs cannot match.
      break;
    }
  }
  return found;
}

// Another name for the same search, with the same results in the same order.
QList<CMD_INFO> CMD_FindByShortcutAlias(const QString& keyText) { return CMD_FindByAlternateShortcut(keyText); }

// Counts the declarations in the prototype by splitting it on each call. "(void)" and "()" both
// count as 0, and row 203 gives 6. The command does not have to be bound. An invalid id and a
// GUI-only command have an empty prototype and give 0, so CMD_CheckNumArgs with its default
// minimum accepts just an empty argument list for a GUI-only command.
int CMD_GetNumParams(I32 id) {
  const CMD_INFO& info = CMD_FindInfo(id);
  return (int)CMD_SplitArguments(info.Prototype, info.EscapedStrings).size();
}

// Tells whether the parameter at a zero-based index is declared as text. For row 5, File.Load,
// index 0 is "const char* sFilePath" and gives true, while index 1 is "__int64 Addr" and gives
// false.
bool CMD_IsStringParam(I32 id, int index) {
  // Without a bound action the answer is true for any index, even one that is out of range; the
  // range test below applies to bound commands. An answer of true therefore does not prove that
  // the parameter exists.
  if (!_Valid(id) || !_State()[id].action) return true;
  const CMD_INFO& info = CMD_FindInfo(id);
  const QStringList params = CMD_SplitArguments(info.Prototype, info.EscapedStrings);
  // Covers commands without parameters too, where the list is empty and index 0 is already out of
  // range.
  if (index < 0 || index >= params.size()) return false;
  // Both parts are needed. "unsigned char AccessType" contains "char" but is a number, and the
  // missing '*' tells it apart from "unsigned char* sSymbolName", which is text.
  return params[index].contains(QLatin1String("char")) && params[index].contains('*');
}

// Returns the list itself and not a copy, in the order of the rows above; it stays valid and
// unchanged for the rest of the run.
const QList<CMD_OLD_NAME>& CMD_OldNames() { return _Table().oldNames; }

// Turns a former name into the current one, so "view.pc" gives "Show.PC". A name that is not in
// the list comes back exactly as it was passed, including its case, so the function can be applied
// to a name without first asking whether it is an old one. It does not check that the result names
// a command.
QString CMD_ReplaceOldName(const QString& name) { return _Table().newByOldLower.value(name.toLower(), name); }

// Builds the prototypes under which a command was known before, one for each old name in row
// order. For id 180 these are the prototype with "View.InstrTrace" and the one with
// "View.InstTrace". The list is empty when the command has no old name.
QStringList CMD_GetAliasPrototypes(I32 id) {
  QStringList result;
  const QString name = CMD_GetName(id);
  // GUI-only commands and invalid ids have no name, so there is nothing to replace in a prototype.
  if (name.isEmpty()) return result;
  const QString proto = CMD_FindInfo(id).Prototype;
  for (const CMD_OLD_NAME& o : _Table().oldNames) {
    // Compared without regard to case, so an alias is still listed if the new name in the old-name
    // rows is spelled in a different case.
    if (name.compare(QLatin1String(o.newName), Qt::CaseInsensitive) != 0) continue;
    // QString::replace changes the string it is called on, so each alias starts from a fresh copy.
    // Otherwise the second old name would search a text in which the current name is already gone.
    QString p = proto;
    // For id 183 this turns "__api__ int Show.PC (void);" into "__api__ int View.PC (void);".
    // Return type and parameters stay those of the current command.
    result.append(p.replace(name, QLatin1String(o.oldName)));
  }
  return result;
}

// Links an action to its command and gives it the shortcut, status tip and tooltip of the table,
// replacing what a form may have set. An existing binding is overwritten without a question; the
// rule that the first one wins is kept by CMD_BindActions. The action stays owned by its parent.
// Only the properties are set here; the code that runs on a trigger is connected separately with
// CMD_ConnectSlot, which needs this binding to exist.
void CMD_BindAction(I32 id, QAction* action) {
  // The range test also protects the default record. CMD_FindInfo would return it for a bad id,
  // and the code below would then write an action into the record shared by all unknown ids.
  if (!action || !_Valid(id)) return;
  // The lookup hands out const references because other callers must not change the table. The
  // records themselves are not const objects, so writing the Action member through the cast is
  // well defined.
  CMD_INFO& info = const_cast<CMD_INFO&>(CMD_FindInfo(id));
  // Portable text is the form that does not change with the language of the user interface, so
  // "Ctrl+Shift+L" is read the same way on each system. An empty text gives an empty sequence,
  // which leaves the action without a key.
  action->setShortcut(QKeySequence(info.Shortcut, QKeySequence::PortableText));
  action->setStatusTip(info.Description);
  QString tip = info.ToolTip;
  // Row 13 becomes "Save document (Ctrl+S)". The text is taken back from the action and not from
  // the table, so it shows the key as Qt understood it, and no empty brackets appear when there is
  // none.
  if (!action->shortcut().isEmpty())
    tip += QLatin1String(" (") + action->shortcut().toString(QKeySequence::PortableText) + QLatin1Char(')');
  action->setToolTip(tip);
  // The raw pointer in the record is not cleared when the action dies. The QPointer set next is
  // the one that the lookups trust.
  info.Action = action;
  _State()[id].action = action;
  // If the command had another action before, its entry stays in the hash. CMD_GetActionId then
  // finds that the state holds a different action and returns -1 for the old one.
  _ActionIds.insert(action, id);
  // Comes after the state has its action, because CMD_SetEnabled returns at once for an unbound
  // command. The marker starts with whatever the action was set to, so an action disabled in its
  // form begins as a disabled command.
  CMD_SetEnabled(id, action->isEnabled());
}

// Binds the named actions below root, at any depth, to the records with the same action name. It
// can be called for several roots in turn; commands that are already bound keep their action.
// Actions created later are not picked up until it is called again.
void CMD_BindActions(QObject* root) {
  if (!root) return;
  // findChildren descends through all levels but does not include root itself.
  const QList<QAction*> actions = root->findChildren<QAction*>();
  _TABLE& t = _Table();
  for (QAction* action : actions) {
    const QString name = action->objectName();
    // Actions without an objectName, such as separators, cannot be matched and are not reported as
    // unbound.
    if (name.isEmpty()) continue;
    const I32 id = t.idByActionName.value(name.toLower(), -1);
    if (id < 0) {
      // The same unknown name may occur under several roots or in several calls; it is listed
      // once.
      if (!_Unbound.contains(name)) _Unbound.append(name);
      continue;
    }
    // Depends on the QPointer: once the bound action has been destroyed the test fails, and an
    // action of the same name in a newly built window can take its place. A second action met
    // while the first is alive is passed over without being listed as unbound, and keeps its own
    // texts and shortcut.
    if (_State()[id].action) continue;  // the first binding wins
    CMD_BindAction(id, action);
  }
}

// Null means an invalid id, a command that was not bound, or an action that has been destroyed
// since. Fetch it again after code that may close windows, because the returned raw pointer does
// not turn null by itself.
QAction* CMD_GetAction(I32 id) { return _Valid(id) ? _State()[id].action.data() : nullptr; }

// The reverse of CMD_GetAction, with -1 for an action that is not bound, including null. The
// argument is only compared and not followed. If a new action is created at the address of a
// destroyed one, the hash still gives the old id, but the QPointer in the state is null by then
// and the answer is -1.
I32 CMD_GetActionId(const QAction* action) {
  const I32 id = _ActionIds.value(action, -1);
  // an address reused after the bound action was destroyed is no match
  return id >= 0 && _State()[id].action == action ? id : -1;
}

// Sets the marker and the look of the action to the same value. Use CMD_SetEnabledState when the
// two have to differ. Unbound commands are passed over, so a state set before the binding is lost;
// CMD_BindAction takes it from the action instead.
void CMD_SetEnabled(I32 id, bool enabled) {
  if (!_Valid(id) || !_State()[id].action) return;
  // Stored before the action changes. QAction emits its signals inside setEnabled, and a handler
  // that asks CMD_IsEnabled at that moment must get the new answer.
  _State()[id].enabled = enabled;
  _State()[id].action->setEnabled(enabled);
}

// Sets the look of the action and the marker separately. With actionEnabled false and marker true
// the button is grey, but CMD_Trigger still runs the command and lifts the grey state for the
// duration of the call. With the values reversed the button looks usable while CMD_Trigger refuses
// the command.
void CMD_SetEnabledState(I32 id, bool actionEnabled, bool marker) {
  if (!_Valid(id)) return;
  _RUNSTATE& s = _State()[id];
  QAction* action = s.action.data();
  if (!action) return;
  // The marker is written even if the action needs no change, and before the action is touched, so
  // handlers of its signals see both in step.
  s.enabled = marker;
  // Leaves out the call when nothing changes, so a periodic refresh over many commands does not
  // call into actions that are already right.
  if (action->isEnabled() != actionEnabled) action->setEnabled(actionEnabled);
}

// The marker decides, not the grey state of the action. A command whose action was destroyed
// counts as disabled even if its marker is still set, because the QPointer is tested as well.
bool CMD_IsEnabled(I32 id) { return _Valid(id) && _State()[id].action && _State()[id].enabled; }

// The test made before a command runs. A marker that is set is accepted as it stands; a marker
// that is not set may be out of date, so the states are refreshed once and the marker is read
// again. The answer false can therefore cost a full refresh, which is worth knowing before calling
// this in a loop over many commands. For display purposes CMD_IsEnabled gives the marker alone.
bool CMD_IsEnabledNow(I32 id) {
  if (CMD_IsEnabled(id)) return true;
  // A refresh cannot help a command that has no action, so it is not started for one.
  if (!_Valid(id) || !_State()[id].action) return false;
  const CMD_SERVICES* s = _Services.load();
  // Without a refresh function the marker read above is the final answer.
  if (!s || !s->refreshEnabledStates) return false;
  s->refreshEnabledStates();
  // Asks the full test again and not just the marker, since the refresh runs foreign code that may
  // also have changed the binding.
  return CMD_IsEnabled(id);
}

// Writes one warning for each action name that matched no row, which usually points to a
// difference between an objectName and the table. It reports what the CMD_BindActions calls have
// collected so far, so it belongs after the last of them. Calling it does not empty the list, so a
// second call prints the same names again.
void CMD_ReportUnboundActions() {
  // Sorted in a copy; the list itself keeps the order in which the names were found.
  QStringList names = _Unbound;
  std::sort(names.begin(), names.end());
  for (const QString& name : names) qWarning("Unknown GUI action could not be linked: %s", qPrintable(name));
}

// In the order of discovery, not sorted as in the report. The result is a separate list that does
// not change with later bindings.
QStringList CMD_UnboundActionNames() { return _Unbound; }

// Takes the command layer back to the state before any binding, so CMD_BindActions can be run on a
// new window. The actions themselves are not changed: they keep shortcut, texts, enabled state and
// the connections made by CMD_ConnectSlot. The table, the old names and the services stay as well,
// and so do the results kept by the run functions.
void CMD_ResetBindings() {
  _TABLE& t = _Table();
  for (I32 id = 0; id <= CMD_LAST_ID; id++) {
    // Assigns a default state in place, which drops the action, marker, arguments, abort mark and
    // error text. Pointers obtained from CMD_RunState still point to the same entry but find it
    // empty.
    _State()[id] = _RUNSTATE();
    // The raw pointer has to be cleared by hand, or the constant record would go on naming an
    // action that is no longer bound.
    t.records[id].Action = nullptr;
  }
  // Cleared together with the bindings, so a later report lists just the names that fail in the
  // new round.
  _Unbound.clear();
  _ActionIds.clear();
}

// Gives access to the state of a valid id whether or not an action is bound. Null thus means an
// invalid id, which is how CMD_Trigger and CMD_Execute test their argument.
CMD_RUNSTATE* CMD_RunState(I32 id) { return _Valid(id) ? &_State()[id] : nullptr; }

// Like CMD_RunState, but null as well when no living action is bound. The argument and error
// functions go through here, so for an unbound command they store nothing and return empty values.
// Once the action is destroyed the slot is closed at once, although the stored texts remain in the
// entry until it is overwritten or reset.
CMD_RUNSTATE* CMD_Slot(I32 id) {
  CMD_RUNSTATE* s = CMD_RunState(id);
  return s && s->action ? s : nullptr;
}
