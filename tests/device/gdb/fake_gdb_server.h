// fake_gdb_server.h: a scripted GDB server on a loopback port for the client
// tests. It replays a list of steps (expect bytes, send bytes, pause, close)
// on one connection and records every byte the client sent.
#pragma once

#include <string>
#include <thread>
#include <vector>

struct FakeStep {
  enum Kind { Expect, Send, Pause, Close } kind;
  std::string data;  // Expect/Send: raw bytes
  int ms = 0;        // Pause: milliseconds
};

inline FakeStep Expect(const std::string& s) { return {FakeStep::Expect, s, 0}; }
inline FakeStep Send(const std::string& s) { return {FakeStep::Send, s, 0}; }
inline FakeStep Pause(int ms) { return {FakeStep::Pause, "", ms}; }
inline FakeStep CloseConn() { return {FakeStep::Close, "", 0}; }

// "$payload#cs" with a lower-case checksum.
std::string Frame(const std::string& payload);

class FakeGdbServer {
public:
  explicit FakeGdbServer(std::vector<FakeStep> script);
  ~FakeGdbServer();
  unsigned short Port() const { return port_; }
  // Waits for the script to end and the client to close; returns every byte
  // received. `error` names the first step that did not go as scripted.
  std::string Finish();
  std::string error;

private:
  void Run();
  int listen_ = -1;
  unsigned short port_ = 0;
  std::vector<FakeStep> script_;
  std::string received_;
  std::thread thread_;
};
