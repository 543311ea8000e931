// startupcmds.h: the device side of the reset and start-up sequence: the
// start-up points read from their texts, the jobs a finished reset posts,
// the halt that ends a start-up, the start-up rule over a halt's PC and
// reason, and the work done once start-up completes; the session's
// reactions to a finished reset, a halt, a step and a resume, which keep
// the session state's start-up record (sessionstate.h) and announce
// through its signals. Dialogs are asked for through STATECMD_SERVICES.
// GUI thread only.
#pragma once

#include <QString>

#include "device/devtypes.h"
#include "foundation/types.h"

// The break-at-symbol address (VAR_BREAK_AT_THIS_PC) and the start-up
// completion address (VAR_STARTUP_COMPLETION_PC) from their texts; a text
// that names nothing warns in the log and clears the address. Nothing
// happens while no program information is loaded.
void STATE_StartupSetBreakAtSymbol(const QString& text);
void STATE_StartupSetCompletionPoint(const QString& text);

// Asks the device to read the PC and SP again; false when the job was refused.
bool STATE_StartupRefreshExecState();
// After a reset: the execution state is read again and the simple trace
// buffer flushed.
void STATE_StartupResetJobs();

// Halted at pc, as a start-up that ends here: a halted device reports the
// halt again to the listeners (as a reset's halt), a running one is halted.
void STATE_StartupEnsureHaltedAt(U64 pc);

// The start-up rule: after an attach the first halt other than a reset (a
// step and a download count as such) completes start-up where it stopped;
// otherwise start-up completes when the completion point is reached, or at
// once when there is none. True once per start-up, when it completes now.
bool STATE_StartupUpdateComplete(U64 pc, HALT_REASONS reason);

// Whether the halt is the break at the start-up symbol (the reset mode
// breaks at one and this is its PC, not after an attach, and no restart of
// the program is waiting for its run); then VAR_RUN_TO_SYMBOL_DONE is set
// and the log says so.
bool STATE_StartupBreakAtSymbolHalt(U64 pc, HALT_REASONS reason);
// The program restarts (after a download): the run to the break-at-symbol
// point is owed again, and a halt reported before the next resume (one the
// device made before the restart, handled late) is not its end.
void STATE_StartupRunToSymbolOwed();
// A hidden breakpoint at the completion point served only to complete the
// start-up: the target is resumed and true returned.
bool STATE_StartupResumeAfterCompletionHalt(U64 pc, HALT_REASONS reason);

// Start-up completed at pc: the log line, the device events still queued
// (for at most five seconds), the instruction cache and the project
// script's OnStartupComplete.
void STATE_StartupCompleted(U64 pc);

// The reactions to the device's reports: a finished reset (the project's
// AfterTargetReset, the start-up rule unless the reset serves a download),
// the reset's after-handling (the initial operation, or the download of a
// reset-and-download), a halt (true when it only served to complete
// start-up and the target runs on), a step, and a resume about to begin
// (the start-up's hidden breakpoints set).
void STATE_StartupResetDone(RESET_MODES mode);
void STATE_StartupAfterResetDone(RESET_MODES mode);
bool STATE_StartupHaltDone(U64 pc, HALT_REASONS reason);
void STATE_StartupStepped(U64 pc);
void STATE_StartupAboutToResume(RESUME_MODES mode);
// The operation a start-up ends with in a reset mode: halted where the
// reset left the core, run to the start-up symbol, or run.
void STATE_StartupInitialOperation(int mode);
// The start-up ends here, halted (STATE_StartupEnsureHaltedAt).
void STATE_StartupHaltedAt(U64 pc);
// The start-up rule applied; StartupComplete announced when it completes.
void STATE_StartupCheckComplete(U64 pc, HALT_REASONS reason);
// The hidden breakpoints at the start-up symbol and the completion point
// that this start-up still needs (none after an attach).
void STATE_StartupSetBreakpoints();
// The simple trace started when the trace source takes it and a target is
// connected, else stopped (always with forceStop).
void STATE_ApplyInstTraceState(bool forceStop);
