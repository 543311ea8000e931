// cmdcalls.h: the earlier names of the command frame (cmdframe.h) and of
// the table of calls upward (statecmds.h), forwarding to them for code not
// yet moved to the names there. New code includes those headers instead.
// GUI thread only.
#pragma once

#include "state/cmdframe.h"
#include "state/statecmds.h"

enum {
  STATE_MSG_CONNECTION_LOST = CMDFRAME_MSG_CONNECTION_LOST,
  STATE_MSG_ALREADY_CONNECTED = CMDFRAME_MSG_ALREADY_CONNECTED,
  STATE_MSG_NOT_CONNECTED = CMDFRAME_MSG_NOT_CONNECTED,
  STATE_MSG_PROGRAM_RUNNING = CMDFRAME_MSG_PROGRAM_RUNNING,
  STATE_MSG_NOT_A_NUMBER = CMDFRAME_MSG_NOT_A_NUMBER,
  STATE_MSG_WRONG_PARAM_COUNT = CMDFRAME_MSG_WRONG_PARAM_COUNT,
  STATE_MSG_INVALID_PARAMETER = CMDFRAME_MSG_INVALID_PARAMETER,
  STATE_MSG_INVALID_FILENAME = CMDFRAME_MSG_INVALID_FILENAME,
  STATE_MSG_FILE_NOT_FOUND = CMDFRAME_MSG_FILE_NOT_FOUND,
  STATE_MSG_SCHEDULING_FAILED = CMDFRAME_MSG_SCHEDULING_JOB_FAILED,
};

enum : U32 {
  STATE_NEEDS_CONNECTION = CMDFRAME_NEEDS_CONNECTION,
  STATE_NEEDS_NO_CONNECTION = CMDFRAME_NEEDS_NO_CONNECTION,
};

inline QString STATE_Message(int msgId) { return CMDFRAME_Message(msgId); }
inline void STATE_Error(I32 cmd, int msgId, const QString& detail = QString()) { CMDFRAME_Error(cmd, msgId, detail); }
inline void STATE_FailJoined(I32 cmd, int msgId, const QString& text) { CMDFRAME_FailJoined(cmd, msgId, text); }
inline bool STATE_Args(I32 cmd, QStringList* args, int minimum = -1) { return CMDFRAME_Args(cmd, args, minimum); }
inline bool STATE_SingleArg(I32 cmd, QString* arg) { return CMDFRAME_SingleArg(cmd, arg); }
inline bool STATE_Bool(I32 cmd, const QString& text, bool* value) { return CMDFRAME_Bool(cmd, text, value); }
inline bool STATE_Guard(I32 cmd, U32 guards) { return CMDFRAME_Guard(cmd, guards); }
inline bool STATE_PostJob(I32 cmd, DEVICE_JOB* job) { return CMDFRAME_PostJob(cmd, job); }

using STATE_ADDR_RANGE = STATECMD_ADDR_RANGE;
using STATE_CMD_SERVICES = STATECMD_SERVICES;
inline constexpr void (*STATE_SetServices)(const STATECMD_SERVICES*) = &STATECMD_SetServices;
inline const STATECMD_SERVICES* STATE_GetServices() { return STATECMD_GetServices(); }
