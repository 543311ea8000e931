// registers_qemu_test.cpp: the main window's first register window against
// gdb-multiarch on QEMU. The session connects to QEMU's GDB stub, halts at
// main and steps 20 instructions; after every stop the window's value texts
// of the core registers (xPSR with its flag letters) equal what gdb's
// `info registers` prints on a twin QEMU after the same `stepi`s.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "device/devevt.h"
#include "device/device.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"

namespace {

const int kSteps = 20;

// One architecture: the fixture, the simulated device naming the core, and
// the register window's name of each register gdb prints (gdb's name first).
struct ARCH {
  const char* fixture;
  const char* device;
  const char* qemu;
  std::vector<std::string> machine;  // QEMU's machine options
  std::vector<std::pair<std::string, QString>> regs;
};

// QEMU halted at the reset with the program loaded, its GDB stub waiting.
std::vector<std::string> QemuArgsOf(const ARCH& arch, const std::string& elf) {
  std::vector<std::string> a{arch.qemu};
  a.insert(a.end(), arch.machine.begin(), arch.machine.end());
  for (const char* o : {"-S", "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults", "-kernel"}) a.push_back(o);
  a.push_back(elf);
  return a;
}

ARCH Arm() {
  ARCH a{"demo_cm3_O0_dw5", "VexoSim-CM3", "qemu-system-arm", {"-M", "lm3s6965evb"}, {}};
  for (int i = 0; i <= 12; i++) a.regs.push_back({"r" + std::to_string(i), QStringLiteral("R%1").arg(i)});
  a.regs.push_back({"sp", "SP"});
  a.regs.push_back({"lr", "LR"});
  a.regs.push_back({"pc", "PC"});
  a.regs.push_back({"xpsr", "xPSR"});
  return a;
}

// x1 to x31 by the ABI names gdb prints (x8 as "fp", the CPU set's s0), and pc.
ARCH Rv32() {
  ARCH a{"demo_rv32_O0_dw5", "VexoSim-RV32", "qemu-system-riscv32", {"-M", "virt", "-bios", "none"}, {}};
  const char* const names[] = {"ra", "sp", "gp", "tp", "t0", "t1", "t2", "fp", "s1", "a0", "a1",
                               "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5", "s6",
                               "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6", "pc"};
  for (const char* n : names) a.regs.push_back({n, std::string(n) == "fp" ? QStringLiteral("s0") : QString::fromLatin1(n)});
  return a;
}

// gdb's `info registers` blocks: one map of name -> value per stop.
std::vector<std::map<std::string, U64>> GdbStops(const ARCH& arch, const std::string& elf) {
  std::string body = "break main\ncontinue\necho <stop>\\n\ninfo registers\n";
  for (int i = 0; i < kSteps; i++) body += "stepi\necho <stop>\\n\ninfo registers\n";
  std::vector<std::map<std::string, U64>> stops;
  for (const std::string& line : testcommon::GdbOnQemu(QemuArgsOf(arch, elf), elf, body, 120)) {
    if (line == "<stop>") {
      stops.emplace_back();
      continue;
    }
    std::istringstream s(line);
    std::string name, hex;
    if (!stops.empty() && s >> name >> hex && hex.compare(0, 2, "0x") == 0)
      stops.back()[name] = strtoull(hex.c_str(), nullptr, 16);
  }
  return stops;
}

// The flag letters of a Cortex-M xPSR value: N Z C V Q T, upper case when set.
QString XpsrLetters(U64 v) {
  const struct {
    char letter;
    int bit;
  } flags[] = {{'N', 31}, {'Z', 30}, {'C', 29}, {'V', 28}, {'Q', 27}, {'T', 24}};
  QString out;
  for (const auto& f : flags) out += (v >> f.bit) & 1 ? QChar(f.letter) : QChar(f.letter).toLower();
  return out;
}

class RegistersQemu : public handlers::SimSession, public ::testing::WithParamInterface<ARCH> {
 protected:
  RegistersQemu() : SimSession(GetParam().fixture) {}
  void SetUp() override {
    if (!testcommon::HaveTool(GetParam().qemu) || !testcommon::HaveTool("gdb-multiarch"))
      GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    handlers::Console(QStringLiteral("Project.SetDevice (\"%1\")").arg(GetParam().device));
    handlers::ConfigChanges();
    int port = -1;
    const pid_t pid = testcommon::SpawnQemuStub(QemuArgsOf(GetParam(), elf), &port);
    ASSERT_GT(pid, 0) << "QEMU starts";
    UseGdbPeer(pid, port);
    if (HasFatalFailure()) return;
    BreakAtMain();
    Start(1);
  }
};

// Shows the first register window as its menu entry does, once it holds the
// CPU register set.
void ShowRegisters(CRegisterWindow** shown) {
  QAction* show = handlers::Window()->findChild<QAction*>(QStringLiteral("actionWindowShowRegisters"));
  ASSERT_NE(show, nullptr);
  show->trigger();
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(handlers::WaitFor([w] { return w->HasCpuRegisterSet() && w->IsVisible(); })) << "the CPU register set";
  *shown = w;
}

// The value texts of the window's core registers at one stop, as gdb's.
void ExpectStop(CRegistersDataModel* m, const ARCH& arch, const std::map<std::string, U64>& gdb, int stop) {
  for (const auto& r : arch.regs) {
    SCOPED_TRACE(r.first + " at stop " + std::to_string(stop));
    CRegister* reg = m->FindRegister(r.second, Qt::CaseInsensitive);
    ASSERT_NE(reg, nullptr);
    const auto it = gdb.find(r.first);
    ASSERT_NE(it, gdb.end()) << "gdb printed it";
    const QModelIndex row = m->FindModelIndex(QModelIndex(), reg, 0);
    ASSERT_TRUE(row.isValid());
    QString want = QStringLiteral("0x%1").arg(it->second, 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
    if (r.first == "xpsr") want += QStringLiteral(" (%1)").arg(XpsrLetters(it->second));
    EXPECT_EQ(m->GetValueText(m->index(row.row(), 2, row.parent()), false), want);
  }
}

TEST_P(RegistersQemu, CoreRegistersAsGdbShowsThemOverTwentyInstructionSteps) {
  if (HasFatalFailure() || IsSkipped()) return;
  const ARCH& arch = GetParam();
  ASSERT_EQ(GetDevice()->GetCurrentPC() & ~1ull, testcommon::GdbBreakAddress(elf, "main") & ~1ull)
      << "the start-up halts at main where gdb's break puts it";
  const std::vector<std::map<std::string, U64>> gdb = GdbStops(arch, elf);
  ASSERT_EQ(gdb.size(), size_t(kSteps + 1)) << "gdb's stops";

  CRegisterWindow* w = nullptr;
  ShowRegisters(&w);
  if (HasFatalFailure()) return;
  // Room for every core register row: the window reads the rows it shows.
  CMainWindow* mw = handlers::Window();
  mw->resize(1600, 1400);
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* dock = qobject_cast<QDockWidget*>(p)) {
      mw->resizeDocks({dock}, {1200}, Qt::Vertical);
      break;
    }
  }
  QApplication::processEvents();
  w->ExpandDefaultItems();
  CRegistersDataModel* m = w->Model();
  CRegister* pc = m->FindRegister(QStringLiteral("pc"), Qt::CaseInsensitive);
  ASSERT_NE(pc, nullptr);

