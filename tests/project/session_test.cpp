// session_test.cpp: session files against python's lzma module and xz as
// oracles, with a fake host; limits, damaged files and failed saves.
#include <optional>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "foundation/compress/lzf.h"
#include "project/session.h"
#include "trace/itrace.h"
#include "trace/execcnt.h"
#include "trace/services.h"
#include "common/services_guard.h"

namespace {

// The host: logs, setup and items in memory, with a record of the calls.
struct FakeHost {
  // The three texts differ, so one that is restored to the wrong place shows up in the comparison.
  std::string console = "console line 1\nline 2", terminal = "terminal text", setup = "a;b";
  std::vector<SNAPSHOT_ITEM> items;
  std::vector<std::string> itemData;
  std::vector<std::string> written;  // data handed to WriteItem
  QStringList calls;
  std::string setConsole, setTerminal, setSetup;
  bool failRead = false;
  int writeResult = 0;
  int signalFd = -1;     // >= 0: reading item stopAt writes a byte here and waits for ever
  size_t stopAt = 0;
};
// The host callbacks have no context argument and reach the running test's fake through this
// pointer, which is null outside SetUp and TearDown.
FakeHost* host = nullptr;

// A size of 0 or a null buffer only asks for the length. Otherwise the text is cut to size - 1
// characters and terminated, but the full length is still returned: "a;b" with size 3 copies "a;"
// and returns 3.
U32 _Get(const std::string& s, U32 size, char* buf) {
  if (size && buf) {
    const size_t n = std::min<size_t>(size - 1, s.size());
    memcpy(buf, s.data(), n);
    buf[n] = 0;
  }
  return (U32)s.size();
}
I32 _ReadItem(const SNAPSHOT_ITEM* item, U8* data, U8*, SESSION_PROGRESS_FN progress) {
  if (host->failRead) return -1;
  // The byte tells the parent process that the save has really reached this item. pause() returns
  // after a handled signal, hence the endless loop around it.
  if (host->signalFd >= 0 && item->address == host->items[host->stopAt].address) {
    const char b = 1;
    if (write(host->signalFd, &b, 1) == 1)
      for (;;) pause();
  }
  // Items are matched by address alone, so a test's items need different addresses, and itemData
  // must hold at least size bytes for each of them.
  for (size_t i = 0; i < host->items.size(); i++)
    if (host->items[i].address == item->address) memcpy(data, host->itemData[i].data(), item->size);
  progress(item->size);
  return 0;
}
// The data is recorded before the result is returned, so an item that the host refuses still
// counts in written.
I32 _WriteItem(const SNAPSHOT_ITEM* item, const U8* data, SESSION_PROGRESS_FN) {
  host->written.push_back(std::string((const char*)data, item->size));
  return host->writeResult;
}
// Called without a buffer it returns the number of items; with one it fills at most n entries and
// returns how many it filled.
U32 _GetItems(U32 n, SNAPSHOT_ITEM* items) {
  if (!n || !items) return (U32)host->items.size();
  const U32 k = std::min<U32>(n, (U32)host->items.size());
  for (U32 i = 0; i < k; i++) items[i] = host->items[i];
  return k;
}
// Filled by position. The console, terminal and setup setters share a signature, as do their
// getters, so swapped entries would compile and put a text in the wrong place. The begin and end
// entries log their calls, so tests can check that they pair up.
const SESSION_HOST_CALLBACKS kHost = {
    _ReadItem,
    _WriteItem,
    _GetItems,
    [](U32) {},
    [](I32 s) { host->calls << QString("LoadEnd:%1").arg(s); },
    [](U32) { host->calls << "LoadBegin"; },
    [](I32 s) { host->calls << QString("SaveEnd:%1").arg(s); },
    [](U32) { host->calls << "SaveBegin"; },
    [](U32 n, const char* t) { host->setConsole.assign(t, n); },
    [](U32 size, char* buf) { return _Get(host->console, size, buf); },
    [](U32 n, const char* t) { host->setTerminal.assign(t, n); },
    [](U32 size, char* buf) { return _Get(host->terminal, size, buf); },
    [](U32 n, const char* t) { host->setSetup.assign(t, n); },
    [](U32 size, char* buf) { return _Get(host->setup, size, buf); },
    [](U32 size, char* buf) { return _Get("STM32F407VG", size, buf); },
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Writes a stream of raw decompressed bytes with our codec.
void WriteRaw(const QString& path, const QByteArray& bytes) {
  SYS_FILE_HANDLE h = LZF_Open(path.toUtf8().constData(), LZF_OPEN_WRITE);
  ASSERT_NE(h, LZF_NO_HANDLE);
  ASSERT_EQ(LZF_Write(h, bytes.constData(), (U64)bytes.size()), 0);
  ASSERT_EQ(LZF_Close(h), 0);
}

// Appends the eight bytes in the machine's own byte order, with no padding between fields.
void Put64(QByteArray* b, U64 v) { b->append((const char*)&v, 8); }
void Put32(QByteArray* b, U32 v) { b->append((const char*)&v, 4); }

// A minimal file: tag, header of n bytes, then the given sections and the end mark.
QByteArray File(U32 headerLength, const QByteArray& sections) {
  // File(0, Items(0, 0, 0)) takes 12 bytes for tag and header length, 20 for the section and 8 for
  // the end mark, 40 in all. No check follows the end mark.
  QByteArray b;
  Put64(&b, SESSION_TAG_FILE);
  Put32(&b, headerLength);
  b.append(QByteArray(headerLength, 'h'));
  b.append(sections);
  Put64(&b, 0);
  return b;
}
QByteArray Log(U32 n) {
  QByteArray b;
  Put64(&b, SESSION_TAG_LOG);
  Put32(&b, n);
  b.append(QByteArray(n, 'x'));
  return b;
}
// size is what each item claims and dataBytes what really follows, so a row can promise 1000000000
// bytes and deliver 64. The section length counts 4 bytes for the number of items and 24 of fields
// per item: Items(2, 4, 4) gives 4 + 2 * 28 = 60.
QByteArray Items(U32 count, U64 size, U64 dataBytes) {
  QByteArray b;
  Put64(&b, SESSION_TAG_TARGET_DATA);
  Put64(&b, 4 + count * (24 + size));
  Put32(&b, count);
  for (U32 i = 0; i < count; i++) {
    Put64(&b, SNAPSHOT_ITEM_MEM);
    Put64(&b, 0x20000000 + i);
    Put64(&b, size);
    b.append(QByteArray((int)dataBytes, 'd'));
  }
  return b;
}

// Decodes the file with the python script, so the codec under test does not judge its own output.
// If python3 cannot be started the result is empty and the comparisons fail.
QString Walk(const QString& path) {
  QProcess p;
  p.start("python3", {ZELTA_SOURCE_DIR "/tests/project/session_walk.py", path});
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class Session : public ::testing::Test {
 protected:
  // The registry is global to the process, so stores are created only if it has none yet.
  static void SetUpTestSuite() {
    // The code profile's four counter stores: live and snapshot, fetch and skip.
    if (EXECCNT_RegistryCount == 0)
      for (int i = 0; i < 4; i++) EXECCNT_CreateStore(4);
  }
  void SetUp() override {
    host = &fake;
    SESSION_SetHost(&kHost);
    // Puts the session's error function into the trace services for the length of one test;
    // TearDown resets the guard.
    trace.emplace(TRACE_SetServices, TRACE_GetServices, TRACE_SERVICES{SESSION_StoreError, nullptr});
    // The codec's last error is a global, cleared so that a failure in one test does not carry
    // over into the next.
    LZF_LastError = 0;
  }
  void TearDown() override {
    // The table is taken away before host becomes null, as its callbacks dereference host.
    SESSION_SetHost(nullptr);
    trace.reset();
    host = nullptr;
  }
  QString Path(const char* name) { return dir.filePath(name); }
  FakeHost fake;
  QTemporaryDir dir;
  std::optional<TEST_ServicesGuard<TRACE_SERVICES>> trace;
};

}  // namespace

TEST_F(Session, SectionsPerFlagsAsThePeerDecodesThem) {
  fake.items = {{SNAPSHOT_ITEM_MEM, 0x20000000, 16}, {SNAPSHOT_ITEM_CORE_REG, 15, 8}};
  fake.itemData = {std::string(16, 'm'), std::string(8, 'r')};
  // A set bit leaves its section out, and 0x7F leaves only the target data. Clearing 0x20 writes
  // the terminal's text behind an empty LOG that holds the console's place, since the two are told
  // apart by their order. Clearing 0x10 brings a FIFO section along with DS_SETUP. The total of 76
  // is 4 for the count, 2 * 24 for the item fields and 16 + 8 bytes of data.
  struct Case {
    U32 flags;
    const char* sections;  // walker lines after FILE, joined by " / "
  } cases[] = {
      {0x7F, "TARGET_DATA total=76 items=1@20000000:16,4@f:8 / END checked"},
      {0x7F & ~0x40, "LOG text=console line 1|line 2 / TARGET_DATA total=76 items=1@20000000:16,4@f:8 / END checked"},
      {0x7F & ~0x20, "LOG text= / LOG text=terminal text / TARGET_DATA total=76 items=1@20000000:16,4@f:8 / END checked"},
      {0x7F & ~0x10, "DS_SETUP text=a;b / FIFO size=32 / TARGET_DATA total=76 items=1@20000000:16,4@f:8 / END checked"},
      {0x7F & ~0x08, "FIFO size=32 / TARGET_DATA total=76 items=1@20000000:16,4@f:8 / END checked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const QString path = Path("s.vxsnap");
    fake.calls.clear();
    ASSERT_EQ(SESSION_Save(path.toUtf8().constData(), c.flags), 0) << SESSION_GetLastError();
    EXPECT_EQ(fake.calls, QStringList({"SaveBegin", "SaveEnd:0"}));
    QStringList lines = Walk(path).split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), "FILE header_lines=9");
    EXPECT_EQ(lines.join(" / "), QString(c.sections));
    // xz decodes the same bytes.
    QProcess xz;
    xz.start("xz", {"--format=lzma", "-dc", path});
    ASSERT_TRUE(xz.waitForFinished(-1));
    EXPECT_EQ(xz.exitCode(), 0);
    EXPECT_GT(xz.readAllStandardOutput().size(), 100);
  }
  // Everything in: the trace and counter sections come first.
  ASSERT_EQ(SESSION_Save(Path("all.vxsnap").toUtf8().constData(), 0), 0) << SESSION_GetLastError();
  const QStringList all = Walk(Path("all.vxsnap")).split('\n');
  // Stops here if the walk gave too few lines, because the checks below index into the list.
  ASSERT_GE(all.size(), 10);
  EXPECT_TRUE(all[1].startsWith("ITRACE"));
  EXPECT_EQ(all[2], "EXECCNT size=12");
  EXPECT_EQ(all[3], "EXECCNT size=12");
}

TEST_F(Session, RoundTripRestoresThroughTheHost) {
  fake.items = {{SNAPSHOT_ITEM_MEM, 0x20000000, 5}};
  fake.itemData = {"hello"};
  const QString path = Path("r.vxsnap");
  ASSERT_EQ(SESSION_Save(path.toUtf8().constData(), 0), 0) << SESSION_GetLastError();
  // Forgets the calls of the save, so that only those of the load are compared.
  fake.calls.clear();
  ASSERT_EQ(SESSION_Load(path.toUtf8().constData()), 0) << SESSION_GetLastError();
  EXPECT_EQ(fake.calls, QStringList({"LoadBegin", "LoadEnd:0"}));
  EXPECT_EQ(fake.setConsole, fake.console);
  EXPECT_EQ(fake.setTerminal, fake.terminal);
  EXPECT_EQ(fake.setSetup, fake.setup);
  ASSERT_EQ(fake.written.size(), 1u);
  EXPECT_EQ(fake.written[0], "hello");
  char header[SESSION_HEADER_READ_SIZE];
  ASSERT_EQ(SESSION_ReadHeader(path.toUtf8().constData(), header), 0);
  EXPECT_TRUE(QString(header).contains("Target device:  \tSTM32F407VG\n"));
  EXPECT_TRUE(QString(header).endsWith("\nFile size: \t1 KB"));
  EXPECT_FALSE(SESSION_IsLoading());
}

// Without the console the terminal's text must not land in the console.
TEST_F(Session, TerminalWithoutConsoleStaysInTheTerminal) {
  const QString path = Path("t.vxsnap");
  ASSERT_EQ(SESSION_Save(path.toUtf8().constData(), SESSION_SKIP_CONSOLE), 0);
  // The file holds an empty LOG in the console's place. The marker would be replaced by an empty
  // text if the load passed that section on to the host.
  fake.setConsole = "untouched";
  ASSERT_EQ(SESSION_Load(path.toUtf8().constData()), 0) << SESSION_GetLastError();
  EXPECT_EQ(fake.setConsole, "untouched");
  EXPECT_EQ(fake.setTerminal, fake.terminal);
}

TEST_F(Session, LoadLimits) {
  // Limits are tested at the last value that loads and the first that is refused. An item of
  // 1000000000 bytes passes the size check and then fails while reading its 64 bytes, so its
  // message differs from the one for 1000000001.
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* error;  // null: loads
  } cases[] = {
      {"header 100000", File(100000, Items(0, 0, 0)), nullptr},
      {"header 100001", File(100001, Items(0, 0, 0)), "failed to load debug snapshot"},
      {"100000 items", File(0, Items(100000, 1, 1)), nullptr},
      {"100001 items", File(0, Items(100001, 1, 1)),
       "failed to load target data from session file: invalidate number of items"},
      {"item size 0", File(0, Items(1, 0, 0)), "failed to load target data from session file: invalid item size"},
      {"item size 1000000001", File(0, Items(1, 1000000001, 0)),
       "failed to load target data from session file: invalid item size"},
      {"item size 1000000000, few bytes", File(0, Items(1, 1000000000, 64)),
       "failed to load target data from session file: failed to read data"},
      {"log 10000000", File(0, Log(10000000) + Log(0) + Items(0, 0, 0)), nullptr},
      {"log 10000001", File(0, Log(10000001) + Items(0, 0, 0)),
       "the log data stored within the session file exceeds the size limit"},
      {"wrong file tag", QByteArray(16, 'z'), "failed to load debug snapshot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Path("limit.vxsnap");
    WriteRaw(path, c.bytes);
    LZF_LastError = 0;
    const int r = SESSION_Load(path.toUtf8().constData());
    if (!c.error) {
      EXPECT_EQ(r, 0) << SESSION_GetLastError();
    } else {
      EXPECT_EQ(r, -1);
      // Compared as a prefix, so the message may go on with further detail.
      EXPECT_TRUE(QString(SESSION_GetLastError()).startsWith(c.error)) << SESSION_GetLastError();
    }
  }
}

TEST_F(Session, WriteItemSkipsGoOnFailuresStop) {
  const QString path = Path("w.vxsnap");
  WriteRaw(path, File(0, Items(2, 4, 4)));
  // A result of -3 drops the item and the load goes on, so both items reach the host and the load
  // succeeds. A result of -1 ends the load with an error.
  fake.writeResult = -3;
  EXPECT_EQ(SESSION_Load(path.toUtf8().constData()), 0);
  EXPECT_EQ(fake.written.size(), 2u);
  fake.writeResult = -1;
  EXPECT_EQ(SESSION_Load(path.toUtf8().constData()), -1);
  EXPECT_STREQ(SESSION_GetLastError(), "failed to load target data from session file: failed to write data to target");
}

// Truncated and bit-flipped files end with an error (or a clean load),
// never a crash; every begin has its end.
TEST_F(Session, DamagedFilesFailCleanly) {
  fake.items = {{SNAPSHOT_ITEM_MEM, 0x20000000, 64}};
  fake.itemData = {std::string(64, 'q')};
  const QString good = Path("good.vxsnap");
  ASSERT_EQ(SESSION_Save(good.toUtf8().constData(), 0), 0);
  QFile f(good);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  const QString bad = Path("bad.vxsnap");
  for (int i = 0; i < 200; i++) {
    // The first hundred rounds cut the file to i percent, from empty up to 99. The others flip one
    // bit each: for a file of 500 bytes, round 100 takes byte 791900 % 500 = 400 and bit 100 % 8 =
    // 4.
    QByteArray b = bytes;
    if (i < 100) b.truncate((int)((U64)b.size() * i / 100));
    else b[(int)((U64)(i * 7919) % (U64)b.size())] = (char)(b[(int)((U64)(i * 7919) % (U64)b.size())] ^ (1 << (i % 8)));
    QFile o(bad);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly | QIODevice::Truncate));
    o.write(b);
    o.close();
    fake.calls.clear();
    fake.written.clear();
    const int r = SESSION_Load(bad.toUtf8().constData());
    EXPECT_TRUE(r == 0 || r == -1);
    if (r != 0) {
      EXPECT_STRNE(SESSION_GetLastError(), "");
    } else {
      // Only a flip in the coder's last bits, which decode to the same bytes.
      EXPECT_EQ(fake.written, std::vector<std::string>({std::string(64, 'q')})) << i;
    }
    // This also holds for a file refused before the host hears of it: both sides are then 0.
    EXPECT_EQ(fake.calls.count("LoadBegin"), fake.calls.count("LoadEnd:0") + fake.calls.count("LoadEnd:-1"));
  }
}

