// automation_client.h: a blocking client of the program's automation
// socket for the benchmarks: it connects (waiting while the program starts),
// sends console lines and reads whole CR LF lines back.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace benchcommon {

using Clock = std::chrono::steady_clock;

// A blocking client that reads whole CR LF lines.
class AutomationClient {
 public:
  // Connects, retrying while the port does not listen yet (the program
  // starts), and reads the greeting.
  AutomationClient(int port, Clock::duration patience) {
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
  ~AutomationClient() { close(m_socket); }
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
    while (ReadLine(got)) {
      if (got->compare(0, answer.size(), answer) == 0) return true;
      if (m_notes.size() < 65536) m_notes += *got + "\n";
    }
    return false;
  }
  // The lines that came before answers (the program's reports).
  const std::string& Notes() const { return m_notes; }

 private:
  int m_socket = -1;
  bool m_ok = false;
  std::string m_buffer;
  std::string m_notes;
};

}  // namespace benchcommon
