// Fill, save and load of the memory window and the memory usage window in
// the real program on the simulated probe, halted at the fifth call of
// demo_loop_step: a save equals gdb's dump of the same range on a twin QEMU
// halted at the same call, a load and a fill read back as written (and as
// gdb's restore and set on QEMU do), Copy Binary equals the saved bytes;
// the usage window's sections and symbols equal readelf's and nm's, and a
// raw binary opened as program file asks for its load address.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QComboBox>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "commands/cmdrun.h"
#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "script/scrhost.h"
#include "common/shell.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "device/memmap.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "state/bpops.h"
#include "ui/widgets/style.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memdialog.h"
#include "ui/windows/memory/memmapdialog.h"
#include "ui/windows/memory/memusage.h"
#include "ui/windows/memory/memwindow.h"

namespace {

bool MtSection(const std::string& elf, const char* name, U64* addr, U64* size) {
  for (const std::string& l : testcommon::Lines(testcommon::Shell("arm-none-eabi-readelf -SW " + elf))) {
    const size_t at = l.find(std::string(" ") + name + " ");
    if (at == std::string::npos) continue;
    char sect[64], type[64];
    unsigned long long a = 0, off = 0, sz = 0;
    if (sscanf(l.c_str() + at, " %63s %63s %llx %llx %llx", sect, type, &a, &off, &sz) == 5) {
      *addr = a;
      *size = sz;
      return true;
    }
  }
  return false;
}

QByteArray MtRead(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class MemoryTransfer : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    w = qobject_cast<CMemoryWindow*>(handlers::Window()->memoryWindows.value(0));
    ASSERT_NE(w, nullptr);
    e = w->GetEditor();
    QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
    ASSERT_NE(dock, nullptr);
    dock->setFloating(true);
    dock->resize(1000, 20 * e->lineHeight + 80);
    dock->show();
    ASSERT_TRUE(handlers::WaitFor([this] { return w->IsOpen() && e->GetVisibleBytes() >= 16; }));
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    CMemRangeDialog::ExecHook = nullptr;
    SimSession::TearDown();
  }
  void HaltAtLoopStep(int hits) {
    const U64 step = Nm("demo_loop_step") & ~1ull;
    ASSERT_NE(step, 0u);
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(step, 0, 16)).result, 0);
    ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
    // The halts as the device reports them: a job that only counts the
    // execution generation (the resume on its way) is no hit.
    struct Halts : CDeviceEventListener {
      std::vector<U64> pcs;
      void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { pcs.push_back(pc & ~1ull); }
    } halts;
    DEVEVT_AddListener(&halts);
    for (int i = 0; i < hits; i++) {
      const size_t before = halts.pcs.size();
      handlers::Console("Debug.Continue ()");
      const bool hit = handlers::WaitFor(
          [&] { return halts.pcs.size() > before && halts.pcs.back() == step && GetDevice()->IsHaltHandled(); });
      if (!hit) break;
    }
    DEVEVT_RemoveListener(&halts);
    ASSERT_EQ(std::count(halts.pcs.begin(), halts.pcs.end(), step), hits);
    // The reads the windows posted for the last halt have answered.
    ASSERT_TRUE(handlers::DeviceRoundTrip());
  }
  QByteArray ReadTarget(U64 a, U64 n) {
    QByteArray data((int)n, 0);
    std::vector<U8> state(n, 3);
    GetDevice()->ReadMem(a, (U32)n, 0, 0, MA_ALLOW_TARGET, nullptr, (U8*)data.data(), state.data());
    return data;
  }
  std::string GdbAt(int hits, const std::string& commands) {
    char b[32];
    snprintf(b, sizeof b, "%llx", (unsigned long long)(Nm("demo_loop_step") & ~1ull));
    std::string body = std::string("break *0x") + b + "\n";
    for (int i = 0; i < hits; i++) body += "continue\n";
    body += commands;
    std::string out;
    for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 120)) out += l + "\n";
    return out;
  }

  CMemoryWindow* w = nullptr;
  CHexEditor* e = nullptr;
};

}  // namespace

