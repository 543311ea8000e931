// fake_gdb_server.cpp: the scripted loopback GDB server of the client tests.
#include "fake_gdb_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Frames GDB packets and plays a fixed script of steps against one client over a loopback socket.
// The port is already listening when the constructor starts the thread, so a client may connect as
// soon as the constructor returns. The thread appends to the received bytes without a lock,
// because Finish joins it before handing them out. The client should have closed by then, or the
// join lasts until the thread's 10 s waits run out.
std::string Frame(const std::string& payload) {
  unsigned sum = 0;
  for (unsigned char c : payload) sum += c;
  char cs[3];
  snprintf(cs, sizeof cs, "%02x", sum & 0xff);
  return "$" + payload + "#" + cs;
}

FakeGdbServer::FakeGdbServer(std::vector<FakeStep> script) : script_(std::move(script)) {
  listen_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(listen_, (sockaddr*)&a, sizeof a);
  listen(listen_, 1);
  socklen_t len = sizeof a;
  getsockname(listen_, (sockaddr*)&a, &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Run(); });
}

FakeGdbServer::~FakeGdbServer() {
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
}

std::string FakeGdbServer::Finish() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

void FakeGdbServer::Run() {
  pollfd lp = {listen_, POLLIN, 0};
  if (poll(&lp, 1, 10000) <= 0) {
    error = "no client";
    return;
  }
  int c = accept(listen_, nullptr, nullptr);
  size_t consumed = 0;  // bytes of received_ matched by Expect steps
  bool open = true;
  // Reads what arrives within ms; false when the client closed.
  auto readSome = [&](int ms) {
    pollfd p = {c, POLLIN, 0};
    // A time-out is not a close: returning true lets the Expect loop look at its deadline again.
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t r = recv(c, buf, sizeof buf, 0);
    if (r <= 0) return false;
    received_.append(buf, (size_t)r);
    return true;
  };
  for (size_t i = 0; i < script_.size() && error.empty(); i++) {
    const FakeStep& s = script_[i];
    switch (s.kind) {
      case FakeStep::Expect: {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (received_.size() - consumed < s.data.size() && open &&
               std::chrono::steady_clock::now() < deadline)
          open = readSome(100);
        // Bytes beyond the expected ones stay for the next Expect. A mismatch ends the script, so
        // consumed never passes the end of received_ while steps still run.
        if (received_.compare(consumed, s.data.size(), s.data) != 0)
          error = "step " + std::to_string(i) + ": expected '" + s.data + "', got '" +
                  received_.substr(consumed) + "'";
        consumed += s.data.size();
        break;
      }
      case FakeStep::Send:
        // MSG_NOSIGNAL turns a write to a closed client into an error instead of a SIGPIPE that
        // would end the test process.
        send(c, s.data.data(), s.data.size(), MSG_NOSIGNAL);
        break;
      case FakeStep::Pause:
        std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
        break;
      case FakeStep::Close:
        close(c);
        c = -1;
        return;
    }
  }
  // Collect what the client still sends until it closes.
  while (open) {
    pollfd p = {c, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    open = readSome(0);
  }
  close(c);
}
