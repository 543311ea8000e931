// Tests of the operating-system layer: clock, loopback sockets through the
// socket table with their error mapping, and raw file opens.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include "foundation/os/sys.h"

namespace {

// A file that cannot be opened reads as the text "<missing>", so a check for empty content fails
// on an absent file instead of passing.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncate drops any older content, and the QFile closes at the end of the scope, so the bytes are
// written out before the caller opens the path through the SYS layer. A failed ASSERT_TRUE returns
// from this helper only; the calling test carries on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace

TEST(OsFile, OpenFollowsCreationRules) {
  QTemporaryDir dir;
  const QString existing = dir.filePath("existing.bin");
  const QString missing = dir.filePath("missing.bin");
  struct Case {
    const char* name;
    bool fileExists;
    U32 flags;
    bool opens;
    // The empty string differs from null here: it demands that the file exists and has no bytes.
    const char* contentAfter;   // null: file must not exist afterwards
  } cases[] = {
      {"write+create+truncate empties", true, 0x32, true, ""},
      {"read of missing fails", false, 0x1, false, nullptr},
      {"create-new on existing fails", true, 0x92, false, "hello"},
      {"create-new on missing creates", false, 0x92, true, ""},
      {"truncate without create on missing fails", false, 0x22, false, nullptr},
      {"truncate without create on existing", true, 0x22, true, ""},
      {"open-always keeps content", true, 0x12, true, "hello"},
      {"plain read of existing", true, 0x1, true, "hello"},
  };
  for (const Case& c : cases) {
    const QString path = c.fileExists ? existing : missing;
    // Both files are removed first, so no case depends on what an earlier one created or
    // truncated.
    QFile::remove(existing);
    QFile::remove(missing);
    if (c.fileExists) WriteFile(existing, "hello");
    SYS_FILE_HANDLE h = SYS_FILE_Open(path.toUtf8().constData(), c.flags);
    EXPECT_EQ(h != SYS_INVALID_FILE_HANDLE, c.opens) << c.name;
    // This holds for failed opens too: they must give SYS_INVALID_FILE_HANDLE, not 0.
    EXPECT_NE(h, 0) << c.name;
    if (h != SYS_INVALID_FILE_HANDLE) {
      EXPECT_EQ(SYS_FILE_Close(h), 0) << c.name;
    }
    if (c.contentAfter) {
      EXPECT_EQ(ReadAll(path), QByteArray(c.contentAfter)) << c.name;
    } else {
      EXPECT_FALSE(QFile::exists(path)) << c.name;
    }
  }
}

// The file starts as "abc". Opened for append, the handle writes "def" at the end without a seek,
// which makes 6 bytes; reading from offset 1 then yields the 5 bytes "bcdef" although 8 were asked
// for.
TEST(OsFile, AppendReadWriteSeekSize) {
  QTemporaryDir dir;
  const QByteArray path = dir.filePath("f.bin").toUtf8();
  WriteFile(QString::fromUtf8(path), "abc");
  SYS_FILE_HANDLE h = SYS_FILE_Open(path.constData(), SYS_FILE_READ | SYS_FILE_WRITE | SYS_FILE_APPEND);
  ASSERT_NE(h, SYS_INVALID_FILE_HANDLE);
  EXPECT_EQ(SYS_FILE_Write(h, "def", 3), 3);
  EXPECT_EQ(SYS_FILE_GetSize(h), 6);
  EXPECT_EQ(SYS_FILE_Seek(h, 1, SEEK_SET), 1);
  // Zero-filled, so the 5 bytes read are followed by a terminator for the string comparison.
  char buf[8] = {};
  EXPECT_EQ(SYS_FILE_Read(h, buf, 8), 5);
  EXPECT_STREQ(buf, "bcdef");
  EXPECT_EQ(SYS_FILE_Close(h), 0);
  // a folder opens only with backup semantics
  const QByteArray folder = dir.path().toUtf8();
  EXPECT_EQ(SYS_FILE_Open(folder.constData(), SYS_FILE_READ), SYS_INVALID_FILE_HANDLE);
  SYS_FILE_HANDLE d = SYS_FILE_Open(folder.constData(), SYS_FILE_READ | SYS_FILE_BACKUP);
  EXPECT_NE(d, SYS_INVALID_FILE_HANDLE);
  SYS_FILE_Close(d);
  // Handle 0 and the invalid handle are both refused with -1.
  EXPECT_EQ(SYS_FILE_Read(0, buf, 1), -1);
  EXPECT_EQ(SYS_FILE_Close(SYS_INVALID_FILE_HANDLE), -1);
}

// Callers treat handle 0 as "no file": even with standard input closed the
// layer never hands out descriptor 0.
TEST(OsFile, HandleIsNeverZero) {
  QTemporaryDir dir;
  const QByteArray path = dir.filePath("z.bin").toUtf8();
  int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  // POSIX gives out the lowest free descriptor, so with 0 closed a plain open would return exactly
  // 0.
  close(0);
  SYS_FILE_HANDLE h = SYS_FILE_Open(path.constData(), 0x32);
  // Standard input is put back before any ASSERT can leave the test, otherwise the rest of the
  // process would run without it.
  dup2(savedStdin, 0);
  close(savedStdin);
  ASSERT_NE(h, SYS_INVALID_FILE_HANDLE);
  EXPECT_NE(h, 0);
  EXPECT_EQ(SYS_FILE_Write(h, "x", 1), 1);
  SYS_FILE_Close(h);
}

TEST(OsTime, MonotonicMillisecondsAndMissingLibrary) {
  // Unloading first makes the load start from an empty table, whatever an earlier test left
  // loaded.
  SYS_TIME_Unload();
  ASSERT_NE(SYS_TIME_LoadWinmm(), nullptr);
  ASSERT_NE(SYS_TIME_Table.hLib, nullptr);
  EXPECT_EQ(SYS_TIME_Table.timeBeginPeriod(1), 0u);
  U32 a = SYS_TIME_Table.timeGetTime();
  usleep(20000);
  U32 b = SYS_TIME_Table.timeGetTime();
  // The sleep is 20 ms; the lower bound leaves room for clock granularity and the upper one for a
  // busy machine. The unsigned difference stays right even if the counter wraps between the two
  // readings.
  EXPECT_GE(b - a, 15u);
  EXPECT_LT(b - a, 2000u);

  SYS_TIME_Unload();
  // With the table unloaded and the library marked missing, loading returns null and the function
  // pointers stay null, which is what callers have to test for.
  SYS_SetLibraryMissing(true);
  EXPECT_EQ(SYS_TIME_LoadWinmm(), nullptr);
  EXPECT_EQ(SYS_TIME_Table.timeGetTime, nullptr);
  // The mark outlasts the call, so it must be cleared here or later loads in this process would
  // fail as well.
  SYS_SetLibraryMissing(false);
  EXPECT_NE(SYS_TIME_LoadWinmm(), nullptr);   // a later use loads again
}

namespace {

// A listening loopback socket on a free port, made through the table.
struct Listener {
  SYS_SOCKET s = SYS_INVALID_SOCKET;
  U16 port = 0;
  Listener() {
    s = SYS_IP_CreateTcpSocket();
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname reads back which one, so parallel
    // runs do not collide.
    a.sin_port = 0;
    // On failure port stays 0, which is why the tests check l.port before they connect.
    if (SYS_IP_Table.bind(s, (struct sockaddr*)&a, sizeof a) != 0) return;
    SYS_IP_Table.listen(s, 4);
    socklen_t len = sizeof a;
    SYS_IP_getsockname(s, (struct sockaddr*)&a, &len);
    port = ntohs(a.sin_port);
  }
  // Runs also when an ASSERT leaves the test early, so the listening socket is closed on that path
  // too.
  ~Listener() { SYS_IP_CloseSocket(s); }
};

// Waits (up to 2 s) until the socket has data, an end or an error to report.
void WaitReadable(SYS_SOCKET s) {
  // The poll result is ignored: after a time-out the receive that follows fails its own
  // expectation. The wait is needed because loopback data, closes and resets may arrive a little
  // after the call that caused them.
  struct pollfd p = {s, POLLIN, 0};
  poll(&p, 1, 2000);
}

}  // namespace

TEST(OsSockets, LoopbackErrorMapping) {
  SYS_IP_Unload();
  Listener l;
  ASSERT_NE(l.port, 0);
  SYS_SOCKET c = SYS_IP_CreateTcpSocket();
  ASSERT_NE(c, SYS_INVALID_SOCKET);
  // Connecting before accept works on a single thread because the system completes the handshake
  // into the listen queue.
  ASSERT_EQ(SYS_IP_Connect(c, INADDR_LOOPBACK, l.port), 0);
  EXPECT_GT(SYS_IP_WaitWritable(c, 1500), 0);
  SYS_SOCKET peer = SYS_IP_Table.accept(l.s, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  unsigned long on = 1;
  // Non-blocking mode is set on the client end alone; peer stays blocking.
  ASSERT_EQ(SYS_IP_ioctlsocket(c, SYS_FIONBIO, &on), 0);
  char buf[16];
  // The receive result tells the cases apart: a positive count is data, 0 an orderly close, -2
  // would block, -3 a time-out, -4 a reset, and -1 the failure seen when the library is missing.
  EXPECT_EQ(SYS_IP_Receive(c, buf, sizeof buf), -2);   // would block
  EXPECT_EQ(SYS_IP_Table.WSAGetLastError(), SYS_WSAEWOULDBLOCK);

  EXPECT_EQ(SYS_IP_Send(peer, "ping", 4), 4);
  WaitReadable(c);
  EXPECT_EQ(SYS_IP_Receive(c, buf, sizeof buf), 4);
  // The received bytes carry no terminator, so the length is given explicitly.
  EXPECT_EQ(QByteArray(buf, 4), QByteArray("ping"));

  SYS_IP_Table.closesocket(peer);   // orderly close
  WaitReadable(c);
  EXPECT_EQ(SYS_IP_Receive(c, buf, sizeof buf), 0);
  SYS_IP_CloseSocket(c);
}

// A blocking socket whose receive time-out expires reports a time-out, not
// "would block", as callers that wait with a time-out expect.
TEST(OsSockets, ReceiveTimeOutOfBlockingSocket) {
  SYS_IP_Unload();
  Listener l;
  ASSERT_NE(l.port, 0);
  SYS_SOCKET c = SYS_IP_CreateTcpSocket();
  ASSERT_NE(c, SYS_INVALID_SOCKET);
  ASSERT_EQ(SYS_IP_Connect(c, INADDR_LOOPBACK, l.port), 0);
  SYS_SOCKET peer = SYS_IP_Table.accept(l.s, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // 50000 microseconds, so each blocking receive below gives up after 50 ms.
  struct timeval tv = {0, 50000};
  ASSERT_EQ(SYS_IP_Table.setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
  char buf[8];
  EXPECT_EQ(SYS_IP_Receive(c, buf, sizeof buf), -3);
  EXPECT_EQ(SYS_IP_Table.WSAGetLastError(), SYS_WSAETIMEDOUT);
  // The table's own recv returns a plain -1 and leaves the reason to WSAGetLastError, while
  // SYS_IP_Receive folds that reason into its result.
  EXPECT_EQ(SYS_IP_Table.recv(c, buf, sizeof buf, 0), -1);
  EXPECT_EQ(SYS_IP_Table.WSAGetLastError(), SYS_WSAETIMEDOUT);
  // A call that asked not to wait would only have blocked.
  EXPECT_EQ(SYS_IP_Table.recv(c, buf, sizeof buf, MSG_DONTWAIT), -1);
  // Same socket and same time-out as above, yet another error: the flags of the call decide too,
  // since the system reports both situations with one errno value.
  EXPECT_EQ(SYS_IP_Table.WSAGetLastError(), SYS_WSAEWOULDBLOCK);
  SYS_IP_Table.closesocket(peer);
  SYS_IP_CloseSocket(c);
}

TEST(OsSockets, ResetAndSendToVanishedPeer) {
  Listener l;
  ASSERT_NE(l.port, 0);
  SYS_SOCKET c = SYS_IP_CreateTcpSocket();
  ASSERT_EQ(SYS_IP_Connect(c, INADDR_LOOPBACK, l.port), 0);
  SYS_SOCKET peer = SYS_IP_Table.accept(l.s, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // Linger with time 0 makes the close send a reset.
  struct linger lg = {1, 0};
  // Has to be set before the close, because the close is what acts on it.
  SYS_IP_Table.setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  SYS_IP_Table.closesocket(peer);
  WaitReadable(c);
  char buf[8];
  EXPECT_EQ(SYS_IP_Receive(c, buf, sizeof buf), -4);

  // SIGPIPE left at its default would end this test process here.
  struct sigaction old;
  sigaction(SIGPIPE, nullptr, &old);
  // The old action was saved above and comes back after the loop, so other tests keep their signal
  // handling.
  signal(SIGPIPE, SIG_DFL);
  int r = 0;
  // A send may still be accepted before the broken connection is noticed, so up to four are tried
  // and the loop stops at the first failure.
  for (int i = 0; i < 4 && r >= 0; ++i) r = SYS_IP_Send(c, "data", 4);
  EXPECT_EQ(r, -1);
  sigaction(SIGPIPE, &old, nullptr);
  SYS_IP_CloseSocket(c);
}

TEST(OsSockets, MissingLibraryGivesFailureValues) {
  SYS_IP_Unload();
  SYS_SetLibraryMissing(true);
  char buf[4];
  EXPECT_EQ(SYS_IP_CreateTcpSocket(), SYS_INVALID_SOCKET);
  // The descriptor number is arbitrary: with the library missing, these calls are expected to fail
  // whatever it refers to.
  EXPECT_EQ(SYS_IP_Connect(5, INADDR_LOOPBACK, 1), -1);
  EXPECT_EQ(SYS_IP_Receive(5, buf, 4), -1);
  EXPECT_EQ(SYS_IP_Send(5, buf, 4), -1);
  EXPECT_EQ(SYS_IP_WaitWritable(5, 10), -1);
  SYS_IP_CloseSocket(5000);   // must not crash
  SYS_SetLibraryMissing(false);
  // Fills the table again, so tests that use it without loading it themselves find the function
  // pointers set.
  SYS_IP_LoadWinsock();
  EXPECT_NE(SYS_IP_Table.hLib, nullptr);
}
