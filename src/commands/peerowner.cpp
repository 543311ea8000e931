// peerowner.cpp: owner of a loopback connection's far end, from the socket
// diagnostics or from the /proc/net/tcp tables.
#include "commands/peerowner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// One end of a connection in the kernel's IPv6 form (an IPv4 address as its
// mapped form), the port in host order.
struct _End {
  U32 addr[4];  // as the kernel stores it (network order words)
  U16 port;
  bool v4;      // was an IPv4 address
};

bool _ToEnd(const struct sockaddr_storage& ss, _End* e) {
  memset(e, 0, sizeof *e);
  if (ss.ss_family == AF_INET) {
    const struct sockaddr_in* a = reinterpret_cast<const struct sockaddr_in*>(&ss);
    e->addr[2] = htonl(0xFFFF);
    e->addr[3] = a->sin_addr.s_addr;
    e->port = ntohs(a->sin_port);
    e->v4 = true;
    return true;
  }
  if (ss.ss_family == AF_INET6) {
    const struct sockaddr_in6* a = reinterpret_cast<const struct sockaddr_in6*>(&ss);
    memcpy(e->addr, &a->sin6_addr, 16);
    e->port = ntohs(a->sin6_port);
    e->v4 = e->addr[0] == 0 && e->addr[1] == 0 && e->addr[2] == htonl(0xFFFF);
    return true;
  }
  return false;
}

// One exact lookup of the socket (src, dst) in one family's table.
I64 _DiagQuery(int family, const _End& src, const _End& dst) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return AUTOMATION_OWNER_UNKNOWN;
  struct {
    struct nlmsghdr nlh;
    struct inet_diag_req_v2 req;
  } msg;
  memset(&msg, 0, sizeof msg);
  msg.nlh.nlmsg_len = sizeof msg;
  msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.nlh.nlmsg_flags = NLM_F_REQUEST;
  msg.nlh.nlmsg_seq = 1;
  msg.req.sdiag_family = (U8)family;
  msg.req.sdiag_protocol = IPPROTO_TCP;
  msg.req.idiag_states = ~0U;
  msg.req.id.idiag_sport = htons(src.port);
  msg.req.id.idiag_dport = htons(dst.port);
  if (family == AF_INET) {
    msg.req.id.idiag_src[0] = src.addr[3];
    msg.req.id.idiag_dst[0] = dst.addr[3];
  } else {
    memcpy(msg.req.id.idiag_src, src.addr, 16);
    memcpy(msg.req.id.idiag_dst, dst.addr, 16);
  }
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  // The kernel answers at once; the time-out only guards against a kernel
  // that never does.
  struct timeval tv = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  struct sockaddr_nl kernel;
  memset(&kernel, 0, sizeof kernel);
  kernel.nl_family = AF_NETLINK;
  I64 owner = AUTOMATION_OWNER_UNKNOWN;
  if (::sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<struct sockaddr*>(&kernel), sizeof kernel) ==
      (ssize_t)sizeof msg) {
    alignas(struct nlmsghdr) char buf[8192];
    ssize_t n;
    do {
      n = ::recv(fd, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    int left = n > 0 ? (int)n : 0;
    for (struct nlmsghdr* h = reinterpret_cast<struct nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;  // NLMSG_ERROR: no such socket
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(struct inet_diag_msg))) break;
      const struct inet_diag_msg* m = static_cast<const struct inet_diag_msg*>(NLMSG_DATA(h));
      if (m->idiag_state != TCP_TIME_WAIT) owner = m->idiag_uid;
      break;
    }
  }
  ::close(fd);
  return owner;
}

bool _ParseHexWord(const char* text, int digits, U32* value) {
  U32 v = 0;
  for (int i = 0; i < digits; i++) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = v << 4 | (U32)d;
  }
  *value = v;
  return true;
}

