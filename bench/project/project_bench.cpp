// project_bench.cpp: session save and load with 64 MiB of memory items and
// 1,000,000 trace records, beside the stream codec alone on the same
// decompressed bytes (xz --format=lzma -6 is timed on them by hand, see the
// printed command); settings saved into a 2,000-line project file, the
// script's reload and the file's write included. The quick form
// (bench_quick.h) saves 4 MiB and 100,000 records, each benchmark once.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/cmdtable.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/compress/lzf.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "project/session.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "trace/execcnt.h"
#include "trace/itrace.h"

namespace {

const U64 kItemBytes = benchquick::Pick(64ull << 20, 4ull << 20);
const size_t kTraceRecords = benchquick::Pick<size_t>(1000000, 100000);
const U32 kItems = 16;
std::vector<U8> _memory;

I32 _ReadItem(const SNAPSHOT_ITEM* item, U8* data, U8*, SESSION_PROGRESS_FN progress) {
  memcpy(data, _memory.data() + (item->address - 0x20000000), item->size);
  progress(item->size);
  return 0;
}
I32 _WriteItem(const SNAPSHOT_ITEM*, const U8*, SESSION_PROGRESS_FN) { return 0; }
U32 _GetItems(U32 n, SNAPSHOT_ITEM* items) {
  if (!n || !items) return kItems;
  for (U32 i = 0; i < kItems && i < n; i++)
    items[i] = SNAPSHOT_ITEM{SNAPSHOT_ITEM_MEM, 0x20000000 + i * (kItemBytes / kItems), kItemBytes / kItems};
  return kItems;
}
SESSION_HOST_CALLBACKS _host = {};

struct Fixture {
  QTemporaryDir dir;
  std::string path;
  Fixture() {
    // Memory that compresses like a real image: code-like words with
    // repeats, not all zeros.
    _memory.resize(kItemBytes);
    U32 x = 12345;
    for (U64 i = 0; i < kItemBytes; i += 4) {
      x = x * 1103515245u + 12345u;
      const U32 w = (i & 0x3FF) < 0x200 ? (0x4600 | (x >> 28)) : x;
      memcpy(&_memory[i], &w, 4);
    }
    _host.ReadItem = _ReadItem;
    _host.WriteItem = _WriteItem;
    _host.GetItems = _GetItems;
    SESSION_SetHost(&_host);
    for (int i = 0; i < 4; i++) EXECCNT_CreateStore(4);
    ITRACE_Init();
    ITRACE_SetLimit(2000000);
    std::vector<U64> addrs(kTraceRecords);
    for (size_t i = 0; i < addrs.size(); i++) addrs[i] = 0x08000000 + 2 * (i % 5000);
    U64 dropped = 0;
    ITRACE_AddInsts(addrs.size(), addrs.data(), 0, nullptr, true, false, 0, &dropped);
    path = dir.filePath("bench.vxsnap").toStdString();
  }
};
Fixture* _f = nullptr;
Fixture& F() {
  if (!_f) _f = new Fixture;
  return *_f;
}

void BM_SessionSave(benchmark::State& state) {
  for (auto _ : state)
    if (SESSION_Save(F().path.c_str(), 0x60 | 0x18) != 0) state.SkipWithError(SESSION_GetLastError());
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kItemBytes);
}

void BM_SessionLoad(benchmark::State& state) {
  SESSION_Save(F().path.c_str(), 0x60 | 0x18);
  for (auto _ : state)
    if (SESSION_Load(F().path.c_str()) != 0) state.SkipWithError(SESSION_GetLastError());
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kItemBytes);
}

// The codec alone on the decompressed bytes of the same file.
std::vector<char> Decompressed() {
  SESSION_Save(F().path.c_str(), 0x60 | 0x18);
  SYS_FILE_HANDLE h = LZF_Open(F().path.c_str(), LZF_OPEN_READ);
  std::vector<char> bytes;
  char piece[1 << 16];
  U64 left = 0;
  LZF_ExpectTag(h, 0);  // decodes the header; the size is known then
  for (const LZF_SLOT& s : LZF_SlotTable)
    if (s.inUse && s.handle == h) left = s.byteCount;
  while (left) {
    const U64 k = left < sizeof piece ? left : sizeof piece;
    if (LZF_Read(h, piece, k) < 0) break;
    bytes.insert(bytes.end(), piece, piece + k);
    left -= k;
  }
  LZF_Close(h);
  const std::string raw = (QDir::tempPath() + QStringLiteral("/zelta_session_bench.raw")).toStdString();
  QFile out(QString::fromStdString(raw));
  out.open(QIODevice::WriteOnly);
  out.write(bytes.data(), (qint64)bytes.size());
  fprintf(stderr, "decompressed bytes: %zu; peer: time xz --format=lzma -6 -c %s > /dev/null\n", bytes.size(),
          raw.c_str());
  return bytes;
}

void BM_CodecSave(benchmark::State& state) {
  static const std::vector<char> bytes = Decompressed();
  const std::string path = F().path + ".codec";
  for (auto _ : state) {
    SYS_FILE_HANDLE h = LZF_Open(path.c_str(), LZF_OPEN_WRITE);
    LZF_Write(h, bytes.data(), bytes.size());
    LZF_Close(h);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kItemBytes);
}

