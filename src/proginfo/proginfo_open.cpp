// proginfo_open.cpp: the program information store: its globals, the open
// sequence that builds it from the reader and the close that discards it.

#include <QDateTime>
#include <QDir>
#include <QDebug>
#include <QElapsedTimer>
#include <exception>
#include <vector>
#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"
#include "foundation/app/appenv.h"
#include "foundation/os/alloc.h"
#include "foundation/text/fmt.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

CRecursiveMutex ProgramInfoMutex;
ELF_FILE* CurElfFile = nullptr;
QString ProgramFilePath;
bool ProgramInfoReady = false;
U32 ProgramSrcLanguage = 0;
U64 LowestFuncSymAddr = ~0ull;
U64 HighestFuncSymAddr = 0;
ELF_SYM_HANDLE LocalScopeFunc = 0;
ELF_SYM_HANDLES FuncList;
ELF_SYM_HANDLES GlobalVarList;
QHash<ELF_SYM_HANDLE, CAddrRange> SymAddrRangeCache;
QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> EnclosingFuncCache;
QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> EnclosingScopeCache;
CIntervalTree FuncIntervalTree;
PROGINFO_STORE PI;

static QElapsedTimer _buildTimer;

// "%lld.%03lld ms" of the time since the build began.
static QString _TimingText() {
  I64 ns = _buildTimer.nsecsElapsed();
  char buf[16];
  FMT_Print(buf, sizeof buf, "%lld.%03lld ms", (long long)(ns / 1000000), (long long)((ns / 1000) % 1000));
  return QString::fromLatin1(buf);
}

static void _LogStep(const char* text) { qDebug() << text << _TimingText(); }

// Builds the line map on a thread of its own while the open builds the
// symbols' address index, the inline expansions, the function list and the
// function tree: the one reads the line tables and writes the line map and
// the file numbers, the other reads the symbols and the functions' and
// expansions' entries and writes the lists made of them. (Both sides keep
// their passing buffers small: together they stay within the memory the
// finished store takes, and a little more.) The thread works under the
// lock the open holds; the reader's messages it makes are sent when the
// open waits for it.
static bool _lineMapBeside = true;

void PI_SetLineMapBeside(bool beside) { _lineMapBeside = beside; }

class _LineMapBeside {
 public:
  void Start() {
    if (!_lineMapBeside) {
      ELF_BuildLineMap();
      return;
    }
    m_beside.Start([this]() {
      CRecursiveMutex::CLent lent(ProgramInfoMutex);
      try {
        ELF_BuildLineMap();
      } catch (...) {
        m_error = std::current_exception();
      }
    });
  }
  // Waits for the map; what the build threw is thrown here.
  void Wait() {
    m_beside.Wait();
    if (m_error) {
      std::exception_ptr e = m_error;
      m_error = nullptr;
      std::rethrow_exception(e);
    }
  }

 private:
  std::exception_ptr m_error;   // before the helper: it goes after the helper is joined
  CElfBeside m_beside;
};

U64 ELF_GetSkippedLineRowCount() {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI.skippedLineRowCount;
}

QStringList ELF_GetProducerList() {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI.producerList;
}

void ELF_ClearLineAnalysisCaches() {
  QMutexLocker lock(&ProgramInfoMutex);
  PI.fileCodeLineCache.clear();
  PI.srcLineAddrRangesCache.clear();
}

bool PI_ReaderBusy() {
  ELF_FILE* cur = ELFAPI_GetCurrentFile();
  return cur && ELFAPI_IsListed(cur) && !ELFAPI_IsFileValid(cur);
}