// A file that passes its header and fails further on leaves the session as
// it was: the trace store, the logs and the target untouched, no load begun.
TEST_F(Session, FailedLoadLeavesTheSessionAsItWas) {
  ITRACE_Init();
  ITRACE_SetLimit(1000);
  const U64 saved[] = {0x100, 0x102, 0x104};
  U64 dropped = 0;
  ASSERT_EQ(ITRACE_AddInsts(3, saved, 0, nullptr, true, false, 1, &dropped), 3u);
  // Memory that does not compress away: a file of a few kilobytes.
  std::string memory(4096, '\0');
  // The fixed seed gives the same bytes in each run. Random bytes hardly compress, so the cuts
  // below fall at well separated places in the file.
  std::mt19937 rng(7);
  for (char& c : memory) c = char(rng());
  fake.items = {{SNAPSHOT_ITEM_MEM, 0x20000000, 4096}};
  fake.itemData = {memory};
  const QString good = Path("whole.vxsnap");
  ASSERT_EQ(SESSION_Save(good.toUtf8().constData(), 0), 0) << SESSION_GetLastError();
  QFile f(good);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  // The live session differs from the file's.
  ITRACE_Clear();
  // Other addresses and another count than in the file, so both a replaced and a partly filled
  // store would be noticed.
  const U64 live[] = {0x200, 0x204};
  ASSERT_EQ(ITRACE_AddInsts(2, live, 0, nullptr, true, false, 2, &dropped), 2u);
  const QString bad = Path("cut.vxsnap");
  // Cuts of the file, and 16 bytes inverted at places after the header.
  std::vector<QByteArray> damaged;
  // Ten cuts, from 40 to 94 percent in steps of 6. Together with the four inverted stretches below
  // they make 14 damaged files.
  for (int percent = 40; percent < 100; percent += 6) damaged.push_back(bytes.left((int)((U64)bytes.size() * percent / 100)));
  // Keeps the offsets below inside the file, 200 and size - 40 among them.
  ASSERT_GT(bytes.size(), 4096);
  for (int at : {200, 120, int(bytes.size()) / 2, int(bytes.size()) - 40}) {
    QByteArray b = bytes;
    for (int i = at; i < at + 16 && i < b.size(); i++) b[i] = char(~b[i]);
    damaged.push_back(b);
  }
  int failed = 0;
  for (size_t d = 0; d < damaged.size(); d++) {
    QFile o(bad);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly | QIODevice::Truncate));
    o.write(damaged[d]);
    o.close();
    char header[SESSION_HEADER_READ_SIZE];
    if (SESSION_ReadHeader(bad.toUtf8().constData(), header) != 0) continue;  // the cut took the header
    fake.calls.clear();
    fake.written.clear();
    // A marker in all three texts shows whether the load set any of them, even to an empty string.
    fake.setConsole = fake.setTerminal = fake.setSetup = "live";
    ASSERT_EQ(SESSION_Load(bad.toUtf8().constData()), -1) << "damage " << d;
    ++failed;
    // Not even LoadBegin may be called, so the file has to be found whole before the host is told
    // of a load.
    EXPECT_TRUE(fake.calls.isEmpty()) << "damage " << d << ": " << fake.calls.join(' ').toStdString();
    EXPECT_TRUE(fake.written.empty()) << "damage " << d;
    EXPECT_EQ(fake.setConsole + fake.setTerminal + fake.setSetup, "livelivelive") << "damage " << d;
    ASSERT_EQ(ITRACE_InstCount(), 2u) << "damage " << d;
    EXPECT_EQ(ITRACE_GetInst(0), 0x200u);
    EXPECT_EQ(ITRACE_GetInst(1), 0x204u);
  }
  // Files whose header cannot be read are passed over above. This demands at least 9 real failures
  // among the 14, so the loop cannot pass by skipping them.
  EXPECT_GT(failed, 8) << "damages after the header";
  // The whole file still loads over it.
  ASSERT_EQ(SESSION_Load(good.toUtf8().constData()), 0) << SESSION_GetLastError();
  // Three, not five: a load replaces the instructions in the store and does not add to them.
  EXPECT_EQ(ITRACE_InstCount(), 3u);
  // The trace store is global, so it is emptied for the tests that follow.
  ITRACE_Clear();
}