void BM_CodecLoad(benchmark::State& state) {
  static const std::vector<char> bytes = Decompressed();
  const std::string path = F().path + ".codec";
  SYS_FILE_HANDLE w = LZF_Open(path.c_str(), LZF_OPEN_WRITE);
  LZF_Write(w, bytes.data(), bytes.size());
  LZF_Close(w);
  std::vector<char> back(bytes.size());
  for (auto _ : state) {
    SYS_FILE_HANDLE h = LZF_Open(path.c_str(), LZF_OPEN_READ);
    LZF_Read(h, back.data(), back.size());
    LZF_Close(h);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kItemBytes);
}

// --- the settings writer --------------------------------------------------------------

// A project of about 2,000 lines: the generated blocks with many settings
// lines, user calls, and other event functions below.
QString _BigProject() {
  QString t = QStringLiteral("/* Board project, generated and then edited by hand. */\n\n");
  t += QStringLiteral("void OnProjectLoad (void) {\n  //\n  // Dialog-generated settings\n  //\n");
  t += QStringLiteral("  Project.SetDevice (\"STM32F407VG\");\n  Project.SetHostIF (\"USB\", \"\");\n");
  t += QStringLiteral("  Project.SetTargetIF (\"SWD\");\n  Project.SetTIFSpeed (\"4 MHz\");\n");
  for (int i = 0; i < 600; i++)
    t += QStringLiteral("  Project.AddSvdFile (\"$(ProjectDir)/svd/part%1.svd\");\n").arg(i);
  t += QStringLiteral("  //\n  // User settings\n  //\n");
  for (int i = 0; i < 800; i++)
    t += QStringLiteral("  Project.AddSearchPath (\"$(ProjectDir)/src/module%1\");\n").arg(i);
  t += QStringLiteral("  Edit.SysVar (VAR_RESET_MODE, RM_RESET_AND_HALT);\n");
  t += QStringLiteral("  File.Open (\"$(ProjectDir)/app.elf\");\n}\n\n");
  for (int f = 0; f < 84; f++) {
    t += QStringLiteral("void Helper%1 (void) {\n").arg(f);
    for (int i = 0; i < 4; i++) t += QStringLiteral("  Util.Log (\"step %1 { of } helper\");\n").arg(i);
    t += QStringLiteral("}\n\n");
  }
  return t;
}

struct ProjectFixture {
  QTemporaryDir dir;
  QString path;
  QObject form;
  ProjectFixture() {
    MSG_Init();
    SYSVAR_ResetAll();
    for (I32 id = 0; id <= CMD_LAST_ID; id++)
      if (!CMD_FindInfo(id).ActionName.isEmpty()) (new QAction(&form))->setObjectName(CMD_FindInfo(id).ActionName);
    CMD_BindActions(&form);
    path = dir.filePath(QStringLiteral("board.vxdebug"));
    VxFile::WriteText(path, _BigProject());
    if (SCR_OpenProjectScript(path) != 0) fprintf(stderr, "project did not load: %s\n", qPrintable(SCR_GetLastError()));
    fprintf(stderr, "project lines: %d\n", (int)QString::fromUtf8(SCR_GetScriptText()).count(QLatin1Char('\n')));
  }
};

ProjectFixture& PF() {
  static ProjectFixture* f = new ProjectFixture;
  return *f;
}

// One system variable saved, alternating between two values so that every
// pass edits, reloads the script and writes the file.
void BM_UpdateProjectFileSettings(benchmark::State& state) {
  PF();
  const int id = SYSVAR_FindIndex(QStringLiteral("VAR_RESET_MODE"));
  U64 value = 0;
  for (auto _ : state) {
    value = value == 0 ? 2 : 0;
    if (CProject::Instance()->SaveSysVar(id, value) != 0) state.SkipWithError("save failed");
  }
}

// Every project-setting variable: the full pattern list over the body.
void BM_SaveSysVars(benchmark::State& state) {
  PF();
  const SYSVAR_INFO* row = SYSVAR_Find(QStringLiteral("VAR_ACCESS_WIDTH"));
  U64 value = 4;
  for (auto _ : state) {
    value = value == 4 ? 2 : 4;
    SYSVAR_SetValue(row, value);
    if (CProject::Instance()->SaveSysVars() != 0) state.SkipWithError("save failed");
  }
}

// The script's reload alone, the part of every save the interpreter does.
void BM_ReloadScriptOnly(benchmark::State& state) {
  PF();
  const QString text = QString::fromUtf8(SCR_GetScriptText());
  for (auto _ : state)
    if (SCR_LoadScript(text) != 0) state.SkipWithError("load failed");
}

BENCHMARK(BM_UpdateProjectFileSettings)->Unit(benchmark::kMillisecond)->MinTime(benchquick::MinTime(2.0));
BENCHMARK(BM_SaveSysVars)->Unit(benchmark::kMillisecond)->MinTime(benchquick::MinTime(2.0));
BENCHMARK(BM_ReloadScriptOnly)->Unit(benchmark::kMillisecond)->MinTime(benchquick::MinTime(2.0));

BENCHMARK(BM_SessionSave)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));
BENCHMARK(BM_CodecSave)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));
BENCHMARK(BM_SessionLoad)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));
BENCHMARK(BM_CodecLoad)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

}  // namespace

int main(int argc, char** argv) {
  // Commands are bound to actions, which want a GUI application.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
