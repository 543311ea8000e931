// sysvarcmds.h: the commands that set system variables and preferences and
// evaluate an expression (Edit.SysVar, Edit.Preference, Elf.GetExprValue)
// and the project settings kept as system variables (Project.SetBPType,
// Project.DisableSessionSave, Project.SetTracePortWidth), each over the
// command's current invocation, and the session's checks
// around them. A changed value is announced upward (STATECMD_SERVICES),
// so the windows react to it.
// GUI thread only.
#pragma once

#include <QString>

void STATE_EditSysVar();
void STATE_EditPreference();
void STATE_ElfGetExprValue();

// The breakpoint type by number or constant name.
void STATE_ProjectSetBPType();
// The session-save flags, not validated beyond the number.
void STATE_ProjectDisableSessionSave();
// The trace port width through Edit.SysVar; its refusal is this command's
// error too.
void STATE_ProjectSetTracePortWidth();

// The message of a running-access memory zone the device does not know,
// with the zones it knows; plain: without the message's decoration.
QString STATE_UnknownMemZoneText(bool plain);
// Clears a running-access memory zone the device does not know, recorded
// as Edit.SysVar's error or logged.
void STATE_CheckMemZoneRunning(bool recordAsError);
// The session variables back to their defaults; each changed one is
// announced.
void STATE_ResetSysVarsToDefaults();
// Instruction-count timestamps where the trace source cannot give time.
void STATE_CheckTimestampFormatForTraceSource();
