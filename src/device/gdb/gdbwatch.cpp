// gdbwatch.cpp: the socket watcher of the GDB client (see gdbwatch.h).
#include "device/gdb/gdbwatch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Watcher {
  std::mutex mu;
  std::condition_variable cv;
  int fd = -1;              // the socket watched; -1 none
  bool input = false;       // input ends the watch, not only a close
  bool polling = false;     // the thread is in poll() on fd
  bool peerClosed = false;  // the server closed the watched connection
  U64 generation = 0;       // counts changes of the watch
  int wake[2] = {-1, -1};   // a pipe that ends the thread's poll
  bool started = false;
  std::mutex notifyMu;      // held while the notification runs
  GDB_STOP_NOTIFY_FUNC* fn = nullptr;
  void* context = nullptr;
};

// Never destroyed: the thread may still wait on it while the program exits.
Watcher& _W() {
  static Watcher* w = new Watcher;
  return *w;
}

void _Interrupt(Watcher& w) {
  const char b = 1;
  if (w.wake[1] >= 0 && write(w.wake[1], &b, 1) < 0) {
    // The pipe is full: the thread wakes anyway.
  }
}

void _Run() {
  Watcher& w = _W();
  std::unique_lock<std::mutex> g(w.mu);
  for (;;) {
    w.cv.wait(g, [&w] { return w.fd >= 0; });
    const int fd = w.fd;
    const U64 gen = w.generation;
    pollfd p[2] = {{fd, (short)(POLLRDHUP | (w.input ? POLLIN : 0)), 0}, {w.wake[0], POLLIN, 0}};
    w.polling = true;
    g.unlock();
    const int r = poll(p, 2, -1);
    if (p[1].revents) {
      char buf[64];
      while (read(w.wake[0], buf, sizeof buf) > 0) {
      }
    }
    g.lock();
    w.polling = false;
    w.cv.notify_all();
    if (r <= 0 || !p[0].revents || w.fd != fd || w.generation != gen) continue;
    if (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) w.peerClosed = true;
    w.fd = -1;  // once per arming: the device thread reads, then arms again
    g.unlock();
    {
      std::lock_guard<std::mutex> n(w.notifyMu);
      if (w.fn) w.fn(w.context);
    }
    g.lock();
  }
}

// Starts the thread on the first watch; false when it cannot run.
bool _Start(Watcher& w) {
  if (w.started) return true;
  if (pipe2(w.wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  std::thread(_Run).detach();
  w.started = true;
  return true;
}

}  // namespace

int GDB_SetStopNotify(GDB_STOP_NOTIFY_FUNC* fn, void* context) {
  Watcher& w = _W();
  std::lock_guard<std::mutex> n(w.notifyMu);
  if (fn) {
    w.fn = fn;
    w.context = context;
  } else if (w.context == context) {
    w.fn = nullptr;
    w.context = nullptr;
  }
  return 0;
}

void GDB_WatchSocket(int sock, bool input) {
  Watcher& w = _W();
  std::lock_guard<std::mutex> g(w.mu);
  if (sock < 0 || !_Start(w)) return;
  if (w.fd == sock && w.input == input) return;
  w.fd = sock;
  w.input = input;
  w.generation++;
  if (w.polling) _Interrupt(w);
  w.cv.notify_all();
}

void GDB_UnwatchSocket(void) {
  Watcher& w = _W();
  std::unique_lock<std::mutex> g(w.mu);
  w.fd = -1;
  w.peerClosed = false;
  w.generation++;
  if (!w.polling) return;
  _Interrupt(w);
  w.cv.wait(g, [&w] { return !w.polling; });
}

void GDB_NotifyStop(void) {
  Watcher& w = _W();
  std::lock_guard<std::mutex> n(w.notifyMu);
  if (w.fn) w.fn(w.context);
}

bool GDB_PeerClosed(void) {
  Watcher& w = _W();
  std::lock_guard<std::mutex> g(w.mu);
  return w.peerClosed;
}
