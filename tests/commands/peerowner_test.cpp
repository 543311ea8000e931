// peerowner_test.cpp: the owner of a loopback connection's far end, found by
// the socket diagnostics and by the /proc tables, for real sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

#include "commands/peerowner.h"

namespace {

// A connected loopback pair: the client's socket and the accepted one.
struct Pair {
  int listener = -1, client = -1, server = -1;
  explicit Pair(int family) {
    listener = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_storage a;
    memset(&a, 0, sizeof a);
    socklen_t len;
    if (family == AF_INET) {
      struct sockaddr_in* in = reinterpret_cast<struct sockaddr_in*>(&a);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *in;
    } else {
      struct sockaddr_in6* in6 = reinterpret_cast<struct sockaddr_in6*>(&a);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      len = sizeof *in6;
    }
    if (listener < 0 || bind(listener, reinterpret_cast<struct sockaddr*>(&a), len) != 0 || listen(listener, 1) != 0)
      return;
    getsockname(listener, reinterpret_cast<struct sockaddr*>(&a), &len);
    client = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(client, reinterpret_cast<struct sockaddr*>(&a), len) != 0) return;
    server = accept(listener, nullptr, nullptr);
  }
  ~Pair() {
    for (int fd : {listener, client, server})
      if (fd >= 0) close(fd);
  }
  bool ok() const { return server >= 0; }
};

void Ends(int s, struct sockaddr_storage* self, struct sockaddr_storage* peer) {
  socklen_t a = sizeof *self, b = sizeof *peer;
  getsockname(s, reinterpret_cast<struct sockaddr*>(self), &a);
  getpeername(s, reinterpret_cast<struct sockaddr*>(peer), &b);
}

}  // namespace

TEST(PeerOwner, BothTablesFindTheOwnerOfEitherEnd) {
  for (int family : {AF_INET, AF_INET6}) {
    Pair p(family);
    if (!p.ok()) {
      EXPECT_EQ(family, AF_INET6) << "no IPv4 loopback";
      continue;  // a machine without IPv6 loopback
    }
    for (int s : {p.server, p.client}) {
      EXPECT_EQ(AUTOMATION_PeerOwner(s), (I64)geteuid()) << family;
      struct sockaddr_storage self, peer;
      Ends(s, &self, &peer);
      EXPECT_EQ(AUTOMATION_OwnerFromDiag(peer, self), (I64)geteuid()) << family;
      EXPECT_EQ(AUTOMATION_OwnerFromProc(peer, self), (I64)geteuid()) << family;
    }
  }
}

// A socket that is not there, or whose ends are given the wrong way round,
// owns nothing; so does a socket that is not connected.
TEST(PeerOwner, UnknownSocketsHaveNoOwner) {
  Pair p(AF_INET);
  ASSERT_TRUE(p.ok());
  struct sockaddr_storage self, peer;
  Ends(p.server, &self, &peer);
  reinterpret_cast<struct sockaddr_in*>(&peer)->sin_port = 0;
  EXPECT_EQ(AUTOMATION_OwnerFromDiag(peer, self), AUTOMATION_OWNER_UNKNOWN);
  EXPECT_EQ(AUTOMATION_OwnerFromProc(peer, self), AUTOMATION_OWNER_UNKNOWN);
  EXPECT_EQ(AUTOMATION_PeerOwner(p.listener), AUTOMATION_OWNER_UNKNOWN);
  EXPECT_EQ(AUTOMATION_PeerOwner(-1), AUTOMATION_OWNER_UNKNOWN);
}
