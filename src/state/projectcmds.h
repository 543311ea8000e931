// projectcmds.h: the project work below the windows: the probe settings as
// after start-up, the project's register description following the
// device's core, the report of how many source paths were resolved,
// saving the project under a name, and making or loading a project.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/types.h"

struct CMDLINE_OPTIONS;
struct CORE_SCRIPT_FUNC_PARAS;

// Probe settings as after start-up: the default settings record, no probe
// commands for the next open, a fresh connection state.
void STATE_ResetProbeSettings();
// The previous core's default register description (as the core plug-in
// of either core names it) replaced in place by the new core's; the files
// the user chose stay.
void STATE_UpdateDefaultCpuSvdFile(U32 previousCore, U32 newCore);
void STATE_UpdateDefaultCpuSvdFile(const QString& previousFile, U32 newCore);
// The counts of source paths resolved and not found, in the log.
void STATE_ReportPathResolution();
// File.SaveProjectAs over its command's invocation: 1 saved, 2 not saved
// by the user's choice, -1 with the error recorded.
void STATE_FileSaveProjectAs();
// A project file opened: a running session is stopped first (asked; the
// disconnect reaction opens it), unsaved project changes and documents are
// asked about, the open project closed and the new one's load deferred.
void STATE_OpenProject(const QString& path);
// File.NewProject: a running session stopped and unsaved changes asked
// about first; the settings and system variables stay and no OnProjectLoad
// runs. File.NewProjectWizard: the wizard shown after the same stop.
void STATE_FileNewProject();
void STATE_FileNewProjectWizard();

// A project made from the start-up options: their settings lines and the
// core plug-in's project defaults for the family of core (the device's
// value); false when an option is missing or the plug-in has no defaults.
// The project is marked as made from the command line.
bool STATE_CmdLineProjectDefaults(const CMDLINE_OPTIONS& options, U64 core, QStringList* lines,
                                  CORE_SCRIPT_FUNC_PARAS* paras);
// The project file the start-up options name takes their settings (its
// own lines of the same commands replaced), then opens; false when the
// options name no settings.
bool STATE_UpdateProjectFromCmdLine(const CMDLINE_OPTIONS& options);

// A project made (the wizard, the command line): refused while a session
// runs, unsaved documents asked about when interactive; the open project
// closed, the new one's settings and OnProjectLoad run, its diagnostics
// shown, then its program announced.
void STATE_CreateProject(const QString& path, CORE_SCRIPT_FUNC_PARAS* paras, const QStringList& lines,
                         bool interactive);
// A project file's load, around the user file the windows read: it begins
// (the probe settings and system variables as after start-up, the trace
// settings the project names, OnProjectLoad, the byte order, the core's
// register description, the mode panels) and ends (its diagnostics, then
// its program announced and AfterProjectLoad run).
void STATE_ProjectLoadBegins();
void STATE_ProjectLoadEnds();
// The project load that opened its program ends without announcing it.
void STATE_DropProgramOpenDue();
