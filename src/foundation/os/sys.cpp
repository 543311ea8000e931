// sys.cpp: the operating-system layer on POSIX: the timer and socket tables
// filled with the C library's functions, and raw file access on open(2).
#include "foundation/os/sys.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

SYS_TIME_TABLE SYS_TIME_Table;
SYS_IP_TABLE SYS_IP_Table;

int (*SYS_IP_WSAStartup)(U16, void*) = nullptr;
int (*SYS_IP_WSACleanup)(void) = nullptr;
int (*SYS_IP_getsockname)(SYS_SOCKET, struct sockaddr*, socklen_t*) = nullptr;
int (*SYS_IP_ioctlsocket)(SYS_SOCKET, unsigned long, unsigned long*) = nullptr;
int (*SYS_IP_gethostname)(char*, size_t) = nullptr;

static bool _libraryMissing = false;   // test seam: loads find nothing
static int _libraryTag;                // address used as the "library handle"

void SYS_SetLibraryMissing(bool missing) { _libraryMissing = missing; }

// --- clock -----------------------------------------------------------------

static U32 _TimePeriod(U32) { return 0; }

static U32 _TimeGetTime(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  U64 ms = (U64)ts.tv_sec * 1000u + (U64)ts.tv_nsec / 1000000u;
  return (U32)ms;
}

SYS_TIME_GET_FUNC SYS_TIME_LoadWinmm(void) {
  if (_libraryMissing) {
    SYS_TIME_Table = SYS_TIME_TABLE();
    return nullptr;
  }
  SYS_TIME_Table.hLib = &_libraryTag;
  SYS_TIME_Table.timeBeginPeriod = _TimePeriod;
  SYS_TIME_Table.timeEndPeriod = _TimePeriod;
  SYS_TIME_Table.timeGetTime = _TimeGetTime;
  return SYS_TIME_Table.timeGetTime;
}

void SYS_TIME_Unload(void) { SYS_TIME_Table = SYS_TIME_TABLE(); }

// --- sockets ---------------------------------------------------------------

// errno of the last failing socket call, in the numbering callers test.
static int _WsaFromErrno(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return SYS_WSAEINTR;
    case EBADF: return SYS_WSAEBADF;
    case EACCES: return SYS_WSAEACCES;
    case EFAULT: return SYS_WSAEFAULT;
    case EINVAL: return SYS_WSAEINVAL;
    case EMFILE: return SYS_WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EWOULDBLOCK: return SYS_WSAEWOULDBLOCK;
    case EINPROGRESS: return SYS_WSAEWOULDBLOCK;   // a non-blocking connect under way
    case EALREADY: return SYS_WSAEALREADY;
    case ENOTSOCK: return SYS_WSAENOTSOCK;
    case EMSGSIZE: return SYS_WSAEMSGSIZE;
    case EADDRINUSE: return SYS_WSAEADDRINUSE;
    case EADDRNOTAVAIL: return SYS_WSAEADDRNOTAVAIL;
    case ENETDOWN: return SYS_WSAENETDOWN;
    case ENETUNREACH: return SYS_WSAENETUNREACH;
    case ECONNABORTED: return SYS_WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return SYS_WSAECONNRESET;
    case ENOBUFS: return SYS_WSAENOBUFS;
    case EISCONN: return SYS_WSAEISCONN;
    case ENOTCONN: return SYS_WSAENOTCONN;
    case ESHUTDOWN: return SYS_WSAESHUTDOWN;
    case ETIMEDOUT: return SYS_WSAETIMEDOUT;
    case ECONNREFUSED: return SYS_WSAECONNREFUSED;
    case EHOSTUNREACH: return SYS_WSAEHOSTUNREACH;
    default: return e;
  }
}

static int _WSAGetLastError(void) { return _WsaFromErrno(errno); }
static int _WSAStartup(U16, void*) { return 0; }
static int _WSACleanup(void) { return 0; }