TEST_F(Session, FailedSaveLeavesTheOldFile) {
  const QString path = Path("keep.vxsnap");
  ASSERT_EQ(SESSION_Save(path.toUtf8().constData(), 0), 0);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  // The second save has an item that the first had not, so a file replaced by it would differ from
  // the bytes kept in before.
  fake.items = {{SNAPSHOT_ITEM_MEM, 0x20000000, 16}};
  fake.itemData = {std::string(16, 'm')};
  fake.failRead = true;
  fake.calls.clear();
  EXPECT_EQ(SESSION_Save(path.toUtf8().constData(), 0), -1);
  EXPECT_STREQ(SESSION_GetLastError(), "failed to store target data to session file failed to read target data item");
  EXPECT_EQ(fake.calls, QStringList({"SaveBegin", "SaveEnd:-1"}));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // The file is the only one left in the directory, so the failed save has also removed any
  // temporary of its own.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"keep.vxsnap"}));
}

// A file written before the check was added ends at the end mark: it
// loads as it did.
TEST_F(Session, FilesWithoutTheCheckStillLoad) {
  fake.items = {{SNAPSHOT_ITEM_MEM, 0x20000000, 5}};
  fake.itemData = {"hello"};
  const QString path = Path("new.vxsnap");
  ASSERT_EQ(SESSION_Save(path.toUtf8().constData(), 0), 0) << SESSION_GetLastError();
  QProcess xz;
  xz.start("xz", {"--format=lzma", "-dc", path});
  ASSERT_TRUE(xz.waitForFinished(-1));
  QByteArray raw = xz.readAllStandardOutput();
  ASSERT_GT(raw.size(), 12);
  raw.chop(12);  // the check tag and its sum
  const QString old = Path("old.vxsnap");
  WriteRaw(old, raw);
  // The walker says "END checked" for a file with the check and plain "END" without it, which
  // confirms that the chop ended exactly at the end mark.
  EXPECT_EQ(Walk(old).split('\n').last(), "END");
  fake.calls.clear();
  ASSERT_EQ(SESSION_Load(old.toUtf8().constData()), 0) << SESSION_GetLastError();
  EXPECT_EQ(fake.written, std::vector<std::string>({"hello"}));
  // A check that does not match, and bytes that are no check, are refused.
  QByteArray wrong = raw;
  Put64(&wrong, SESSION_TAG_CHECK);
  Put32(&wrong, 12345);
  // Four bytes are too few for the 8-byte tag of a check, so this covers a tail that cannot even
  // be read as one, next to a complete check with a wrong sum.
  QByteArray junk = raw;
  junk.append("junk");
  for (const QByteArray& b : {wrong, junk}) {
    WriteRaw(old, b);
    fake.calls.clear();
    EXPECT_EQ(SESSION_Load(old.toUtf8().constData()), -1);
    EXPECT_TRUE(QByteArray(SESSION_GetLastError()).contains("damaged")) << SESSION_GetLastError();
    // The refusal comes before LoadBegin, although all the sections in front of the tail are
    // whole.
    EXPECT_TRUE(fake.calls.isEmpty());
  }
}

