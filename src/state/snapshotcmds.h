// snapshotcmds.h: the debug snapshot commands, each over the command's
// current invocation: a snapshot file saved and loaded through the
// session-file layer, and the values a project script keeps in a snapshot
// of its own: register and 32-bit items added while the snapshot is saved,
// read back or written to the target after it is loaded. The snapshot
// dialog and the register names are reached through STATECMD_SERVICES.
// GUI thread only.
#pragma once

#include "foundation/types.h"

void STATE_DebugLoadSnapshot();
void STATE_DebugSaveSnapshot();
// The snapshot's 32-bit value at the address the command's argument gives;
// false with the failure recorded (and listed in the diagnostics).
bool STATE_LookupSnapshotU32(I32 cmd, U64* address, U32* value);
void STATE_SnapshotSaveReg();
void STATE_SnapshotSaveU32();
void STATE_SnapshotReadReg();
void STATE_SnapshotReadU32();
void STATE_SnapshotLoadReg();
void STATE_SnapshotLoadU32();
