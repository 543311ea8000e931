// sessioncmds.h: the probe commands of the Exec group, each over the
// command's current invocation: a connect without the session's start-up
// (the project script's TargetConnect uses it), a hardware reset and a
// probe command line; the session's own start, stop and reset with the
// project-script hooks around them, and the reactions to the device's
// connect and disconnect, over the session's state (sessionstate.h).
// GUI thread only.
#pragma once

#include <QString>

#include "device/devtypes.h"
#include "foundation/types.h"

// Runs the project script's event function (SCR_EVENT numbers), its error
// reported; -1 while the program closes.
int STATE_RunScriptEvent(int event);

// Which entry fired Debug.Start or Debug.Reset: a mode entry of the menu
// (0 to 2: the mode is set first, then the command runs again), the
// panel's button, or the command itself.
enum { STATE_VIA_COMMAND = -1, STATE_VIA_PANEL = 3 };
void STATE_DebugStart(int via);
// Debug.Stop; a refused disconnect job is recorded for cmd (>= 0), the
// command that asked for it.
void STATE_DebugStop(I32 cmd);
void STATE_DebugReset(int via);

// The run-control commands on the device: Debug.Connect, Disconnect,
// Continue, Halt, IsHalted and Download, and Target.EraseChip. Debug.Halt
// takes any arguments and does not test the connection: the device
// refuses or ignores a halt it cannot do; a refused post takes the request
// back, so that the next breakpoint halt evaluates its condition.
// Target.EraseChip leaves the connection test to the device too, and
// reports a refused post. Debug.Disconnect records a refused disconnect job
// for cmd (>= 0), the command that asked for it.
void STATE_DebugConnect();
void STATE_DebugDisconnect(I32 cmd);
void STATE_DebugContinue();
void STATE_DebugHalt();
void STATE_DebugIsHalted();
void STATE_DebugDownload();
void STATE_TargetEraseChip();

// The requests with their project-script hooks: a connect begins a
// start-up (the project's TargetConnect may connect instead), a disconnect
// ends the OS plug-in's session first, a reset clears the start-up
// variables (the project's TargetReset may reset instead).
void STATE_SessionRequestConnect(CONNECT_MODES mode);
void STATE_SessionRequestDisconnect(I32 cmd);
void STATE_SessionRequestReset(int mode);

// The device's connect reports: a finished connect goes on as its mode
// says (reset and download, attach, attach and halt).
void STATE_SessionConnectDone(CONNECT_MODES mode);
void STATE_SessionConnectFailed();
void STATE_SessionConnectCanceled();
// The disconnect is about to begin, or done: what waited for it goes on.
void STATE_SessionDisconnectBegins();
void STATE_SessionDisconnectDone();
// The status bar's connection text shown.
void STATE_SessionShowConnectionInfo();
// Another device was selected: the session's core follows the device's,
// the core support plug-in follows the core, and (outside the project's
// OnProjectLoad) so does the project's default CPU register description.
void STATE_SessionDeviceSelected();

// byScript: the project script's TargetConnect runs; the connect is then
// reported like a session connect. The windows a session shows are made
// first (STATECMD_SERVICES.ensureSessionWindows).
void STATE_ExecConnect(bool byScript);
void STATE_ExecReset();
void STATE_ExecCmd();

// Posts a session job with its first parameter and flags at the type's
// default priority; false when the queue refused it.
bool STATE_SessionPost(int type, U64 param0, U32 flags = 0);
// The names Set.ConnectMode and Set.ResetMode take for the connect panel's
// and the reset panel's three modes (0 to 2).
QString STATE_ConnectModeName(int mode);
QString STATE_ResetModeName(int mode);
// Debug.SetConnectMode and Debug.SetResetMode: the value (a number or a
// constant name) stored, when it names a mode, in its system variable, the
// panels told (modesChanged); the echo shows the mode's name, empty for a
// number that names none.
void STATE_DebugSetConnectMode();
void STATE_DebugSetResetMode();

// A reset begins: the start-up variables are cleared.
void STATE_SessionResetBegins();
// The target resumes when connected and halted (the resume is announced first).
void STATE_SessionResume();
// The connect is done: the connect and start-up variables start over.
void STATE_SessionConnected();
// The log lines of a finished connect: the target and the probe's serial number.
void STATE_SessionConnectedLog();
// A disconnect is about to begin: start-up ends and the simple trace stops.
void STATE_SessionAboutToDisconnect();
// The disconnect is done: VAR_CONNECTED cleared and the log told.
void STATE_SessionDisconnected();
// The status bar's connection text: "Disconnected." or the interface speed.
QString STATE_ConnectionInfoText();