// "0100007F:1F40" (one word) or 32 digits and a port (four words): each
// word is the kernel's address word printed as a host-order number.
bool _ParseProcEnd(const char* text, bool v6, _End* e) {
  memset(e, 0, sizeof *e);
  const int words = v6 ? 4 : 1;
  for (int i = 0; i < words; i++) {
    U32 w;
    if (!_ParseHexWord(text + 8 * i, 8, &w)) return false;
    e->addr[v6 ? i : 3] = w;
  }
  if (!v6) e->addr[2] = htonl(0xFFFF);
  const char* colon = text + 8 * words;
  U32 port;
  if (*colon != ':' || !_ParseHexWord(colon + 1, 4, &port)) return false;
  e->port = (U16)port;
  return true;
}

bool _SameEnd(const _End& a, const _End& b) { return a.port == b.port && memcmp(a.addr, b.addr, 16) == 0; }

I64 _ProcQuery(const char* path, bool v6, const _End& src, const _End& dst) {
  FILE* f = fopen(path, "re");
  if (!f) return AUTOMATION_OWNER_UNKNOWN;
  char line[512];
  I64 owner = AUTOMATION_OWNER_UNKNOWN;
  bool header = true;
  while (fgets(line, sizeof line, f)) {
    if (header) {  // "  sl  local_address rem_address   st ..."
      header = false;
      continue;
    }
    char local[64], remote[64];
    unsigned state = 0, uid = 0;
    // sl local rem st tx:rx tr:when retrnsmt uid
    if (sscanf(line, " %*s %63s %63s %x %*s %*s %*s %u", local, remote, &state, &uid) != 4) continue;
    _End l, r;
    if (!_ParseProcEnd(local, v6, &l) || !_ParseProcEnd(remote, v6, &r)) continue;
    if (!_SameEnd(l, src) || !_SameEnd(r, dst)) continue;
    if (state != TCP_TIME_WAIT) owner = uid;
    break;
  }
  fclose(f);
  return owner;
}

}  // namespace

I64 AUTOMATION_OwnerFromDiag(const struct sockaddr_storage& self, const struct sockaddr_storage& peer) {
  _End src, dst;
  if (!_ToEnd(self, &src) || !_ToEnd(peer, &dst)) return AUTOMATION_OWNER_UNKNOWN;
  if (src.v4 && dst.v4) {
    const I64 owner = _DiagQuery(AF_INET, src, dst);
    if (owner != AUTOMATION_OWNER_UNKNOWN) return owner;
  }
  return _DiagQuery(AF_INET6, src, dst);
}

I64 AUTOMATION_OwnerFromProc(const struct sockaddr_storage& self, const struct sockaddr_storage& peer) {
  _End src, dst;
  if (!_ToEnd(self, &src) || !_ToEnd(peer, &dst)) return AUTOMATION_OWNER_UNKNOWN;
  if (src.v4 && dst.v4) {
    const I64 owner = _ProcQuery("/proc/net/tcp", false, src, dst);
    if (owner != AUTOMATION_OWNER_UNKNOWN) return owner;
  }
  return _ProcQuery("/proc/net/tcp6", true, src, dst);
}

I64 AUTOMATION_PeerOwner(SYS_SOCKET s) {
  struct sockaddr_storage self, peer;
  socklen_t selfLen = sizeof self, peerLen = sizeof peer;
  memset(&self, 0, sizeof self);
  memset(&peer, 0, sizeof peer);
  if (::getsockname(s, reinterpret_cast<struct sockaddr*>(&self), &selfLen) != 0 ||
      ::getpeername(s, reinterpret_cast<struct sockaddr*>(&peer), &peerLen) != 0)
    return AUTOMATION_OWNER_UNKNOWN;
  // The far socket's own address is our peer address, and the other way round.
  const I64 owner = AUTOMATION_OwnerFromDiag(peer, self);
  return owner != AUTOMATION_OWNER_UNKNOWN ? owner : AUTOMATION_OwnerFromProc(peer, self);
}
