// gdbbackend.h: GDB_BackendOps, the probe backend table whose entries answer
// every probe operation over the GDB client, with the download bracket, the
// probe information, the client log path and the QVT channel.
// Thread rule: every entry runs on the caller's thread under ProbeApiMutex.
#pragma once

#include "device/probeapi.h"
#include "foundation/types.h"

extern const PROBE_BACKEND GDB_BackendOps;

extern int GDB_QvtSocket;  // the QVT channel's connection; -1 closed

void GDB_BeginDownload(void);
int GDB_EndDownload(void);
void GDB_GetFirmwareString(char* buffer, U32 size);
U32 GDB_GetHardwareVersion(void);
int GDB_GetSN(void);
void GDB_SetLogFile(const char* path);
int GDB_QvtControl(U32 command, void* argument);
int GDB_QvtRead(U32 channel, char* buffer, U32 size);
int GDB_QvtWrite(U32 channel, const char* data, U32 size);
// The local port of the maker's QVT channel (19021); tests point it elsewhere.
void GDB_SetQvtPortForTest(U16 port);
// GDB_Features as the probe access layer reads them; -1 for an absent key.
int GDB_FeatureValue(const char* name);