TEST_F(MemoryTransfer, SaveLoadFillAndCopyMatchGdb) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  HaltAtLoopStep(5);
  ASSERT_FALSE(HasFatalFailure());
  U64 data = 0, dataSize = 0, bss = 0, bssSize = 0;
  ASSERT_TRUE(MtSection(elf, ".data", &data, &dataSize));
  ASSERT_TRUE(MtSection(elf, ".bss", &bss, &bssSize));
  const U64 span = bss + bssSize - data;
  QTemporaryDir dir;
  const QString ours = dir.filePath("ours.bin");
  e->SaveMemory(data, span, ours);
  const QByteArray saved = MtRead(ours);
  ASSERT_EQ((U64)saved.size(), span);

  // Copy Binary of the same range: the same bytes.
  e->GotoAddress(data, true, false);
  e->selAnchor = data;
  e->selEnd = data + span - 1;
  e->NormalizeSelection();
  e->OnActionCopyBinaryTriggered();
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("application/octet-stream"), saved);

  // A changed copy loaded at the start reads back as the file.
  QByteArray changed = saved;
  for (int i = 0; i < changed.size(); i++) changed[i] = (char)(changed[i] ^ (char)(i * 7 + 1));
  const QString load = dir.filePath("changed.bin");
  {
    QFile f(load);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(changed);
  }
  e->LoadMemory(data, (U64)changed.size(), load);
  // The writes reach the target through the data manager's queue.
  EXPECT_TRUE(handlers::WaitFor([&] { return ReadTarget(data, span) == changed; }));

  // Fill 1234 with width 2 over 8 bytes.
  static U64 fillAt;
  fillAt = bss;
  CMemRangeDialog::ExecHook = [](CMemRangeDialog* d) {
    CMemDialog* m = static_cast<CMemDialog*>(d);
    m->SetStartAddr(fillAt);
    m->SetNumBytes(8);
    m->pComboBoxWidth->setEditText("2");
    m->SetGenericVal("1234");
    m->OnButtonAcceptClicked();
    return 1;
  };
  e->OnActionFillTriggered();
  EXPECT_TRUE(handlers::WaitFor([&] { return ReadTarget(bss, 8) == QByteArray::fromHex("3412341234123412"); }));

  if (!SimSession::HaveQemu()) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const QString gdbDump = dir.filePath("gdb.bin"), gdbAfter = dir.filePath("gdb-after.bin");
  char cmd[512];
  snprintf(cmd, sizeof cmd,
           "dump binary memory %s 0x%llx 0x%llx\nrestore %s binary 0x%llx\nset {unsigned short[4]}0x%llx = "
           "{0x1234,0x1234,0x1234,0x1234}\ndump binary memory %s 0x%llx 0x%llx\n",
           gdbDump.toUtf8().constData(), (unsigned long long)data, (unsigned long long)(data + span),
           load.toUtf8().constData(), (unsigned long long)data, (unsigned long long)bss,
           gdbAfter.toUtf8().constData(), (unsigned long long)data, (unsigned long long)(data + span));
  GdbAt(5, cmd);
  EXPECT_EQ(MtRead(gdbDump).toHex().toStdString(), saved.toHex().toStdString());
  EXPECT_EQ(MtRead(gdbAfter).toHex().toStdString(), ReadTarget(data, span).toHex().toStdString());
}

// The window's load, fill and paste past the end of RAM (0x20010000) and
// outside it: each says how many bytes it wrote and where the write failed,
// instead of the command line of a done operation; the bytes below the end
// are there.
TEST_F(MemoryTransfer, ShortLoadFillAndPasteSayHowFarTheyCame) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  QTemporaryDir dir;
  const QString forty = dir.filePath("forty.bin");
  QByteArray bytes;
  for (int i = 1; i <= 40; i++) bytes.append(char(i));
  {
    QFile f(forty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  enum Kind { LOAD, FILL, PASTE };
  struct Case {
    Kind kind;
    U64 addr;
    U64 size;
    const char* said;   // the warning, or null: done, its command line logged
    const char* done;   // the command line of a done operation
  };
  const Case cases[] = {
      {LOAD, 0x20000400, 40, nullptr, "Target.LoadMemory ("},
      {LOAD, 0x2000FFF0, 40, "Failed to load memory data: 16 of 40 bytes written; the write failed at 0x20010000", "Target.LoadMemory ("},
      {LOAD, 0x30000000, 40, "Failed to load memory data: 0 of 40 bytes written; the write failed at 0x30000000", "Target.LoadMemory ("},
      {FILL, 0x20000500, 16, nullptr, "Target.FillMemory ("},
      {FILL, 0x2000FFF8, 16, "Failed to fill target memory: 8 of 16 bytes written; the write failed at 0x20010000", "Target.FillMemory ("},
      {PASTE, 0x2000FFFC, 8, "Failed to paste into target memory: 4 of 8 bytes written; the write failed at 0x20010000", nullptr},
      {PASTE, 0x30000000, 8, "Failed to paste into target memory: 0 of 8 bytes written; the write failed at 0x30000000", nullptr},
  };
  static const Case* current;
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("kind %1 at 0x%2").arg(int(c.kind)).arg(c.addr, 0, 16).toStdString());
    TEST_LogCapture log;
    current = &c;
    switch (c.kind) {
      case LOAD: e->LoadMemory(c.addr, c.size, forty); break;
      case FILL:
        CMemRangeDialog::ExecHook = [](CMemRangeDialog* d) {
          CMemDialog* m = static_cast<CMemDialog*>(d);
          m->SetStartAddr(current->addr);
          m->SetNumBytes(current->size);
          m->pComboBoxWidth->setEditText("1");
          m->SetGenericVal("A5");
          m->OnButtonAcceptClicked();
          return 1;
        };
        e->OnActionFillTriggered();
        break;
      case PASTE: {
        auto* mime = new QMimeData;
        mime->setData("application/octet-stream", bytes.left((int)c.size));
        QApplication::clipboard()->setMimeData(mime);
        e->cursorAddr = c.addr;
        e->PasteMimeData("application/octet-stream");
        break;
      }
    }
    const std::string text = log.Text();
    if (c.said) {
      EXPECT_EQ(log.Count(c.said), 1) << text;
      if (c.done) {
        EXPECT_EQ(log.Count(c.done), 0) << text;
      }
    } else {
      EXPECT_EQ(log.Count("ailed"), 0) << text;
      EXPECT_EQ(log.Count(c.done), 1) << text;
    }
  }
  // What lies below the end: the load's first 16 bytes under the fill's 8
  // and the paste's 4.
  EXPECT_EQ(ReadTarget(0x2000FFF0, 16).toHex().toStdString(), "0102030405060708a5a5a5a501020304");
  EXPECT_EQ(ReadTarget(0x20000400, 40), bytes);
}

