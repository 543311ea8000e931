// pathcmds.h: the Project commands that say where files are found on this
// machine, how program symbols are moved on the target and where the
// console and terminal log, each over its command's invocation.
// GUI thread only.
#pragma once

// Project.AddSvdFile: a register description file for the project.
void STATE_AddSvdFile();
// Project.AddRootPath, AddSearchPath, AddFileAlias, AddPathSubstitute.
void STATE_AddRootPath();
void STATE_AddSearchPath();
void STATE_AddFileAlias();
void STATE_AddPathSubstitute();
// Project.RelocateSymbols: symbols of a range moved by an offset.
void STATE_RelocateSymbols();
// Project.SetConsoleLogFile, Project.SetTerminalLogFile.
void STATE_SetConsoleLogFile();
void STATE_SetTerminalLogFile();