// A blocking socket whose receive or send time-out (SO_RCVTIMEO,
// SO_SNDTIMEO) expired fails with EAGAIN here but with a time-out in the
// numbering callers test; only a non-blocking socket or call would block.
static ssize_t _TimeoutIfBlocking(SYS_SOCKET s, int flags, ssize_t r) {
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !(flags & MSG_DONTWAIT)) {
    int fl = fcntl(s, F_GETFL, 0);
    errno = (fl >= 0 && !(fl & O_NONBLOCK)) ? ETIMEDOUT : EWOULDBLOCK;
  }
  return r;
}
// A peer that vanished must never raise SIGPIPE in the debugger.
static ssize_t _Send(SYS_SOCKET s, const void* b, size_t n, int flags) {
  return _TimeoutIfBlocking(s, flags, ::send(s, b, n, flags | MSG_NOSIGNAL));
}
static ssize_t _SendTo(SYS_SOCKET s, const void* b, size_t n, int flags, const struct sockaddr* a, socklen_t l) {
  return _TimeoutIfBlocking(s, flags, ::sendto(s, b, n, flags | MSG_NOSIGNAL, a, l));
}
static ssize_t _Recv(SYS_SOCKET s, void* b, size_t n, int flags) {
  return _TimeoutIfBlocking(s, flags, ::recv(s, b, n, flags));
}
static ssize_t _RecvFrom(SYS_SOCKET s, void* b, size_t n, int flags, struct sockaddr* a, socklen_t* l) {
  return _TimeoutIfBlocking(s, flags, ::recvfrom(s, b, n, flags, a, l));
}
static SYS_SOCKET _Socket(int d, int t, int p) { return ::socket(d, t | SOCK_CLOEXEC, p); }
static SYS_SOCKET _Accept(SYS_SOCKET s, struct sockaddr* a, socklen_t* l) { return ::accept4(s, a, l, SOCK_CLOEXEC); }
static int _Close(SYS_SOCKET s) { return ::close(s); }
static U16 _Ntohs(U16 v) { return ntohs(v); }
static U32 _Ntohl(U32 v) { return ntohl(v); }
static U16 _Htons(U16 v) { return htons(v); }
static U32 _Htonl(U32 v) { return htonl(v); }
static U32 _InetAddr(const char* t) { return (U32)::inet_addr(t); }
static int _Gethostname(char* b, size_t n) { return ::gethostname(b, n); }

static int _IoctlSocket(SYS_SOCKET s, unsigned long cmd, unsigned long* arg) {
  if (cmd == SYS_FIONBIO && arg) {
    int fl = fcntl(s, F_GETFL, 0);
    if (fl < 0) return -1;
    fl = *arg ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, fl) < 0 ? -1 : 0;
  }
  if (cmd == (unsigned long)FIONREAD && arg) {
    int avail = 0;
    if (ioctl(s, FIONREAD, &avail) < 0) return -1;
    *arg = (unsigned long)avail;
    return 0;
  }
  errno = EINVAL;
  return -1;
}

void SYS_IP_LoadWinsock(void) {
  if (_libraryMissing) return;
  SYS_IP_TABLE& t = SYS_IP_Table;
  t.recvfrom = _RecvFrom;
  t.sendto = _SendTo;
  t.send = _Send;
  t.recv = _Recv;
  t.bind = ::bind;
  t.ntohs = _Ntohs;
  t.ntohl = _Ntohl;
  t.htons = _Htons;
  t.htonl = _Htonl;
  t.select = ::select;
  t.socket = _Socket;
  t.closesocket = _Close;
  t.shutdown = ::shutdown;
  t.accept = _Accept;
  t.setsockopt = ::setsockopt;
  t.getsockopt = ::getsockopt;
  t.connect = ::connect;
  t.listen = ::listen;
  t.getpeername = ::getpeername;
  t.getaddrinfo = ::getaddrinfo;
  t.freeaddrinfo = ::freeaddrinfo;
  t.getnameinfo = ::getnameinfo;
  t.inet_addr = _InetAddr;
  t.WSAGetLastError = _WSAGetLastError;
  SYS_IP_WSAStartup = _WSAStartup;
  SYS_IP_WSACleanup = _WSACleanup;
  SYS_IP_getsockname = ::getsockname;
  SYS_IP_ioctlsocket = _IoctlSocket;
  SYS_IP_gethostname = _Gethostname;
  t.hLib = &_libraryTag;
}

void SYS_IP_Unload(void) {
  SYS_IP_Table = SYS_IP_TABLE();
  SYS_IP_WSAStartup = nullptr;
  SYS_IP_WSACleanup = nullptr;
  SYS_IP_getsockname = nullptr;
  SYS_IP_ioctlsocket = nullptr;
  SYS_IP_gethostname = nullptr;
}

static void _EnsureSockets(void) {
  if (!SYS_IP_Table.hLib) SYS_IP_LoadWinsock();
}

SYS_SOCKET SYS_IP_CreateTcpSocket(void) {
  _EnsureSockets();
  if (SYS_IP_WSAStartup) SYS_IP_WSAStartup(0x0202, nullptr);
  if (!SYS_IP_Table.socket) return SYS_INVALID_SOCKET;
  SYS_SOCKET s = SYS_IP_Table.socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return SYS_INVALID_SOCKET;
  if (SYS_IP_Table.setsockopt) {
    int one = 1;
    SYS_IP_Table.setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return s;
}

void SYS_IP_CloseSocket(SYS_SOCKET s) {
  _EnsureSockets();
  // POSIX has no exclusive-address option to ask for; a socket is simply
  // closed, which sends the peer its end of stream.
  if (SYS_IP_Table.closesocket) SYS_IP_Table.closesocket(s);
  if (SYS_IP_WSACleanup) SYS_IP_WSACleanup();
}

int SYS_IP_WaitWritable(SYS_SOCKET s, U32 timeoutMs) {
  _EnsureSockets();
  if (!SYS_IP_Table.select || s < 0 || s >= FD_SETSIZE) return -1;
  fd_set wr, ex;
  FD_ZERO(&wr);
  FD_ZERO(&ex);
  FD_SET(s, &wr);
  FD_SET(s, &ex);
  struct timeval tv;
  tv.tv_sec = timeoutMs / 1000;
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  return SYS_IP_Table.select(s + 1, nullptr, &wr, &ex, &tv);
}

int SYS_IP_Connect(SYS_SOCKET s, U32 ipv4, U16 port) {
  _EnsureSockets();
  if (!SYS_IP_Table.connect) return -1;
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ipv4);
  return SYS_IP_Table.connect(s, (struct sockaddr*)&a, sizeof a) == 0 ? 0 : -1;
}

