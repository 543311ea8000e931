// sys.h: the operating-system layer: millisecond clock, TCP sockets and raw
// file access, each bound as a table of functions loaded on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <sys/socket.h>
#include <sys/select.h>
#include <netdb.h>

#include "foundation/types.h"

// ---------------------------------------------------------------------------
// Millisecond clock. On POSIX the "library" is always there: the table is
// filled with our own functions (monotonic clock, period calls are no-ops).
// ---------------------------------------------------------------------------
typedef U32 (*SYS_TIME_PERIOD_FUNC)(U32 period);
typedef U32 (*SYS_TIME_GET_FUNC)(void);

struct SYS_TIME_TABLE {
  void* hLib;                             // non-null once loaded
  SYS_TIME_PERIOD_FUNC timeBeginPeriod;   // no-op, returns 0
  SYS_TIME_PERIOD_FUNC timeEndPeriod;     // no-op, returns 0
  SYS_TIME_GET_FUNC timeGetTime;          // CLOCK_MONOTONIC in ms, cut to 32 bits
};
extern SYS_TIME_TABLE SYS_TIME_Table;

SYS_TIME_GET_FUNC SYS_TIME_LoadWinmm(void);
void SYS_TIME_Unload(void);

// ---------------------------------------------------------------------------
// Sockets. A socket is a file descriptor; -1 is the invalid socket.
// The error numbers callers compare against are those of the Windows socket
// library, so `WSAGetLastError` maps errno to them.
// ---------------------------------------------------------------------------
typedef int SYS_SOCKET;
#define SYS_INVALID_SOCKET (-1)

#define SYS_WSAEINTR        10004
#define SYS_WSAEBADF        10009
#define SYS_WSAEACCES       10013
#define SYS_WSAEFAULT       10014
#define SYS_WSAEINVAL       10022
#define SYS_WSAEMFILE       10024
#define SYS_WSAEWOULDBLOCK  10035
#define SYS_WSAEINPROGRESS  10036
#define SYS_WSAEALREADY     10037
#define SYS_WSAENOTSOCK     10038
#define SYS_WSAEMSGSIZE     10040
#define SYS_WSAEADDRINUSE   10048
#define SYS_WSAEADDRNOTAVAIL 10049
#define SYS_WSAENETDOWN     10050
#define SYS_WSAENETUNREACH  10051
#define SYS_WSAECONNABORTED 10053
#define SYS_WSAECONNRESET   10054
#define SYS_WSAENOBUFS      10055
#define SYS_WSAEISCONN      10056
#define SYS_WSAENOTCONN     10057
#define SYS_WSAESHUTDOWN    10058
#define SYS_WSAETIMEDOUT    10060
#define SYS_WSAECONNREFUSED 10061
#define SYS_WSAEHOSTUNREACH 10065

// ioctlsocket command that switches non-blocking mode (argument 0/1)
#define SYS_FIONBIO 0x8004667EUL

struct SYS_IP_TABLE {
  void* hLib;   // non-null once loaded
  ssize_t (*recvfrom)(SYS_SOCKET, void*, size_t, int, struct sockaddr*, socklen_t*);
  ssize_t (*sendto)(SYS_SOCKET, const void*, size_t, int, const struct sockaddr*, socklen_t);
  ssize_t (*send)(SYS_SOCKET, const void*, size_t, int);
  ssize_t (*recv)(SYS_SOCKET, void*, size_t, int);
  int (*bind)(SYS_SOCKET, const struct sockaddr*, socklen_t);
  U16 (*ntohs)(U16);
  U32 (*ntohl)(U32);
  U16 (*htons)(U16);
  U32 (*htonl)(U32);
  int (*select)(int, fd_set*, fd_set*, fd_set*, struct timeval*);
  SYS_SOCKET (*socket)(int, int, int);
  int (*closesocket)(SYS_SOCKET);
  int (*shutdown)(SYS_SOCKET, int);
  SYS_SOCKET (*accept)(SYS_SOCKET, struct sockaddr*, socklen_t*);
  int (*setsockopt)(SYS_SOCKET, int, int, const void*, socklen_t);
  int (*getsockopt)(SYS_SOCKET, int, int, void*, socklen_t*);
  int (*connect)(SYS_SOCKET, const struct sockaddr*, socklen_t);
  int (*listen)(SYS_SOCKET, int);
  int (*getpeername)(SYS_SOCKET, struct sockaddr*, socklen_t*);
  int (*getaddrinfo)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  void (*freeaddrinfo)(struct addrinfo*);
  int (*getnameinfo)(const struct sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int);
  U32 (*inet_addr)(const char*);
  int (*WSAGetLastError)(void);
};
extern SYS_IP_TABLE SYS_IP_Table;

// Bound beside the table, as on the platform the layer was designed for.
extern int (*SYS_IP_WSAStartup)(U16 version, void* data);
extern int (*SYS_IP_WSACleanup)(void);
extern int (*SYS_IP_getsockname)(SYS_SOCKET, struct sockaddr*, socklen_t*);
extern int (*SYS_IP_ioctlsocket)(SYS_SOCKET, unsigned long cmd, unsigned long* arg);
extern int (*SYS_IP_gethostname)(char*, size_t);

void SYS_IP_LoadWinsock(void);
void SYS_IP_Unload(void);

SYS_SOCKET SYS_IP_CreateTcpSocket(void);
void SYS_IP_CloseSocket(SYS_SOCKET s);
int SYS_IP_WaitWritable(SYS_SOCKET s, U32 timeoutMs);
int SYS_IP_Connect(SYS_SOCKET s, U32 ipv4, U16 port);
int SYS_IP_Receive(SYS_SOCKET s, void* buf, int len);   // >0 bytes, 0 closed, -2 would block, -3 timeout, -4 reset, -1
int SYS_IP_Send(SYS_SOCKET s, const void* buf, int len); // bytes, -2 would block, -1

// Test seam: makes the next loads behave as if the library were missing.
void SYS_SetLibraryMissing(bool missing);

// ---------------------------------------------------------------------------
// Files. A handle is never 0 (callers use 0 for "no file"); the invalid
// handle has all bits set.
// ---------------------------------------------------------------------------
typedef intptr_t SYS_FILE_HANDLE;
#define SYS_INVALID_FILE_HANDLE ((SYS_FILE_HANDLE)-1)

#define SYS_FILE_READ          0x1
#define SYS_FILE_WRITE         0x2
#define SYS_FILE_SHARE_READ    0x4
#define SYS_FILE_SHARE_WRITE   0x8
#define SYS_FILE_CREATE        0x10
#define SYS_FILE_TRUNCATE      0x20
#define SYS_FILE_APPEND        0x40
#define SYS_FILE_EXCLUSIVE     0x80
#define SYS_FILE_SHARE_DELETE  0x100
#define SYS_FILE_OVERLAPPED    0x200
#define SYS_FILE_BACKUP        0x400

SYS_FILE_HANDLE SYS_FILE_Open(const char* path, U32 flags);
I64 SYS_FILE_Read(SYS_FILE_HANDLE h, void* buf, U64 n);         // bytes read (0 at end), -1
I64 SYS_FILE_Write(SYS_FILE_HANDLE h, const void* buf, U64 n);  // bytes written (all of them), -1
I64 SYS_FILE_Seek(SYS_FILE_HANDLE h, I64 offset, int whence);   // new position, -1 (whence: SEEK_SET/CUR/END)
I64 SYS_FILE_GetSize(SYS_FILE_HANDLE h);                        // -1 on failure
int SYS_FILE_Close(SYS_FILE_HANDLE h);                          // 0, -1
