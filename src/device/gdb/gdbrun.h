// gdbrun.h: run control over GDB: halt, step, resume, reset, the halt
// poll, and the handler of packets the server sends unasked.
// Thread rule: one caller at a time (the thread of the GDB backend table).
#pragma once

#include "foundation/types.h"

extern U8 GDB_Running;        // resumed by GDB_Resume; breakpoints inserted
extern U8 GDB_AwaitingStop;   // a step or poll waits for a stop reply
extern U8 GDB_StopSeen;       // the out-of-band handler took a stop reply
extern U8 GDB_HaltRequested;  // GDB_Halt sent 0x03; its stop reply is still due

// Resets run control for a new connection: halted, no halt request, no PC.
void GDB_ResetRunState(void);

int GDB_Halt(void);
int GDB_Step(void);
int GDB_StepPlain(void);
int GDB_StepVCont(void);
int GDB_ResumePacket(void);
int GDB_Resume(void);
void GDB_Go(U32 maxInsts, U32 flags);
int GDB_PollHalted(void);
int GDB_OnHalted(void);
int GDB_Reset(void);
int GDB_ResetTarget(void);
int GDB_MonitorReset(const char* command);
void GDB_HandleOutOfBand(const U8* payload, I32 len, U8* taken);

// Packets for a server that takes none while the target runs. Between
// GDB_EnterHalted and GDB_LeaveHalted the target is halted; leaving resumes
// it only when entering stopped it and it stopped for that reason. The
// calls nest; only the outermost pair acts. GDB_EnterHalted gives -1 when
// the target could not be stopped.
int GDB_EnterHalted(void);
void GDB_LeaveHalted(bool mayResume);
// Halts a running target for good (reset, detach).
void GDB_StopForGood(void);
