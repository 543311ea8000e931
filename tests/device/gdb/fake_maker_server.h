// fake_maker_server.h: a GDB server for the client tests that answers every
// packet from a table of request -> reply payloads (the maker's server with
// its extensions, or a plain one), on a loopback port. It acknowledges
// until QStartNoAckMode, answers the halt byte with a stop reply, serves
// the raw statistics request, accepts one client after another, and records
// every request.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeMakerServer {
public:
  explicit FakeMakerServer(std::map<std::string, std::string> replies);
  ~FakeMakerServer();
  unsigned short Port() const { return port_; }
  void Set(const std::string& request, const std::string& reply);
  // Replies to the raw statistics request: the bytes sent as they are.
  void SetRawStats(const std::string& bytes);
  // Sent right after the reply to a request (unasked packets, payloads).
  void SetFollowUp(const std::string& request, const std::string& payload);
  std::vector<std::string> Requests();  // in arrival order; "\x03" for a halt byte
  void ClearRequests();
  bool Saw(const std::string& request);
  // Waits (up to 5 s) until the request has arrived; requests that need no
  // reply reach the server after the client has moved on.
  bool WaitFor(const std::string& request);
  // Waits (up to 5 s) until n requests have arrived; returns them.
  std::vector<std::string> WaitRequests(size_t n);

private:
  void Run();
  void Serve(int c);
  int listen_ = -1;
  unsigned short port_ = 0;
  bool stop_ = false;
  std::mutex mu_;
  std::map<std::string, std::string> replies_;
  std::map<std::string, std::string> followUps_;
  std::string rawStats_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// Table keys and replies for monitor commands.
std::string Rcmd(const std::string& command);   // "qRcmd," and the hex text
std::string HexText(const std::string& text);   // upper-case hex pairs
