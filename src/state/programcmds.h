// programcmds.h: the work of the program commands below the windows: the
// built-in download as device jobs chunked by the interface speed, the
// restart of a program just downloaded, the probe commands run around its
// open, a program file read into the program information or the program
// image, and the target's byte order taken from the ELF file.
// GUI thread only.
#pragma once

#include <QString>

#include "device/devtypes.h"
#include "foundation/types.h"

// Chunk size of the built-in download at an interface speed in Hz.
U32 STATE_DownloadChunkSize(U32 hz);
// The built-in download: the file's blocks (a binary file at the load
// address, -1: its own) as device jobs, the written ranges read back; the
// default mode restarts the program written. Nothing while not connected.
void STATE_DownloadBuiltIn(const QString& path, const QString& zone, DOWNLOAD_MODES mode, I64 loadAddress);
// After a download the project script made: the program image's program
// started.
void STATE_RestartScriptedDownload();
// Exec.AddCommandOnOpen over its command's invocation.
void STATE_ExecAddCommandOnOpen();

// Before the program changes, a target that has not started its program
// yet forgets its execution state.
void STATE_ResetExecStateIfNotStarted();
// An ELF file made the project's program and read into the program
// information, the device's jobs held meanwhile.
void STATE_LoadElfProgram(const QString& path);
// A binary, HEX or S-record file made the project's program and read into
// the program image (a binary file at the load address, -1: its own).
void STATE_LoadOtherProgram(const QString& path, I64 loadAddress);
// The program image of a data file; empty for no path or no data.
void STATE_StoreNonElfProgramData(const QString& path, I64 loadAddress);
// The target's byte order set from the open ELF file's, waited for.
void STATE_ConfigTargetForProgramEndianess();