int ELF_Open(QString path) {
  QMutexLocker lock(&ProgramInfoMutex);
  // Opening the program again (a rebuild, a reload) keeps the relocation
  // ranges the user gave for it; closing it takes them with it.
  std::vector<ELF_RELOC_RANGE> keptRanges;
  if (CurElfFile && !ProgramFilePath.isEmpty() && QDir::cleanPath(ProgramFilePath) == QDir::cleanPath(path))
    for (U32 i = 0; i < ELFAPI_GetRelocRangeCount(); i++) keptRanges.push_back(*ELFAPI_GetRelocRange(i));
  ELF_Close();
  for (const ELF_RELOC_RANGE& r : keptRanges)
    ELFAPI_AddRelocRange(r.spec[0] ? r.spec : nullptr, r.start, r.end, r.offset);
  APP_GetLogFilePath();
  const char* utf8 = STR_ToUtf8(path);
  QByteArray pathBytes(utf8 ? utf8 : "");
  // A reader report that reaches us in the middle of another open or close
  // must not start a second one: the reader's tables are half built.
  if (PI_ReaderBusy()) {
    CurElfFile = nullptr;
    return -1;
  }
  // The memory's state may have changed since the last load: whether
  // large pages come fast is found out again.
  SYS_MEM_ReconsiderLargePages();
  CurElfFile = ELFAPI_Open(pathBytes.constData(), 1);
  if (!CurElfFile) return -1;
  ELFAPI_SetProgramFile(CurElfFile);
  if (PROGINFO_SetProgramFile(CurElfFile) != 0) {
    ELF_Close();
    return -1;
  }
  ProgramFilePath = path;
  _buildTimer.start();

  U32 units = ELFAPI_GetListedDieCount(CurElfFile, ELF_LIST_UNITS);
  for (U32 i = 0; i < units; i++) {
    QString p = PI_Latin1(ELFAPI_GetProducer(CurElfFile, (I32)i));
    if (!p.isEmpty()) PI.producerList.append(p);
  }
  PI.producerList.removeDuplicates();
  _LogStep("Initialized producers: ");

  ProgramSrcLanguage = ELFAPI_IsFileValid(CurElfFile) ? (U32)ELFAPI_GetSourceLanguage(CurElfFile) : 0;

  ELF_LoadProgramSegments(path);
  _LogStep("Initialized program data segments: ");

  // The files in the order the rows first name them, a unit at a time.
  const char* lastPath = nullptr;
  bool added = false;
  PI_ForEachRowPath([&](const char* path) {
    if (added && path == lastPath) return;
    lastPath = path;
    added = true;
    ELF_AddSrcFile(path);
  });
  _LogStep("Initialized source file paths found in DWARF line number table: ");

  ELF_AddCompUnitSrcFiles();
  _LogStep("Initialized source file paths found in DWARF debug information: ");

  ELF_ScanElfSyms();
  _LogStep("Initialized ELF debug symbol list: ");

  ELF_FillDieList(PI.inlinedSubroutineList, ELF_LIST_INLINED);
  ELF_FillDieList(PI.subprogramList, ELF_LIST_FUNCS);
  ELF_FillDieList(GlobalVarList, ELF_LIST_GLOBALS);
  ELF_FillDieList(PI.namespaceList, ELF_LIST_NAMESPACES);
  ELF_FillDieList(PI.compUnitList, ELF_LIST_UNITS);
  ELF_FillDieList(PI.typeList, ELF_LIST_TYPES);
  _LogStep("Initialized DWARF debug symbol lists: ");

  ELF_FindRemovedFuncs();

  {
    _LineMapBeside lineMap;
    lineMap.Start();
    ELF_IndexElfSyms();
    _LogStep("Initialized ELF symbol address index: ");
    ELF_BuildInlineExpansions();
    _LogStep("Initialized function inline expansions: ");
    ELF_BuildFuncList();
    _LogStep("Initialized functions list: ");
    ELF_BuildFuncIntervalTree();
    _LogStep("Initialized function interval tree: ");
    // The global names' index, while the line map is still being built: a
    // start looks up its break symbol by name at once.
    PI.globalSymbolList = GlobalVarList + FuncList + PI.namespaceList + PI.compUnitList;
    if (!PI.globalSymbolList.isEmpty()) ELF_BuildNameIndex(PI.globalSymbolList, PI.globalSymsByNameHash);
    _LogStep("Initialized global name index: ");
    lineMap.Wait();
  }
  qDebug() << "Initialized source line mapping information (" << QString::number(PI.lineAddrs.size())
           << " items): " << _TimingText();
  ELF_BuildFileFuncMap();
  _LogStep("Initialized file function mapping: ");
  ELF_BuildFileAddrRanges();
  _LogStep("Initialized file address ranges: ");
  _LogStep("Initialized call frame information: ");
  qDebug() << "ELF-API wrapper initialized in" << " " << _TimingText();
  qDebug() << "Function count: " << FuncList.size();
  qDebug() << "Global variable count: " << GlobalVarList.size();

  ProgramInfoReady = true;
  PI.multiPieceWarned = false;
  return 0;
}

void ELF_Close() {
  QMutexLocker lock(&ProgramInfoMutex);
  I64 t0 = QDateTime::currentMSecsSinceEpoch();
  if (CurElfFile) PROGINFO_SetProgramFile(nullptr);  // the core's tables point into the file
  if (CurElfFile && ELFAPI_IsFileValid(CurElfFile)) ELFAPI_Close(CurElfFile);
  if (CurElfFile && ELFAPI_GetProgramFile() == CurElfFile) ELFAPI_SetProgramFile(nullptr);
  I64 t1 = QDateTime::currentMSecsSinceEpoch();
  ProgramInfoReady = false;
  ProgramFilePath.clear();
  CurElfFile = nullptr;
  LocalScopeFunc = 0;
  ELF_SetLocalScope(~0ull, 0);
  FuncIntervalTree.Assign(CIntervalTree());

  // Everything else, the first-use tables included; the scalars that keep
  // their value through a close are carried over.
  bool warned = PI.multiPieceWarned;
  PI = PROGINFO_STORE();
  PI.multiPieceWarned = warned;
  FuncList.clear();
  GlobalVarList.clear();
  SymAddrRangeCache.clear();
  EnclosingFuncCache.clear();
  EnclosingScopeCache.clear();

  I64 t2 = QDateTime::currentMSecsSinceEpoch();
  qDebug() << QString("ELF_Close() after ms: " + STR_FormatInt64(t1 - t0, true));
  qDebug() << QString("ELF-API Wrapper deinitialized after ms: " + STR_FormatInt64(t2 - t0, true));
  ProgramInfoReady = false;
}
