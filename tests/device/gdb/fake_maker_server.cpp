// fake_maker_server.cpp: the table-driven loopback GDB server of the client
// tests.
#include "fake_maker_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "fake_gdb_server.h"

// Serves clients one at a time from a table of replies, on a thread of its own. Run accepts a
// client and Serve stays with it until it closes or the destructor sets stop_; Serve gathers bytes
// in a buffer, cuts complete requests off its front, records them and answers. Tests may change
// the tables and read the record meanwhile, so both sides take mu_ for them, and nothing is sent
// while it is held. Table keys are compared exactly, so hex text in them must be in the case the
// client sends.
std::string Rcmd(const std::string& command) { return "qRcmd," + HexText(command); }

std::string HexText(const std::string& text) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  // Unsigned, so that a byte such as 0xE9 gives the indexes 14 and 9 and not a negative one.
  for (unsigned char c : text) {
    s.push_back(d[c >> 4]);
    s.push_back(d[c & 15]);
  }
  return s;
}

FakeMakerServer::FakeMakerServer(std::map<std::string, std::string> replies) : replies_(std::move(replies)) {
  listen_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listen_, (sockaddr*)&a, sizeof a);
  listen(listen_, 4);
  socklen_t len = sizeof a;
  getsockname(listen_, (sockaddr*)&a, &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Run(); });
}

FakeMakerServer::~FakeMakerServer() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
  }
  // Both loops look at stop_ about every 50 ms when idle. The listening socket is closed only
  // after the join, as Run polls it.
  if (thread_.joinable()) thread_.join();
  close(listen_);
}

void FakeMakerServer::Set(const std::string& request, const std::string& reply) {
  std::lock_guard<std::mutex> g(mu_);
  replies_[request] = reply;
}

void FakeMakerServer::SetRawStats(const std::string& bytes) {
  std::lock_guard<std::mutex> g(mu_);
  rawStats_ = bytes;
}

void FakeMakerServer::SetFollowUp(const std::string& request, const std::string& payload) {
  std::lock_guard<std::mutex> g(mu_);
  followUps_[request] = payload;
}

std::vector<std::string> FakeMakerServer::Requests() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}

void FakeMakerServer::ClearRequests() {
  std::lock_guard<std::mutex> g(mu_);
  requests_.clear();
}

bool FakeMakerServer::Saw(const std::string& request) {
  std::lock_guard<std::mutex> g(mu_);
  return std::find(requests_.begin(), requests_.end(), request) != requests_.end();
}

bool FakeMakerServer::WaitFor(const std::string& request) {
  // 1000 rounds of 5 ms. Saw releases the lock between them, so the server thread can record; a
  // request recorded earlier counts too, unless ClearRequests removed it.
  for (int i = 0; i < 1000; i++) {
    if (Saw(request)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::vector<std::string> FakeMakerServer::WaitRequests(size_t n) {
  for (int i = 0; i < 1000 && Requests().size() < n; i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // After a time-out this can hold fewer than n requests.
  return Requests();
}

void FakeMakerServer::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> g(mu_);
      if (stop_) return;
    }
    pollfd p = {listen_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int c = accept(listen_, nullptr, nullptr);
    if (c >= 0) Serve(c);
  }
}

void FakeMakerServer::Serve(int c) {
  std::string in;
  bool ack = true;
  static const std::string kRaw = "$qMarvekSTRACE:GetInstStats:";
  auto sendAll = [&](const std::string& s) { send(c, s.data(), s.size(), MSG_NOSIGNAL); };
  for (;;) {
    {
      std::lock_guard<std::mutex> g(mu_);
      if (stop_) break;
    }
    pollfd p = {c, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[65536];
    ssize_t r = recv(c, buf, sizeof buf, 0);
    if (r <= 0) break;
    in.append(buf, (size_t)r);
    for (;;) {
      while (!in.empty() && (in[0] == '+' || in[0] == '-')) in.erase(0, 1);
      if (in.empty()) break;
      if (in[0] == 0x03) {
        in.erase(0, 1);
        {
          std::lock_guard<std::mutex> g(mu_);
          requests_.push_back("\x03");
        }
        sendAll(Frame("T02thread:01;"));
        continue;
      }
      // Tested ahead of the ordinary packets, which also start with '$': this request ends after
      // 12 argument bytes and not at a '#', and its answer has neither '+' nor a frame.
      if (in.compare(0, kRaw.size(), kRaw) == 0) {
        if (in.size() < kRaw.size() + 12) break;
        std::string args = in.substr(kRaw.size(), 12);
        in.erase(0, kRaw.size() + 12);
        std::string raw;
        {
          std::lock_guard<std::mutex> g(mu_);
          requests_.push_back("GetInstStats:" + HexText(args));
          raw = rawStats_;
        }
        sendAll(raw);
        continue;
      }
      if (in[0] != '$') {
        in.erase(0, 1);
        continue;
      }
      size_t hash = in.find('#');
      // Both checksum digits must have arrived: "$g#6" waits for more, "$g#67" is cut off whole.
      if (hash == std::string::npos || hash + 2 >= in.size()) break;
      std::string payload = in.substr(1, hash - 1);
      in.erase(0, hash + 3);
      // Undo the binary escapes of X and vFlashWrite data.
      std::string plain;
      for (size_t i = 0; i < payload.size(); i++) {
        // '}' 0x03 becomes '#', as 0x03 ^ 0x20 is 0x23; a '}' at the very end stays as it is.
        if (payload[i] == '}' && i + 1 < payload.size()) plain.push_back((char)(payload[++i] ^ 0x20));
        else plain.push_back(payload[i]);
      }
      if (ack) sendAll("+");
      std::string reply, follow;
      bool known;
      {
        std::lock_guard<std::mutex> g(mu_);
        requests_.push_back(plain);
        auto it = replies_.find(plain);
        known = it != replies_.end();
        if (known) reply = it->second;
        auto f = followUps_.find(plain);
        if (f != followUps_.end()) follow = f->second;
      }
      if (plain == "c" || plain == "vCont;c:0" || plain == "D" || plain.compare(0, 1, "R") == 0) {
        // This skips the follow-up as well, so a follow-up to one of these requests needs a table
        // entry too.
        if (!known) continue;  // no reply to a resume, detach or reset of this server
      }
      // A request absent from the table gets the empty packet "$#00", which in the GDB protocol
      // means not supported.
      sendAll(Frame(reply));
      if (!follow.empty()) sendAll(Frame(follow));
      // Switched after the reply, so this request itself was still acknowledged; the next client
      // starts with acknowledgements on.
      if (plain == "QStartNoAckMode" && reply == "OK") ack = false;
    }
  }
  close(c);
}
