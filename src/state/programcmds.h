// programcmds.h: the work of the program commands below the windows: the
// built-in download as device jobs chunked by the interface speed, the
// restart of a program just downloaded, the probe commands run around its
// open, a program file read into the program information or the program
// image, and the target's byte order taken from the ELF file; the
// session's downloads with their project-script hooks and the program
// file's opening, over the session state (sessionstate.h).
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
// information, the device's jobs held meanwhile; its source paths are
// tracked by the file finder from then on.
void STATE_LoadElfProgram(const QString& path);
// A binary, HEX or S-record file made the project's program and read into
// the program image (a binary file at the load address, -1: its own).
void STATE_LoadOtherProgram(const QString& path, I64 loadAddress);
// The program image of a data file; empty for no path or no data.
void STATE_StoreNonElfProgramData(const QString& path, I64 loadAddress);
// The target's byte order set from the open ELF file's, waited for.
void STATE_ConfigTargetForProgramEndianess();

// A program file downloaded to a connected target (path empty: mode 0
// only, the project script's download or none): mode 0 with the project's
// download hooks (its TargetDownload may download instead), 1 built-in
// with the hook before, 2 built-in without hooks.
void STATE_DownloadProgram(const QString& path, const QString& zone, DOWNLOAD_MODES mode);
// The built-in download of a file; a raw binary file at the session's load
// address, which serves this download only.
void STATE_DownloadProgramBuiltIn(const QString& path, const QString& zone, DOWNLOAD_MODES mode);
// The device's end-of-download reports: done for a file, failed with an
// error code, and the after-download handling of a mode (mode 0 goes on
// with the start-up once the restarted core's PC is known).
void STATE_DownloadDone(DOWNLOAD_MODES mode, const QString& path);
void STATE_DownloadFailed(DOWNLOAD_MODES mode, int error);
void STATE_DownloadFinished(DOWNLOAD_MODES mode);
// The start-up after a default download, once the core's PC is known.
void STATE_ContinueAfterDownload();
// Exec.Download over its command's invocation.
void STATE_ExecDownload();

// A program file opened as the session opens it: an ELF file into the
// program information, a raw binary file at the session's load address
// (asked for when it has none), HEX and S-record files into the program
// image; announced (ProgramFileOpened) at once, or at the end of the
// project load that opens it. A file the user opened becomes the project's
// program. Empty path: the program closes. The reason it was not opened,
// empty when it was (or a cancelled question aborted File.Open).
QString STATE_OpenProgramFile(const QString& path);