// A save removes what saves of processes that died left beside the file,
// and leaves nothing of its own.
TEST_F(Session, SaveRemovesTemporariesOfDeadSaves) {
  const QString path = Path("t.vxsnap");
  // The first number is above Linux's highest process id, 4194304, so no process can have it. The
  // second is this test's own and thus belongs to a running process, whose file must stay.
  const QString dead = path + ".part2147483646", alive = path + QString(".part%1").arg(QCoreApplication::applicationPid());
  for (const QString& p : {dead, alive}) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("left over");
  }
  ASSERT_EQ(SESSION_Save(path.toUtf8().constData(), 0), 0) << SESSION_GetLastError();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"t.vxsnap", QFileInfo(alive).fileName()}));
}

// A save killed half way leaves the old file as it was and nothing beside it.
TEST_F(Session, KilledSaveLeavesTheOldFileAlone) {
  const QString path = Path("k.vxsnap");
  ASSERT_EQ(SESSION_Save(path.toUtf8().constData(), 0), 0) << SESSION_GetLastError();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  // Items of a megabyte each, so that the compressed stream reaches the
  // file before the kill.
  std::mt19937 rng(3);
  // Four items of 1 MiB at addresses 1 MiB apart, as _ReadItem finds them by address. Random bytes
  // keep the compressed stream about as long as the data.
  for (U64 i = 0; i < 4; i++) {
    fake.items.push_back({SNAPSHOT_ITEM_MEM, 0x20000000 + (i << 20), 1 << 20});
    std::string data(1 << 20, '\0');
    for (char& c : data) c = char(rng());
    fake.itemData.push_back(data);
  }
  // Starts at 1, so that at least one whole item has been read before the child stops.
  for (size_t stopAt = 1; stopAt < fake.items.size(); stopAt++) {
    SCOPED_TRACE(stopAt);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set after the fork, so it changes only the child's copy of fake; the parent's reads never
      // stop.
      fake.signalFd = fds[1];
      fake.stopAt = stopAt;
      SESSION_Save(path.toUtf8().constData(), 0);
      // Reached only if the save returns. _exit runs no destructors, so the child does not delete
      // the temporary directory the parent still uses, nor does it go on with the remaining tests.
      _exit(0);
    }
    // With the parent's write end closed, the read below returns 0 if the child ends without
    // writing, instead of blocking for ever.
    close(fds[1]);
    char b = 0;
    EXPECT_EQ(read(fds[0], &b, 1), 1) << "the save reached the item";
    close(fds[0]);
    // SIGKILL cannot be caught, so no cleanup code of the child runs; what is in the directory
    // afterwards is what a sudden death leaves.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Confirms that the child died by the signal in the middle of the save and did not come to its
    // _exit.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"k.vxsnap"}));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
  }
}