  for (int stop = 0; stop <= kSteps; stop++) {
    if (stop > 0) {
      // Instruction steps: the source window is not the active code window.
      if (CSourceWindow* source = CSourceWindow::Existing()) source->SetActive(false);
      const U64 before = GetDevice()->GetCurrentPC();
      handlers::Console("Debug.StepInto ()");
      ASSERT_TRUE(handlers::WaitFor([before] { return GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() != before; }))
          << "step " << stop;
    }
    // The window has read the stop's registers once its PC is the device's
    // and every core register has its value (a group read answers them
    // after the PC the halt brought).
    const U64 now = GetDevice()->GetCurrentPC();
    EXPECT_TRUE(handlers::WaitFor([m, pc, now, &arch] {
      bool valid = false;
      if (m->GetRegisterValue(pc, &valid) != now || !valid) return false;
      for (const auto& r : arch.regs) {
        CRegister* reg = m->FindRegister(r.second, Qt::CaseInsensitive);
        bool known = false;
        if (reg) m->GetRegisterValue(reg, &known);
        if (reg && !known) return false;
      }
      return true;
    })) << "the window read the registers at stop " << stop;
    ExpectStop(m, arch, gdb[size_t(stop)], stop);
    if (HasFatalFailure()) return;
  }
}

// The CPU group shows the core's mode, read from its registers: not while
// the target runs, since a GDB server is stopped for every such read.
// Between the continue and the user's halt the packet log holds no
// interrupt but the halt's own, however often the group's cell is drawn.
TEST_P(RegistersQemu, TheCpuModeOfARunningTargetIsNotRead) {
  if (HasFatalFailure() || IsSkipped()) return;
  CRegisterWindow* w = nullptr;
  ShowRegisters(&w);
  if (HasFatalFailure()) return;
  w->ExpandDefaultItems();
  CRegistersDataModel* m = w->Model();
  const QModelIndex group = m->index(0, 2, m->index(0, 0));
  ASSERT_TRUE(group.isValid());
  const QString halted = m->GetValueText(group, false);
  // The session's packet log from here on.
  const QString log = QString::fromStdString(gdbLog);
  const qint64 from = QFileInfo(log).size();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsRunning(); })) << "the target runs";
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(m->GetValueText(group, false), halted) << "the mode of the last stop";
    w->repaint();
    QApplication::processEvents();
  }
  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHaltHandled(); })) << "the user's halt";
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly) && file.seek(from)) << "the packet log";
  const QStringList packets = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  int interrupts = 0;
  bool running = false;
  for (const QString& p : packets) {
    if (p.contains(QStringLiteral("> 'vCont;c")) || p.endsWith(QStringLiteral("> 'c'"))) running = true;
    if (running && p.contains(QStringLiteral("Ctrl-C"))) interrupts++;
  }
  EXPECT_TRUE(running) << "the continue is in the log";
  EXPECT_EQ(interrupts, 1) << packets.join('\n').toStdString();
}

