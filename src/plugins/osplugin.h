// osplugin.h: the host of native RTOS awareness libraries: loads one
// library at a time (only the path the project or the user names, as an
// existing regular file), checks its exports, name and function table,
// gives it the host's service table, calls its hooks and unloads it. GUI
// thread only.
#pragma once

#include <QList>
#include <QString>

#include "foundation/types.h"
#include "plugins/osplugin_api.h"

enum { OSPLUGIN_KIND_OS = 1 };

// 1 loaded, 0 refused (the error text says why; the detail is logged).
int OSPLUGIN_Load(const QString& path);
// Unloads the library of a kind; true when it left the process's list.
bool OSPLUGIN_Unload(int kind);
int OSPLUGIN_UnloadAll();
bool OSPLUGIN_IsLoaded();
QString OSPLUGIN_GetError(int kind);
QString OSPLUGIN_GetName(int kind);
QString OSPLUGIN_GetPath(int kind);
int OSPLUGIN_GetVersion(int kind);

// The library's hooks: -1 when it lacks one (or a call of it is running).
int OSPLUGIN_CallOnInit();
bool OSPLUGIN_HasOnInit();
int OSPLUGIN_CallOnDebugStart();
int OSPLUGIN_CallOnDebugEnd();
// Forgets that the session's OnDebugStart ran, without calling OnDebugEnd:
// a new program in the target starts the plug-in's view of it again at the
// next halt.
void OSPLUGIN_ClearSessionStarted();
bool OSPLUGIN_HasOnUpdate();
int OSPLUGIN_CallOnUpdate(int userData);
// The registers of a task into the core's shared register set: 0 when one
// of the library's register functions answered 0, else -1.
int OSPLUGIN_GetTaskRegs(U32 taskId);
// The code addresses where the operating system switches tasks; 0 or -1.
int OSPLUGIN_GetContextSwitchAddrs(QList<U64>* addrs);

// The host table handed to the library (tests call it as a library does).
const OSPLUGIN_HOST_API* OSPLUGIN_HostApi();