TEST_F(Session, PathsThatCannotBeUsed) {
  fake.calls.clear();
  EXPECT_EQ(SESSION_Save(Path("no/such/dir/x.vxsnap").toUtf8().constData(), 0), -1);
  EXPECT_STREQ(SESSION_GetLastError(), "could not open session file: could not open file");
  // A save announces itself before it opens the file, so even this failure has its end call. A
  // load announces nothing until the file has been accepted.
  EXPECT_EQ(fake.calls, QStringList({"SaveBegin", "SaveEnd:-1"}));
  // A mistyped path leaves the live session alone: the host is not asked
  // to empty its stores.
  fake.calls.clear();
  EXPECT_EQ(SESSION_Load(Path("missing.vxsnap").toUtf8().constData()), -1);
  EXPECT_STREQ(SESSION_GetLastError(), "failed to open session file: could not open file");
  EXPECT_TRUE(fake.calls.isEmpty());
  // An empty stream decodes to no bytes at all, so the file opens but has no tag to read, and the
  // host again hears nothing.
  WriteRaw(Path("empty.vxsnap"), QByteArray());
  EXPECT_EQ(SESSION_Load(Path("empty.vxsnap").toUtf8().constData()), -1);
  EXPECT_TRUE(fake.calls.isEmpty());
}