TEST_F(MemoryTransfer, UsageWindowShowsReadelfSectionsAndSelectsMain) {
  CMainWindow* mw = handlers::Window();
  mw->ShowDebugWindow(mw->EnsureWindow(MWK_MEMORY_USAGE), false);
  CMemoryUsageWindow* u = qobject_cast<CMemoryUsageWindow*>(mw->memoryUsageWindow);
  ASSERT_NE(u, nullptr) << "the main window's memory usage window is the real one";
  u->Init();
  // Allocated sections of size above 0, as readelf lists them.
  std::vector<std::pair<U64, U64>> want;
  for (const std::string& l : testcommon::Lines(testcommon::Shell("arm-none-eabi-readelf -SW " + elf))) {
    const size_t close = l.find(']');
    if (l.find('[') == std::string::npos || close == std::string::npos) continue;
    char name[64], type[64], flags[16] = "";
    unsigned long long a = 0, off = 0, sz = 0, es = 0;
    if (sscanf(l.c_str() + close + 1, " %63s %63s %llx %llx %llx %llx %15s", name, type, &a, &off, &sz, &es, flags) < 7)
      continue;
    if (sz > 0 && (strchr(flags, 'A') || strchr(flags, 'X'))) want.push_back({a, sz});
  }
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  std::vector<std::pair<U64, U64>> got;
  for (int i = 0; i < MEMMAP_GetNumRegions(REGION_TYPE_SECTION); i++) {
    const MEMMAP_REGION* r = nullptr;
    MEMMAP_GetRegion(REGION_TYPE_SECTION, i, &r);
    got.push_back({r->Start, r->Size});
  }
  EXPECT_EQ(got, want);
  // The symbol lane: nm's sized objects and functions (Thumb bit cleared;
  // readelf tells them from untyped symbols such as function-local
  // statics), symbols of the same address and size merged into one region;
  // besides them only functions the program gives no size (the program
  // reader sizes those up to the next function).
  std::vector<std::pair<U64, U64>> wantSymbols, gotSymbols, extra, untyped;
  std::vector<U64> unsizedFunctions;
  for (const std::string& l : testcommon::Lines(testcommon::Shell("arm-none-eabi-readelf -sW " + elf))) {
    unsigned long long a = 0, sz = 0;
    char type[32] = "";
    if (sscanf(l.c_str(), " %*u: %llx %llu %31s", &a, &sz, type) == 3 && !strcmp(type, "NOTYPE")) untyped.push_back({a, sz});
  }
  for (const std::string& l : testcommon::Lines(testcommon::Shell("arm-none-eabi-nm -S " + elf))) {
    unsigned long long a = 0, sz = 0;
    char type = 0, name[256] = "";
    if (sscanf(l.c_str(), "%llx %c %255s", &a, &type, name) == 3 && strchr("tTwW", type)) {
      unsizedFunctions.push_back(a & ~1ull);
      continue;
    }
    if (sscanf(l.c_str(), "%llx %llx %c %255s", &a, &sz, &type, name) != 4 || sz == 0) continue;
    if (!strchr("tTdDbBrRwWvV", type) || name[0] == '$' || name[0] == '.') continue;
    if (std::find(untyped.begin(), untyped.end(), std::pair<U64, U64>(a, sz)) != untyped.end()) continue;
    if (strchr("tTwW", type)) a &= ~1ull;
    wantSymbols.push_back({a, sz});
  }
  std::sort(wantSymbols.begin(), wantSymbols.end());
  wantSymbols.erase(std::unique(wantSymbols.begin(), wantSymbols.end()), wantSymbols.end());
  for (int i = 0; i < MEMMAP_GetNumRegions(REGION_TYPE_SYMBOL); i++) {
    const MEMMAP_REGION* r = nullptr;
    MEMMAP_GetRegion(REGION_TYPE_SYMBOL, i, &r);
    gotSymbols.push_back({r->Start, r->Size});
  }
  std::sort(gotSymbols.begin(), gotSymbols.end());
  EXPECT_EQ(std::adjacent_find(gotSymbols.begin(), gotSymbols.end()), gotSymbols.end()) << "merged";
  EXPECT_GT(wantSymbols.size(), 10u);
  std::set_difference(gotSymbols.begin(), gotSymbols.end(), wantSymbols.begin(), wantSymbols.end(),
                      std::back_inserter(extra));
  EXPECT_EQ(gotSymbols.size() - extra.size(), wantSymbols.size()) << "every sized symbol of nm is a region";
  for (const auto& x : extra)
    EXPECT_NE(std::find(unsizedFunctions.begin(), unsizedFunctions.end(), x.first), unsizedFunctions.end())
        << std::hex << x.first << " " << x.second;
  // Selecting main: the Show commands get nm's address, Thumb bit cleared.
  const U64 main = Nm("main") & ~1ull;
  // Zoomed in so far that main is a region of its own, not part of a group.
  u->ScaleToFit(main, 16);
  // A breakpoint on main puts the breakpoint window's icon before its label.
  const MEMMAP_REGION* mainRegion = nullptr;
  for (int i = 0; i < MEMMAP_GetNumRegions(REGION_TYPE_SYMBOL) && !mainRegion; i++) {
    const MEMMAP_REGION* r = nullptr;
    MEMMAP_GetRegion(REGION_TYPE_SYMBOL, i, &r);
    if (r->Start == main) mainRegion = r;
  }
  ASSERT_NE(mainRegion, nullptr);
  ASSERT_NE(CBreakpointWindow::Instance(), nullptr);
  auto iconColourShows = [&](const QPixmap& pm) {
    u->canvasWidget->repaint();
    const QImage img = u->canvasWidget->grab().toImage();
    const QRectF T = u->_GetLabelRect(mainRegion, false, false);
    const QColor mark = pm.toImage().pixelColor(pm.width() / 2, pm.height() / 2);
    EXPECT_EQ(mark.alpha(), 255) << "the icon's middle is opaque";
    EXPECT_NE(mark, GUI_GetTextColor(true));
    for (int y = (int)T.y(); y < (int)(T.y() + T.height()); y++)
      for (int x = (int)T.x(); x < (int)T.x() + pm.width(); x++)
        if (img.valid(x, y) && QColor(img.pixel(x, y)) == mark) return true;
    return false;
  };
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(main, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  const QVariant icon = CBreakpointWindow::Instance()->GetBreakpointIconAtAddr(main, true);
  ASSERT_TRUE(icon.isValid());
  const QPixmap pm = icon.value<QPixmap>();
  ASSERT_FALSE(pm.isNull());
  EXPECT_TRUE(iconColourShows(pm));
  handlers::Console("Break.ClearAll ()");
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  EXPECT_FALSE(iconColourShows(pm));
  QList<CSrcLoc> locations;
  // The connection ends with the test: the window outlives it.
  QObject receiver;
  QObject::connect(u, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected), &receiver,
                   [&](CSrcLoc loc, int) { locations << loc; });
  ASSERT_EQ(u->SelectRegion(REGION_TYPE_SYMBOL, main), 0);
  char where[32];
  snprintf(where, sizeof where, "0x%llx", (unsigned long long)main);
  const std::string line = testcommon::Shell("arm-none-eabi-addr2line -e " + elf + " " + where);
  ASSERT_EQ(locations.size(), 1);
  EXPECT_EQ(QString::fromStdString(line).trimmed().section(':', -1).section(' ', 0, 0).toUInt(), locations[0].line)
      << line;
  ASSERT_EQ(u->selFirst, u->selLast);
  EXPECT_EQ(CMD_GetArgs(178), QStringList{QStringLiteral("0x%1").arg(main, 0, 16).toUpper().replace("0X", "0x")});
}

