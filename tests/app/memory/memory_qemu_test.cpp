// The memory window of the real main window on QEMU's RV32 virt board
// through its GDB stub, where mapped and unmapped memory meet: the window
// shows every item as gdb-multiarch reads that item alone on a twin QEMU
// (the value, or the unreadable mark), and a stop that reads unmapped
// memory costs the stub a few packets, not one per item, so the other
// windows' reads of the stop do not wait behind it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/qemu_gdb.h"
#include "core/corehost.h"
#include "device/device.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memwindow.h"

namespace {

const U32 kShown = 512;  // bytes of each range compared

std::vector<std::string> _RvQemuArgs(const std::string& elf) {
  return {"qemu-system-riscv32", "-M", "virt", "-bios", "none", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", elf};
}

// gdb's reading of each byte of [a, a + n) on its own, at main on a twin
// QEMU: two hexadecimal digits, or "--" where gdb cannot access it.
QStringList _GdbItems(const std::string& elf, U64 a, U32 n) {
  char range[64];
  snprintf(range, sizeof range, "range(0x%llx, 0x%llx)", (unsigned long long)a, (unsigned long long)(a + n));
  const std::string body = std::string("break main\ncontinue\npython\n") +
                           "items = []\n"
                           "for a in " + range + ":\n"
                           "    try:\n"
                           "        items.append('%02X' % gdb.selected_inferior().read_memory(a, 1).tobytes()[0])\n"
                           "    except gdb.MemoryError:\n"
                           "        items.append('--')\n"
                           "print('ITEMS ' + ' '.join(items))\n"
                           "end\n";
  for (const std::string& l : testcommon::GdbOnQemu(_RvQemuArgs(elf), elf, body, 120))
    if (l.rfind("ITEMS ", 0) == 0) return QString::fromStdString(l.substr(6)).split(QLatin1Char(' '));
  return {};
}

class MemoryQemu : public handlers::SimSession {
 protected:
  MemoryQemu() : SimSession("demo_rv32_O0_dw5") {}
  void SetUp() override {
    if (!testcommon::HaveTool("qemu-system-riscv32") || !testcommon::HaveTool("gdb-multiarch"))
      GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    UseCore(CORE_ID_RV32, "VexoSim-RV32");
    if (HasFatalFailure()) return;
    int port = -1;
    const pid_t pid = testcommon::SpawnQemuStub(_RvQemuArgs(elf), &port);
    ASSERT_GT(pid, 0) << "QEMU starts";
    UseGdbPeer(pid, port);
    if (HasFatalFailure()) return;
    w = qobject_cast<CMemoryWindow*>(handlers::Window()->memoryWindows.value(0));
    ASSERT_NE(w, nullptr) << "the main window's memory window is the real one";
    e = w->GetEditor();
    dock = qobject_cast<QDockWidget*>(w->parentWidget());
    ASSERT_NE(dock, nullptr);
    dock->setFloating(true);
    dock->resize(1000, 36 * e->lineHeight + 80);
    dock->show();
    // A plain address: an expression another test left in the address box
    // would move the view at every stop.
    e->addressBox->setEditText(QStringLiteral("0"));
    e->OnAddrBoxEditingFinished();
    StartAtMain();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(handlers::WaitFor([this] { return w->IsOpen() && e->GetVisibleBytes() >= kShown; }));
  }
  void TearDown() override {
    if (dock) dock->hide();
    SimSession::TearDown();
  }
  // Every byte of [a, a + n) is in the editor's buffer with its read done.
  bool Answered(U64 a, U64 n) const {
    if (a < e->buffer.start || a + n > e->buffer.start + e->buffer.size) return false;
    for (U64 i = 0; i < n; i++)
      if ((U8)e->buffer.status[(int)(a - e->buffer.start + i)] > 1) return false;
    return true;
  }
  // The window's items of [a, a + n), one byte each, as the item area
  // draws them: the value, or the mark of an unreadable item.
  QStringList Items(U64 a, U64 n) const {
    QStringList out;
    for (U64 i = 0; i < n; i++) {
      const int at = (int)(a - e->buffer.start + i);
      out << (e->buffer.status[at] == 1 ? QStringLiteral("--")
                                        : QStringLiteral("%1").arg((U8)e->buffer.data[at], 2, 16, QLatin1Char('0')).toUpper());
    }
    return out;
  }
  // The m packets of the session's log after byte `from` whose address
  // lies in [a, a + n).
  int ReadPacketsIn(qint64 from, U64 a, U64 n) const {
    QFile file(QString::fromStdString(gdbLog));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from)) return -1;
    static const QRegularExpression read(QStringLiteral("> 'm([0-9a-f]+),([0-9a-f]+)'"));
    int count = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
      const QRegularExpressionMatch m = read.match(line);
      const U64 at = m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : ~0ull;
      if (at >= a && at < a + n) count++;
    }
    return count;
  }

  CMemoryWindow* w = nullptr;
  CHexEditor* e = nullptr;
  QDockWidget* dock = nullptr;
};