// With the board file added, every SCB field and SysTick's reload and
// calibration fields are (word >> lsb) & mask of the word the target holds,
// lsb and width taken from the field's bit range text; AIRCR's key reads
// 0xFA05 as gdb reads it on a twin QEMU.
// The board file describes the Cortex-M3 board: its test runs on that core.
class BoardFileQemu : public RegistersQemu {};

TEST_P(BoardFileQemu, BoardFileFieldsAsTheTargetHoldsThem) {
  if (HasFatalFailure() || IsSkipped()) return;
  const QString board = QStringLiteral(ZELTA_SOURCE_DIR "/tests/ui/windows/registers/data/board.svd");
  ASSERT_EQ(handlers::Console(QStringLiteral("Project.AddSvdFile (\"%1\")").arg(board)).result, 0);
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  ASSERT_NE(w, nullptr);
  CRegistersDataModel* m = w->Model();
  ASSERT_TRUE(handlers::WaitFor([m] { return m->FindNodeByName(QStringLiteral("Peripherals.SCB"), Qt::CaseSensitive); }));
  QList<CRegister*> regs = CRegistersDataModel::CollectRegisters(m->FindNodeByName(QStringLiteral("Peripherals.SCB"), Qt::CaseSensitive), true);
  for (const char* n : {"Peripherals.SysTick.LOAD", "Peripherals.SysTick.CALIB"})
    regs.append(m->FindRegister(QString::fromLatin1(n), Qt::CaseSensitive));
  ASSERT_GE(regs.size(), 16);
  int fields = 0;
  for (CRegister* r : regs) {
    ASSERT_NE(r, nullptr);
    bool valid = false;
    const U64 addr = CRegistersDataModel::GetAddress(r, &valid);
    ASSERT_TRUE(valid);
    U8 bytes[4] = {}, states[4] = {};
    ASSERT_EQ(GetDevice()->ReadMem(addr, 4, 0, 4, 0, nullptr, bytes, states), 4) << r->name.toStdString();
    const U64 word = U64(bytes[0]) | U64(bytes[1]) << 8 | U64(bytes[2]) << 16 | U64(bytes[3]) << 24;
    U64 mine = 0;
    ASSERT_EQ(m->ReadRegister(r, &mine), 1) << r->name.toStdString();
    EXPECT_EQ(mine, word) << r->name.toStdString();
    const QModelIndex row = m->FindModelIndex(QModelIndex(), r, 0);
    for (int i = 0; i < m->rowCount(row); ++i) {
      const QModelIndex fi = m->index(i, 0, row);
      const CNode* node = CRegistersDataModel::NodeOf(fi);
      ASSERT_EQ(node->kind, NODE_KIND_FIELD);
      const QString range = m->data(fi.siblingAtColumn(3)).toString();
      const QStringList bits = range.mid(1, range.size() - 2).split(QLatin1Char(':'));
      const int msb = bits.first().toInt(), lsb = bits.last().toInt();
      const U64 mask = msb - lsb >= 63 ? ~0ull : (1ull << (msb - lsb + 1)) - 1;
      EXPECT_EQ(CRegistersDataModel::FieldValue(static_cast<const CField*>(node), mine), (word >> lsb) & mask)
          << r->name.toStdString() << "." << node->name.toStdString() << " " << range.toStdString();
      ++fields;
    }
  }
  EXPECT_GE(fields, 50);
  CRegister* aircr = m->FindRegister(QStringLiteral("Peripherals.SCB.AIRCR"), Qt::CaseSensitive);
  ASSERT_NE(aircr, nullptr);
  U64 v = 0;
  ASSERT_EQ(m->ReadRegister(aircr, &v), 1);
  U64 gdbWord = 0;
  for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, "x/wx 0xE000ED0C\n", 60)) {
    const size_t colon = l.find(":\t0x");
    if (colon != std::string::npos) gdbWord = strtoull(l.c_str() + colon + 2, nullptr, 16);
  }
  EXPECT_EQ(gdbWord >> 16, 0xFA05u);
  EXPECT_EQ(v >> 16, gdbWord >> 16);
  const CNode* key = m->FindNodeByName(QStringLiteral("Peripherals.SCB.AIRCR.VECTKEYSTAT"), Qt::CaseSensitive);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(CRegistersDataModel::FieldValue(static_cast<const CField*>(key), v), 0xFA05u);
}

std::string _ArchName(const ::testing::TestParamInfo<ARCH>& info) { return std::string(info.param.device).substr(8); }

INSTANTIATE_TEST_SUITE_P(Cores, RegistersQemu, ::testing::Values(Arm(), Rv32()), _ArchName);
INSTANTIATE_TEST_SUITE_P(Cores, BoardFileQemu, ::testing::Values(Arm()), _ArchName);

}  // namespace