TEST_F(MemoryTransfer, RegionEditorSavesSegmentsToTheProject) {
  // The project's script (its file, when it has one, follows it).
  ASSERT_FALSE(SCR_GetScriptText().isEmpty());
  const QString odd = QStringLiteral("RAM \"fast\" \\ part\ntwo");
  {
    TEST_LogCapture log;
    CMemMapConfigDialog d(nullptr, Qt::WindowFlags());
    d.AppendRegion(0x20000000, 0x1000, odd);
    d.AppendRegion(0, 0x100000000ull, QStringLiteral("huge"));
    d.SaveToProject();
    EXPECT_NE(log.Text().find("huge"), std::string::npos) << "a region of 4 GiB is named in a warning";
    EXPECT_NE(log.Text().find("Target memory map settings were written to the project file"), std::string::npos);
  }
  QStringList lines;
  for (const QString& l : QString::fromUtf8(SCR_GetScriptText()).split('\n'))
    if (l.contains("Target.AddMemorySegment")) lines << l.trimmed();
  ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
  // One line, the name as an escaped string literal.
  EXPECT_EQ(lines[0], QStringLiteral("Target.AddMemorySegment (\"RAM \\\"fast\\\" \\\\ part\\ntwo\", 0x20000000, 0x1000);"));
  // An empty list removes the lines.
  CMemMapConfigDialog empty(nullptr, Qt::WindowFlags());
  empty.SaveToProject();
  EXPECT_FALSE(QString::fromUtf8(SCR_GetScriptText()).contains("Target.AddMemorySegment"));
}

