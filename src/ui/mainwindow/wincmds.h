// wincmds.h: the work of the main window's commands that act on its
// widgets (toolbars, docks, dialogs, the focused window, the code and trace
// views), each over its command's current invocation; the slots of
// CMainWindow call them. Where a command fired from a menu entry needs the
// entry, the slot passes its sender. The commands whose work needs no
// widget are the state library's (src/state).
// GUI thread only.
#pragma once

#include <QString>

class CMainWindow;
class QObject;

// ---- the toolbars (customtoolbar.cpp) ----
void MWCMD_ToolbarShow(CMainWindow* w);
void MWCMD_ToolbarClose(CMainWindow* w);
void MWCMD_ToolbarAddCustomButton(CMainWindow* w);
void MWCMD_ToolbarRemoveCustomButton(CMainWindow* w);
void MWCMD_ToolbarEnableCustomButton(CMainWindow* w, bool enable);
// An entry bound to a command runs it; a button is clicked; a separator or
// a panel of several widgets (the split buttons) is no button and is
// refused.
void MWCMD_ToolbarPressButton(CMainWindow* w);

// ---- the debug windows and their docks (wincmds_windows.cpp) ----
void MWCMD_WindowCloseAll(CMainWindow* w);
void MWCMD_WindowUndock(CMainWindow* w);
// The focused window's dock is docked again when some window floats.
void MWCMD_WindowDock(CMainWindow* w);
// A View menu entry (the sender) shows its window, made first when needed.
void MWCMD_ViewWindow(CMainWindow* w, QObject* sender);
// Window.Show of the window of that name (the New ... Window entries).
void MWCMD_ShowWindowNamed(const QString& name);
// The debug window that holds the focus selects everything; a plain
// top-level widget selects nothing.
void MWCMD_EditSelectAll();
// The console shown with the list of commands.
void MWCMD_HelpCommands(CMainWindow* w);
// Closing decides whether the program ends.
void MWCMD_FileExit(CMainWindow* w);

// ---- the dialogs (wincmds_dialogs.cpp) ----
// The expression for the active watch window asked for; the sender is the
// entry that fired the command (its arguments are checked), if any.
void MWCMD_WatchDialog(CMainWindow* w, QObject* sender);
void MWCMD_WatchQuick(CMainWindow* w);
// A result of 0 marks the command aborted.
void MWCMD_ToolsDebugSettings(CMainWindow* w);
void MWCMD_HelpAbout(CMainWindow* w);

// ---- the views brought to a place (wincmds_show.cpp) ----
// A register brought into view and selected in the first register window.
void MWCMD_ShowRegister(CMainWindow* w, const QString& name);
void MWCMD_ShowLine(CMainWindow* w);
void MWCMD_ShowInstTrace(CMainWindow* w);
void MWCMD_ShowPC(CMainWindow* w);
void MWCMD_ShowPCLine(CMainWindow* w);

// ---- files, projects and documents (wincmds_files.cpp) ----
// A recent-list menu entry (the sender) opens its path; File.OpenRecent
// run as a command opens the recent program its index names.
void MWCMD_FileOpenRecentProject(QObject* sender);
void MWCMD_FileOpenRecentProgram(QObject* sender);
void MWCMD_FileOpenProjectInEditor(CMainWindow* w);
void MWCMD_FileCloseAllUnedited(CMainWindow* w);
// The folder of a path shown in the desktop's file manager: the project
// file's, the program file's, the current source file's, the program's own.
void MWCMD_FileOpenProjectFolder();
void MWCMD_FileOpenProgramFolder();
void MWCMD_FileOpenSrcFolder(CMainWindow* w);
void MWCMD_FileOpenZeltaFolder();
// The documents are saved also when the project's path question was
// cancelled.
void MWCMD_FileSaveAll(CMainWindow* w);
