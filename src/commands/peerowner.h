// peerowner.h: the user who owns the far end of a loopback TCP connection,
// found in the kernel's socket tables: the socket diagnostics over netlink
// (what `ss -e` asks), the /proc/net/tcp tables when netlink is refused.
// TCP has no peer credentials of its own (SO_PEERCRED is for local sockets).
// Linux only. Any thread.
#pragma once

#include <sys/socket.h>

#include "foundation/os/sys.h"
#include "foundation/types.h"

enum { AUTOMATION_OWNER_UNKNOWN = -1 };

// Owner uid of the socket at the other end of the connected socket s, or
// AUTOMATION_OWNER_UNKNOWN when neither table knows it (the peer closed
// already, another network namespace, no tables).
I64 AUTOMATION_PeerOwner(SYS_SOCKET s);

// The two lookups on their own, for the socket whose own address is `self`
// and whose peer is `peer` (IPv4 or IPv6; an IPv4 pair is also looked for
// as its IPv4-mapped IPv6 form). Sockets in TIME_WAIT own nothing.
I64 AUTOMATION_OwnerFromDiag(const struct sockaddr_storage& self, const struct sockaddr_storage& peer);
I64 AUTOMATION_OwnerFromProc(const struct sockaddr_storage& self, const struct sockaddr_storage& peer);
