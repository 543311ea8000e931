// startupcmds.h: the device side of the reset and start-up sequence: the
// start-up points read from their texts, the jobs a finished reset posts,
// the halt that ends a start-up, the start-up rule over a halt's PC and
// reason, and the work done once start-up completes. The main window keeps
// what it shows (its signals, its status and dialogs) and whether a
// start-up is under way.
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
// A resume begins: the run it starts is the one a restart owed.
void STATE_StartupResumeBegins();
// A hidden breakpoint at the completion point served only to complete the
// start-up: the target is resumed and true returned.
bool STATE_StartupResumeAfterCompletionHalt(U64 pc, HALT_REASONS reason);

// Start-up completed at pc: the log line, the device events still queued
// (for at most five seconds), the instruction cache and the project
// script's OnStartupComplete.
void STATE_StartupCompleted(U64 pc);
