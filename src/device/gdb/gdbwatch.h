// gdbwatch.h: a thread that watches the GDB server's socket while the
// device thread sleeps, so that a stop reply (or the server closing the
// connection) ends the device thread's wait at once instead of at its next
// halt poll. It never reads the socket: it only tells that there is
// something to read, once per arming.
// Thread rule: the watch calls come from the thread of the GDB backend
// table; the notification runs on the watcher's own thread.
#pragma once

#include "foundation/types.h"

typedef void GDB_STOP_NOTIFY_FUNC(void* context);

// Sets the function called when the watched socket has input (or was
// closed by the server); a null function removes it and returns only once
// a call in progress has ended. 0 always.
int GDB_SetStopNotify(GDB_STOP_NOTIFY_FUNC* fn, void* context);

// Watches a socket: with input set, for the next input or the server's
// close (a stop reply is due); without, for the server's close alone. A
// watch that fired stays quiet until the next call.
void GDB_WatchSocket(int sock, bool input);
// Ends any watch; returns once the watcher no longer looks at the socket,
// which may then be closed.
void GDB_UnwatchSocket(void);
// The server closed the connection of the socket being watched.
bool GDB_PeerClosed(void);
// Tells of a stop that a packet exchange took from the socket before the
// watcher saw it: calls the notification function on the caller's thread.
void GDB_NotifyStop(void);