// Ranges where the boot ROM (0x1000 to 0xFFFF) and the RAM (from
// 0x80000000, 128 MiB) begin or end, each shown from a step in the session.
TEST_F(MemoryQemu, ShowsEachItemAsGdbReadsItWhereMappedAndUnmappedMemoryMeet) {
  if (HasFatalFailure() || IsSkipped()) return;
  struct Case {
    U64 start;
    const char* what;
  } const cases[] = {
      {0xF00, "unmapped, then the boot ROM"},
      {0xFF00, "the boot ROM, then unmapped"},
      {0x87FFFF00, "the end of the RAM, then unmapped"},
      {0x0, "unmapped throughout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e->GotoAddress(c.start, true, false);
    ASSERT_TRUE(handlers::WaitFor([&] { return e->buffer.start == c.start && Answered(c.start, kShown); }));
    const QStringList ours = Items(c.start, kShown);
    const QStringList gdb = _GdbItems(elf, c.start, kShown);
    ASSERT_EQ(gdb.size(), (int)kShown) << "gdb read the range";
    EXPECT_TRUE(gdb.contains(QStringLiteral("--")) && (c.start == 0 || gdb.count(QStringLiteral("--")) < (int)kShown))
        << "the range is as described";
    EXPECT_EQ(ours.join(' ').toStdString(), gdb.join(' ').toStdString());
  }
}

// The window on unmapped address 0: a step's reads of its range take a
// few packets for the search of where the unmapped run ends, not one or
// more per item shown, which the other windows' reads of the stop waited
// behind.
TEST_F(MemoryQemu, AStopReadsUnmappedMemoryInAFewPackets) {
  if (HasFatalFailure() || IsSkipped()) return;
  e->GotoAddress(0, true, false);
  ASSERT_TRUE(handlers::WaitFor([&] { return e->buffer.start == 0 && Answered(0, kShown); }));
  const U64 shown = e->GetVisibleBytes();
  for (int step = 0; step < 3; step++) {
    SCOPED_TRACE(step);
    const qint64 from = QFileInfo(QString::fromStdString(gdbLog)).size();
    // The first and last bytes shown carry a status the stop's answer
    // overwrites.
    e->buffer.status[0] = 3;
    e->buffer.status[(int)shown - 1] = 3;
    handlers::Console("Debug.StepInto ()");
    ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->IsHaltHandled() && Answered(0, shown); }));
    EXPECT_EQ(Items(0, shown), QStringList((int)shown, QStringLiteral("--")));
    const int packets = ReadPacketsIn(from, 0, shown);
    const int bound = 4 * (int)std::ceil(std::log2((double)shown));
    EXPECT_GT(packets, 0) << "the stop read the window's range";
    EXPECT_LE(packets, bound) << shown << " bytes shown";
  }
}

}  // namespace