int SYS_IP_Receive(SYS_SOCKET s, void* buf, int len) {
  _EnsureSockets();
  if (!SYS_IP_Table.recv || len < 0) return -1;
  ssize_t r = SYS_IP_Table.recv(s, buf, (size_t)len, 0);
  if (r >= 0) return (int)r;
  int e = SYS_IP_Table.WSAGetLastError ? SYS_IP_Table.WSAGetLastError() : 0;
  if (e == SYS_WSAEWOULDBLOCK) return -2;
  if (e == SYS_WSAETIMEDOUT) return -3;
  if (e == SYS_WSAECONNRESET) return -4;
  return -1;
}

int SYS_IP_Send(SYS_SOCKET s, const void* buf, int len) {
  _EnsureSockets();
  if (!SYS_IP_Table.send || len < 0) return -1;
  ssize_t r = SYS_IP_Table.send(s, buf, (size_t)len, 0);
  if (r >= 0) return (int)r;
  int e = SYS_IP_Table.WSAGetLastError ? SYS_IP_Table.WSAGetLastError() : 0;
  return e == SYS_WSAEWOULDBLOCK ? -2 : -1;
}

// --- files -----------------------------------------------------------------

SYS_FILE_HANDLE SYS_FILE_Open(const char* path, U32 flags) {
  if (!path || !*path) return SYS_INVALID_FILE_HANDLE;
  int of = O_CLOEXEC;
  bool rd = flags & SYS_FILE_READ, wr = flags & SYS_FILE_WRITE;
  of |= (rd && wr) ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
  if (flags & SYS_FILE_CREATE) {
    of |= O_CREAT;
    if (flags & SYS_FILE_EXCLUSIVE) of |= O_EXCL;
    else if (flags & SYS_FILE_TRUNCATE) of |= O_TRUNC;
  } else if (flags & SYS_FILE_TRUNCATE) {
    of |= O_TRUNC;   // the file must exist: no O_CREAT
  }
  // Truncation needs write access on POSIX; asking for it without write
  // is refused here instead of silently not truncating.
  if ((of & O_TRUNC) && !wr) return SYS_INVALID_FILE_HANDLE;
  int fd;
  do {
    fd = ::open(path, of, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return SYS_INVALID_FILE_HANDLE;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && !(flags & SYS_FILE_BACKUP)) {
    ::close(fd);
    return SYS_INVALID_FILE_HANDLE;
  }
  if (fd == 0) {
    // Handle 0 means "no file" to our callers; move the file off it.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    if (moved < 0) return SYS_INVALID_FILE_HANDLE;
    fd = moved;
  }
  if ((flags & SYS_FILE_APPEND) && lseek(fd, 0, SEEK_END) < 0) {
    ::close(fd);
    return SYS_INVALID_FILE_HANDLE;
  }
  return (SYS_FILE_HANDLE)fd;
}

static bool _ValidHandle(SYS_FILE_HANDLE h) { return h > 0 && h <= INT32_MAX; }

I64 SYS_FILE_Read(SYS_FILE_HANDLE h, void* buf, U64 n) {
  if (!_ValidHandle(h) || (!buf && n)) return -1;
  U64 done = 0;
  while (done < n) {
    ssize_t r = ::read((int)h, (char*)buf + done, (size_t)(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += (U64)r;
  }
  return (I64)done;
}

I64 SYS_FILE_Write(SYS_FILE_HANDLE h, const void* buf, U64 n) {
  if (!_ValidHandle(h) || (!buf && n)) return -1;
  U64 done = 0;
  while (done < n) {
    ssize_t r = ::write((int)h, (const char*)buf + done, (size_t)(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += (U64)r;
  }
  return (I64)done;
}

I64 SYS_FILE_Seek(SYS_FILE_HANDLE h, I64 offset, int whence) {
  if (!_ValidHandle(h)) return -1;
  off_t r = lseek((int)h, (off_t)offset, whence);
  return r < 0 ? -1 : (I64)r;
}

I64 SYS_FILE_GetSize(SYS_FILE_HANDLE h) {
  if (!_ValidHandle(h)) return -1;
  struct stat st;
  if (fstat((int)h, &st) != 0) return -1;
  return (I64)st.st_size;
}

int SYS_FILE_Close(SYS_FILE_HANDLE h) {
  if (!_ValidHandle(h)) return -1;
  return ::close((int)h) == 0 ? 0 : -1;
}
