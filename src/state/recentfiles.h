// recentfiles.h: the files the user opened, as the session keeps them in
// its state (sessionstate.h): the recent projects and programs, most recent
// first, and the folder the open-file dialogs start in. Opening a project
// or a program notes it whether or not a window exists; the main window
// shows the lists in its menus and keeps all three in the per-user settings.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

enum { STATE_RECENT_MAX = 10 };

// A list replaced: only existing project files (".vxdebug"), or existing
// program and data files, are kept, each once, at most STATE_RECENT_MAX.
void STATE_SetRecentProjects(const QStringList& paths);
void STATE_SetRecentPrograms(const QStringList& paths);
// A file opened (oldPath empty) goes to the front; a file saved under
// another name takes the old name's entry and goes to the front.
void STATE_NoteRecentProject(const QString& oldPath, const QString& newPath);
void STATE_NoteRecentProgram(const QString& oldPath, const QString& newPath);
// The open project saved under another path: its entry takes the new path
// where it stands.
void STATE_RenameRecentProject(const QString& oldPath, const QString& newPath);

// Where the open-file dialogs of File > Open and Load start: the open
// project's folder, until a file is picked elsewhere while that project is
// open; then the remembered folder.
QString STATE_OpenDialogDir();
// A file picked in one of those dialogs: its folder is remembered.
void STATE_NoteOpenDialogPick(const QString& path);
