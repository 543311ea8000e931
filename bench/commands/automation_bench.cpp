// automation_bench.cpp: the automation server's round trip (a line sent,
// its echo received) beside a plain loopback echo thread, and a paced run
// at 1,000 lines per second that counts lost lines. The echo runs on a
// thread of its own standing for the GUI thread, so each line crosses the
// same two queued connections as a console line.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "commands/automation.h"
#include "foundation/app/appenv.h"

namespace {

using Clock = std::chrono::steady_clock;

// Hands every received line back as printed text.
class EchoConsole : public QObject {
  Q_OBJECT
 signals:
  void PrintedToConsole(QString text);
 public slots:
  void ExecuteCommand(QString line) { emit PrintedToConsole(line + QLatin1Char('\n')); }
};

// The server on its thread, the echo on another.
struct Server {
  CAutomationTask task;
  EchoConsole console;
  QThread taskThread, guiThread;
  Server() {
    APP_CmdLineOptions.port = QStringLiteral("0");
    task.moveToThread(&taskThread);
    console.moveToThread(&guiThread);
    task.SetLineContext(&console);
    QObject::connect(&task, &CAutomationTask::CommandReceivedOnSocket, &console, &EchoConsole::ExecuteCommand);
    QObject::connect(&console, &EchoConsole::PrintedToConsole, &task, &CAutomationTask::SendToSocket);
    taskThread.start();
    guiThread.start();
    QMetaObject::invokeMethod(&task, &CAutomationTask::Init, Qt::BlockingQueuedConnection);
  }
  ~Server() {
    QMetaObject::invokeMethod(&task, [this] {
      task.Quit();
      task.HandleStateMachine();
    }, Qt::BlockingQueuedConnection);
    taskThread.quit();
    guiThread.quit();
    taskThread.wait();
    guiThread.wait();
  }
  U16 port() const { return task.ListeningPort(); }
};

// A plain echo of the loopback: what the network alone costs.
struct PlainEcho {
  int listener;
  U16 port = 0;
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
  explicit Client(U16 port) {
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_ok = connect(m_socket, reinterpret_cast<struct sockaddr*>(&a), sizeof a) == 0;
    std::string greeting;
    m_ok = m_ok && ReadLine(&greeting);
  }
  ~Client() { close(m_socket); }
  bool ok() const { return m_ok; }
  void Shutdown() { shutdown(m_socket, SHUT_RDWR); }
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

 private:
  int m_socket;
  bool m_ok = false;
  std::string m_buffer;
};

void RoundTrips(benchmark::State& state, U16 port) {
  Client client(port);
  if (!client.ok()) {
    state.SkipWithError("no connection");
    return;
  }
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    const std::string line = "Util.Log (\"round trip " + std::to_string(i++) + "\")";
    const Clock::time_point start = Clock::now();
    std::string back;
    if (!client.Send(line + "\r\n") || !client.ReadLine(&back) || back != line) {
      state.SkipWithError("line lost");
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
}

void BM_AutomationRoundTrip(benchmark::State& state) {
  Server server;
  RoundTrips(state, server.port());
}
BENCHMARK(BM_AutomationRoundTrip)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainLoopbackRoundTrip(benchmark::State& state) {
  PlainEcho echo;
  RoundTrips(state, echo.port);
}
BENCHMARK(BM_PlainLoopbackRoundTrip)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1,000 lines a second for three seconds: every line must come back, in order.
void BM_AutomationPacedThousandPerSecond(benchmark::State& state) {
  Server server;
  const int count = 3000;
  for (auto _ : state) {
    Client client(server.port());
    if (!client.ok()) {
      state.SkipWithError("no connection");
      return;
    }
    std::atomic<int> received{0};
    std::atomic<bool> inOrder{true};
    std::thread reader([&] {
      std::string line;
      while (received < count && client.ReadLine(&line)) {
        if (line != "line " + std::to_string(received.load())) inOrder = false;
        received++;
      }
    });
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; i++) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
      client.Send("line " + std::to_string(i) + "\r\n");
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (received < count && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.counters["lines_lost"] = count - received.load();
    state.counters["in_order"] = inOrder ? 1 : 0;
    client.Shutdown();  // a reader still waiting for lost lines gets its end of stream
    reader.join();
  }
}
BENCHMARK(BM_AutomationPacedThousandPerSecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "automation_bench.moc"
