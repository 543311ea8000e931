// automation_bench.cpp: the automation round trip a client waits for, in
// the real program: zelta started offscreen on the demo project, connected
// to the simulated probe and halted; the client sends Target.ReadU32 and
// waits for its answer before the next one. Beside it, a plain loopback
// echo thread: what the network alone costs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/console/program_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// A plain echo of the loopback.
struct PlainEcho {
  int listener;
  int port = 0;
  std::thread thread;
  PlainEcho() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<struct sockaddr*>(&a), len);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<struct sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this] {
      const int s = accept(listener, nullptr, nullptr);
      if (s < 0) return;
      const int on = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      send(s, "hello\r\n", 7, MSG_NOSIGNAL);
      char buffer[4096];
      ssize_t n;
      while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) send(s, buffer, (size_t)n, MSG_NOSIGNAL);
      close(s);
    });
  }
  ~PlainEcho() {
    thread.join();
    close(listener);
  }
};

// A blocking client that reads whole CR LF lines.
class Client {
 public:
  // Connects, retrying while the port does not listen yet (the program
  // starts), and reads the greeting.
  Client(int port, Clock::duration patience) {
    const Clock::time_point end = Clock::now() + patience;
    do {
      if (m_socket >= 0) close(m_socket);
      m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      struct sockaddr_in a;
      memset(&a, 0, sizeof a);
      a.sin_family = AF_INET;
      a.sin_port = htons((uint16_t)port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      m_ok = connect(m_socket, reinterpret_cast<struct sockaddr*>(&a), sizeof a) == 0;
      if (!m_ok) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (!m_ok && Clock::now() < end);
    const int on = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    struct timeval timeout = {30, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string greeting;
    m_ok = m_ok && ReadLine(&greeting);
  }
  ~Client() { close(m_socket); }
  bool ok() const { return m_ok; }
  bool Send(const std::string& text) { return send(m_socket, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t)text.size(); }
  bool ReadLine(std::string* line) {
    for (;;) {
      const size_t end = m_buffer.find("\r\n");
      if (end != std::string::npos) {
        *line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 2);
        return true;
      }
      char chunk[4096];
      const ssize_t n = recv(m_socket, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      m_buffer.append(chunk, (size_t)n);
    }
  }
  // Sends a line and reads until a line starts with the answer's prefix.
  bool Ask(const std::string& line, const std::string& answer, std::string* got) {
    if (!Send(line + "\r\n")) return false;
    while (ReadLine(got))
      if (got->compare(0, answer.size(), answer) == 0) return true;
    return false;
  }

 private:
  int m_socket = -1;
  bool m_ok = false;
  std::string m_buffer;
};

void Report(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters["commands_per_s"] = 1000.0 * (double)ms.size() / sum;
}

// Target.ReadU32 one at a time on the halted simulated target, each sent
// once the answer of the one before has arrived.
void BM_ProgramReadU32RoundTrip(benchmark::State& state) {
  programsession::Program program({QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug")});
  if (!program.Started()) return state.SkipWithError("the program does not start");
  Client client(program.Port(), std::chrono::seconds(60));
  if (!client.ok()) return state.SkipWithError("no connection");
  std::string got;
  // Commands stay disabled until the project is open.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
  bool started = false;
  while (!started && Clock::now() < end) {
    if (!client.Ask("Debug.Start ()", "Debug.Start", &got)) return state.SkipWithError("Debug.Start unanswered");
    started = got.find("Command disabled") == std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  bool halted = false;
  while (started && !halted && Clock::now() < end) {
    if (!client.Ask("Debug.IsHalted ()", "Debug.IsHalted", &got)) return state.SkipWithError("Debug.IsHalted unanswered");
    halted = got.find("// returns 0x1") != std::string::npos;
  }
  if (!halted) return state.SkipWithError("the target does not halt");
  std::vector<double> ms;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!client.Ask("Target.ReadU32 (0x20000000)", "Target.ReadU32", &got) || got.find("// returns") == std::string::npos)
      return state.SkipWithError(("no answer: " + got).c_str());
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Report(state, ms);
}
BENCHMARK(BM_ProgramReadU32RoundTrip)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainLoopbackRoundTrip(benchmark::State& state) {
  PlainEcho echo;
  Client client(echo.port, std::chrono::seconds(5));
  if (!client.ok()) return state.SkipWithError("no connection");
  std::vector<double> ms;
  std::string got;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!client.Ask("Target.ReadU32 (0x20000000)", "Target.ReadU32", &got)) return state.SkipWithError("line lost");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Report(state, ms);
}
BENCHMARK(BM_PlainLoopbackRoundTrip)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