namespace {

class RegionDefaultsMk66 : public handlers::SimSession {
 protected:
  RegionDefaultsMk66() : SimSession("demo_cm4f_O0_dw5") {}
};

}  // namespace

// The defaults under a parent that is not the main window: the device's flash
// and RAM areas, then the program's allocated PROGBITS and NOBITS sections,
// merged where they touch, as readelf lists them.
TEST_F(RegionDefaultsMk66, DefaultsAreTheDeviceAreasThenTheMergedElfSections) {
  handlers::Console("Project.SetDevice (\"MK66FN2M0XXX18\")");
  Start(0);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::pair<U64, U64>> sections;
  for (const std::string& l : testcommon::Lines(testcommon::Shell("arm-none-eabi-readelf -SW " + elf))) {
    const size_t close = l.find(']');
    if (l.find('[') == std::string::npos || close == std::string::npos) continue;
    char name[64], type[64], flags[16] = "";
    unsigned long long a = 0, off = 0, sz = 0, es = 0;
    if (sscanf(l.c_str() + close + 1, " %63s %63s %llx %llx %llx %llx %15s", name, type, &a, &off, &sz, &es, flags) < 7)
      continue;
    if (sz > 0 && strchr(flags, 'A') && (!strcmp(type, "PROGBITS") || !strcmp(type, "NOBITS"))) sections.push_back({a, sz});
  }
  std::sort(sections.begin(), sections.end());
  std::vector<std::pair<U64, U64>> merged;
  for (const auto& r : sections) {
    if (!merged.empty() && r.first <= merged.back().first + merged.back().second) {
      const U64 end = std::max(merged.back().first + merged.back().second, r.first + r.second);
      merged.back().second = end - merged.back().first;
    } else {
      merged.push_back(r);
    }
  }
  ASSERT_GE(merged.size(), 2u) << "the program has code and data apart";
  struct Want {
    U64 start, size;
    QString name;
  };
  std::vector<Want> want = {{0x00000000, 0x200000, "FLASH0 (auto)"},
                            {0x1FFF0000, 0x10000, "RAM0 (auto)"},
                            {0x20000000, 0x30000, "RAM1 (auto)"}};
  for (size_t j = 0; j < merged.size(); j++)
    want.push_back({merged[j].first, merged[j].second, QStringLiteral("Region%1 (ELF)").arg(j)});
  QWidget parent;
  CMemMapConfigDialog d(&parent, Qt::WindowFlags());
  d.Regions.clear();
  d.RegionNames.clear();
  d.LoadDefaultRegions();
  ASSERT_EQ((size_t)d.Regions.size(), want.size()) << d.RegionNames.join('|').toStdString();
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(d.Regions[(int)i], CAddrRange(want[i].start, want[i].size)) << i;
    EXPECT_EQ(d.RegionNames[(int)i], want[i].name);
  }
}
